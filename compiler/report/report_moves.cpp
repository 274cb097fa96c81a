// SKIP, NEED and PAGE: moving within the page of a report, each with an
// optional ON name for a named report.
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "compiler/report/report.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/op_layout.h"

namespace kor {

namespace {

namespace L = optab;
namespace R = oprec;

constexpr int kLinesMax = 999;

// The header and operation of a report statement.
std::uint32_t start_report_statement(std::uint32_t word, int opcode) {
  compile_state.report_used = true;
  put_stmt_header(word);
  add_op(opcode);
  return last_op();
}

// A line count (1..999): 1 when it was given, 0 when the statement ended
// or ON came first, -1 after an error that skipped the statement.
int line_count(unsigned char *dest) {
  std::uint32_t c = get_token();
  hold_token();
  if (c == TOK_EOF || c == VERB_ON || is_statement(c)) return 0;
  bool literal = false;
  double v = 0;
  if (put_num_operand(dest, kLinesMax, &literal, &v)) return skip_statement();
  if (literal && v == 0) {
    error_num(10);
    return skip_statement();
  }
  return 1;
}

void optional_lines() {
  if (get_token() != VERB_LINES) hold_token();
}

int compile_skip() {
  namespace K = R::op_skip;
  std::uint32_t op = start_report_statement(VERB_SKIP, R::SKIP);
  bool to = get_token() == VERB_TO;
  if (to) {
    rec_put(op, K::to, 1);
    if (get_token() != VERB_LINE) hold_token();  // TO LINE
  } else {
    hold_token();
  }
  int n = line_count(op_at(op) + K::lines.at);
  if (n < 0) return -1;
  if (n == 0) {
    if (to) {
      error_num(9);
      return skip_statement();
    }
    rec_put(op, K::lines, 1);
  } else if (!to) {
    optional_lines();
  }
  return optional_report_on(op, K::report);
}

int compile_need() {
  namespace N = R::op_need;
  std::uint32_t op = start_report_statement(VERB_NEED, R::NEED);
  int n = line_count(op_at(op) + N::lines.at);
  if (n < 0) return -1;
  if (n == 0) {
    error_num(9);
    return skip_statement();
  }
  optional_lines();
  return optional_report_on(op, N::report);
}

int compile_page() {
  namespace G = R::op_page;
  std::uint32_t op = start_report_statement(VERB_PAGE, R::PAGE);
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) return 0;
    if (c == VERB_NO_FOOTER || c == VERB_NO_HEADER) {
      rec_put(op, G::flags, rec_get(op, G::flags) | (c == VERB_NO_FOOTER ? G::NO_FOOTER : G::NO_HEADER));
    } else if (c == VERB_ON) {
      hold_token();
      if (optional_report_on(op, G::report)) return -1;
    } else {
      error_num(5);
      return skip_statement();
    }
  }
}

const StatementRegistrar skip_row("skip", compile_skip);
const StatementRegistrar need_row("need", compile_need);
const StatementRegistrar page_row("page", compile_page);

}  // namespace

}  // namespace kor
