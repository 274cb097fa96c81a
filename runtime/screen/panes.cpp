// Master and detail list panes.  Every operation on the master ends by
// redrawing the detail, which follows the master's current item.
#include "runtime/screen/panes.h"

#include <algorithm>

#include "runtime/screen/keys.h"
#include "runtime/screen/lists.h"

namespace kor {

// Moves the current item and the focus in a pair of scrolling lists, leaving drawing and data
// loading to the caller's callbacks. The operations work on the set held in current_set, so
// start_pane_list or set_pane_list has to come first; without a set, the calls that return a
// number give -1. A move puts the new position between change calls of 0 and 1, and the detail is
// redrawn only after the second, once the callback has had its chance to refill it. Items count
// from 0 and rows are relative to the window.
static pane_set *current_set = nullptr;

static list_pane *pane_of(int which) {
  if (!current_set) return nullptr;
  if (which == PANE_MASTER) return &current_set->master;
  if (which == PANE_DETAIL) return &current_set->detail;
  return current_set->current ? current_set->current : &current_set->master;
}

// Zero or negative rows count as one, so the last row is never above the first, as std::clamp in
// pane_redraw requires.
static int last_row(const list_pane *p) { return p->first_row + std::max(p->rows, 1) - 1; }
// The item on the first row, worked back from the current one: item 10 on row 5 of a pane starting
// at row 3 gives 8.
static int top_item(const list_pane *p) { return p->current - (p->current_row - p->first_row); }

// An item outside 0 to count - 1 reaches the callback as -1, so callers may run past either end of
// the list without checking.
static void draw_row(list_pane *p, int marked, int item, int row) {
  if (p->draw)
    p->draw(marked, item >= 0 && item < p->count ? item : -1, row, p->column,
            current_set ? current_set->window : nullptr);
}

static void mark(list_pane *p, int on) {
  if (p->current >= 0 && p->current < p->count) draw_row(p, on, p->current, p->current_row);
}

static void change(list_pane *p, int after) {
  if (p->change) p->change(p, after);
}

static void focus(list_pane *p, int entering) {
  if (p->focus) p->focus(p, entering);
}

// Every row from the first, starting with the given item.
static void draw_from(list_pane *p, int top) {
  for (int row = p->first_row; row <= last_row(p); ++row)
    draw_row(p, 0, top + (row - p->first_row), row);
}

void pane_redraw(list_pane *p, int mode) {
  if (!p) return;
  // Having no current item is laid out as item 0, but p->current itself stays -1. Rows are drawn
  // unmarked here; the caller adds the mark afterwards.
  int current = std::max(p->current, 0);
  if (mode == REDRAW_TOP) p->current_row = p->first_row;
  if (mode == REDRAW_BOTTOM) p->current_row = last_row(p);
  p->current_row = std::clamp(p->current_row, p->first_row, last_row(p));
  int top = current - (p->current_row - p->first_row);
  // Too few items lie above the current one for its row. Item 2 on the sixth row would put item -3
  // on the first, so the list starts at 0 and the current row becomes the third.
  if (top < 0) {
    top = 0;
    p->current_row = p->first_row + current;
  }
  draw_from(p, top);
}

// The detail follows the master.
static void follow(list_pane *p) {
  // A move in the detail passes through here without effect.
  if (!current_set || p != &current_set->master) return;
  pane_redraw(&current_set->detail, REDRAW_KEEP);
  mark(&current_set->detail, 0);
  mark(&current_set->detail, 1);
}

void pane_redraw_both() {
  if (!current_set) return;
  pane_redraw(&current_set->master, REDRAW_KEEP);
  pane_redraw(&current_set->detail, REDRAW_KEEP);
  mark(pane_of(PANE_CURRENT), 1);
}

void pane_mark(int which, int on) {
  if (list_pane *p = pane_of(which)) mark(p, on);
}

void start_pane_list(pane_set *set, int current) {
  current_set = set;
  if (!set) return;
  list_pane& m = set->master;
  m.current = current;
  // With 10 rows, item 3 lands on the fourth row and item 25 on the last. A current of -1 gives
  // the row above the band, which the next line corrects.
  m.current_row = m.first_row + std::min(m.rows, current + 1) - 1;
  if (m.current_row < m.first_row) m.current_row = m.first_row;
  set->current = &m;
  change(&m, 1);
}

void reset_pane_list() {
  if (!current_set) return;
  current_set->current = &current_set->master;
  change(&current_set->master, 0);
}

pane_set *get_pane_list() { return current_set; }
// Only the pointer changes hands: no callback runs and nothing is redrawn. The set is not copied,
// so it must outlive its use here.
void set_pane_list(pane_set *set) { current_set = set; }

// The end of a move: redrawn in the mode, the detail following, marked.
static int show_moved(list_pane *p, int mode) {
  change(p, 1);
  mark(p, 0);
  pane_redraw(p, mode);
  follow(p);
  mark(p, 1);
  return p->current;
}

int pane_page_down(int which, int mode) {
  list_pane *p = pane_of(which);
  if (!p || p->count <= 0 || p->current >= p->count - 1) return -1;
  int page = std::min(p->rows, p->count);
  // Taken before the current item moves, because the end case below needs the old top.
  int top = top_item(p);
  change(p, 0);
  p->current += page;
  if (p->current > p->count - 1) {
    p->current = p->count - 1;
    // With 25 items, 10 rows and top 10, the last item goes to the last row. With 12 items and top
    // 10, only two remain, so it goes to the second row and the top stays put.
    p->current_row = p->first_row + std::min(p->rows, p->count - std::max(top, 0)) - 1;
    mode = REDRAW_KEEP;
  }
  return show_moved(p, mode);
}

int pane_page_up(int which, int mode) {
  list_pane *p = pane_of(which);
  if (!p || p->count <= 0) return -1;
  int page = std::min(p->rows, p->count);
  change(p, 0);
  p->current -= page;
  // A landing point too near the start for a full pane above it snaps to item 0: with 10 rows,
  // going from 12 to 2 ends at 0.
  if (p->current <= 0 || p->current + 1 < p->rows) {
    p->current = 0;
    p->current_row = p->first_row;
    mode = REDRAW_KEEP;
  }
  return show_moved(p, mode);
}

// One item down (step 1) or up (step -1), scrolling at the band's edge.
static int line_move(int which, int step) {
  list_pane *p = pane_of(which);
  if (!p || p->count <= 0) return -1;
  if (step > 0 ? p->current >= p->count - 1 : p->current <= 0) {
    list_message(step > 0 ? kMsgAtEnd : kMsgAtStart);
    return p->current;
  }
  mark(p, 0);
  int edge = step > 0 ? last_row(p) : p->first_row;
  // At the edge the row stays and the items shift by one, so the new top has to be worked out
  // while p->current is still the old item. With no current item neither branch applies, and a
  // step down selects item 0.
  if (p->current >= 0 && p->current_row == edge)
    draw_from(p, top_item(p) + step);
  else if (p->current >= 0)
    p->current_row += step;
  change(p, 0);
  p->current += step;
  mark(p, 1);
  change(p, 1);
  follow(p);
  return p->current;
}

int pane_line_down(int which) { return line_move(which, 1); }
int pane_line_up(int which) { return line_move(which, -1); }

// The focus passes from one pane to the other.
static int pass_focus(list_pane *from, list_pane *to) {
  focus(from, 0);
  current_set->current = to;
  focus(to, 1);
  // The pane left behind keeps its mark; only its focus callback can change how it looks.
  mark(to, 1);
  return to->current;
}

int pane_focus_detail() {
  if (!current_set) return -1;
  list_pane *d = &current_set->detail;
  if (pane_detail_current() || d->count <= 0) return d->count <= 0 ? -1 : d->current;
  return pass_focus(&current_set->master, d);
}

int pane_focus_master() {
  if (!current_set) return -1;
  list_pane *m = &current_set->master;
  if (!pane_detail_current()) return m->current;
  return pass_focus(&current_set->detail, m);
}

int pane_insert(int which) {
  list_pane *p = pane_of(which);
  if (!p || p->count <= 0) return -1;
  ++p->count;
  if (p->current < 0) {
    p->current = 0;
    p->current_row = p->first_row;
  }
  // The rows below are drawn with the numbering after the insert, so the draw callback must
  // already count the new item.
  for (int row = p->current_row + 1; row <= last_row(p); ++row)
    draw_row(p, 0, p->current + (row - p->current_row), row);
  change(p, 1);
  draw_row(p, 1, -1, p->current_row);
  return p->current;
}

int pane_delete(int which) {
  list_pane *p = pane_of(which);
  if (!p || p->count <= 0 || p->current < 0) return -1;
  // This has to precede the lower count, since mark ignores a current item equal to count.
  mark(p, 0);
  --p->count;
  // The current number now names the following item, and the row past the new end comes out blank.
  for (int row = p->current_row; row <= last_row(p); ++row)
    draw_row(p, 0, p->current + (row - p->current_row), row);
  if (p->count > 0 && p->current < p->count) {
    change(p, 1);
    follow(p);
  } else if (p->count > 0) {
    // The last item went: the pane moves up a line.
    change(p, 0);
    p->current = p->count - 1;
    if (p->current_row > p->first_row)
      --p->current_row;
    else
      draw_from(p, p->current);
    change(p, 1);
    follow(p);
  } else {
    p->current = -1;
    p->current_row = p->first_row;
    // An emptied detail can't keep the focus, so it goes back to the master.
    if (p == &current_set->detail && pane_detail_current())
      pass_focus(p, &current_set->master);
  }
  mark(p, 1);
  return p->current;
}

// Is the click inside the pane's rows of items and its columns?
static bool inside(const list_pane *p, const model_window *w, int row, int column) {
  int top = (w ? w->row : 0) + p->first_row;
  int left = (w ? w->column : 0) - 1 + p->column;
  // Blank rows beyond the item count don't accept clicks, so an empty pane is never hit.
  return row >= top && row < top + std::min(p->rows, p->count) && column >= left &&
         column <= left + p->width;
}

// The pane's current item moves by rows to the clicked row.
static void move_to_row(list_pane *p, int row) {
  if (p->current < 0) {
    p->current = 0;
    p->current_row = p->first_row;
  }
  if (row == p->current_row) return;
  change(p, 0);
  // In a pane scrolled to its end, the clicked row can lie below the last item. From item 10 of
  // 12, a click five rows down gives 15, held to 11; the redraw in pane_click then shifts the list
  // to put item 11 on that row.
  p->current = std::clamp(p->current + (row - p->current_row), 0, p->count - 1);
  p->current_row = row;
  change(p, 1);
}

int pane_click() {
  if (!current_set) return -1;
  model_window *w = window_or_default(current_set->window);
  int click_row = input().click_row, click_column = input().click_column;
  list_pane *p = nullptr;
  for (list_pane *q : {&current_set->master, &current_set->detail})
    if (!p && inside(q, w, click_row, click_column)) p = q;
  if (!p) return -1;
  int row = click_row - (w ? w->row : 0);
  list_pane *cur = pane_of(PANE_CURRENT);
  if (p == cur && row == p->current_row) return p->current;
  if (p == cur) {
    mark(p, 0);
    move_to_row(p, row);
  } else {
    focus(cur, 0);
    current_set->current = p;
    mark(p, 0);
    move_to_row(p, row);
    // Entered only after the move, so the focus callback sees the clicked item as current.
    focus(p, 1);
  }
  pane_redraw(&current_set->master, REDRAW_KEEP);
  pane_redraw(&current_set->detail, REDRAW_KEEP);
  mark(&current_set->master, 1);
  mark(&current_set->detail, 1);
  return p->current;
}

// For the current item, -1 can mean either no set or no selection.
static int field(int which, int list_pane::*member) {
  list_pane *p = pane_of(which);
  return p ? p->*member : -1;
}

int pane_current_row(int which) { return field(which, &list_pane::current_row); }
int pane_column(int which) { return field(which, &list_pane::column); }
int pane_current(int which) { return field(which, &list_pane::current); }
int pane_count(int which) { return field(which, &list_pane::count); }
int pane_first_row(int which) { return field(which, &list_pane::first_row); }
int pane_rows(int which) { return field(which, &list_pane::rows); }
int pane_width(int which) { return field(which, &list_pane::width); }
bool pane_detail_current() {
  return current_set && current_set->current == &current_set->detail;
}

}  // namespace kor
