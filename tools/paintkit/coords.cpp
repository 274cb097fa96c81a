// Positions, subscripts and skipped argument lists, read with the
// expression collector.
#include <cmath>
#include <cstdlib>

#include "runtime/base/verbs.h"
#include "tools/paintkit/expr.h"
#include "tools/paintkit/kit_hooks.h"
#include "tools/paintkit/scanner.h"

namespace kor::paint {

namespace {

// Reads one part of a position; false when it is no valid position.
bool coord_part(int& value) {
  ExprState& e = expr_state();
  e.text.clear();
  scan_expr(1);
  // Literals are not counted in terms, so they need their own test. No terms at all means that
  // nothing was read, and value stays untouched.
  if (e.literal != 0 || e.decimals != 0 || e.terms == 0) return false;
  if (e.terms == 1 && e.constants == 1) {
    value = static_cast<int>(std::lround(e.last_constant));
    return true;
  }
  // Anything but a lone constant is only estimated from the digits its text starts with, and is at
  // least 1: "5 + n" gives 5, "n + 5" gives 1.
  long leading = std::strtol(e.text.c_str(), nullptr, 10);
  if (!(e.text.size() && e.text[0] >= '0' && e.text[0] <= '9')) leading = 0;
  value = static_cast<int>(std::max(leading, 1L));
  return true;
}

}  // namespace

int parse_coords(int& row, int& column) {
  ExprState saved = expr_state();
  // Both parts are read before either result is tested, so a bad row still lets the column be
  // scanned. Restoring the state drops the parts' text, sizes and lookup flags.
  bool row_ok = coord_part(row);
  bool column_ok = coord_part(column);
  expr_state() = saved;
  return row_ok && column_ok ? 1 : 0;
}

int parse_constant_coords(int& row, int& column) {
  ExprState saved = expr_state();
  bool constant = true;
  // The parts go into copies, so row and column change only when both are constant.
  int values[2] = {row, column};
  for (int& v : values) {
    bool ok = coord_part(v);
    const ExprState& e = expr_state();
    constant = constant && ok && e.constants > 0 && e.names == 0;
  }
  expr_state() = saved;
  if (!constant) return 0;
  row = values[0], column = values[1];
  return 1;
}

int scan_subscript(int& value) {
  ExprState& e = expr_state();
  ScanState& s = scan_state();
  if (scan_paint_token() != VERB_OP_LBRACKET) {
    push_back_token();
    return 0;
  }
  // The name was added with a blank after it; turning that blank into the bracket makes "total "
  // into "total[" and leaves the running length right.
  if (!e.text.empty() && e.text.back() == ' ')
    e.text.back() = '[';
  else
    add_expr_text("[");
  // The inner scan resets the counts and sizes that belong to the operand around it. They are put
  // back afterwards, while the text, its length and the lookup flags carry on from the subscript.
  ExprState outer = e;
  scan_expr(1);
  bool constant = e.terms == 1 && e.constants == 1 && e.decimals == 0 && e.literal == 0;
  value = constant ? static_cast<int>(std::lround(e.last_constant)) : 0;
  std::string text = e.text;
  int text_length = e.text_length;
  int16_t flags = e.statement_flags;
  e = outer;
  e.text = text;
  e.text_length = text_length;
  e.statement_flags = flags;
  if (scan_paint_token() != VERB_OP_RBRACKET) {
    // The bracket has already gone into the text, so the result is still 1, with the value given
    // as a variable's 0.
    paint_error(kErrInvalidSubscript, s.text);
    push_back_token();
    value = 0;
    return 1;
  }
  add_expr_text("] ");
  return 1;
}

int parse_field_subscript() {
  int value = 0;
  if (!scan_subscript(value)) return -1;
  return value;
}

void skip_argument_list() {
  if (scan_paint_token() != VERB_OP_LPAREN) {
    push_back_token();
    return;
  }
  int depth = 1;
  // Nested lists raise the depth: "(a (b) c)" goes 1, 2, 1, 0. The guard bounds the loop should
  // the scanner never reach an end.
  for (int guard = 0; depth > 0 && guard < 1000000; ++guard) {
    uint32_t code = scan_paint_token();
    if (code == TOK_END || has_class(code, scan_settings().statement_class)) return;
    if (code == VERB_OP_LPAREN) ++depth;
    if (code == VERB_OP_RPAREN) --depth;
  }
  scan_paint_token();
  push_back_token();
}

}  // namespace kor::paint
