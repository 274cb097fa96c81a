// The cell stacks.
#include "tools/paintkit/cells.h"

#include <cstdio>
#include <new>

#include "tools/paintkit/kit_hooks.h"

namespace kor::paint {

namespace {

[[noreturn]] void memory_full() {
  std::fputs("Memory is full\n", stdout);
  kit_exit(-1);
}

// Codes match when their low 16 bits agree, so 0x10005 finds an entry stored as 0x0005. The whole
// stack is searched, not only the top.
bool holds(const PaintCell& cell, int32_t code) {
  for (const CellEntry& e : cell.entries)
    if ((e.code & 0xffff) == (code & 0xffff)) return true;
  return false;
}

}  // namespace

// Swapping with a fresh deque also lets go of the old storage, which clear() is not bound to do.
void cell_init(PaintCell& cell) { std::deque<CellEntry>().swap(cell.entries); }

void cell_push(PaintCell& cell, int32_t code, int32_t row, int32_t column, int32_t length) {
  try {
    cell.entries.push_front(CellEntry{code, length, row, column});
  } catch (const std::bad_alloc&) {
    memory_full();
  }
}

void cell_push_unique(PaintCell& cell, int32_t code, int32_t row, int32_t column,
                      int32_t length) {
  if (!holds(cell, code)) cell_push(cell, code, row, column, length);
}

void cell_append(PaintCell& cell, int32_t code) {
  try {
    cell.entries.push_back(CellEntry{code, 0, 0, 0});
  } catch (const std::bad_alloc&) {
    memory_full();
  }
}

int cell_pop(PaintCell& cell) {
  if (cell.entries.empty()) return -1;
  cell.entries.pop_front();
  return cell.count();
}

void cell_clear(PaintCell& cell) {
  // cell_pop returns the count left, so the loop ends with 0 after the last entry, or at once with
  // -1 when the stack was empty.
  while (cell_pop(cell) > 0) {
  }
}

int32_t cell_top(const PaintCell& cell) {
  if (cell.entries.empty()) {
    std::fputs("\n\aQueue is emtpy", stdout);
    std::fflush(stdout);
    kit_exit(-1);
  }
  return cell.head().code;
}

void cell_rotate(PaintCell& cell, int n) {
  // An empty stack has no front() to move, so it leaves here too. With A over B and C, n = 1 gives
  // B, C, A and n = 3 restores the order.
  if (cell.entries.size() <= 1) return;
  for (int i = 0; i < n; ++i) {
    CellEntry top = cell.entries.front();
    cell.entries.pop_front();
    cell.entries.push_back(top);
  }
}

void CellGrid::clear() {
  for (PaintCell& c : cells_) cell_init(c);
}

}  // namespace kor::paint
