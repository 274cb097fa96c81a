// The data grid's requests on a screen's query: the user's sort columns
// re-open the query in their order, column filters (the grid's own and
// the screen customisation's) restrict or highlight its rows, and the
// column-aggregates window totals one column.  Each works on the current
// screen frame and reads the grid's requests in gui().
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/select/column_filter.h"
#include "runtime/interp/select/select.h"

namespace kor {

// Screen frame flags of the filter mode: 0x4000 highlight instead of
// hide, with 0x8000 the passing rows are highlighted (else the failing).
inline constexpr uint32_t SF_FILTER_HIGHLIGHT = 0x4000, SF_FILTER_PASSING = 0x8000,
                          SF_FILTER_MODE_3 = 0x10000;

// What a screen frame keeps for its data grid: the sort items of the last
// sort request (ending with an item whose field is 0) and the two filter
// lists, newest first.
struct GridState {
  std::vector<SortItem> sort_items;
  std::list<ColumnFilter> grid_filters;    // the data grid's
  std::list<ColumnFilter> custom_filters;  // the screen customisation's
};
// The frame's state, made on first use and freed with the frame.
GridState& grid_state(ScreenFrame& frame);
// The frame's state when it has one, else none.
const GridState *find_grid_state(const ScreenFrame& frame);

// Applies the grid's sort columns to the current screen's query.
void apply_grid_sort();
// Applies the grid's pending filters and restarts the screen's query.
void apply_column_filters();
// Adds, replaces or removes (op below 1) one column filter of the current
// screen: by column identity, or by field name into the customisation's
// list.  0, or -1 when the column cannot be used (message shown).
int apply_column_filter(uint32_t column, const char *name, int op, const std::string& text,
                        int highlight, uint32_t colour1, uint32_t colour2);
// The filter texts of the screen's customisation entry as column filters.
void parse_qvd_filter();
// Runs the screen's query and shows Rows, Minimum, Maximum, Total and
// Average of the grid's selected column.
void show_column_aggregates();
// 1 when the field is an output field of the select record or a field of
// one of its whole-record objects.
int select_uses_field(uint32_t select, uint32_t field);

}  // namespace kor
