// The report grid: placing objects on the top-code map and in the cell
// stacks of their first cells (appended at the tail, the head shown),
// and the background image of the other marked sections.
#include <algorithm>

#include "tools/report_painter/source/report_model.h"
#include "tools/report_painter/section_editor/section_model.h"

namespace kor::rpaint {

namespace {

// Keeps three layers of the painted page: a stack of objects at the cell where they begin, a map
// of the code shown in each cell, and a background of plain characters. A code joins kind bits
// with an index into the section model's tables. place_on_grid feeds the stacks and the map, and
// build_background_image turns the map into characters that need no section model afterwards.
uint16_t top_map[kGridRows][kGridColumns];
uint16_t background[kGridRows][kGridColumns];

}  // namespace

paint::CellGrid& report_grid() {
  static paint::CellGrid grid(kGridRows, kGridColumns);
  return grid;
}

// Row and column count from 0 and are not checked here, while place_on_grid takes them from 1.
uint16_t& top_code(int row, int column) { return top_map[row][column]; }
uint16_t& background_cell(int row, int column) { return background[row][column]; }

void clear_background() {
  for (auto& row : background) std::fill(std::begin(row), std::end(row), 0);
}

void cell_queue_append(paint::PaintCell& cell, uint16_t code) { paint::cell_append(cell, code); }

// Ignoring a code already stacked lets draw_row place an object again without doubling it.
void cell_queue_add(paint::PaintCell& cell, uint16_t code) {
  for (const paint::CellEntry& e : cell.entries)
    if ((e.code & 0xffff) == code) return;
  cell_queue_append(cell, code);
}

void cell_queue_rotate(paint::PaintCell& cell, int n) { paint::cell_rotate(cell, n); }

// Gives 0 for a skip or an index outside its table, so that place_on_grid then fills no cells.
int object_length(uint16_t code) {
  const SectionModel& m = section_model();
  std::size_t index = code & kIndexMask;
  if ((code & kKindMask) == kKindText && index < m.texts.size())
    return static_cast<int>(m.texts[index]->text.size());
  if ((code & kKindMask) == kKindExpr && index < m.exprs.size()) return m.exprs[index]->width;
  return 0;
}

void place_on_grid(int row, int column, uint16_t kind, int index) {
  int r = row - 1, c = column - 1;
  if (r < 0 || r >= kGridRows || c < 0 || c >= kGridColumns) return;
  uint16_t code = static_cast<uint16_t>(kind | index);
  if (kind == kKindSkip) {
    const SkipEntry& k = *section_model().skips[static_cast<std::size_t>(index)];
    for (int i = r; i < std::min(r + k.lines, kGridRows); ++i)
      for (int j = 0; j < kGridColumns; ++j) top_map[i][j] = code;
    return;
  }
  paint::PaintCell& cell = report_grid().at(r, c);
  cell_queue_add(cell, code);
  // The head of the stack is shown, which may be an earlier object than the one just added.
  code = static_cast<uint16_t>(paint::cell_top(cell));
  uint16_t old = top_map[r][c];
  if (old != 0)
    for (int j = c; j < kGridColumns && top_map[r][j] == old; ++j) top_map[r][j] = 0;
  // Filling stops at the first occupied cell: a text of 6 at column 10 shows 3 characters if
  // another object holds column 13.
  int end = std::min(c + object_length(code), kGridColumns);
  for (int j = c; j < end && top_map[r][j] == 0; ++j) top_map[r][j] = code;
}

void build_background_image() {
  const SectionModel& m = section_model();
  int margin = report_model().report_margin;
  for (int r = 0; r < kGridRows; ++r) {
    if (margin > 0) background[r][margin - 1] = '>';
    for (int c = 0; c < kGridColumns; ++c) {
      uint16_t code = top_map[r][c];
      uint16_t kind = code & kKindMask;
      if (kind == kKindExpr) background[r][c] = '_';
      // A text is copied whole at the first cell of its run; expression cells further right
      // overwrite it later in the scan.
      if (kind != kKindText || (c > 0 && top_map[r][c - 1] == code)) continue;
      const std::string& text = m.texts[code & kIndexMask]->text;
      for (std::size_t i = 0; i < text.size() && c + static_cast<int>(i) < kGridColumns; ++i)
        background[r][c + static_cast<int>(i)] = static_cast<unsigned char>(text[i]);
    }
  }
}

}  // namespace kor::rpaint
