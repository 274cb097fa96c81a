// The painted picture of a section: the display texts, print expressions
// and skips its statements produce, laid out on the report grid (176 rows
// by 180 columns, a top-code map beside the cell stacks), the walk that
// builds it from the line store, and the walk that finds an object's
// statement again.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/paintkit/cells.h"

namespace kor::rpaint {

inline constexpr int kGridRows = 176;
inline constexpr int kGridColumns = 180;
inline constexpr int kMaxTexts = 100, kMaxExprs = 100, kMaxSkips = 200;

// Kinds in a grid code, or-ed with the object's index (bits 0-8).
inline constexpr uint16_t kKindExpr = 0x1000;
inline constexpr uint16_t kKindText = 0x2000;
inline constexpr uint16_t kKindSkip = 0x4000;
inline constexpr uint16_t kKindMask = 0x7000;
inline constexpr uint16_t kIndexMask = 0x1ff;

inline constexpr int16_t kAttrBold = 0x800, kAttrUnderline = 0x100;
inline constexpr int16_t kTextSingleQuoted = 0x200, kTextRepeated = 0x100;

struct PrintText {
  std::string text;
  int16_t attributes = 0, ordinal = 0, flags = 0, overlap = 0;
};
struct PrintExpr {
  std::string text;
  int16_t width = 0, ordinal = 0, flags = 0, overlap = 0;
};
struct SkipEntry {
  int16_t lines = 0, ordinal = 0, flags = 0;  // flags 4: "skip to"
};

struct SectionModel {
  std::vector<PrintText *> texts;
  std::vector<PrintExpr *> exprs;
  std::vector<SkipEntry *> skips;
  int cur_row = 1, cur_col = 0;
  bool keep_line = false;
  int expr_ordinal = 0, text_ordinal = 0, skip_ordinal = 0;
  int branch_layout = 0;
  int depth = 0;
  int saved_rows[10] = {};
  int print_line = 0, print_col = 0, stmt_line = 0, stmt_col = 0;
  int item_end_line = 0, item_end_col = 0;
  int extent_end = 0;  // after statement_extent: the line after the statement
  int located_key = 0, target_ordinal = 0;
  std::string within_section_name;
};
SectionModel& section_model();

// The grid: cell stacks and the top code of every cell.
paint::CellGrid& report_grid();
uint16_t& top_code(int row, int column);
// The pictures of the other marked sections, characters or 0.
uint16_t& background_cell(int row, int column);
void clear_background();

// Clears the grid and the tables and walks the line store: 1 built, 0
// refused (a table limit, or the user would not paint with errors).
int load_report_section();
int parse_print_statement(uint16_t find_kind);
void parse_print_item();
void parse_skip_statement();
// Walks again to the object's statement: 1 found (the scan stands there).
int locate_statement(int index, uint16_t kind);
// After locate_statement: stmt_line .. the scan's line hold the statement.
void statement_extent();
// Walks locate_statement made (a found object is not walked for again).
int& locate_walks();
// The line index where the scan stands.
int scan_line();

// Placing on the grid (row and column from 1; outside does nothing).
void place_on_grid(int row, int column, uint16_t kind, int index);
void cell_queue_append(paint::PaintCell& cell, uint16_t code);
void cell_queue_add(paint::PaintCell& cell, uint16_t code);
void cell_queue_rotate(paint::PaintCell& cell, int n);
// The number of cells an object's code covers when placed.
int object_length(uint16_t code);
void build_background_image();

}  // namespace kor::rpaint
