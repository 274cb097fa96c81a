// The data grid's sort, filter and aggregate requests as the screen run
// and the mode loop make them.
#include "runtime/interp/select/grid_requests.h"
#include "runtime/screen/modes/modes.h"

namespace kor {

void apply_pending_grid(ScreenFrame& f, bool grid, bool opened) {
  const GridState *g = find_grid_state(f);
  if (opened && grid && g && !g->sort_items.empty()) apply_grid_sort();
  if (f.customisation) parse_qvd_filter();
  g = find_grid_state(f);
  if (g && (!g->grid_filters.empty() || !g->custom_filters.empty())) apply_column_filters();
}

void grid_command(int key) {
  switch (key) {
    case kColumnSort: apply_grid_sort(); break;
    case kColumnFilter: apply_column_filters(); break;
    case kAggregates: show_column_aggregates(); break;
    default: break;
  }
}

}  // namespace kor
