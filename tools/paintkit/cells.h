// The cell stacks of a paint grid: every cell keeps every object that
// covers it, the newest on top, so that an object moved away or deleted
// uncovers the one below.  The screen painter's grid is 23 x 132 cells
// whose entries carry the object's place and length; the report painter's
// is 176 x 180 and appends its entries at the bottom, with length, row and
// column left at 0.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

namespace kor::paint {

struct CellEntry {
  int32_t code = 0;    // the object's code (compared on its low 16 bits)
  int32_t length = 0;  // positions the object covers
  int32_t row = 0;     // its grid row
  int32_t column = 0;  // the grid column of its first position
};

// One cell: its entries from the top (head) to the bottom (tail).
struct PaintCell {
  std::deque<CellEntry> entries;
  int16_t count() const { return static_cast<int16_t>(entries.size()); }
  bool empty() const { return entries.empty(); }
  const CellEntry& head() const { return entries.front(); }
  const CellEntry& tail() const { return entries.back(); }
};

void cell_init(PaintCell& cell);
// A new entry on top.  When no memory is left, "Memory is full" is written
// and the program ends with -1.
void cell_push(PaintCell& cell, int32_t code, int32_t row, int32_t column, int32_t length);
// cell_push unless an entry of the same code is in the stack already.
void cell_push_unique(PaintCell& cell, int32_t code, int32_t row, int32_t column,
                      int32_t length);
// A new entry at the bottom (the report painter's order).
void cell_append(PaintCell& cell, int32_t code);
// Drops the top entry: the new count, or -1 when the stack was empty.
int cell_pop(PaintCell& cell);
void cell_clear(PaintCell& cell);
// The code of the top entry.  An empty stack breaks the grid's rule: it
// writes "\n\aQueue is emtpy" to standard output and ends the program
// with -1.
int32_t cell_top(const PaintCell& cell);
// Moves the top entry to the bottom n times (a stack of one stays).
void cell_rotate(PaintCell& cell, int n);

// A grid of cells, its size given when it is made.
class CellGrid {
 public:
  CellGrid(int rows, int columns)
      : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {}
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  bool inside(int row, int column) const {
    return row >= 0 && row < rows_ && column >= 0 && column < columns_;
  }
  PaintCell& at(int row, int column) {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }
  // Every cell emptied.
  void clear();

 private:
  int rows_, columns_;
  std::vector<PaintCell> cells_;
};

}  // namespace kor::paint
