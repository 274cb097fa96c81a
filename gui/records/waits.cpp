// The user as every front end delivers it: characters into the edit of a
// field entry, named keys through translate_key, clicks and focus moves;
// the key script's lines turned into those; field entry by the edit
// control's rules, button, check-box and key waits, and the end of the
// script.
#include <algorithm>
#include <cstring>

#include "gui/records/entry_end.h"
#include "gui/records/record_bridge.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/services/gui.h"
#include "runtime/base/os/signals.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"

namespace kor::frontend {

static control_record *ctl(const display_object *o) { return control_rec(o); }

// The field being entered: its text lives in the control.
struct RecordBridge::edit_state {
  display_object *field;
  std::string *text;
  size_t caret = 0;
  bool selected = false;
  int limit = 0;
  int kind = KIND_ONE_ROW;
};

static int edit_kind(const display_object *o) {
  if (o->flags & DF_KEY_KIND2) return KIND_KEY_KIND2;
  return o->height >= 2 ? KIND_MULTI_ROW : KIND_ONE_ROW;
}

const display_object *RecordBridge::editing_field() const {
  return editing_ ? editing_->field : nullptr;
}

size_t RecordBridge::editing_caret() const { return editing_ ? editing_->caret : 0; }

void RecordBridge::type_char(int c, int repeat) {
  edit_state *ed = editing_;
  if (!ed) {
    put_key(c, repeat);
    return;
  }
  if (macro_capturing()) record_macro_key(c);
  if (ed->selected) {
    ed->text->clear();
    ed->caret = 0;
    ed->selected = false;
  }
  if (static_cast<int>(ed->text->size()) >= ed->limit) {
    beep();
    return;
  }
  ed->text->insert(ed->caret++, 1, static_cast<char>(c));
}

// Lines of a multi-row edit end in CR LF: the caret steps over the pair
// and moves from line to line keeping its column where the line allows.
static size_t line_start(const std::string& t, size_t at) {
  size_t lf = at == 0 ? std::string::npos : t.rfind('\n', at - 1);
  return lf == std::string::npos ? 0 : lf + 1;
}

static size_t line_end(const std::string& t, size_t at) {
  size_t lf = t.find('\n', at);
  if (lf == std::string::npos) return t.size();
  return lf > at && t[lf - 1] == '\r' ? lf - 1 : lf;
}

static size_t caret_on_line(const std::string& t, size_t start, size_t column) {
  return std::min(start + column, line_end(t, start));
}

static void caret_up_down(RecordBridge::edit_state *ed, bool down) {
  const std::string& t = *ed->text;
  size_t start = line_start(t, ed->caret), column = ed->caret - start;
  if (down) {
    size_t lf = t.find('\n', ed->caret);
    if (lf != std::string::npos) ed->caret = caret_on_line(t, lf + 1, column);
  } else if (start > 0) {
    ed->caret = caret_on_line(t, line_start(t, start - 1), column);
  }
}

// Keys the edit itself acts on when translate_key leaves them to it.
static void edit_key(RecordBridge::edit_state *ed, key_name k) {
  const std::string& t = *ed->text;
  size_t n = t.size();
  ed->selected = false;
  switch (k) {
    case KN_LEFT:
      if (ed->caret > 0) --ed->caret;
      if (ed->caret > 0 && t[ed->caret] == '\n' && t[ed->caret - 1] == '\r') --ed->caret;
      break;
    case KN_RIGHT:
      if (ed->caret < n) ++ed->caret;
      if (ed->caret < n && t[ed->caret - 1] == '\r' && t[ed->caret] == '\n') ++ed->caret;
      break;
    case KN_UP: if (ed->kind == KIND_MULTI_ROW) caret_up_down(ed, false); break;
    case KN_DOWN: if (ed->kind == KIND_MULTI_ROW) caret_up_down(ed, true); break;
    case KN_END: ed->caret = n; break;
    case KN_DELETE: if (ed->caret < n) ed->text->erase(ed->caret, 1); break;
    default: break;
  }
}

void RecordBridge::select_edit_text() {
  if (editing_) editing_->selected = !editing_->text->empty();
}

void RecordBridge::new_edit_text() {
  if (!editing_) return;
  editing_->caret = editing_->text->size();
  editing_->selected = false;
}

// Enter in a multi-row edit: a line end at the caret.
void RecordBridge::new_line(edit_state *ed) {
  if (ed->selected) {
    ed->text->clear();
    ed->caret = 0;
    ed->selected = false;
  }
  if (static_cast<int>(ed->text->size()) + 2 > ed->limit) {
    beep();
    return;
  }
  ed->text->insert(ed->caret, "\r\n");
  ed->caret += 2;
}

void RecordBridge::named_key(key_name key, bool shift, bool ctrl, int repeat) {
  input_state& in = input();
  in.shift = shift;
  in.ctrl = ctrl;
  int kind = editing_ ? editing_->kind : KIND_WINDOW;
  if (!translate_key(key, kind, repeat) && editing_) edit_key(editing_, key);
  in.shift = in.ctrl = false;
}

static void set_click(const display_object *o) {
  input_state& in = input();
  in.click_row = o->row + o->window->row;
  in.click_column = o->column + o->window->column;
  in.click_id = o->id;
}

// The windows that are shown, in the order they were made.
static void shown_windows(model_window *w, std::vector<model_window *>& out) {
  std::vector<model_window *> kids;
  for (model_window *c = w->first_child; c; c = c->next_sibling) kids.push_back(c);
  std::reverse(kids.begin(), kids.end());
  for (model_window *c : kids) {
    window_record *r = window_rec(c);
    if (r && r->shown && !(c->flags & WIN_HIDDEN)) out.push_back(c);
    shown_windows(c, out);
  }
}

std::vector<model_window *> shown_windows() {
  std::vector<model_window *> out;
  if (model().root) shown_windows(model().root, out);
  return out;
}

static display_object *object_with_id(uint32_t id) {
  std::vector<model_window *> ws = shown_windows();
  if (model().current) ws.push_back(model().current);  // the current window first
  for (auto it = ws.rbegin(); it != ws.rend(); ++it)
    for (display_object *o = (*it)->newest; o; o = o->older)
      if (o->id == id && !(o->flags & DF_HIDDEN)) return o;
  return nullptr;
}

void RecordBridge::focus_to(display_object *o) {
  set_click(o);
  if (editing_) {
    o->window->focus = o;
    input().input_events |= EV_FOCUS_IN;
    return;
  }
  put_key(KEY_FOCUS_MOVED, 0);
}

void RecordBridge::object_chosen(display_object *o, bool twice) {
  if (editing_) {
    if (o != editing_->field) {
      focus_to(o);
    } else if (twice) {  // a double click on the field being entered
      set_click(o);
      put_key(KEY_DOUBLE_CLICK, 0);
    }
    return;
  }
  set_click(o);
  if (o->type == OBJ_BUTTON) {
    put_key(KEY_BUTTON, 0);
    return;
  }
  if ((o->type == OBJ_CHECK || o->type == OBJ_RADIO) && !twice &&
      (input().input_mode & MODE_BUTTONS) == 0) {
    o->flags ^= DF_CHECKED;
  }
  put_key(o->window->flags & WIN_CLICK_CORRECT ? KEY_CLICK_CORRECT : KEY_BUTTON, 0);
}

// The shown scroll region of the window that holds cell r, c (window
// relative), if any: outside a field entry a click there is a click in
// the review area, whatever object lies under it.
static display_object *region_at(model_window *w, int r, int c) {
  for (display_object *o = w->newest; o; o = o->older)
    if (o->type == OBJ_REGION && !(o->flags & DF_HIDDEN) && r >= o->row && r < o->row + o->height &&
        c >= o->column && c < o->column + static_cast<int>(effective_width(o)))
      return o;
  return nullptr;
}

void RecordBridge::click_cell(int row, int column, bool twice) {
  input_state& in = input();
  in.click_row = row;
  in.click_column = column;
  in.click_id = 0;
  std::vector<model_window *> ws = shown_windows();
  for (auto it = ws.rbegin(); it != ws.rend(); ++it) {
    model_window *w = *it;
    int r = row - w->row, c = column - w->column;
    if (r < 0 || c < 0 || r >= w->height || c >= w->width) continue;
    if (!editing_)
      if (display_object *region = region_at(w, r, c)) {
        in.click_id = region->id;
        put_key(twice ? KEY_GRID_DOUBLE : KEY_GRID_ROW, 0);
        return;
      }
    for (display_object *o = w->newest; o; o = o->older) {
      if ((o->flags & DF_HIDDEN) || o->type == OBJ_REGION) continue;
      int width = static_cast<int>(effective_width(o));
      if (r < o->row || r >= o->row + o->height || c < o->column || c >= o->column + width)
        continue;
      if (o->type == OBJ_GRID || o->type == OBJ_GRID_COLUMN) {
        // A grid's rows lie one below the review rows they show (its
        // title row first): the click names the review row's cell row.
        in.click_id = o->type == OBJ_GRID ? o->id : static_cast<uint32_t>(o->owner_id);
        in.click_row = row - 1;
        put_key(twice ? KEY_GRID_DOUBLE : KEY_GRID_ROW, 0);
        return;
      }
      if (o->type == OBJ_TEXT || o->type == OBJ_BOX || o->type == OBJ_PICTURE) {
        put_key(twice && o->type == OBJ_TEXT ? KEY_DOUBLE_CLICK : KEY_CLICK, 0);
        return;
      }
      object_chosen(o, twice);
      return;
    }
    break;  // the top window at the cell takes the click
  }
  put_key(twice ? KEY_DOUBLE_CLICK : KEY_CLICK, 0);
}

void RecordBridge::act(const script_event& e) {
  input_state& in = input();
  switch (e.kind) {
    case script_event::KEY:
      if (e.code >= 32 && e.code < 256 && e.code != 127) type_char(e.code);
      else type_control(e.code, e.shift);
      return;
    case script_event::NAMED: named_key(e.key, e.shift, e.ctrl); return;
    case script_event::CLICK: click_cell(e.row, e.col, false); return;
    case script_event::DCLICK: click_cell(e.row, e.col, true); return;
    case script_event::PRESS:
    case script_event::FOCUS: {
      display_object *o = object_with_id(e.id);
      if (!o) {
        beep();
        return;
      }
      if (e.kind == script_event::PRESS) object_chosen(o, false); else focus_to(o);
      return;
    }
    case script_event::SCROLL: {
      model_window *w = model().current;
      static const int kWheel[] = {KEY_UP, KEY_DOWN, KEY_PAGE_UP, KEY_PAGE_DOWN};
      if (w && (w->flags & WIN_TWO_PANE)) {
        in.scroll_action = e.action;
        in.click_id = 0;
        for (display_object *o = w->oldest; o; o = o->newer)
          if (o->type == OBJ_REGION || o->type == OBJ_GRID) {
            in.click_id = o->id;
            break;
          }
        put_key(KEY_SCROLL, 0);
      } else {
        put_key(kWheel[e.action - 1], 0);
      }
      return;
    }
    case script_event::CLOCK: advance_clock(e.ms); return;
    case script_event::DUMP: write_dump(e.file); return;
    case script_event::FILTER: column_filter_request(e); return;
    case script_event::CANCEL: screen_state().progress_cancel = true; return;
    case script_event::GRAB: grab(e.file); return;
  }
}

bool RecordBridge::type_to_focus(const std::vector<int>& chars) {
  if (!editing_) return false;
  for (int c : chars) {
    if (c < 32) type_control(c, false);
    else type_char(c);
  }
  return true;
}

void RecordBridge::type_control(int c, bool shift, int repeat, bool queued) {
  input_state& in = input();
  // What the field's edit takes is recorded here (Tab and Enter that end
  // the field as 0); the rest is recorded as it is queued.
  bool edited = editing_ && (c == 8 || ((c == 9 || c == 13) && !shift));
  if (edited && macro_capturing() && !queued) {
    bool ends = editing_->kind != KIND_MULTI_ROW || c == 9;
    record_macro_key(ends && c != 8 ? 0 : c);
  }
  if (c == 8 && editing_) {
    edit_state *ed = editing_;
    if (ed->selected) {
      ed->text->clear();
      ed->caret = 0;
      ed->selected = false;
    } else if (ed->caret > 0) {
      ed->text->erase(--ed->caret, 1);
    }
  } else if (c == 13 && editing_ && editing_->kind == KIND_MULTI_ROW && !shift) {
    new_line(editing_);
  } else if ((c == 9 || c == 13) && editing_ && !shift) {
    in.input_events |= EV_FIELD_END;
  } else {
    in.shift = shift;
    put_key(c, repeat);
    in.shift = false;
  }
}

// What the Column Filter dialog leaves for the runtime: one more entry
// of the data grid's filter request (a new request when the last one was
// taken), then the grid's "&Filter" command.
void RecordBridge::column_filter_request(const script_event& e) {
  constexpr int kColumnFilterKey = -35;
  GuiServices& g = gui();
  size_t& used = filter_values_used_;
  if (g.filter_count == 0) used = 0;
  if (g.filter_count >= std::size(g.filters) || used + e.file.size() > sizeof g.filter_values) {
    beep();
    return;
  }
  column_filter& f = g.filters[g.filter_count++];
  f = column_filter{};
  f.column = e.id;
  f.op = static_cast<uint16_t>(e.op);
  f.mode = static_cast<unsigned char>(e.mode);
  f.value_offset = static_cast<uint16_t>(used);
  f.value_length = static_cast<uint16_t>(e.file.size());
  std::memcpy(g.filter_values + used, e.file.data(), e.file.size());
  used += e.file.size();
  put_key(kColumnFilterKey, 0);
}

void RecordBridge::gui_drain_messages() {
  take_passing_events();
  script_event e;
  if (scripted_ && !script_.peek(e) && !screen_state().batch_mode) end_of_script();
}

void RecordBridge::end_of_script() {
  if (closing_) request_close(kClosedExitCode);
  closing_ = true;
  put_key(KEY_ESCAPE_ALL, 0);
}

KeyScript::result RecordBridge::script_round(int64_t timeout_ms) {
  script_event e;
  KeyScript::result r = script_.next(e, timeout_ms);
  if (r == KeyScript::IDLE) return r;
  if (r == KeyScript::END) {
    end_of_script();
    return r;
  }
  deliver(e);
  // The rest of a text line comes with the same round, as typed ahead.
  script_event n;
  while (e.kind == script_event::KEY && e.code >= 32 && script_.peek(n) &&
         n.kind == script_event::KEY && n.line == e.line) {
    script_.next(n);
    deliver(n);
    e = n;
  }
  return r;
}

// Takes the script's leading clock, dump and cancel lines: what goes on
// while the program works without waiting.
void RecordBridge::take_passing_events() {
  script_event e;
  while (script_.peek(e) && (e.kind == script_event::CLOCK || e.kind == script_event::DUMP ||
                             e.kind == script_event::CANCEL)) {
    script_.next(e);
    act(e);
  }
}


void RecordBridge::flush_dumps() {
  script_event e;
  while (script_.peek(e)) {
    script_.next(e);
    if (e.kind == script_event::DUMP) act(e);
  }
}

// Field entry in an edit whose text is *text.
static int accept_in(RecordBridge *b, RecordBridge::edit_state& ed,
                     RecordBridge::edit_state *&editing, char *buffer, int length, int flags);

int RecordBridge::gui_accept_edit(display_object *field, char *buffer, int length,
                                    int options) {
  if (!field->control || !field->window->gui_window) return KEY_ESCAPE;
  edit_state ed{field, &ctl(field)->text};
  return accept_in(this, ed, editing_, buffer, length, options);
}

int RecordBridge::gui_accept_cell(display_object *column, int row, char *buffer, int length,
                                    int options) {
  if (!column->control || column->type != OBJ_GRID_COLUMN || row < 0) return KEY_ESCAPE;
  auto& cells = ctl(column)->cells;
  if (static_cast<int>(cells.size()) <= row) cells.resize(row + 1);
  if (ctl(column)->has_entry) cells[row] = ctl(column)->entry;
  ctl(column)->has_entry = false;
  edit_state ed{column, &cells[row]};
  return accept_in(this, ed, editing_, buffer, length, options);
}

static int accept_in(RecordBridge *b, RecordBridge::edit_state& ed,
                     RecordBridge::edit_state *&editing, char *buffer, int length,
                     int flags) {
  display_object *o = ed.field;
  model_window *w = o->window;
  input_state& in = input();
  if (model().current != w) b->set_current_window(w, 0);
  o->flags &= ~DF_DISABLED;
  w->focus = o;
  in.input_mode = kModeFieldEntry;
  in.input_events = 0;
  ed.kind = o->type == OBJ_FIELD ? edit_kind(o) : KIND_ONE_ROW;
  bool multi_row = ed.kind == KIND_MULTI_ROW;
  // A multi-row edit takes its whole text with the caret at its start,
  // nothing selected; a one-row field starts with its text selected.
  std::string start = multi_row ? *ed.text : ed.text->substr(0, 1023);
  ed.selected = !multi_row && !start.empty() && !(flags & IN_NO_SELECT);
  ed.caret = multi_row ? 0 : ed.text->size();
  ed.limit = std::max(length, 0);
  editing = &ed;
  int k;
  // Typed-ahead keys: characters into the edit, Enter ends it, a special
  // key ends the wait and stays queued.
  while (in.input_events == 0 && peek_key(k)) {
    if (k > 0 && k < 32) {  // a control character as the edit takes it typed
      take_key(k);
      b->type_control(k, false, 0, true);
    } else if (k > 0) {
      take_key(k);
      if (ed.selected) {
        ed.text->clear();
        ed.caret = 0;
        ed.selected = false;
      }
      if (static_cast<int>(ed.text->size()) < ed.limit) ed.text->insert(ed.caret++, 1, char(k));
    } else if (k == 0) {
      take_key(k);
      in.input_events = EV_FIELD_END;
    } else {
      in.input_events |= EV_SPECIAL;
    }
  }
  if (!o->help_line.empty()) b->gui_status_text(o->help_line.c_str(), 0, 1);
  uint32_t serial = ++in.input_serial;
  bool quit = false;
  in.input_interrupted = false;
  while (in.input_events == 0) {
    if (!b->pump_waiting() || in.input_interrupted) {  // quitting, or woken to end
      quit = true;
      break;
    }
    if (in.input_serial != serial) in.input_events |= EV_INTERRUPTED;
  }
  in.input_mode = 0;
  uint32_t e = in.input_events;
  in.input_events = 0;
  editing = nullptr;
  in.pending_flags = 0;
  if (quit) return KEY_ESCAPE;
  if (e & EV_INTERRUPTED) return KEY_INTERRUPTED;
  if (!o->help_line.empty()) b->gui_status_text("", 0, 1);
  field_entry_end end;
  end.field = o;
  end.moved_to = w->focus;
  w->focus = nullptr;
  end.events = e;
  end.one_row = ed.kind != KIND_MULTI_ROW;
  end.flags = flags;
  end.length = length;
  return end_field_entry(end, start, *ed.text, buffer);
}

int RecordBridge::gui_accept_button(model_window *w, uint32_t id) {
  if (!w->gui_window) return KEY_ESCAPE;
  display_object *focus = nullptr;
  if (id) focus = find_display_object(w, OBJ_BUTTON, id, -1, -1);
  if (!focus && w->focus && w->focus->type == OBJ_BUTTON) focus = w->focus;
  if (!focus)
    for (display_object *o = w->oldest; o && !focus; o = o->newer)
      if (o->type == OBJ_BUTTON && o->control) focus = o;
  set_current_window(w, 0);
  w->focus = focus;
  input_state& in = input();
  in.input_mode = focus ? kModeButtonWait : kModeKeyRead;
  int k = get_key();
  // The Enter command ends the wait as the Enter key does.
  if (k == KEY_ESCAPE && (in.input_events & EV_CLICKED) && keys_waiting() == 0) k = KEY_ENTER;
  in.input_mode = 0;
  in.input_events = 0;
  return k;
}

int RecordBridge::gui_accept_check(display_object *o) {
  if (!o->control || (o->type != OBJ_RADIO && o->type != OBJ_CHECK)) return KEY_ESCAPE;
  // The box never changes its own mark: a blank comes back as a key and
  // the program sets the mark.
  o->window->focus = o;
  input_state& in = input();
  in.input_mode = kModeCheckEntry;
  int k = get_key();
  in.input_mode = 0;
  in.input_events = 0;
  return k;
}

int RecordBridge::gui_read_key(model_window *w) {
  if (!w->gui_window) return KEY_ESCAPE;
  w->focus = nullptr;
  set_current_window(w, 0);
  input_state& in = input();
  in.input_mode = kModeKeyRead;
  int k = get_key();
  in.input_mode = 0;
  in.input_events = 0;
  return k;
}

}  // namespace kor::frontend
