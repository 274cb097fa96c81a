// Master and detail list panes: two scrolling lists side by side in one
// window, the detail depending on the master's current item.  The pane
// set keeps positions and the focus; the caller's routines draw rows,
// follow the focus and refill the detail when the master moves
// (runtime/screen/panes.cpp).
#pragma once
#include <functional>

#include "runtime/screen/model.h"

namespace kor {

struct list_pane;
using pane_draw_fn =
    std::function<void(int marked, int item, int row, int column, model_window *w)>;
// Called with 0 when the pane loses the focus and 1 when it gets it.
using pane_focus_fn = std::function<void(list_pane *pane, int entering)>;
// Called with 0 before and 1 after the pane's current item changes.
using pane_change_fn = std::function<void(list_pane *pane, int after)>;

struct list_pane {
  int32_t first_row = 0;
  int32_t column = 0;
  int32_t rows = 1;          // visible rows
  int32_t width = 0;
  int32_t current_row = 0;
  int32_t count = 0;
  int32_t current = -1;      // -1 none
  pane_draw_fn draw;         // item -1 asks for a blank row
  pane_focus_fn focus;
  pane_change_fn change;
};

struct pane_set {
  model_window *window = nullptr;
  list_pane master;
  list_pane detail;
  list_pane *current = nullptr;  // the master or the detail
};

// Pane arguments.
enum : int { PANE_MASTER = 0, PANE_DETAIL = 1, PANE_CURRENT = 2 };
// Redraw modes: the current item on the first row, on its row, on the last row.
enum : int { REDRAW_TOP = 0, REDRAW_KEEP = 1, REDRAW_BOTTOM = 2 };

void start_pane_list(pane_set *set, int current);
void reset_pane_list();
pane_set *get_pane_list();
void set_pane_list(pane_set *set);

int pane_page_down(int pane, int mode);
int pane_page_up(int pane, int mode);
int pane_line_down(int pane);
int pane_line_up(int pane);
int pane_focus_detail();
int pane_focus_master();
void pane_redraw(list_pane *pane, int mode);
void pane_redraw_both();
void pane_mark(int pane, int on);
int pane_insert(int pane);
int pane_delete(int pane);
int pane_click();

int pane_current_row(int pane);
int pane_column(int pane);
int pane_current(int pane);
int pane_count(int pane);
int pane_first_row(int pane);
int pane_rows(int pane);
int pane_width(int pane);
bool pane_detail_current();

}  // namespace kor
