// The mode line: a row of mode buttons at the foot of the screen's
// window (or at its PROMPTS position), their labels and help lines, and
// the enabled and disabled states of the buttons.  Entry places are
// absolute screen cells counted from 1; the model is given them
// window-relative from 0.
#include <algorithm>

#include "runtime/data/objects/objects.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/select/screen_query.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/modes/modes.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace pr = optab::proc;

namespace {

constexpr size_t kLabelCut = 79;

model_window *frame_window(const ScreenFrame& f) { return as_model(f.window); }

ot::Rec mode_rec(const mode_entry& e) { return table_rec(e.mode, ot::mode::size); }

bool when_true(const mode_entry& e) {
  uint32_t when = mode_rec(e).get(ot::mode::when);
  return !when || condition_true_saved(when);
}

// Whether the entry stays off the mode line on this pass.
bool hidden(const mode_entry& e, uint32_t proc_flags, bool show_all) {
  uint32_t flags = e.flags;
  bool search = proc_flags & pf::prompt_for_search,
       no_search = proc_flags & pf::no_prompt_for_search;
  if (!search && !show_all && ((flags & (mf::show_current | mf::prev_scr)) || (flags & 0xFF) >= 32))
    return true;
  if (no_search && (flags & (mf::next_scr | mf::prev_scr))) return true;
  return !(flags & mf::always_show) && !when_true(e);
}


std::string cut_label(const mode_entry& e) {
  std::string label = mode_label(e);
  if (label.size() > kLabelCut) label.resize(kLabelCut);
  return label;
}

// Whether the screen's record is there for modes that work on it.
bool has_current_record(const ScreenFrame& f, const ot::Rec& p) {
  if (f.query) return sel_status(static_cast<SelQuery *>(f.query)) == 0;
  uint32_t primary = p.get(pr::primary);
  return primary && !(object_info(primary).obj_flags & of_no_current);
}

// A button's state: enabled, disabled, or inactive (not shown and not
// clickable, so that the screen's own OK and Cancel can stand on the
// mode line during an entry).
enum class button_state { enabled, disabled, inactive };

void set_button_state(display_object *b, button_state state) {
  if (!b) return;
  uint32_t want = state == button_state::disabled ? uint32_t{DF_DISABLED}
                  : state == button_state::inactive ? uint32_t{DF_HIDDEN}
                                                    : 0u;
  uint32_t have = b->flags & (DF_DISABLED | DF_HIDDEN);
  if (state == button_state::inactive) have &= DF_HIDDEN;  // an inactive button keeps its disabled flag
  if (have == want) return;
  if (uint32_t clear = have & ~want) change_display_object(b, 2, clear, -1, -1, nullptr);
  if (uint32_t set = want & ~have) change_display_object(b, 0, set, -1, -1, nullptr);
}

display_object *entry_button(model_window *w, uint32_t id) {
  display_object *b = find_display_object(w, OBJ_BUTTON, id, -1, -1);
  return b && b->id == id ? b : nullptr;
}

void entry_buttons_to(model_window *w, button_state state) {
  for (uint32_t id : {kOkButtonId, kCancelButtonId}) set_button_state(entry_button(w, id), state);
}

// The place the mode line starts at, absolute from 1.
void start_place(const ScreenFrame& f, const ot::Rec& p, int& row, int& column) {
  const model_window *w = frame_window(f);
  if (p.get(pr::prompts_row) || p.get(pr::prompts_col)) {
    row = static_cast<int>(operand_coord(p.get(pr::prompts_row))) + f.row_offset;
    column = static_cast<int>(operand_coord(p.get(pr::prompts_col))) + f.column_offset;
    return;
  }
  row = w->row + w->height;
  column = w->column + 2;
}

// One pass of the layout: true when some entry was shown.
bool place_entries(ScreenFrame& f, const ot::Rec& p, bool show_all) {
  model_window *w = frame_window(f);
  uint32_t unit_flags = p.get(pr::proc_flags);
  int start_row = 0, start_column = 0;
  start_place(f, p, start_row, start_column);
  int last_row = w->row + w->height, right = w->column + w->width;
  int row = start_row, column = start_column, widest = 0, rows = 1;
  bool any = false;
  for (mode_entry& e : f.modes) {
    e.row = 0;
    if (hidden(e, unit_flags, show_all)) continue;
    int width = mode_label_width(cut_label(e).c_str());
    if (column + width - 1 > right && row < last_row && column != start_column) {
      ++row, ++rows;
      column = start_column;
    }
    e.row = row;
    e.column = column;
    column += width + 1;
    widest = std::max(widest, column - 1 - start_column);
    any = true;
  }
  // A screen in its caller's window owns the rows of its mode line to the
  // window's edge: the caller's buttons beyond its own would stay there.
  bool in_callers_window = f.previous && f.previous->window == f.window;
  if (in_callers_window) widest = std::max(widest, right - start_column + 1);
  if (any && !screen_state().batch_mode)
    clear_window_area(w, start_row - 1 - w->row, start_column - 1 - w->column, rows, widest, 0);
  for (const mode_entry& e : f.modes)
    if (e.row != 0) draw_mode_button(e, false);
  return any;
}

int first_shown(const ScreenFrame& f) {
  for (size_t i = 0; i < f.modes.size(); ++i)
    if (f.modes[i].row != 0) return static_cast<int>(i);
  return -1;
}

}  // namespace

int mode_label_width(const char *text) { return label_width(text); }

std::string mode_label(const mode_entry& e) {
  if (e.has_label) return e.label;
  return eval_label(mode_rec(e).get(ot::mode::prompt), 0);
}

std::string mode_help(const mode_entry& e) {
  if (e.has_help) return e.help;
  return eval_label(mode_rec(e).get(ot::mode::help), 0);
}

display_object *mode_button(const mode_entry& e) {
  ScreenFrame *f = screen_top();
  if (!f || !f->window || e.row == 0) return nullptr;
  display_object *b = find_display_object(frame_window(*f), OBJ_BUTTON, e.button_id, -1, -1);
  return b && b->id == e.button_id ? b : nullptr;
}

bool mode_disabled(const mode_entry& e) {
  display_object *b = mode_button(e);
  return !b || (b->flags & (DF_DISABLED | DF_HIDDEN));
}

void draw_mode_button(const mode_entry& e, bool selected) {
  ScreenFrame *f = screen_top();
  if (!f || !f->window || e.row == 0 || export_mode()) return;
  model_window *w = frame_window(*f);
  std::string label = cut_label(e);
  int row = static_cast<int>(e.row) - 1 - w->row, column = static_cast<int>(e.column) - 1 - w->column;
  if (display_object *b = mode_button(e)) {
    if (((b->flags & DF_CURRENT) != 0) != selected)
      change_display_object(b, selected ? 1 : 3, DF_CURRENT, row, column, nullptr);
    return;
  }
  ot::Rec m = mode_rec(e);
  uint16_t fg = static_cast<uint16_t>(operand_int(m.get(ot::mode::foreground), 0));
  uint16_t bg = static_cast<uint16_t>(operand_int(m.get(ot::mode::background), 0));
  uint32_t flags = selected ? uint32_t{DF_CURRENT} : 0u;
  display_object *b = new_display_object_full(OBJ_BUTTON, w, e.button_id, flags, 1,
                                              mode_label_width(label.c_str()), row, column, 0,
                                              fg, bg);
  if (!b) return;
  uint32_t icon = m.get(ot::mode::icon);
  b->picture_number = static_cast<uint8_t>(icon ? icon : 4);
  set_display_help(b, mode_help(e).c_str(), true);
  set_display_text(b, label.c_str(), 0);
}

void layout_mode_line(uint32_t proc, bool show_all) {
  ScreenFrame *f = screen_top();
  if (!f || f->modes.size() <= 1 || f->current_entry < 0 || !f->window) return;
  ot::Rec p = proc_rec(proc);
  bool any = place_entries(*f, p, show_all);
  if (any && f->modes[static_cast<size_t>(f->current_entry)].row == 0)
    set_current_mode(*f, first_shown(*f));
  if (!any) {
    if (!show_all) return layout_mode_line(proc, true);
    model_window *w = frame_window(*f);
    set_window_cursor(w, w->height - 1, 0);
    return;
  }
  draw_mode_button(f->modes[static_cast<size_t>(f->current_entry)], true);
}

void remove_mode_line(ScreenFrame& f) {
  if (!f.window || !f.previous || f.previous->window != f.window) return;
  model_window *w = frame_window(f);
  bool removed = false;
  for (const mode_entry& e : f.modes) {
    if (e.row == 0) continue;
    display_object *b = find_display_object(w, OBJ_BUTTON, e.button_id, -1, -1);
    if (!b || b->id != e.button_id) continue;
    free_display_object(b, 0);
    removed = true;
  }
  if (removed) f.previous->flags |= SF_MODE_LINE_LOST;
}

void set_mode_states(int kind) {
  ScreenFrame *f = screen_top();
  if (!f || !f->window) return;
  model_window *w = frame_window(*f);
  ot::Rec p = proc_rec(f->proc);
  bool record = kind == 0 && has_current_record(*f, p);
  bool corrects = false;
  for (const mode_entry& e : f->modes) {
    display_object *b = mode_button(e);
    if (!b) continue;
    if (kind < 0) {
      set_button_state(b, button_state::inactive);
      continue;
    }
    bool disabled = kind != 0 || ((e.flags & (mf::currency | mf::lock)) && !record) || !when_true(e);
    set_button_state(b, disabled ? button_state::disabled : button_state::enabled);
    if (!disabled && (e.flags & mf::correct)) corrects = true;
  }
  if (kind == 0 && ((w->flags & WIN_CLICK_CORRECT) != 0) != corrects)
    set_window_flags(w, corrects ? 0 : 2, WIN_CLICK_CORRECT);
  if (!(f->flags & SF_OWN_BUTTONS)) return;
  // The screen's own OK and Cancel take the mode line's place while the
  // mode buttons are inactive, and leave it when they come back.
  entry_buttons_to(w, kind < 0 ? button_state::enabled : button_state::inactive);
}

}  // namespace kor
