// The statements that leave the path: EXIT [value] (leave the current
// unit), RE-ENTER [field] [OPTIONAL | AUTOMATIC] (go back to an earlier
// field entry of the screen) and BACK-TO-DETAIL (from the AFTER section
// back to the DETAIL).
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/flow/do_statement.h"
#include "compiler/output/emit.h"
#include "compiler/fields/fields.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/flow/flow_layout.h"
#include "compiler/lexer/lexer.h"
#include "compiler/flow/lock_blocks.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/verbs.h"

namespace kor {

std::function<std::uint32_t(std::uint32_t field, std::uint32_t object, bool refresh)> find_accept;

namespace {

namespace L = optab;
namespace R = oprec;

// The value of EXIT 0: an expression, so that it differs from an EXIT
// without value.
std::uint32_t zero_expression() {
  static const unsigned char zero[2] = {0, 0};
  push_level();
  add_op(L::op::LITERAL);
  L::put(emit.last_op, L::op_literal::value, op_offset(op_store(zero, sizeof zero)));
  L::put(emit.last_op, L::op_literal::type, 0x2020);
  std::uint32_t chain = cur_level().first;
  pop_level();
  return chain | L::operand_expr_bit;
}

int compile_exit() {
  compile_state.path_ended = true;
  put_stmt_header(VERB_EXIT);
  add_op(R::EXIT);
  std::uint32_t op = last_op();
  std::uint32_t c = get_token();
  if (c != TOK_EOF && !is_statement(c)) {
    hold_token();
    bool literal = false;
    double value = 0;
    if (put_num_operand(op_at(op) + R::op_exit::value.at, -1, &literal, &value) == 0 && literal &&
        value == 0)
      rec_put(op, R::op_exit::value, zero_expression());
  }
  settle_lock_states(1);
  return 0;
}

// The operation after which execution resumes to enter `target` again:
// the last one passed on the open chains, outermost first.  Whether the
// target was found is set in *found.
std::uint32_t resume_point(std::uint32_t target, bool *found) {
  std::uint32_t passed = 0;
  *found = false;
  for (int level = 0; level <= emit.top && !*found; ++level) {
    for (std::uint32_t op = emit.levels[level].first; op; op = rec_get(op, L::op::next)) {
      if (op == target) {
        *found = true;
        break;
      }
      passed = op;
    }
  }
  return passed;
}

int compile_re_enter() {
  compile_state.path_ended = true;
  if (flow_state.query_loops > 0) error_num(63);
  std::uint32_t field = 0, object = 0;
  std::uint32_t c = get_token();
  if (c == TOK_NAME) {
    field = find_field(token.text, &object);
    if (!field) return skip_statement();
    c = get_token();
  }
  std::uint32_t target = find_accept ? find_accept(field, object, false) : 0;
  if (!target) {
    hold_token();
    error_num(70);
    return skip_statement();
  }
  std::uint16_t mode = 0;
  if (c == VERB_OPTIONAL) {
    mode = 1;
    c = get_token();
  } else if (c == VERB_AUTO) {
    mode = 2;
    c = get_token();
  }
  if (c != TOK_EOF && !is_statement(c)) {
    error_num(0);
    return skip_statement();
  }
  bool found = false;
  std::uint32_t resume = resume_point(target, &found);
  if (!found && diag.error_count == 0) fatal_str("Internal compiler error - re-enter", "");
  put_stmt_header(VERB_RE_ENTER);
  add_op(R::RE_ENTER);
  rec_put(last_op(), R::op_re_enter::mode, mode);
  rec_put(last_op(), R::op_re_enter::resume, resume);
  return 0;
}

int compile_back_to_detail() {
  compile_state.path_ended = true;
  if (compile_state.section != -1) error_str("Statement only valid in AFTER section of SCREEN/MENU", "");
  put_stmt_header(VERB_BACK_TO_DETAIL);
  add_op(R::BACK_TO_DETAIL);
  return 0;
}

StatementRegistrar reg_exit("exit", compile_exit);
StatementRegistrar reg_re_enter("re_enter", compile_re_enter);
StatementRegistrar reg_back_to_detail("back_to_detail", compile_back_to_detail);

}  // namespace

}  // namespace kor
