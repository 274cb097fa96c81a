// DISPLAY and PRINT: one operation per element (26 or 27) with its
// element record; at the end of a PRINT the report named by ON and the
// SECTION are set on every element, and the rows and columns used are
// checked against the report's bounds.
#include <cstring>

#include "compiler/dispatch/compile.h"
#include "compiler/display/display_internal.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "compiler/screen/screen.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

namespace L = optab;
namespace R = oprec;
namespace E = oprec::display_element;
namespace RP = optab::report;

bool is_literal(std::uint32_t operand) { return (operand & L::operand_expr_bit) == 0; }

// Bytes 9-11 and 39-41 of every element of the PRINT.
void finish_print_ops(const DisplayStatement& s) {
  for (std::uint32_t op = s.first_op; op; op = rec_get(op, L::op::next)) {
    int code = static_cast<int>(rec_get(op, L::op::opcode));
    if (code == R::STMT_HEADER) continue;
    if (code != R::PRINT) {
      if (s.section) error_str("Internal error (2) for PRINT SECTION", "");
      break;
    }
    if (s.report_given) rec_put(op, R::op_print::report, s.report);
    std::uint32_t element = rec_get(op, R::op_print::element);
    if (s.section) {
      if (!(rec_get(element, E::flags) & E::LONG))
        error_str("Internal error (1) for PRINT SECTION", "");
      else
        rec_put(element, E::section, s.section);
    }
  }
}

// The report bounds of a PRINT; the last element's row tells whether
// coordinates were used.
void check_print_bounds(const DisplayStatement& s, bool last_has_row) {
  if (!s.report_given) {
    if (last_has_row) error_num(126);
    return;
  }
  std::uint32_t r = s.report;
  std::uint32_t flags = rec_get(r, RP::flags);
  if (flags & RP::only_referenced) {
    if (s.high_row > rec_get(r, RP::length)) rec_put(r, RP::length, s.high_row);
    if (s.high_column > rec_get(r, RP::width)) rec_put(r, RP::width, s.high_column);
    return;
  }
  if (s.row_used && !(flags & RP::full_page)) {
    error_num(126);
    return;
  }
  std::uint32_t length = rec_get(r, RP::length), width = rec_get(r, RP::width);
  if ((is_literal(length) && length && length < s.high_row) ||
      (is_literal(width) && width && width < s.high_column))
    warning_num(124);
}

// One element's operation and record: 0, or -1 when the statement ended.
int emit_element(DisplayStatement& s, DisplayElement& e, std::uint32_t word, std::uint32_t& last) {
  bool long_rec = L::get_raw(e.rec, E::flags) & E::LONG;
  if (!s.print) {
    if ((rec_get(compile_state.current_unit, L::proc::review_flags) & L::proc::data_grid) &&
        display_to_accept && display_to_accept(e.rec) == 0)
      return 0;
    put_stmt_header(word);
    add_op(R::DISPLAY);
    std::size_t n = long_rec ? E::display_long : E::size;
    rec_put(last = last_op(), R::op_display::element, op_offset(op_store(e.rec, n)));
    return 0;
  }
  put_stmt_header(word);
  add_op(R::PRINT);
  last = last_op();
  if (!s.first_op) s.first_op = last;
  rec_put(last, R::op_print::element, op_offset(op_store(e.rec, E::print_long)));
  return 0;
}

int compile_display_or_print(bool print) {
  std::uint32_t word = print ? VERB_PRINT : VERB_DISPLAY;
  std::uint32_t c = get_token();
  if (c == VERB_BOX || c == VERB_BITMAP) {
    if (print) {
      warning_str("Statement not implemented", "");
      consume_token();
      skip_statement();
      return 0;
    }
    if (c == VERB_BOX) {
      consume_token();  // a statement word of its own
      return compile_box();
    }
    return compile_display_bitmap();
  }
  hold_token();
  DisplayStatement s;
  s.print = print;
  s.new_line = print;
  if (print) compile_state.report_used = true;
  std::uint32_t last = 0;
  bool last_has_row = false;
  for (std::uint32_t c = get_token(); c != TOK_EOF && !is_statement(c); c = get_token()) {
    hold_token();
    if (print && (s.report_given || s.section)) {
      error_str("No further expressions can be printed", "");
      skip_statement();
      break;
    }
    DisplayElement e;
    if (compile_display_element(s, e)) break;  // the statement was skipped
    emit_element(s, e, word, last);
    last_has_row = L::get_raw(e.rec, E::row) != 0;
  }
  if (!print || !last) return 0;
  if (s.new_line) {
    std::uint32_t element = rec_get(last, R::op_print::element);
    rec_put(element, E::flags, rec_get(element, E::flags) | E::END_LINE);
  }
  finish_print_ops(s);
  check_print_bounds(s, last_has_row);
  return 0;
}

int compile_display() { return compile_display_or_print(false); }
int compile_print() { return compile_display_or_print(true); }

const StatementRegistrar display_row("display", compile_display);
const StatementRegistrar print_row("print", compile_print);

}  // namespace

}  // namespace kor
