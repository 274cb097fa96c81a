// The column list: items laid out down columns and then across, one page
// at a time.  Item k of page p sits in slot k - p x page size: column
// slot / rows per column, row slot mod rows per column.  The caller's
// callback draws a cell (blank for item -1), marked for the current item.
#include <algorithm>

#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/lists.h"

namespace kor {

// The one list all functions here work on. They keep current, current_row and current_column in
// step through set_current, which relies on the page being set first. A second list needs
// column_list_save before its init and column_list_restore after it.
static column_list_state cl;

static int page_size() { return cl.rows_per_column * cl.columns_per_page; }
static int page_of(int item) { return item / page_size(); }
// The slot counts from the start of the present page, so it is meaningful only for items of that
// page.
static int slot_of(int item) { return item - cl.page * page_size(); }
// With 10 rows per column, first row 2, first column 1 and width 20, slot 13 is at row 2 + 3 = 5
// and column 1 + 1 x 20 = 21.
static int row_of_slot(int slot) { return cl.first_row + slot % cl.rows_per_column; }
static int column_of_slot(int slot) {
  return cl.first_column + slot / cl.rows_per_column * cl.column_width;
}

static void draw_cell(int marked, int item, int slot) {
  if (cl.draw)
    cl.draw(marked, item < cl.count ? item : -1, row_of_slot(slot), column_of_slot(slot),
            cl.window);
}

// The current item becomes the given one of the present page.
static void set_current(int item) {
  cl.current = item;
  int slot = slot_of(item);
  cl.current_row = row_of_slot(slot);
  cl.current_column = column_of_slot(slot);
}

// Runs to the end of the page, blanks included, and draws all cells unmarked, so the mark has to
// be drawn afterwards.
static void draw_cells_from(int slot) {
  for (int s = slot; s < page_size(); ++s) draw_cell(0, cl.page * page_size() + s, s);
}

// Sets up the state but draws nothing; column_list_show_page or column_list_goto brings up the
// first page. Sizes below 1 become 1, which keeps the page size from being 0 where it is a
// divisor.
void column_list_init(model_window *w, int first_row, int first_column, int column_width,
                      int rows_per_column, int columns_per_page, int count,
                      const draw_cell_fn& draw) {
  cl = column_list_state{};
  cl.window = w;
  cl.first_row = first_row;
  cl.first_column = first_column;
  cl.column_width = std::max(column_width, 1);
  cl.rows_per_column = std::max(rows_per_column, 1);
  cl.columns_per_page = std::max(columns_per_page, 1);
  cl.current_row = first_row;
  cl.current_column = first_column;
  cl.count = std::max(count, 0);
  cl.draw = draw;
}

std::unique_ptr<column_list_state> column_list_save() {
  return std::make_unique<column_list_state>(cl);
}

// Takes over the saved state without drawing; null leaves the present list alone.
void column_list_restore(std::unique_ptr<column_list_state> saved) {
  if (saved) cl = std::move(*saved);
}

void column_list_mark(int on) {
  if (cl.current >= 0 && cl.current < cl.count)
    draw_cell(on ? 1 : 0, cl.current, slot_of(cl.current));
}

int column_list_show_page(int page, int at_end) {
  if (cl.count <= 0) return -1;
  int last_page = (cl.count - 1) / page_size();
  // A page before the first, or a list of one page, selects the first item whatever at_end says.
  // Past the end it is the last item: with 65 items and pages of 30, asking for page 5 gives page
  // 2 and item 64.
  if (page < 0 || last_page == 0) {
    page = 0;
    at_end = 0;
  } else if (page > last_page) {
    page = last_page;
    at_end = 1;
  }
  cl.page = page;
  int first = page * page_size();
  // The last page may be partly filled, so its end is held to the count.
  int last = std::min(first + page_size(), cl.count) - 1;
  set_current(at_end ? last : first);
  draw_cells_from(0);
  column_list_mark(1);
  return cl.current;
}

int column_list_page_down(int at_end) { return column_list_show_page(cl.page + 1, at_end); }
int column_list_page_up(int at_end) {
  // Held at page 0 here, because a negative page would make column_list_show_page ignore at_end.
  return column_list_show_page(std::max(cl.page - 1, 0), at_end);
}

// Moves to another item: on the present page by marks, else by its page.
static int move_to(int item, int at_end) {
  // On another page the item itself is not selected, only that page's first or last item. Callers
  // therefore pass an at_end that lands on the item they mean: 0 going forward, 1 going back.
  if (page_of(item) != cl.page) return column_list_show_page(page_of(item), at_end);
  column_list_mark(0);
  set_current(item);
  column_list_mark(1);
  return cl.current;
}

int column_list_next() {
  if (cl.current >= cl.count - 1) {
    list_message(kMsgAtEnd);
    return cl.count ? cl.current : -1;
  }
  return move_to(cl.current + 1, 0);
}

int column_list_prev() {
  if (cl.current <= 0) {
    list_message(kMsgAtStart);
    return cl.count ? cl.current : -1;
  }
  return move_to(cl.current - 1, 1);
}

int column_list_right() {
  if (cl.columns_per_page > 1 && cl.current >= 0 && cl.current + cl.rows_per_column < cl.count) {
    if (slot_of(cl.current) / cl.rows_per_column == cl.columns_per_page - 1)
      return column_list_show_page(cl.page + 1, 0);
    return move_to(cl.current + cl.rows_per_column, 0);
  }
  return cl.count ? cl.current : -1;
}

int column_list_left() {
  if (cl.columns_per_page > 1 && cl.current - cl.rows_per_column >= 0) {
    if (slot_of(cl.current) / cl.rows_per_column == 0)
      return column_list_show_page(cl.page - 1, 1);
    return move_to(cl.current - cl.rows_per_column, 0);
  }
  return cl.count ? cl.current : -1;
}

// Selects exactly this item and redraws the whole page, even when it is already showing.
int column_list_goto(int item) {
  if (item < 0 || item >= cl.count) return -1;
  cl.page = page_of(item);
  set_current(item);
  draw_cells_from(0);
  column_list_mark(1);
  return cl.current;
}

void column_list_redraw() {
  draw_cells_from(0);
  column_list_mark(1);
}

// Opens an empty, marked cell at the current item. The count grows first so that the last item is
// still drawn. The next slot asks the callback for item current + 1, so the caller's data must
// already have the gap for the old items to appear moved down.
int column_list_insert() {
  if (cl.current < 0) set_current(cl.page * page_size());
  ++cl.count;
  int slot = slot_of(cl.current);
  draw_cells_from(slot + 1);
  if (cl.draw) cl.draw(1, -1, cl.current_row, cl.current_column, cl.window);
  return cl.current;
}

int column_list_delete() {
  if (cl.current < 0) return -1;
  flush_message_line();
  --cl.count;
  // The same index now stands for the item that followed, so redrawing from here closes the gap.
  draw_cells_from(slot_of(cl.current));
  if (cl.current < cl.count) {
    column_list_mark(1);
    return cl.current;
  }
  if (cl.count == 0) {
    cl.current = -1;
    return -1;
  }
  // The last item was deleted, so the one before it is selected, on the page before if need be:
  // deleting item 30 of 31 with pages of 30 shows page 0 and item 29.
  return move_to(cl.count - 1, 1);
}

int column_list_click() {
  model_window *w = window_or_default(cl.window);
  int row = input().click_row - (w ? w->row : 0);
  int column = input().click_column - (w ? w->column : 0) - cl.first_column;
  // A negative column must be refused before the division below, which would round -5 / 20 to
  // column 0.
  if (row < cl.first_row || row >= cl.first_row + cl.rows_per_column || column < 0 ||
      column >= cl.columns_per_page * cl.column_width)
    return -1;
  // The division comes first, to get whole columns: with width 20 and 10 rows, column 45 and the
  // fourth row give 2 x 10 + 3 = 23.
  int slot = column / cl.column_width * cl.rows_per_column + (row - cl.first_row);
  int item = cl.page * page_size() + slot;
  if (item == cl.current) return cl.current;
  if (item >= cl.count) return -1;
  return move_to(item, 0);
}

int column_list_page() { return cl.page; }
int column_list_current_row() { return cl.current_row; }
int column_list_current_column() { return cl.current_column; }
int column_list_current() { return cl.current; }
int column_list_count() { return cl.count; }
int column_list_page_size() { return page_size(); }
int column_list_column_width() { return cl.column_width; }

}  // namespace kor
