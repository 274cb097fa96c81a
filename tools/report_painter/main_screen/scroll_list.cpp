// The scrolling lists of the main screen and its dialogs: moves by a row
// and by a page ("At start" and "At end" at the edges), a click on a row,
// and the drawing of the shown rows.
#include "runtime/screen/keys.h"
#include "runtime/screen/lists.h"
#include "tools/report_painter/main_screen/main_screen.h"

namespace kor::rpaint {

// Moves a position through a list and repaints as few rows as possible. The moves change first and
// current alone, keeping current among the shown rows, and return 0 when nothing moved.
// list_draw() then compares them with what it drew last, so it must follow a move for the screen
// to agree.
int list_up(ScrollList& l) {
  if (l.current <= 0) {
    list_message(kMsgAtStart);
    return 0;
  }
  --l.current;
  if (l.current < l.first) l.first = l.current;
  return 1;
}

// With 7 rows, going from 6 to 7 shifts first from 0 to 1. An empty list counts as being at its
// end.
int list_down(ScrollList& l, int count) {
  if (l.current >= count - 1) {
    list_message(kMsgAtEnd);
    return 0;
  }
  ++l.current;
  if (l.current >= l.first + l.rows) ++l.first;
  return 1;
}

int list_page_up(ScrollList& l) {
  if (l.current <= 0) {
    list_message(kMsgAtStart);
    return 0;
  }
  l.first = std::max(0, l.first - l.rows);
  // On the first page this takes the position to the top row.
  l.current = l.first;
  return 1;
}

int list_page_down(ScrollList& l, int count) {
  if (l.current >= count - 1) {
    list_message(kMsgAtEnd);
    return 0;
  }
  // With 40 items and 16 rows, first goes 0, 16, 32; the next page down goes to item 39.
  if (l.first + l.rows < count) {
    l.first += l.rows;
    l.current = l.first;
  } else {
    l.current = count - 1;
  }
  return 1;
}

int list_click(ScrollList& l, model_window *w, int count, int width) {
  const input_state& in = input();
  int row = in.click_row - (w ? w->row : 0);
  int column = in.click_column - (w ? w->column : 0);
  if (column < l.column || column >= l.column + width) return 0;
  if (row < l.row || row >= l.row + l.rows) return 0;
  // With first 4 and the list starting at row 3, a click on window row 7 means item 8. Empty rows
  // after the last item are refused next.
  int item = l.first + row - l.row;
  if (item >= count) return 0;
  l.current = item;
  return 1;
}

void list_draw(model_window *w, ScrollList& l, int count, bool full,
               const std::function<void(int item, int row, bool current)>& draw_row) {
  if (count <= 0 || full || l.first != l.drawn_first) {
    for (int i = 0; i < l.rows; ++i) {
      int item = l.first + i;
      // In an empty list the top row gets item -1 with current true, so a callback must test the
      // item before using it.
      draw_row(item < count ? item : -1, l.row + i, item == l.current);
    }
  } else {
    // The old row is drawn first: if the position hasn't changed, the highlighted draw comes last
    // and stays.
    if (l.drawn_current >= l.first && l.drawn_current < l.first + l.rows &&
        l.drawn_current < count)
      draw_row(l.drawn_current, l.row + l.drawn_current - l.first, false);
    draw_row(l.current, l.row + l.current - l.first, true);
  }
  l.drawn_first = l.first;
  l.drawn_current = l.current;
  (void)w;
}

}  // namespace kor::rpaint
