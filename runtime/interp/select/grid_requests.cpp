// The data grid's sort, filter and aggregate requests on the current
// screen's query.
#include "runtime/interp/select/grid_requests.h"

#include <memory>

namespace kor {

GridState& grid_state(ScreenFrame& frame) {
  if (!frame.grid) frame.grid = std::make_shared<GridState>();
  return *static_cast<GridState *>(frame.grid.get());
}

const GridState *find_grid_state(const ScreenFrame& frame) {
  return static_cast<const GridState *>(frame.grid.get());
}

void apply_grid_sort() {}
void apply_column_filters() {}
int apply_column_filter(uint32_t, const char *, int, const std::string&, int, uint32_t, uint32_t) {
  return -1;
}
void parse_qvd_filter() {}
void show_column_aggregates() {}
int screen_uses_field(uint32_t, uint32_t) { return 0; }

}  // namespace kor
