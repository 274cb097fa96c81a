// The map of the object shown at each cell of the paint grid (23 rows of
// 132 columns, a 16-bit object code each; 0 empty) and the span
// operations on its runs of equal codes.
#pragma once
#include <cstdint>

namespace kor::korpaint {

inline constexpr int kGridRows = 23, kGridColumns = 132;
inline constexpr uint16_t CODE_BOX = 0x800;

struct TopCodeMap {
  uint16_t code[kGridRows][kGridColumns] = {};
};
TopCodeMap& top_codes();

// The first and the last column of the run of equal codes holding the cell.
int run_start(int row, int column);
int run_end(int row, int column);
// Clears the codes of a span widened to whole runs, box codes kept; the
// column after the last cell looked at.
int clear_span_codes(int row, int first_column, int length);

}  // namespace kor::korpaint
