// The paint grid's stacks and the map of the objects shown: placing an
// object, taking one away, and sending one to the bottom of the stacks
// it shares, with the overlap marks that the drawing highlights.
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/commands/paint_editor.h"

#include <algorithm>

#include "tools/korpaint/source/objects.h"

namespace kor::korpaint {

using paint::CellEntry;
using paint::PaintCell;

paint::CellGrid& paint_grid() {
  static paint::CellGrid g(kGridRows, kGridColumns);
  return g;
}

DisplayCodeMap& display_codes() {
  static DisplayCodeMap m;
  return m;
}

PaintState& paint_state() {
  static PaintState s;
  return s;
}

namespace {

// The upper seven bits of the 16-bit code are the kind; index_of takes the row number from the
// rest.
uint16_t kind_of(int32_t code) { return static_cast<uint16_t>(code & 0xfe00); }
int index_of(int32_t code) { return code & INDEX_MASK; }

// Gives null for kinds without a mark here, such as prompts, and for an index without a row, so
// setting or clearing a mark then does nothing.
int16_t *overlap_of(int index, uint16_t kind) {
  PaintTables& t = tables();
  switch (kind) {
    case KIND_FIELD: if (auto *f = table_row(t.fields, index)) return &f->overlap; break;
    case KIND_TEXT: if (auto *x = table_row(t.texts, index)) return &x->overlap; break;
    case KIND_EXPR: if (auto *e = table_row(t.exprs, index)) return &e->overlap; break;
    case KIND_OPTION: if (auto *o = table_row(t.options, index)) return &o->overlap; break;
    case KIND_CONFIRM: return &t.confirm.overlap;
    default: break;
  }
  return nullptr;
}

// The characters a text kind shows.
std::string shown_text(uint16_t kind, int index) {
  PaintTables& t = tables();
  switch (kind) {
    case KIND_TEXT: if (auto *x = table_row(t.texts, index)) return x->text; break;
    case KIND_PROMPT: if (auto *f = table_row(t.fields, index)) return f->prompt; break;
    case KIND_OPTION: if (auto *o = table_row(t.options, index)) return unquoted_option(o->text); break;
    case KIND_CONFIRM: return confirm_text();
    default: break;
  }
  return "";
}

// The row is not checked here, so callers must test it against the grid first. In display mode the
// cells hold characters joined to a kind instead of object codes.
uint16_t (&map_row(int row))[kGridColumns] {
  return paint_state().display_mode ? display_codes().code[row] : top_codes().code[row];
}

// Walks an object's columns and shows again each object that is on top
// along its whole length.
template <typename Show>
void show_tops(int row, int first, int end, Show show) {
  paint::CellGrid& g = paint_grid();
  int column = first;
  while (column < end && column < kGridColumns) {
    PaintCell& cell = g.at(row, column);
    if (!cell.empty() && object_on_top(cell)) {
      // Copied, not referenced, because show may call place_object, which changes the stacks being
      // walked.
      CellEntry top = cell.head();
      show(top);
      // Jumps past the object just shown: one at column 10 of length 5, met at column 12,
      // continues at 15. The max keeps the walk moving forward in any case.
      column = std::max(column + 1, top.column + top.length);
    } else {
      ++column;
    }
  }
}

}  // namespace

void clear_paint_grid() {
  paint_grid().clear();
  top_codes() = TopCodeMap{};
}

// The closing quote is the last one of the same sort, so equal quotes inside the text stay and
// whatever follows the closing one is dropped. A text with only its opening quote loses just that
// one.
std::string unquoted_option(const std::string& text) {
  if (text.empty() || (text[0] != '"' && text[0] != '\'')) return text;
  std::size_t last = text.rfind(text[0]);
  return last == 0 ? text.substr(1) : text.substr(1, last - 1);
}

int object_length(uint16_t kind, int index) {
  PaintTables& t = tables();
  switch (kind) {
    case KIND_FIELD: if (auto *f = table_row(t.fields, index)) return f->width; break;
    case KIND_EXPR: if (auto *e = table_row(t.exprs, index)) return e->width; break;
    case KIND_OPTION: {
      const ScreenEntry *e = current_entry();
      // A button width in the current screen entry overrides the text's length; 0 and -1 mean
      // there is none to use.
      if (e && e->button_width != 0 && e->button_width != -1) return e->button_width;
      return static_cast<int>(shown_text(kind, index).size());
    }
    case KIND_TEXT: case KIND_PROMPT: case KIND_CONFIRM:
      return static_cast<int>(shown_text(kind, index).size());
    default: break;
  }
  return 0;
}

void set_overlap_mark(int index, uint16_t kind) {
  if (int16_t *m = overlap_of(index, kind)) *m = 1;
}

void clear_overlap_mark(int index, uint16_t kind) {
  if (int16_t *m = overlap_of(index, kind)) *m = 0;
}

void mark_cell_overlapped(const PaintCell& cell) {
  for (const CellEntry& e : cell.entries) set_overlap_mark(index_of(e.code), kind_of(e.code));
}

// Checks from the top object's own first column, not from the cell asked about, so one foreign
// head anywhere along its length gives 0. Columns past the grid's right edge are not counted
// against it.
int object_on_top(const PaintCell& cell) {
  if (cell.empty()) return 0;
  const CellEntry top = cell.head();
  paint::CellGrid& g = paint_grid();
  for (int c = top.column; c < top.column + top.length && c < kGridColumns; ++c) {
    if (!g.inside(top.row, c)) return 0;
    const PaintCell& other = g.at(top.row, c);
    if (other.empty() || (other.head().code & 0xffff) != (top.code & 0xffff)) return 0;
  }
  return 1;
}

void write_object_codes(int row, int column, uint16_t kind, int index) {
  if (row < 0 || row >= kGridRows || column < 0) return;
  uint16_t(&r)[kGridColumns] = map_row(row);
  uint16_t code = static_cast<uint16_t>(kind | index);
  bool display = paint_state().display_mode;
  if (kind & KIND_TEXTS) {
    std::string text = shown_text(kind, index);
    int length = object_length(kind, index);
    for (int i = 0; i < length && column + i < kGridColumns; ++i) {
      if (!display) {
        r[column + i] = code;
        continue;
      }
      // A display load never overwrites: the text stops at the first cell already filled.
      if (r[column + i]) break;
      // A button wider than its text is filled up with blanks: width 6 with "Yes" writes three of
      // them.
      char ch = static_cast<std::size_t>(i) < text.size() ? text[static_cast<std::size_t>(i)] : ' ';
      r[column + i] = static_cast<uint16_t>(kind | static_cast<unsigned char>(ch));
    }
    return;
  }
  int length = object_length(kind, index);
  for (int i = 0; i < length && column + i < kGridColumns; ++i) r[column + i] = code;
}

// Takes 1-based positions and ignores those outside the rows in use: with last_row 21, row 23
// becomes 22 and is dropped. An object without length, such as a box, is not stacked either.
void place_object(int row, int column, uint16_t kind, int index) {
  int r = row - 1, c = column - 1;
  if (r < 0 || r > paint_state().last_row || r >= kGridRows || c < 0 || c >= kGridColumns) return;
  int length = object_length(kind, index);
  if (length <= 0) return;
  // Must come before any codes are written. It wipes the whole run of an object only partly
  // covered, so that object does not stay in the map as if it were still shown in full.
  if (!paint_state().display_mode) clear_span_codes(r, c, length);
  int32_t code = kind | index;
  int end = std::min(c + length, kGridColumns);
  paint::CellGrid& g = paint_grid();
  bool shared = false;
  for (int col = c; col < end; ++col) {
    paint::cell_push_unique(g.at(r, col), code, r, c, length);
    shared = shared || g.at(r, col).count() > 1;
  }
  // Alone in all its cells, the object is certainly on top, so its codes go straight into the map.
  // This is also the only branch that takes an overlap mark away.
  if (!shared) {
    clear_overlap_mark(index, kind);
    write_object_codes(r, c, kind, index);
    return;
  }
  for (int col = c; col < end; ++col)
    if (g.at(r, col).count() > 1) mark_cell_overlapped(g.at(r, col));
  // The new object gets its codes only if it heads the stack in every cell; objects on top along
  // their whole length are written again, since the clearing above may have removed them.
  show_tops(r, c, end, [](const CellEntry& top) {
    write_object_codes(top.row, top.column, kind_of(top.code), index_of(top.code));
  });
}

// Takes the head off each cell along the object's length, so it counts on that object being on top
// in all of them.
void remove_object_at(int row, int column) {
  paint::CellGrid& g = paint_grid();
  if (!g.inside(row, column) || g.at(row, column).empty()) return;
  // A copy, because the pops below change the stack this entry comes from.
  CellEntry gone = g.at(row, column).head();
  int end = std::min(gone.column + gone.length, kGridColumns);
  for (int c = gone.column; c < end; ++c) paint::cell_pop(g.at(gone.row, c));
  // Stack entries are 0-based and place_object takes 1-based positions, hence the + 1. Placing
  // again, rather than only writing codes, also settles the overlap marks anew.
  show_tops(gone.row, gone.column, end, [](const CellEntry& top) {
    place_object(top.row + 1, top.column + 1, kind_of(top.code), index_of(top.code));
  });
}

void cycle_stacked_objects(int row, int column) {
  paint::CellGrid& g = paint_grid();
  if (!g.inside(row, column)) return;
  uint16_t code = top_codes().code[row][column];
  if (code == 0) return;
  // The stack is read at the start of the visible run, so any cell of the object gives the same
  // result.
  int start = run_start(row, column);
  if (g.at(row, start).empty()) return;
  CellEntry object = g.at(row, start).head();
  int end = std::min(object.column + object.length, kGridColumns);
  int first_shared = -1;
  for (int c = object.column; c < end && first_shared < 0; ++c)
    if (g.at(row, c).count() > 1) first_shared = c;
  // An object that shares no cell has nothing to go beneath, and the map stays as it is.
  if (first_shared < 0) return;
  uint16_t *r = top_codes().code[row];
  // The old codes must go first: after the rotation perhaps no object is on top along its whole
  // length, and then show_tops writes nothing over them. With A at columns 5 to 9 on top of B at 8
  // to 12, columns 5 to 9 are zeroed, 8 and 9 rotated, and B is shown in full while 5 to 7 stay 0.
  for (int c = object.column; c < kGridColumns && r[c] == code; ++c) r[c] = 0;
  for (int c = first_shared; c < end; ++c)
    if (g.at(row, c).count() > 1) paint::cell_rotate(g.at(row, c), 1);
  show_tops(row, object.column, end, [](const CellEntry& top) {
    place_object(top.row + 1, top.column + 1, kind_of(top.code), index_of(top.code));
  });
}

// Corners may come in either order, and the parts of the outline outside the grid are skipped. A
// row of 3 with a row offset of 2 is grid row 4.
void set_box_codes(int index, uint16_t from, uint16_t to) {
  PaintTables& t = tables();
  const PaintBox *b = table_row(t.boxes, index);
  if (!b) return;
  const ScreenEntry *e = current_entry();
  int ro = e ? e->row_offset : 0, co = e ? e->column_offset : 0;
  int r1 = b->row1 + ro - 1, r2 = b->row2 + ro - 1;
  int c1 = b->column1 + co - 1, c2 = b->column2 + co - 1;
  auto swap = [&](int r, int c) {
    if (r < 0 || r >= kGridRows || c < 0 || c >= kGridColumns) return;
    uint16_t& m = map_row(r)[c];
    // Objects lying on the outline have other codes and keep them.
    if (m == from) m = to;
  };
  for (int r = std::min(r1, r2); r <= std::max(r1, r2); ++r) {
    swap(r, c1);
    swap(r, c2);
  }
  for (int c = std::min(c1, c2); c <= std::max(c1, c2); ++c) {
    swap(r1, c);
    swap(r2, c);
  }
}

}  // namespace kor::korpaint
