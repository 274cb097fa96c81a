// The two list engines of the text-window dialogs and the dialogs that run
// them: the pick list (one item per row over a band of a window's rows)
// and the column list (items down columns, then across, a page at a
// time).  The engines hold no items: the caller draws each row or cell
// through a callback, and item -1 asks for a blank.  Each engine keeps one
// current list; a dialog that opens a list inside another saves the state
// first and puts it back afterwards (runtime/screen/pick_list.cpp,
// column_list.cpp, list_dialogs.cpp).
#pragma once
#include <functional>
#include <memory>

#include "runtime/screen/dialogs.h"
#include "runtime/screen/model.h"

namespace kor {

// The movement messages, catalogue texts shown on the message line.
inline constexpr int kMsgAtStart = 1, kMsgAtEnd = 2;

using draw_row_fn = std::function<void(int item, int row, model_window *w)>;
using draw_cell_fn =
    std::function<void(int marked, int item, int row, int column, model_window *w)>;

struct pick_list_state {
  model_window *window = nullptr;
  int first_row = 0, last_row = 0;
  int current_row = 0;
  int count = 0;
  int current = -1;  // -1 none
  draw_row_fn draw;
};

struct column_list_state {
  model_window *window = nullptr;
  int page = 0;
  int first_row = 0, first_column = 0;
  int column_width = 1;
  int rows_per_column = 1, columns_per_page = 1;
  int current_row = 0, current_column = 0;  // window row and column
  int count = 0;
  int current = -1;  // -1 none
  draw_cell_fn draw;
};

// Pick list.
void pick_list_init(model_window *w, int first_row, int last_row, int count,
                    const draw_row_fn& draw);
std::unique_ptr<pick_list_state> pick_list_save();
void pick_list_restore(std::unique_ptr<pick_list_state> saved);
int pick_list_show(int item, int row_place);
int pick_list_page_down(int keep);
int pick_list_page_up(int keep);
int pick_list_line_down();
int pick_list_line_up();
int pick_list_line_up_quiet();
void pick_list_redraw_row();
int pick_list_append();
int pick_list_delete_row();
int pick_list_click();
void pick_list_mark(int on);
int pick_list_current_row();
int pick_list_current();
int pick_list_count();

// Column list.
void column_list_init(model_window *w, int first_row, int first_column, int column_width,
                      int rows_per_column, int columns_per_page, int count,
                      const draw_cell_fn& draw);
std::unique_ptr<column_list_state> column_list_save();
void column_list_restore(std::unique_ptr<column_list_state> saved);
int column_list_show_page(int page, int at_end);
int column_list_page_down(int at_end);
int column_list_page_up(int at_end);
int column_list_next();
int column_list_prev();
int column_list_right();
int column_list_left();
int column_list_goto(int item);
void column_list_redraw();
void column_list_mark(int on);
int column_list_insert();
int column_list_delete();
int column_list_click();
int column_list_page();
int column_list_current_row();
int column_list_current_column();
int column_list_current();
int column_list_count();
int column_list_page_size();
int column_list_column_width();

// Shows "At start" or "At end" on the message line.
void list_message(int message);

// The list dialogs.  The callback gets the dialog's window and the choice
// of the button row or menu bar.
using list_callback = std::function<int(model_window *w, int choice)>;
struct pane_set;

int pick_list_box(int height, int width, int row, int column, const char *title,
                  dialog_text *texts, int text_count, menu_item *buttons, int button_count,
                  int minimum, int first_row, int last_row, int item_count, int first_item,
                  int item_row, const draw_row_fn& draw, const list_callback& callback,
                  int stop_early);
int run_pick_list(model_window *w, menu_item *buttons, int button_count, int minimum,
                  const list_callback& callback, int stop_early);
int column_list_box(int height, int width, int row, int column, const char *title,
                    dialog_text *texts, int text_count, menu_item *bar, int bar_count,
                    int minimum, int first_row, int first_column, int column_width,
                    int rows_per_column, int columns_per_page, int item_count, int start_page,
                    int at_end, const draw_cell_fn& draw, const list_callback& callback,
                    int stop_early);
int two_pane_box(int height, int width, int row, int column, const char *title,
                 dialog_text *texts, int text_count, menu_item *bar, int bar_count, int minimum,
                 pane_set *panes, int master_current, const list_callback& callback,
                 int stop_early);
int run_menu_bar(model_window *w, menu_item *bar, int bar_count, int minimum,
                 const list_callback& callback, int stop_early);

}  // namespace kor
