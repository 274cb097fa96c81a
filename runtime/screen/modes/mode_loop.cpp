// The mode loop: it waits on the current mode's button, and the keys and
// clicks it reads choose the current mode, run it, or reach the data
// grid's commands; clicks in the review area step to the clicked row.
#include <cstdlib>
#include <utility>

#include "runtime/base/install/user.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/select/screen_query.h"
#include "runtime/screen/actions/actions.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/hotkeys/help.h"
#include "runtime/screen/hotkeys/quick_links.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/menu/menu.h"
#include "runtime/screen/modes/modes.h"
#include "runtime/screen/record/record_entry.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace pr = optab::proc;
namespace rc = oprec;

namespace {

// Each turn of mode_loop brings the buttons up to date, waits for one key, lets dispatch turn that
// key into a key_action, and then runs the current mode if the action asks for it. The frame on
// the screen top is the shared state: its current entry, its query and its request flags are read
// and changed by the helpers here and by the mode selection routines. The turn ends by putting a
// temporary mode back, redrawing the buttons and tending the scroll log. The review click routines
// work on the same frame but step through the rows themselves.
constexpr unsigned kNoColumnTools = 0x10;
constexpr int kExportColumns = -38, kGridReport = -47, kCustomProcess = -48;
constexpr int kHighlights = -46;

// Other non-zero display results only mean that a record was refused, so they must not be passed
// on as the end of the screen.
bool ends_screen(int r) { return r == 61 || r == 20; }

// What one key asks of the iteration.
struct key_action {
  bool run = false;        // run the current mode
  bool temporary = false;  // the mode chosen is current for this iteration only
  bool moved_only = false; // only moved between the buttons
  // The field-entry operation run_mode begins at, 0 for the first. A click on a field sets it.
  uint32_t start_field = 0;
  int result = 0;          // non-zero ends the loop
};

// The frame is held by reference, so a change made by a mode or a key shows at once. query() reads
// the frame at each call and may answer null; callers test it before they restart or step the
// query.
struct loop_state {
  uint32_t proc;
  ScreenFrame& f;
  ot::Rec p;
  bool review() const { return p.get(pr::review_flags) & pr::review; }
  bool bottom_up() const { return p.get(pr::review_flags) & pr::bottom_to_top; }
  bool grid() const { return p.get(pr::review_flags) & pr::data_grid; }
  SelQuery *query() const { return static_cast<SelQuery *>(f.query); }
};

int show_detail(const loop_state& s) { return display_op_list(s.proc, s.p.get(pr::detail)); }

// The review rows refilled around the current record, or the fields shown.
void refill(const loop_state& s, bool backward) {
  // Without a review area there are no rows to page, so the direction is ignored and the detail
  // fields are displayed from the current record.
  if (!s.review()) {
    show_detail(s);
    return;
  }
  backward ? page_backward(s.f, true, true) : page_forward(s.f, true, true);
}

void select_for(key_action& a, uint32_t bits) {
  // When no mode holds the bits the call has already beeped, and the action stays empty, so
  // nothing runs.
  if (select_mode_by_flags(bits, false) != 0) return;
  a.run = true;
  a.temporary = true;
}

// The data grid's sort, filter and aggregate commands need the right.
bool column_tools_refused(const char *text) {
  // The bit forbids: a user whose rights word has it set is refused, and one without it passes.
  if (!(user_profile().rights & kNoColumnTools)) return false;
  display_message(text);
  flush_message_line();
  return true;
}

void go_to_end(const loop_state& s, key_action& a, bool start) {
  SelQuery *q = s.query();
  if (!q) return;
  // The third argument is true for the start of a bottom-up screen and for the end of a top-down
  // one, and false for the other two cases.
  sel_restart(q, false, start == s.bottom_up(), false);
  if (s.review()) {
    start ? page_forward(s.f, true, true) : page_backward(s.f, true, true);
  } else if (select_mode_by_flags(start ? mf::next : mf::prev, false) == 0) {
    // The step is made here through run_mode, not through a.run, so the WHEN and validation in
    // run_current are not applied. The mode chosen is put back at the end of the turn.
    a.temporary = true;
    a.result = run_mode(s.proc, s.f.modes[static_cast<size_t>(s.f.current_entry)], false, 0, false);
  }
  start ? show_at_start(s.proc) : show_at_end(s.proc);
}

// After an export has read the grid's query to its end: the query
// restarted and the grid filled again from its start.
void refill_after_export(const loop_state& s) {
  // The query is used without a null test, so callers must have checked that there is one.
  sel_restart(s.query(), false, false, false);
  s.bottom_up() ? page_backward(s.f, true, true) : page_forward(s.f, true, true);
  show_at_start(s.proc);
}

void export_grid(const loop_state& s, int key) {
  // This test also covers the refill below, which needs an open query.
  if (!s.grid() || !s.query()) {
    beep();
    return;
  }
  export_columns(key);
  refill_after_export(s);
}

// Whether the custom mode's confirmed trigger exports the data grid.
bool custom_mode_exports(const loop_state& s, custom_list *custom, const mode_entry& mode) {
  if (!s.grid() || !s.query()) return false;
  custom_node *n = find_custom_trigger(custom, tp_confirmed, mode.name.c_str(), nullptr, 0);
  return n && (n->flags & cf_export_grid);
}

void built_in_find(const loop_state& s, key_action& a) {
  // A find requested by the frame flag leaves the find mode current afterwards; one requested by
  // the key is temporary. The flag is read first because running the find clears it.
  bool asked = s.f.flags & RV_FIND_ASKED;
  if (select_mode_by_flags(mf::find, true) == 0) {
    a.run = true;
    a.temporary = !asked;
    return;
  }
  // With no find mode on the screen the key is asked for directly, and the display is renewed only
  // when the find positioned on a record.
  if (find_by_key(s.proc) == 1) refill(s, s.bottom_up());
  // next_key answers KEY_FIND without waiting while this flag is set, so leaving it on would start
  // the find again on the next turn.
  s.f.flags &= ~RV_FIND_ASKED;
}

// Whether the click was on the current mode's button or its label.
bool click_on_current(const ScreenFrame& f) {
  if (f.current_entry < 0) return false;
  const mode_entry& e = f.modes[static_cast<size_t>(f.current_entry)];
  const input_state& in = input();
  if (e.row == 0) return false;
  // When the click names an object its id alone decides; the position is used only for clicks
  // without an id.
  if (in.click_id) return in.click_id == e.button_id;
  int width = mode_label_width(mode_label(e).c_str());
  // Clicks count from 0 and entries from 1. A label at column 10 with width 5 takes click columns
  // 9 to 13.
  return static_cast<int>(e.row) == in.click_row + 1 && in.click_column + 1 >= e.column &&
         in.click_column + 1 < e.column + width;
}

void clicked(const loop_state& s, key_action& a, int key) {
  // This must be worked out before select_mode_by_click, which may make the clicked mode current.
  // Tested afterwards, a first click on another button would run its mode instead of only choosing
  // it.
  bool on_current = key != KEY_FOCUS_MOVED && click_on_current(s.f);
  bool ran = false;
  a.result = select_mode_by_click(0, &ran);
  if (!ran && !a.result && on_current) a.run = true;
}

void scroll_bar(key_action& a) {
  static const uint32_t by_action[] = {mf::prev, mf::next, mf::prev_scr, mf::next_scr};
  int action = input().scroll_action;
  // Actions count from 1, so action 3 takes index 2, the previous page. Values outside 1 to 4 are
  // ignored without a beep.
  if (action >= 1 && action <= 4) select_for(a, by_action[action - 1]);
}

key_action dispatch(const loop_state& s, int key) {
  key_action a;
  switch (key) {
    case KEY_LEFT: case KEY_BACK_TAB: case 8:
      previous_mode();
      a.moved_only = true;
      break;
    case KEY_RIGHT: case ' ': case 9:
      next_mode();
      a.moved_only = true;
      break;
    case KEY_UP: select_for(a, mf::prev); break;
    case KEY_DOWN: select_for(a, mf::next); break;
    // A screen without a review area has no pages, so the page keys step one record there.
    case KEY_PAGE_UP: select_for(a, s.review() ? mf::prev_scr : mf::prev); break;
    case KEY_PAGE_DOWN: select_for(a, s.review() ? mf::next_scr : mf::next); break;
    case KEY_SCROLL: scroll_bar(a); break;
    case KEY_ENTER: case KEY_END: a.run = true; break;
    case KEY_FIND: built_in_find(s, a); break;
    case KEY_GRID_ROW:
      if (s.review()) a.result = review_row_click(s.proc);
      break;
    case KEY_GRID_DOUBLE:
      if (s.review() && review_double_click(s.proc) == 0) a.run = true;
      break;
    case KEY_BUTTON: case KEY_CLICK: clicked(s, a, key); break;
    case KEY_FOCUS_MOVED: {
      bool ran = false;
      // A focus change may choose a mode but does not run it, so the ran answer is not used.
      a.result = select_mode_by_click(0, &ran);
      break;
    }
    case KEY_CLICK_CORRECT: {
      uint32_t field = field_at_click(s.proc, s.p.get(pr::detail), 0, rc::ACCEPT);
      // The correct mode becomes current even when the click met no field, but it runs only with a
      // field to begin at. It is not temporary, so it stays current afterwards.
      if (select_mode_by_flags(mf::correct, false) == 0 && field) {
        a.run = true;
        a.start_field = field;
      }
      break;
    }
    case KEY_GO_START: go_to_end(s, a, true); break;
    case KEY_GO_END: go_to_end(s, a, false); break;
    case kExportColumns: case kGridReport: case kCustomProcess: export_grid(s, key); break;
    case kColumnSort: case kColumnFilter:
      if (column_tools_refused("Sorry, you do not have Column Sort/Filter privilege - see Administrator"))
        break;
      grid_command(key);
      refill(s, s.bottom_up());
      break;
    case kAggregates:
      if (column_tools_refused("Sorry, you do not have Column Sort/Filter/Aggregate privilege")) break;
      if (!s.review()) break;
      grid_command(key);
      // The direction is the reverse of the one used after a sort or filter: a top-down screen is
      // filled backward, to go with the end position shown next.
      refill(s, !s.bottom_up());
      show_at_end(s.proc);
      break;
    case kHighlights:
      display_message("Sorry, column highlights are not supported in this version");
      break;
    case KEY_INTERRUPTED:
      break;
    default:
      // This range is tested before the letters, so a function key does not reach the mnemonic
      // search. The non-zero key makes the call skip the buttons and look for an option.
      if (key >= KEY_FUNCTION && key <= 0xBFFF) {
        bool ran = false;
        a.result = select_mode_by_click(key, &ran);
      } else if (key > 32) {
        // Only a letter that matches a single mode runs it; with several matches the letter just
        // moves between them.
        a.run = select_mode_by_letter(key) == 1;
      } else {
        beep();
      }
      break;
  }
  return a;
}

// Step 6: the current mode run, after its WHEN and validation.
int run_current(const loop_state& s, const key_action& a) {
  ScreenFrame& f = s.f;
  if (f.current_entry < 0) return 0;
  // A copy, so that the entry stays valid if the triggers or the mode change the frame's list
  // while it is in use.
  const mode_entry mode = f.modes[static_cast<size_t>(f.current_entry)];
  uint32_t when = table_rec(mode.mode, ot::mode::size).get(ot::mode::when);
  if (when && !condition_true_saved(when)) {
    beep();
    return 0;
  }
  custom_list *custom = output_custom_list();
  // A validation trigger that answers -1 drops the mode without a beep, and the loop goes on.
  if (run_custom_action(custom, tp_validate_mode, mode.name.c_str(), nullptr, 0) == -1) return 0;
  // Stepping and paging leave the buttons as they are. Other modes turn them all off while they
  // run: inactive when entry, correction or removal shows its own buttons, else disabled. The next
  // refresh_states sets them by their state again.
  if (!(mode.flags & (mf::prev_scr | mf::next | mf::prev | mf::next_scr)))
    set_mode_states(((mode.flags & (mf::entry | mf::correct | mf::remove)) && (f.flags & SF_OWN_BUTTONS)) ? -1 : 1);
  if (mode.custom) {
    // An export leaves the program's records on the last row it wrote:
    // the grid is refilled as after the grid's own export commands.
    bool exports = custom_mode_exports(s, custom, mode);
    run_custom_action(custom, tp_confirmed, mode.name.c_str(), nullptr, 0);
    if (exports) {
      // The refill has already shown fresh rows, so the reread of the current record below is
      // skipped.
      refill_after_export(s);
      return 0;
    }
    SelQuery *q = s.query();
    // The custom action may have changed the current record, so it is read again, and the fields
    // are shown only when the reread answers 1.
    if (s.p.get(pr::primary) && q && sel_status(q) == 0 &&
        sel_reread(s.p.get(pr::primary), q, false, true) == 1)
      show_detail(s);
    return 0;
  }
  return run_mode(s.proc, mode, false, a.start_field, false);
}

// Step 1: the buttons, Quick Links and a form's fields brought up to date.
void refresh_states(const loop_state& s) {
  set_mode_states(0);
  if (s.f.query) quick_links_lookup(s.f.query, 0, 0);
  if (!(s.p.get(pr::entry_flags) & 0x0004)) return;  // FORM-ENTRY
  std::vector<mode_entry> aside;
  // The field states are worked out with an empty list and no current mode. The second swap brings
  // the real entries back, and the saved values are assigned directly, so set_current_mode is not
  // run again.
  std::swap(aside, s.f.modes);
  uint32_t current = s.f.current_mode;
  int entry = s.f.current_entry;
  set_current_mode(s.f, -1);
  update_field_states(s.proc);
  std::swap(aside, s.f.modes);
  s.f.current_mode = current;
  s.f.current_entry = entry;
}

int next_key(const loop_state& s) {
  ScreenFrame& f = s.f;
  if (f.flags & RV_FIND_ASKED) return KEY_FIND;
  if (f.flags & SF_FILTERS_DROPPED) {
    // Cleared here because go_to_end does not do it; otherwise each turn would jump to the start
    // instead of waiting for a key.
    f.flags &= ~SF_FILTERS_DROPPED;
    return KEY_GO_START;
  }
  uint32_t id = f.current_entry >= 0 ? f.modes[static_cast<size_t>(f.current_entry)].button_id : 0;
  bool choosing = choosing_mode();
  choosing_mode() = true;
  int key = input_button(as_model(f.window), id);
  // The earlier value is put back rather than false, so a caller that had already set it keeps its
  // setting.
  choosing_mode() = choosing;
  return key;
}

// Steps 5 and 8: the current button drawn selected, the others not.
void show_current(ScreenFrame& f) {
  // Row 0 means the entry is not shown. The first shown entry then takes over as current, so that
  // the selection can be seen.
  if (f.current_entry >= 0 && f.modes[static_cast<size_t>(f.current_entry)].row == 0)
    for (size_t i = 0; i < f.modes.size(); ++i)
      if (f.modes[i].row != 0) {
        set_current_mode(f, static_cast<int>(i));
        break;
      }
  bool shown = false;
  for (size_t i = 0; i < f.modes.size(); ++i) {
    if (f.modes[i].row == 0) continue;
    shown = true;
    draw_mode_button(f.modes[i], static_cast<int>(i) == f.current_entry);
  }
  if (!shown && f.window) {
    model_window *w = as_model(f.window);
    // With no button to hold the cursor it goes to the window's last line, row 23 of a 24-line
    // window.
    set_window_cursor(w, w->height - 1, 0);
  }
}

// Step 9: the PRIMARY kept on a scroll log when it reads through one:
// put back on the query's log when a repositioning is pending, or, for a
// screen without a query, given a log of its own that starts at its
// current record.
void scroll_log_upkeep(const loop_state& s) {
  uint32_t primary = s.p.get(pr::primary);
  if (!primary) return;
  ObjectInfo& info = object_info(primary);
  if (!(info.obj_flags & of_server_held)) return;
  if (SelQuery *q = s.query()) {
    // With a query there is work only while a repositioning is pending, so most turns leave the
    // rows alone.
    if (!(info.obj_flags & of_reposition)) return;
    sel_reposition(primary, q);
    refill(s, false);
    return;
  }
  if (info.scroll_log) return;
  scroll_log *log = new_program_log(position_size);
  // Without a log the flags stay unchanged, and the next turn tries again.
  if (!log) return;
  info.scroll_log = log;
  info.obj_flags = (info.obj_flags | of_log_restarted) & ~of_reposition;
  // The log receives a first position only when the PRIMARY is at neither end and its position
  // could be taken; otherwise it starts empty.
  if (!(info.obj_flags & (of_at_start | of_at_end)) && get_position(primary) == 0)
    append_scroll_log(log, info.saved_position.data(), false);
}

}  // namespace

// The loop's first page: the fill and scroll position by the screen's
// options; the current review row and mode are put aside meanwhile.
void fill_first_page(uint32_t proc, ScreenFrame& f) {
  ot::Rec p = proc_rec(proc);
  uint32_t review = p.get(pr::review_flags), unit = p.get(pr::proc_flags);
  bool same = unit & pr::primary_same, on_current = unit & pr::start_on_current;
  uint32_t current = f.current_mode;
  int entry = f.current_entry;
  f.review_entry = -1;
  set_current_mode(f, -1);
  int scroll;
  // The order of the tests is the precedence: from_start wins over bottom_to_top and from_end, and
  // these win over from_current.
  if (review & pr::from_start) {
    page_forward(f, true, true);
    scroll = 1;
  } else if (review & (pr::bottom_to_top | pr::from_end)) {
    page_backward(f, true, true);
    scroll = 100;
  } else if ((review & pr::from_current) || on_current) {
    page_forward(f, true, true);
    // The top position is used only when primary_same is set without start_on_current; with both
    // set the scroll shows the middle, 50.
    scroll = same && !on_current ? 1 : 50;
  } else {
    fill_forward(f, true, static_cast<int>(p.get(pr::review_rows)));
    scroll = same ? 1 : 50;
  }
  f.current_mode = current;
  f.current_entry = entry;
  set_review_scroll(proc, scroll);
}

int mode_loop(uint32_t proc, bool skip_fill) {
  ScreenFrame *fp = screen_top();
  if (!fp) return 0;
  loop_state s{proc, *fp, proc_rec(proc)};
  if (s.review() && !skip_fill) fill_first_page(proc, s.f);
  layout_mode_line(proc, false);
  ScreenState& st = screen_state();
  if (st.batch_mode && !st.forced_escape) misc_error("Screen mode entry in batch queue");
  bool moved_only = false;
  for (;;) {
    // The buttons must be laid out again before refresh_states, which sets their states.
    if (s.f.flags & SF_MODE_LINE_LOST) {
      s.f.flags &= ~SF_MODE_LINE_LOST;
      layout_mode_line(proc, false);
    }
    // Moving between buttons changes only the current entry, so the states worked out on the turn
    // before still hold.
    if (!moved_only) refresh_states(s);
    help_state().pending.clear();
    help_state().has_field = false;
    help_state().new_context = true;
    int key = next_key(s);
    if (key == KEY_ESCAPE) return 0;
    // Taken before dispatch, which may change the current entry.
    int before = s.f.current_entry;
    key_action a = dispatch(s, key);
    moved_only = a.moved_only;
    if (ends_screen(a.result)) return a.result;
    if (a.run) {
      int r = run_current(s, a);
      if (r != 0) return r;
    }
    // With entry 2 current, a Down key that runs entry 0 comes back to 2 here. The bound is tested
    // because the run may have left a shorter list.
    if (a.temporary && before >= 0 && static_cast<size_t>(before) < s.f.modes.size())
      set_current_mode(s.f, before);
    show_current(s.f);
    scroll_log_upkeep(s);
  }
}

int review_row_click(uint32_t proc) {
  ScreenFrame *f = screen_top();
  if (!f || !f->window) return 0;
  ot::Rec p = proc_rec(proc);
  const input_state& in = input();
  const model_window *w = as_model(f->window);
  // At least 1, because the clicked line is divided by it below.
  int lines = std::max(1, static_cast<int>(p.get(pr::review_lines)));
  int rows = static_cast<int>(p.get(pr::review_rows));
  int first = static_cast<int>(p.get(pr::review_start_row)) + f->row_offset;
  int row = in.click_row + 1, column = in.click_column;
  if (row < first || row >= first + rows * lines || column < w->column ||
      column >= w->column + w->width)
    return 0;
  int distance = (row - first) / lines - f->review_entry;
  if (distance == 0) return 0;
  bool forward = distance > 0;
  uint32_t current = f->current_mode;
  int entry = f->current_entry;
  unmark_current_row(*f);
  f->flags |= RV_FILLING;
  int shown = 0;
  for (int n = std::abs(distance); n > 0; --n) {
    // The steps on the way run under a paging mode and the last one under a single-step mode, so
    // the display sees a matching current mode. The search is quiet because a screen may lack
    // these modes.
    select_mode_by_flags(n > 1 ? (forward ? mf::next_scr : mf::prev_scr) : (forward ? mf::next : mf::prev), true);
    (forward ? review_next : review_previous)(proc);
    if (!review_moved()) break;
    shown = display_op_list(proc, p.get(pr::detail));
    // A display that refuses the row takes the screen back one row, shows that one again and gives
    // up the remaining steps.
    if (shown != 0) {
      (forward ? review_previous : review_next)(proc);
      display_op_list(proc, p.get(pr::detail));
      break;
    }
  }
  f->flags &= ~RV_FILLING;
  if (review_moved()) mark_current_row(*f);
  f->current_mode = current;
  f->current_entry = entry;
  return ends_screen(shown) ? shown : 0;
}

int review_double_click(uint32_t proc) {
  ScreenFrame *f = screen_top();
  if (!f || !f->window || f->current_entry < 0) return -1;
  ot::Rec p = proc_rec(proc);
  const input_state& in = input();
  int lines = std::max(1, static_cast<int>(p.get(pr::review_lines)));
  int first = static_cast<int>(p.get(pr::review_start_row)) + f->row_offset + f->review_entry * lines;
  int row = in.click_row + 1;
  const model_window *w = as_model(f->window);
  bool on_row = row >= first && row < first + lines && in.click_column >= w->column &&
                in.click_column < w->column + w->width;
  // Only a mode that works on the current record may be run by a double click.
  bool on_record = f->modes[static_cast<size_t>(f->current_entry)].flags & mf::currency;
  return on_row && on_record ? 0 : -1;
}

}  // namespace kor
