// The list dialogs: a pick list under a row of buttons, a column list or a
// two-pane list under a menu bar.  Each keeps the list it opens inside the
// state of the one around it, so lists nest.
#include "runtime/screen/io.h"
#include "runtime/screen/lists.h"
#include "runtime/screen/panes.h"

namespace kor {

using chooser = int (*)(model_window *, menu_item *, int, int, int, int);

// The callback maps each choice; with stop early a result of 0 or -3 ends
// the loop, -1 always does, and 0 or more is the next default.
static int run_chooser(chooser choose, model_window *w, menu_item *items, int count,
                       int minimum, const list_callback& callback, int stop_early) {
  // The choice the next round starts on. A negative result that does not end the loop leaves it
  // alone, so the same default is offered again.
  int current = 0;
  for (;;) {
    int choice = choose(w, items, count, current, 1, minimum);
    int result = callback ? callback(w, choice) : choice;
    // Tested before the default is updated: without stop_early a result of 0 only makes choice 0
    // the next default, and KEY_ESCAPE is the one way out.
    if (stop_early && (result == 0 || result == KEY_END)) return result;
    if (result >= 0) current = result;
    if (result == KEY_ESCAPE) return result;
  }
}

int run_pick_list(model_window *w, menu_item *buttons, int button_count, int minimum,
                  const list_callback& callback, int stop_early) {
  return run_chooser(button_row_select, w, buttons, button_count, minimum, callback,
                     stop_early);
}

int run_menu_bar(model_window *w, menu_item *bar, int bar_count, int minimum,
                 const list_callback& callback, int stop_early) {
  return run_chooser(menu_bar_select, w, bar, bar_count, minimum, callback, stop_early);
}

int pick_list_box(int height, int width, int row, int column, const char *title,
                  dialog_text *texts, int text_count, menu_item *buttons, int button_count,
                  int minimum, int first_row, int last_row, int item_count, int first_item,
                  int item_row, const draw_row_fn& draw, const list_callback& callback,
                  int stop_early) {
  model_window *w = dialog_window(0, height, width, row, column, title);
  // A window that could not be made gives -1, the same value as leaving by escape, so the caller
  // cannot tell the two apart.
  if (!w) return -1;
  draw_text_items(w, texts, text_count);
  // The engine has one current list, so the outer one is set aside before pick_list_init replaces
  // it. A callback that opens another pick_list_box gets this list back when that box returns.
  std::unique_ptr<pick_list_state> saved = pick_list_save();
  pick_list_init(w, first_row, last_row, item_count, draw);
  pick_list_show(first_item, item_row);
  int result = run_pick_list(w, buttons, button_count, minimum, callback, stop_early);
  // The outer list goes back before the window is freed, so the engine's current state does not
  // refer to w once it is gone.
  pick_list_restore(std::move(saved));
  free_window(w);
  return result;
}

int column_list_box(int height, int width, int row, int column, const char *title,
                    dialog_text *texts, int text_count, menu_item *bar, int bar_count,
                    int minimum, int first_row, int first_column, int column_width,
                    int rows_per_column, int columns_per_page, int item_count, int start_page,
                    int at_end, const draw_cell_fn& draw, const list_callback& callback,
                    int stop_early) {
  model_window *w = dialog_window(0, height, width, row, column, title);
  if (!w) return -1;
  draw_text_items(w, texts, text_count);
  // Saved only after the window check, so the early return above has nothing to put back.
  std::unique_ptr<column_list_state> saved = column_list_save();
  column_list_init(w, first_row, first_column, column_width, rows_per_column,
                   columns_per_page, item_count, draw);
  column_list_show_page(start_page, at_end);
  int result = run_menu_bar(w, bar, bar_count, minimum, callback, stop_early);
  column_list_restore(std::move(saved));
  free_window(w);
  return result;
}

int two_pane_box(int height, int width, int row, int column, const char *title,
                 dialog_text *texts, int text_count, menu_item *bar, int bar_count, int minimum,
                 pane_set *panes, int master_current, const list_callback& callback,
                 int stop_early) {
  model_window *w = dialog_window(WIN_TWO_PANE, height, width, row, column, title);
  if (!w) return -1;
  draw_text_items(w, texts, text_count);
  // Only the pointer is kept, not a copy of the panes, so the outer pane_set must stay alive while
  // this dialog runs.
  pane_set *saved = get_pane_list();
  if (panes) {
    panes->window = w;
    start_pane_list(panes, master_current);
    pane_redraw_both();
  }
  int result = run_menu_bar(w, bar, bar_count, minimum, callback, stop_early);
  // Also done when panes is null: the outer pane list then stayed current during the loop, and
  // this undoes a change made by the callback.
  set_pane_list(saved);
  free_window(w);
  return result;
}

}  // namespace kor
