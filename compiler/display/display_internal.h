// What the DISPLAY and PRINT statement compiler shares with its element
// compiler: the per-statement state and one element being built.
#pragma once
#include <cstdint>

#include "compiler/display/display.h"
#include "runtime/optab/op_layout.h"

namespace kor {

struct DisplayStatement {
  bool print = false;
  std::uint32_t first_op = 0;      // first op 27 of the statement
  std::uint32_t report = 0;        // ON report (0: the default report)
  bool report_given = false;
  std::uint32_t section = 0;       // SECTION expression
  std::uint32_t column = 1;        // running column
  std::uint32_t high_row = 0;      // highest literal row
  std::uint32_t high_column = 0;   // highest column end
  bool row_used = false;           // some element had a row
  bool position_given = false;
  bool new_line = false;
};

struct DisplayElement {
  unsigned char rec[oprec::display_element::print_long] = {};
  ItemValue value;
  std::uint64_t given = 0;         // clause groups given
  bool background = false;
  bool background_forced = false;
  int blank = 0;                   // 1 BLANK-WHEN-ZERO, 2 BLANK-DECIMALS-WHEN-ZERO
  bool positioned = false;         // @ or COLUMN given
  int width = 0;                   // display width of the type
  std::uint32_t row = 0;           // literal row, 0 for none or an expression
  std::uint32_t column = 0;        // literal column
  bool row_expression = false;
};

// One element: 0, or -1 after an error that skipped the statement.
int compile_display_element(DisplayStatement& s, DisplayElement& e);

}  // namespace kor
