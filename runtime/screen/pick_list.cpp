// The pick list: one item per row over a band of rows of a window.  Only
// positions are kept; the caller's callback draws an item (or a blank for
// item -1) on a row.
#include <algorithm>

#include "runtime/base/messages/messages.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/lists.h"

namespace kor {

// Keeps one current item and its row inside a band of window rows, redrawing through the caller's
// callback as the position moves. All functions share the single state pl, so a nested list must
// save it first and restore it afterwards. Initialising draws nothing and leaves the current item
// at -1; a page down or a show then fills the band. Moves take the mark off at the old position,
// draw, and put it on at the new one.
static pick_list_state pl;

void list_message(int message) { message_line(get_msg(message)); }

static void draw(int item, int row) {
  if (pl.draw) pl.draw(item, row, pl.window);
}

static int band_width() {
  model_window *w = window_or_default(pl.window);
  return w ? std::max(w->width, 1) : 1;
}

static void clear_rows(int from, int to, int mode) {
  // An empty range is ignored, so the paging loops can pass a row just outside the band when they
  // filled it.
  if (from <= to) clear_window_area(pl.window, from, 0, to - from + 1, band_width(), mode);
}

void pick_list_init(model_window *w, int first_row, int last_row, int count,
                    const draw_row_fn& draw_row) {
  pl = pick_list_state{w, first_row, std::max(last_row, first_row), first_row,
                       std::max(count, 0), -1, draw_row};
}

std::unique_ptr<pick_list_state> pick_list_save() {
  return std::make_unique<pick_list_state>(pl);
}

void pick_list_restore(std::unique_ptr<pick_list_state> saved) {
  // Nothing is redrawn, and a null pointer leaves the running list as it is.
  if (saved) pl = std::move(*saved);
}

void pick_list_mark(int on) {
  if (pl.current < 0 || pl.current >= pl.count) return;
  // Item 9 of 40 gives 10 * 100 / 40 = 25, and the first item gives 1 whatever the count.
  int percent = pl.current == 0 ? 1 : (pl.current + 1) * 100 / pl.count;
  set_region_scroll(pl.window, nullptr, percent);
  set_region_current_row(pl.window, nullptr, on ? pl.current_row : -1);
}

int pick_list_page_down(int keep) {
  if (pl.current >= pl.count - 1) return pl.current;
  pick_list_mark(0);
  int old = pl.current, row = pl.first_row;
  // The page starts after the current item, not after the bottom row. From item 4 of 8 with five
  // rows, items 5 to 7 are drawn and two rows cleared; the current item is then 7, or 5 with keep.
  for (int item = old + 1; row <= pl.last_row && item < pl.count; ++row, ++item) {
    draw(item, row);
    pl.current = item;
    pl.current_row = row;
  }
  clear_rows(row, pl.last_row, 0);
  if (keep) {
    pl.current = old + 1;
    pl.current_row = pl.first_row;
  }
  pick_list_mark(1);
  return pl.current;
}

int pick_list_page_up(int keep) {
  if (pl.current <= 0) {
    if (pl.current < 0) list_message(kMsgAtStart);
    return pl.current;
  }
  pick_list_mark(0);
  int old = pl.current, row = pl.last_row;
  // Filled from the bottom up. From item 3 with five rows, items 2, 1 and 0 take the lowest three
  // rows and the two above are cleared, so item 0 need not be on the first row.
  for (int item = old - 1; row >= pl.first_row && item >= 0; --row, --item) {
    draw(item, row);
    pl.current = item;
    pl.current_row = row;
  }
  clear_rows(pl.first_row, row, 1);
  if (keep) {
    pl.current = old - 1;
    pl.current_row = pl.last_row;
  }
  pick_list_mark(1);
  return pl.current;
}

int pick_list_line_down() {
  if (pl.current >= pl.count - 1) {
    list_message(kMsgAtEnd);
    return pl.current;
  }
  pick_list_mark(0);
  if (pl.current < 0) {
    pl.current = 0;
    pl.current_row = pl.first_row;
    draw(0, pl.first_row);
  } else if (++pl.current, ++pl.current_row > pl.last_row) {
    pl.current_row = pl.last_row;
    for (int row = pl.last_row; row >= pl.first_row; --row) {
      int item = pl.current - (pl.last_row - row);
      // After a page up the top rows may hold no item; those stay blank.
      if (item >= 0) draw(item, row);
    }
  } else {
    draw(pl.current, pl.current_row);
  }
  pick_list_mark(1);
  return pl.current;
}

// Without mark_again the new row is left unmarked for the caller to deal with.
static int line_up(bool mark_again) {
  if (pl.current <= 0) {
    list_message(kMsgAtStart);
    return pl.current;
  }
  pick_list_mark(0);
  --pl.current;
  if (--pl.current_row < pl.first_row) {
    pl.current_row = pl.first_row;
    for (int row = pl.first_row; row <= pl.last_row; ++row) {
      int item = pl.current + (row - pl.first_row);
      draw(item < pl.count ? item : -1, row);
    }
  } else {
    draw(pl.current, pl.current_row);
  }
  if (mark_again) pick_list_mark(1);
  return pl.current;
}

int pick_list_line_up() { return line_up(true); }
int pick_list_line_up_quiet() { return line_up(false); }

void pick_list_redraw_row() {
  if (pl.current >= 0) draw(pl.current, pl.current_row);
}

int pick_list_show(int item, int row_place) {
  pick_list_mark(0);
  clear_rows(pl.first_row, pl.last_row, 1);
  if (pl.count <= 0) {
    // The return value of 0 is the same as for item 0, so an empty list shows only in the current
    // item of -1.
    for (int row = pl.first_row; row <= pl.last_row; ++row) draw(-1, row);
    pl.current = -1;
    pl.current_row = pl.first_row;
    return 0;
  }
  item = std::clamp(item, 0, pl.count - 1);
  int row = row_place < 0   ? pl.last_row
            : row_place > 0 ? pl.first_row
                            : pl.first_row + (pl.last_row - pl.first_row) / 2;
  // Keeps item 0 from falling below the first row. In a band from 2 to 11 the middle is row 6:
  // item 20 goes there with 16 on top, while item 2 moves up to row 4 with 0 on top.
  row = std::min(row, pl.first_row + item);
  int top = item - (row - pl.first_row);
  for (int r = pl.first_row; r <= pl.last_row && top + (r - pl.first_row) < pl.count; ++r)
    draw(top + (r - pl.first_row), r);
  pl.current = item;
  pl.current_row = row;
  draw(item, row);
  pick_list_mark(1);
  return item;
}

int pick_list_append() {
  pick_list_mark(0);
  flush_message_line();
  // Makes room on the last row, but the new item is neither drawn nor marked here. With five items
  // the result is 5 and the count becomes 6.
  scroll_window_lines(pl.window, pl.first_row, pl.last_row, 1);
  pl.current_row = pl.last_row;
  pl.current = pl.count;
  return pl.count++;
}

int pick_list_delete_row() {
  if (pl.current < 0) return -1;
  pick_list_mark(0);
  scroll_window_lines(pl.window, pl.current_row, pl.last_row, 1);
  --pl.count;
  // The last item went, so the selection steps up a row. On the first row it can't, and the
  // previous item is drawn there instead; if none is left, the current item becomes -1.
  if (pl.current >= pl.count && pl.current_row > pl.first_row) {
    --pl.current;
    --pl.current_row;
  } else if (pl.current >= pl.count) {
    pl.current = pl.count - 1;
    if (pl.current >= 0) draw(pl.current, pl.current_row);
  } else {
    // The scroll moved the later items up, so only the bottom row needs drawing. With item 4
    // current and three rows below it, that is item 7, if there is one.
    int bottom = pl.current + (pl.last_row - pl.current_row);
    if (bottom < pl.count) draw(bottom, pl.last_row);
  }
  pick_list_mark(1);
  return pl.current;
}

int pick_list_click() {
  model_window *w = window_or_default(pl.window);
  int row = input().click_row - (w ? w->row : 0);
  if (row < pl.first_row || row > pl.last_row || pl.count <= 0) return -1;
  pick_list_mark(0);
  if (pl.current < 0) {
    pl.current = 0;
    pl.current_row = pl.first_row;
  }
  // Item and row step together and stop at the end of the list, so a click on a blank row selects
  // the nearest item and shows a message.
  for (; pl.current_row < row; ++pl.current_row) {
    if (pl.current >= pl.count - 1) {
      list_message(kMsgAtEnd);
      break;
    }
    ++pl.current;
  }
  for (; pl.current_row > row; --pl.current_row) {
    if (pl.current <= 0) {
      list_message(kMsgAtStart);
      break;
    }
    --pl.current;
  }
  draw(pl.current, pl.current_row);
  pick_list_mark(1);
  return pl.current;
}

int pick_list_current_row() { return pl.current_row; }
int pick_list_current() { return pl.current; }
int pick_list_count() { return pl.count; }

}  // namespace kor
