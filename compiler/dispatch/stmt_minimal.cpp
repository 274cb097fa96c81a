// The shared clause compilers (coordinates, colours) and the per-body
// state of the statement compilers (pending REFRESH references) in the
// form the unit compiler needs.  The REFRESH list stays empty until
// REFRESH is compiled.  Each definition here is weak: the
// file that compiles the statement owning a routine defines it in full,
// and that definition is the one linked.
#include <vector>

#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/expressions/expr.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/ops_area.h"
#include "compiler/dispatch/statements.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace {

namespace L = optab;

constexpr L::Field kOperand{0, 3};
constexpr int kCoordMax = 255;

bool is_literal(std::uint32_t operand) { return (operand & L::operand_expr_bit) == 0; }

// An operand whose chain is one numeric literal: a literal kept as an
// expression.
bool literal_kept_as_expression(std::uint32_t operand) {
  if (is_literal(operand)) return false;
  std::uint32_t chain = operand & L::operand_value_mask;
  double v = 0;
  return chain && L::get_raw(op_at(chain), L::op::next) == 0 && literal_number(op_at(chain), &v);
}

// The current unit's literal window: false when it has none.
struct Window {
  std::uint32_t top, left, bottom, right;
};
bool literal_window(Window& w) {
  if (!compile_state.current_unit) return false;
  const unsigned char *p = op_at(compile_state.current_unit);
  w = {L::get_raw(p, L::proc::window_top), L::get_raw(p, L::proc::window_left),
       L::get_raw(p, L::proc::window_bottom), L::get_raw(p, L::proc::window_right)};
  if (w.top == 0) return false;
  return is_literal(w.top) && is_literal(w.left) && is_literal(w.bottom) && is_literal(w.right);
}

bool in_data_grid_detail() {
  if (!compile_state.current_unit || compile_state.section != 1) return false;
  return L::get_raw(op_at(compile_state.current_unit), L::proc::review_flags) & L::proc::data_grid;
}

// One coordinate: -1 after an error.
int coordinate(unsigned char *dest, bool screen_check, std::uint32_t low, std::uint32_t high,
               bool checked_against_window) {
  bool literal = false;
  double v = 0;
  if (put_num_operand(dest, screen_check ? -2 : 0, &literal, &v)) return -1;
  std::uint32_t operand = L::get_raw(dest, kOperand);
  if (!literal) {
    if (literal_kept_as_expression(operand)) max_opt_ver(7);
    return 0;
  }
  if (v < 1 || v > kCoordMax) return error_num(3);
  if (checked_against_window && (v < low || v > high)) warning_num(3);
  return 0;
}

// The colour operand at dest: -1 after an error; *literal and *value tell
// a literal colour.
int colour(unsigned char *dest, bool *literal, double *value) {
  int line = token.line;
  if (put_num_operand(dest, 0, literal, value)) return -1;
  if (*literal && *value != 0 && !(static_cast<std::uint32_t>(*value) & 0x8000))
    return error_at_line(line, "Not a valid color");
  return 0;
}

bool is_key_word(std::uint32_t code) {
  for (const char *w : {"down_arrow", "error", "help_key", "index", "left_arrow", "right_arrow",
                        "up_arrow"})
    if (code != TOK_NAME && code == find_verb(w)) return true;
  return false;
}

std::vector<std::uint32_t> refresh_pending;  // REFRESH operations waiting for their field

}  // namespace

__attribute__((weak)) int put_coordinate(unsigned char *dest, bool screen_check) {
  Window w{};
  bool window = screen_check && literal_window(w);
  int r = coordinate(dest, screen_check, w.top, w.bottom, window);
  bool columns = window && !in_data_grid_detail();
  if (coordinate(dest + 3, screen_check, w.left, w.right, columns)) r = -1;
  return r;
}

__attribute__((weak)) int parse_colors(unsigned char *fg, unsigned char *bg, bool same_ok,
                                         bool key_flag) {
  if (get_token() != find_verb("is")) hold_token();
  bool fg_literal = false, bg_literal = false;
  double fg_value = 0, bg_value = 0;
  if (colour(fg, &fg_literal, &fg_value)) return -1;
  if (get_token() != find_verb("on")) {
    hold_token();
    return 0;
  }
  std::uint32_t next = get_token();
  hold_token();
  if (key_flag && is_key_word(next)) return 1;
  if (!bg) {
    error_str("Background color not allowed", "");
    return skip_statement();
  }
  int line = token.line;
  if (colour(bg, &bg_literal, &bg_value)) return -1;
  if (fg_literal && bg_literal && fg_value == bg_value && !same_ok)
    return error_at_line(line, "Foreground/Background colors are the same");
  return 0;
}

__attribute__((weak)) void resolve_refresh() { refresh_pending.clear(); }

__attribute__((weak)) void free_refresh() { refresh_pending.clear(); }

}  // namespace kor
