// The review area kept in step with the screen's query: pages filled
// forward and backward, a page's worth of rows stepped, the current row
// marked, rows cleared, the reposition menu and reselecting.
#include "runtime/screen/review/review.h"

#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/file_driver.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/select/select.h"
#include "runtime/interp/select/screen_query.h"
#include "runtime/optab/layout.h"
#include "runtime/screen/dialogs.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/model.h"
#include "runtime/screen/modes/modes.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;

namespace {

// Results of a row's display that end the fill (and the screen run).
bool ends_screen(int r) { return r == 61 || r == 20 || r == 21; }

// What the review area needs of the screen record.
struct Area {
  ScreenFrame& s;
  ot::Rec p;
  SelQuery *q;
  int rows, lines;
  uint32_t review;
  explicit Area(ScreenFrame& frame)
      : s(frame), p(proc_rec(frame.proc)), q(static_cast<SelQuery *>(frame.query)),
        rows(static_cast<int>(p.get(ot::proc::review_rows))),
        lines(static_cast<int>(p.get(ot::proc::review_lines))),
        review(p.get(ot::proc::review_flags)) {}
  bool grid() const { return review & ot::proc::data_grid; }
  bool bottom_to_top() const { return review & ot::proc::bottom_to_top; }
  // The query's direction for a step forward or backward on the screen.
  int forward() const { return bottom_to_top() ? sel_previous : sel_next; }
  int backward() const { return bottom_to_top() ? sel_next : sel_previous; }
  bool on_row() const { return q && sel_status(q) == 0; }
  model_window *window() const { return s.window ? as_model(s.window) : output_window(); }
  // The window row of review row i (a scroll region's).
  int window_row(int i) const {
    return s.row_offset + static_cast<int>(p.get(ot::proc::review_start_row)) +
           i * (lines > 0 ? lines : 1) - window()->row - 1;
  }
  int display() const { return display_op_list(s.proc, p.get(ot::proc::detail)); }
};

// The current mode put aside for a fill and put back after it.
struct ModeAside {
  ScreenFrame& s;
  uint32_t mode;
  int entry;
  explicit ModeAside(ScreenFrame& f) : s(f), mode(f.current_mode), entry(f.current_entry) {}
  void restore() {
    s.current_mode = mode;
    s.current_entry = entry;
  }
};

void quiet_mode(uint16_t flags) { select_mode_by_flags(flags, true); }

// The first row of a fill from the current row: the query's row itself,
// re-read from its first table for a FOR_UPDATE query.
bool take_current_row(Area& a) {
  if (a.q->flags & qf_for_update)
    return sel_reread(query_first_object(a.q), a.q, false, true) == 0;
  sel_unload_row(a.q);
  return true;
}

bool next_row(Area& a, bool first, bool from_current, int direction) {
  if (first && from_current && a.on_row() && take_current_row(a)) return true;
  return fetch_row(direction) == 0;
}

// Writes up to n rows from index start, moving by step (1 down, -1 up).
// The index after the last row written; result and cut as the fill ends.
int fill_rows(Area& a, bool from_current, int n, int start, int step, int direction,
              int& result, bool& cut) {
  int index = start;
  for (int done = 0; done < n; ++done) {
    if (!next_row(a, done == 0, from_current, direction)) {
      cut = true;
      break;
    }
    if (done == n - 1) quiet_mode(step > 0 ? ot::mode_flag::next : ot::mode_flag::prev);
    a.s.review_entry = static_cast<int16_t>(index);
    int r = a.display();
    index += step;
    if (ends_screen(r)) {
      result = r;
      cut = true;
      break;
    }
  }
  return index;
}

// The end of a fill cut short: the end-of-list message, and the restart
// a pending restart asks for (its result in result, true when it ran).
bool end_of_list(Area& a, bool at_end, ModeAside& saved, int& result) {
  // A screen only shown is not being paged: no end of the list to tell of,
  // but a read that failed is told of all the same (the list is short).
  if ((a.s.flags & RV_SHOWN_ONLY) && !read_fault(iserrno)) return false;
  if (at_end) show_at_end(a.s.proc); else show_at_start(a.s.proc);
  if (!(a.q->flags & qf_restart_at_end)) return false;
  saved.restore();
  a.s.flags &= ~RV_FILLING;
  result = reselect_review(a.s, 0);
  return true;
}

// The row written last (index last) made current after a fill: marked
// when the fill ran through, else the query stepped back onto it from one
// row beyond and the row shown again.
void settle_on_row(Area& a, int last, bool cut, bool step_back) {
  ScreenFrame& s = a.s;
  if (!cut) {
    s.review_entry = static_cast<int16_t>(last);
    mark_current_row(s);
    return;
  }
  s.review_entry = static_cast<int16_t>(last + (step_back ? 1 : -1));
  int moved = step_back ? review_previous(s.proc) : review_first(s.proc);
  s.review_entry = static_cast<int16_t>(last);
  if (!moved) return;
  s.current_mode = 0;
  s.current_entry = -1;
  quiet_mode(step_back ? ot::mode_flag::prev : ot::mode_flag::next);
  a.display();
}

}  // namespace

// The fill of n rows from index start, moving by step; at_end: the
// message at a cut is "At end" (else "At start").
static int fill(ScreenFrame& s, bool from_current, int n, bool forward) {
  Area a(s);
  if (!a.q) return -1;
  n = n < 0 ? 0 : n > a.rows ? a.rows : n;
  int direction = forward ? a.forward() : a.backward();
  ModeAside saved(s);
  bool took_current = from_current && a.on_row();
  if (!took_current && n > 0) {
    bool was_on_row = a.on_row();
    if (fetch_row(direction) != 0) {
      // Nothing beyond the page: it stays as it is.  The put-back keeps
      // the status of the failed fetch for the end-of-list message.
      int32_t status = iserrno;
      if (was_on_row) fetch_row(direction == sel_next ? sel_previous : sel_next);
      iserrno = status;
      int restarted = 0;
      if (end_of_list(a, forward, saved, restarted)) return restarted;
      saved.restore();
      return 0;
    }
    from_current = true;  // the row just fetched begins the page
  }
  quiet_mode(forward ? ot::mode_flag::next_scr : ot::mode_flag::prev_scr);
  unmark_current_row(s);
  s.flags |= RV_FILLING;
  int start = forward ? a.rows - n : (n - 1 > 0 ? n - 1 : 0);
  if (n < a.rows) {
    if (forward) clear_review_rows(s, 0, start - 1);
    else clear_review_rows(s, start, a.rows - 1);
  }
  int result = 0;
  bool cut = false;
  int index = fill_rows(a, from_current, n, start, forward ? 1 : -1, direction, result, cut);
  if (forward) clear_review_rows(s, index, a.rows - 1);
  else clear_review_rows(s, 0, index);
  int restarted = 0;
  if (cut && end_of_list(a, forward, saved, restarted)) return restarted;
  s.flags &= ~RV_FILLING;
  bool written = index != start;
  if (forward && written && index >= 1 && !(ends_screen(result) && index == 1))
    settle_on_row(a, index - 1, cut, true);
  if (!forward && written && index < a.rows - 1 && !(ends_screen(result) && index >= a.rows - 2))
    settle_on_row(a, index + 1, cut, false);
  saved.restore();
  return result;
}

int fill_forward(ScreenFrame& s, bool from_current, int n) { return fill(s, from_current, n, true); }

int fill_backward(ScreenFrame& s, bool from_current, int n) {
  return fill(s, from_current, n, false);
}

int step_rows(ScreenFrame& s, int direction, bool adjust) {
  Area a(s);
  if (!a.q) return 0;
  int n = a.rows - (adjust && a.on_row() ? 1 : 0);
  bool back = direction == sel_previous;
  int d = back ? a.backward() : a.forward();
  int taken = 0;
  while (taken < n && fetch_row(d) == 0) ++taken;
  // A read that failed is no end of the list: the rows are not all there.
  if (taken < n && read_fault(iserrno)) back ? show_at_start(s.proc) : show_at_end(s.proc);
  return a.rows - (n - taken);
}

int page_forward(ScreenFrame& s, bool from_current, bool around) {
  Area a(s);
  set_region_scroll(a.window(), nullptr, 50);
  if (!a.q) return -1;
  if (!around) return fill_forward(s, from_current, a.rows);
  int c = step_rows(s, sel_next, from_current);
  return fill_backward(s, true, c);
}

int page_backward(ScreenFrame& s, bool from_current, bool around) {
  Area a(s);
  set_region_scroll(a.window(), nullptr, 50);
  if (!a.q) return -1;
  if (!around) return fill_backward(s, from_current, a.rows);
  int c = step_rows(s, sel_previous, from_current);
  return fill_forward(s, true, c);
}

static void set_marked_row(ScreenFrame& s, bool mark) {
  s.flags &= ~RV_FILLING;
  Area a(s);
  int i = s.review_entry;
  if (i < 0 || i >= a.rows) return;
  int row = !mark ? -1 : a.grid() ? i + 1 : a.window_row(i);
  model_window *w = a.window();
  set_region_current_row(w, nullptr, row);
  screen().refresh_window(w);
}

void mark_current_row(ScreenFrame& s) { set_marked_row(s, true); }
void unmark_current_row(ScreenFrame& s) { set_marked_row(s, false); }

void clear_review_rows(ScreenFrame& s, int first, int last) {
  Area a(s);
  if (first < 0) first = 0;
  if (last > a.rows - 1) last = a.rows - 1;
  if (last < first) return;
  model_window *w = a.window();
  if (a.grid()) {
    clear_region_rows(w, nullptr, first + 1, last + 1);
    return;
  }
  int lines = a.lines > 0 ? a.lines : 1;
  uint16_t fg = static_cast<uint16_t>(operand_int(a.p.get(ot::proc::review_foreground), -1));
  uint16_t bg = static_cast<uint16_t>(operand_int(a.p.get(ot::proc::review_background), -1));
  clear_window_area_coloured(w, a.window_row(first), 0, (last - first + 1) * lines, w->width, 0,
                             fg, bg);
}

void open_entry_row(ScreenFrame& s) {
  Area a(s);
  if (a.rows < 1) return;
  unmark_current_row(s);
  s.review_entry = 0;
  review_delete_entry(s.proc);
  s.review_entry = static_cast<int16_t>(a.rows - 1);
}

int refill_after_entry(ScreenFrame& s) {
  Area a(s);
  if (!a.q) return 0;
  ModeAside saved(s);
  int r;
  if (sel_restart_at_current(a.q, false, 1, true) == 0 && a.on_row()) {
    r = a.bottom_to_top() ? page_forward(s, true, true) : page_backward(s, true, true);
  } else {
    clear_review_rows(s, 0, a.rows - 1);
    r = reselect_review(s, 0);
  }
  saved.restore();
  return r;
}

bool start_at_position(ScreenFrame& s) {
  Area a(s);
  uint32_t primary = a.p.get(ot::proc::primary);
  if (!a.q || !primary) return false;
  if (get_next_prev(primary, ot::access_desc::NEXT, nullptr, 0) != 0) return false;
  return sel_restart_at_current(a.q, false, 1, true) == 0;
}

Reposition reposition_menu(ScreenFrame& s) {
  Area a(s);
  Reposition choice = Reposition::go_to_start;
  if (s.flags & SF_HAS_FIND) {
    const ScreenState& st = screen().state();
    choice = Reposition::cancel;
    if (st.screen_columns >= 80 && st.screen_rows >= 10) {
      menu_item buttons[3];
      const int labels[3] = {11, 22, kMsgCancel}, helps[3] = {1011, 1022, 10000};
      const int columns[3] = {15, 30, 49};
      for (int i = 0; i < 3; ++i) {
        buttons[i].row = 1;
        buttons[i].column = static_cast<int16_t>(columns[i]);
        buttons[i].label_message = static_cast<uint32_t>(labels[i]);
        buttons[i].help_message = static_cast<uint32_t>(helps[i]);
      }
      model_window *w = dialog_window(WIN_DEFAULT, 3, 70, st.screen_rows - 8, 5, get_msg(10001));
      if (w) {
        int r = button_row_select(w, buttons, 3, 0, 1, 0);
        if (r == KEY_ESCAPE || r == KEY_PAGE_DOWN) r = 2;
        else if (r < 0) r = last_current_item();
        free_window(w);
        choice = r == 0 ? Reposition::find : r == 1 ? Reposition::go_to_start : Reposition::cancel;
      }
    }
  }
  switch (choice) {
    case Reposition::find: s.flags |= RV_FIND_ASKED; break;
    case Reposition::go_to_start:
      if (a.q) a.q->flags = (a.q->flags & ~qf_log_restarted) | qf_restart_at_end;
      break;
    case Reposition::cancel:
      if (a.q) a.q->flags &= ~(qf_log_restarted | qf_restart_at_end);
      break;
  }
  return choice;
}

int reselect_review(ScreenFrame& s, int kind) {
  Area a(s);
  if (!a.q) return 0;
  sel_restart(a.q, kind != 0, false, false);
  if (a.review & ot::proc::review) {
    if (a.review & (ot::proc::bottom_to_top | ot::proc::from_end)) return page_backward(s, true, true);
    return page_forward(s, true, true);
  }
  uint32_t primary = a.p.get(ot::proc::primary);
  if (primary && (object_info(primary).obj_flags & of_server_held)) return review_next(s.proc);
  return (a.review & ot::proc::from_end) ? review_previous(s.proc) : review_next(s.proc);
}

}  // namespace kor
