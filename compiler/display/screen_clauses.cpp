// The clauses every screen statement shares: the coordinates of @ row ,
// column with their checks against the screen's window, the COLOUR clause,
// and the review-area check of the items of a REVIEW or DATA-GRID screen.
#include "compiler/dispatch/compile.h"
#include "compiler/dispatch/statements.h"
#include "compiler/display/display.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/expressions/expr.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/op_layout.h"

namespace kor {

namespace {

namespace L = optab;
namespace CP = oprec::coord_pair;
namespace P = optab::proc;

// Parses the coordinates and colours of screen statements into operand bytes supplied by the
// caller and checks them against the current unit. put_coordinate reads the row and then the
// column, while parse_colors reads a foreground and an optional background after ON.
// check_review_area works on coordinates already stored, and remembers the first literal row it
// meets in the unit, so later items are judged by the order of calls. An operand is either a plain
// number or, with operand_expr_bit set, an expression; range checks apply to literals alone.
constexpr std::uint32_t kScreenMax = 255;     // rows and columns on the screen
// Larger than kScreenMax, so that a column between 256 and 300 gets a different error from one
// beyond 300.
constexpr std::uint32_t kColumnSource = 300;  // columns the source may write

// With the expression bit clear the operand is the number itself, so 0 counts as a literal too.
bool is_literal(std::uint32_t operand) { return (operand & L::operand_expr_bit) == 0; }

// An operand whose chain is one numeric literal: a literal kept as an
// expression.
bool literal_kept_as_expression(std::uint32_t operand) {
  if (is_literal(operand)) return false;
  std::uint32_t chain = operand & L::operand_value_mask;
  double v = 0;
  // A next of 0 means the chain has a single op; a sum of two numbers is therefore not taken for a
  // literal.
  return chain && L::get_raw(op_at(chain), L::op::next) == 0 && literal_number(op_at(chain), &v);
}

// Has no test for a missing unit, so callers check compile_state.current_unit first.
std::uint32_t unit_get(L::Field f) { return L::get_raw(op_at(compile_state.current_unit), f); }

// The current unit's window when all four corners are literals.
struct Window {
  // Raw operands, filled in before the tests of literal_window; use them only when it returned
  // true.
  std::uint32_t top, left, bottom, right;
};
bool literal_window(Window& w) {
  if (!compile_state.current_unit) return false;
  w = {unit_get(P::window_top), unit_get(P::window_left), unit_get(P::window_bottom),
       unit_get(P::window_right)};
  // A top of 0 is taken as no window, and one corner given as an expression is enough to give up
  // the whole check.
  if (w.top == 0) return false;
  return is_literal(w.top) && is_literal(w.left) && is_literal(w.bottom) && is_literal(w.right);
}

std::uint32_t review_flags() {
  // Without a unit the flags read as 0, which makes the review and data grid tests fail quietly.
  return compile_state.current_unit ? unit_get(P::review_flags) : 0;
}
bool in_data_grid_detail() {
  return compile_state.section == 1 && (review_flags() & P::data_grid);
}

// One coordinate: -1 after an error.
int coordinate(unsigned char *dest, bool screen_check, std::uint32_t source_max,
               const std::uint32_t *window_low, const std::uint32_t *window_high) {
  bool literal = false;
  double v = 0;
  if (put_num_operand(dest, screen_check ? -2 : 0, &literal, &v)) return -1;
  // dest already points at the coordinate, and CP::row reads it for rows and columns alike, so
  // both fields need the same layout, with row at offset 0.
  std::uint32_t operand = L::get_raw(dest, CP::row);
  if (!literal) {
    // The range of an expression is not checked here, not even when it is a single number.
    if (literal_kept_as_expression(operand)) max_opt_ver(7);
    return 0;
  }
  // For columns the limit is 300: 301 gives error 10, while 280 passes this test and gives error 3
  // on the next line.
  if (v > source_max) return error_num(10);
  if (v < 1 || v > kScreenMax) return error_num(3);
  // Lying outside the window is a warning with the text of error 3; the coordinate is still
  // accepted. A null window_low turns the check off, and window_high must be set whenever
  // window_low is.
  if (window_low && (v < *window_low || v > *window_high)) warning_num(3);
  return 0;
}

// Whether the next token starts a clause or a statement (it stays held).
bool at_clause_or_statement() {
  // A peek: the token is held again, so the caller's next get_token returns it.
  std::uint32_t c = get_token();
  hold_token();
  return c == TOK_EOF || is_statement(c) || (c & lex_masks.clause);
}

// The colour operand at dest: -1 after an error.
int colour(unsigned char *dest, bool *literal, double *value) {
  // Taken before the operand is read, as parsing may move the token to a later line than the one
  // to report.
  int line = token.line;
  if (put_num_operand(dest, 0, literal, value)) return -1;
  // A literal must be 0 or have bit 0x8000 set: 32775 (0x8007) passes and 7 is refused.
  // Expressions go unchecked.
  if (*literal && *value != 0 && !(static_cast<std::uint32_t>(*value) & 0x8000))
    return error_at_line(line, "Not a valid color");
  return 0;
}

// These words after ON make parse_colors return 1 instead of reading a background, provided
// key_flag is set.
bool is_key_word(std::uint32_t code) {
  for (std::uint32_t w : {VERB_DOWN_ARROW, VERB_ERROR, VERB_HELP_KEY, VERB_INDEX, VERB_LEFT_ARROW,
                          VERB_RIGHT_ARROW, VERB_UP_ARROW})
    if (code == w) return true;
  return false;
}

}  // namespace

int put_coordinate(unsigned char *dest, bool screen_check) {
  Window w{};
  // The window is left out of the checks when screen_check is off, and null bounds are then passed
  // on.
  bool window = screen_check && literal_window(w);
  int r = coordinate(dest + CP::row.at, screen_check, L::operand_value_mask, window ? &w.top : nullptr,
                     window ? &w.bottom : nullptr);
  // After a bad row the column is still parsed unless a clause or statement follows, so its errors
  // show in the same run; r stays -1 either way.
  if (r < 0 && at_clause_or_statement()) return -1;  // the row's clause was skipped
  // Inside the detail of a data grid columns are not compared with the window; rows still are.
  bool columns = window && !in_data_grid_detail();
  if (coordinate(dest + CP::column.at, screen_check, kColumnSource, columns ? &w.left : nullptr,
                 columns ? &w.right : nullptr))
    r = -1;
  return r < 0 ? -1 : 0;
}

// Returns 0 when done, -1 after an error, and 1 when a key word follows ON. In that last case ON
// has been consumed and the key word is held for the caller. IS is optional.
int parse_colors(unsigned char *fg, unsigned char *bg, bool same_ok, bool key_flag) {
  if (get_token() != VERB_IS) hold_token();
  bool fg_literal = false, bg_literal = false;
  double fg_value = 0, bg_value = 0;
  if (colour(fg, &fg_literal, &fg_value)) return -1;
  if (get_token() != VERB_ON) {
    hold_token();
    return 0;
  }
  std::uint32_t next = get_token();
  hold_token();
  // Comes before the test for a null bg, so that a key word after ON is accepted even where no
  // background is allowed.
  if (key_flag && is_key_word(next)) return 1;
  if (!bg) {
    error_str("Background color not allowed", "");
    return skip_statement();
  }
  int line = token.line;
  if (colour(bg, &bg_literal, &bg_value)) return -1;
  // Two colours can be compared only when both are literals. Two zeros count as equal too, unless
  // same_ok is set.
  if (fg_literal && bg_literal && fg_value == bg_value && !same_ok)
    return error_at_line(line, "Foreground/Background colors are the same");
  return 0;
}

// Does nothing outside section 1 of a review or data grid unit. The row check may store into the
// unit, so it is more than a test.
void check_review_area(const unsigned char *coords, bool strict) {
  std::uint32_t flags = review_flags();
  if (compile_state.section != 1 || !(flags & (P::review | P::data_grid))) return;
  std::uint32_t row = L::get_raw(coords, CP::row);
  std::uint32_t column = L::get_raw(coords, CP::column);
  unsigned char *unit = op_at(compile_state.current_unit);
  // An expression has no row number to compare with the area, so it is refused outright; the
  // column is still looked at.
  if (!is_literal(row)) {
    error_num(111);
  } else if (row != 0) {
    std::uint32_t first = L::get_raw(unit, P::review_start_row);
    std::uint32_t lines = L::get_raw(unit, P::review_lines);
    std::uint32_t entries = L::get_raw(unit, P::review_rows);
    // The first literal row becomes the start of the area, even when strict then reports error
    // 142. Suppose it is 5, with 2 lines and 6 entries: rows 7 to 16 belong to repeated entries
    // and give error 67, while 5, 6 and 17 pass unless strict is set.
    if (first == 0) {
      L::put(unit, P::review_start_row, row);
      if (strict) error_num(142);
    } else if (row >= first + lines && row < first + lines * entries) {
      error_num(67);
    } else if (strict) {
      error_num(142);
    }
  }
  if (!is_literal(column) || column == 0 || (flags & P::data_grid)) return;
  Window w{};
  // 0 stands for an unknown left edge and cannot match, because a column of 0 has already
  // returned.
  std::uint32_t left = literal_window(w) ? w.left : 0;
  if (column == 1 || column == left) warning_str("Currency indicator will be overwritten", "");
}

}  // namespace kor
