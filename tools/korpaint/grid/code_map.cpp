// The top-code map's runs.
#include "tools/korpaint/grid/code_map.h"

#include <algorithm>

namespace kor::korpaint {

TopCodeMap& top_codes() {
  static TopCodeMap m;
  return m;
}

namespace {

bool inside(int row, int column) {
  return row >= 0 && row < kGridRows && column >= 0 && column < kGridColumns;
}

}  // namespace

// A cell outside the grid gives its column back unchanged. Empty cells form runs too, because code
// 0 is compared like any other.
int run_start(int row, int column) {
  if (!inside(row, column)) return column;
  const uint16_t *r = top_codes().code[row];
  while (column > 0 && r[column - 1] == r[column]) --column;
  return column;
}

int run_end(int row, int column) {
  if (!inside(row, column)) return column;
  const uint16_t *r = top_codes().code[row];
  while (column + 1 < kGridColumns && r[column + 1] == r[column]) ++column;
  return column;
}

// Widening to whole runs leaves no half of an object in the map. With one code at columns 5 to 9,
// a clear of 4 cells from column 8 starts as 8 to 11, widens to 5 to 11 and returns 12.
int clear_span_codes(int row, int first_column, int length) {
  if (row < 0 || row >= kGridRows || length <= 0) return first_column;
  uint16_t *r = top_codes().code[row];
  int first = std::clamp(first_column, 0, kGridColumns - 1);
  int last = std::clamp(first_column + length - 1, 0, kGridColumns - 1);
  // An empty end stays where it is, so the span does not grow over blank cells.
  if (r[first]) first = run_start(row, first);
  if (r[last]) last = run_end(row, last);
  for (int c = first; c <= last; ++c)
    if (!(r[c] & CODE_BOX)) r[c] = 0;
  return last + 1;
}

}  // namespace kor::korpaint
