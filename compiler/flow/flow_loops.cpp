// The loops: WHILE cond [DETAIL] body END-WHILE, REPEAT body UNTIL cond
// [DETAIL] body END-REPEAT, and FOR field = start [DOWN] TO end [STEP
// step] [DETAIL] body END-FOR.  A loop operation holds its bodies as
// chains of their own; FOR is a start assignment followed by a loop whose
// step chain assigns field = field + (step).
#include "compiler/assign/assign.h"
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/expressions/expr.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/flow/flow_layout.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

namespace R = oprec;
namespace L = optab;

// A body compiled into a chain of its own: its first operation.
std::uint32_t body_chain(std::initializer_list<std::uint32_t> closers, std::uint32_t *stop) {
  push_level();
  *stop = compile_body(closers);
  std::uint32_t first = cur_level().first;
  pop_level();
  compile_state.path_ended = false;
  return first;
}

int compile_while() {
  ConstructScope scope(true);
  put_stmt_header(VERB_WHILE);
  add_op(R::LOOP);
  std::uint32_t loop = last_op();
  rec_put(loop, R::op_loop::condition, condition_chain());
  take_word(VERB_DETAIL);
  std::uint32_t stop = 0;
  rec_put(loop, R::op_loop::body, body_chain({VERB_END_WHILE}, &stop));
  take_closing_word(stop, VERB_END_WHILE, "END-WHILE missing");
  put_stmt_header(VERB_END_WHILE);
  return 0;
}

int compile_repeat() {
  ConstructScope scope(true);
  put_stmt_header(VERB_REPEAT);
  add_op(R::REPEAT);
  std::uint32_t repeat = last_op();
  std::uint32_t stop = 0;
  rec_put(repeat, R::op_repeat::body, body_chain({VERB_END_REPEAT, VERB_UNTIL}, &stop));
  scope.restore_accepts();
  bool until = stop == VERB_UNTIL;
  if (until)
    consume_token();
  else
    error_str_token("UNTIL missing");
  put_stmt_header(VERB_UNTIL);
  // Without UNTIL the body stopped at a statement word: no condition
  // follows to be compiled.
  if (until) rec_put(repeat, R::op_repeat::condition, condition_chain());
  take_word(VERB_DETAIL);
  rec_put(repeat, R::op_repeat::after, body_chain({VERB_END_REPEAT}, &stop));
  take_closing_word(stop, VERB_END_REPEAT, "END-REPEAT missing");
  put_stmt_header(VERB_END_REPEAT);
  return 0;
}

// A field reference to the FOR field, as its start assignment names it.
void emit_for_field(std::uint32_t start) {
  add_op(L::op::FIELD);
  std::uint32_t ref = last_op();
  std::uint32_t field = rec_get(start, R::op_assign::field);
  rec_put(ref, R::op_field_ref::object, rec_get(start, R::op_assign::object));
  rec_put(ref, R::op_field_ref::type, L::get_raw(op_at(field), L::field::type));
  rec_put(ref, R::op_field_ref::field, field);
  rec_put(ref, R::op_field_ref::subscript, rec_get(start, R::op_assign::subscript));
}

// field <= end (field >= end after DOWN).  0 after an error.
std::uint32_t for_condition(std::uint32_t start, bool down) {
  push_level();
  emit_for_field(start);
  std::uint32_t first = 0;
  if (compile_expr() == 0 && end_expr() == 0) {
    if (expr_type.width > 0) {
      error_num(23);
    } else {
      add_op(L::op::COMPARE);
      L::put(emit.last_op, L::op_compare::code, down ? L::op_compare::GE : L::op_compare::LE);
      link_condition(emit.last_op);
      end_conditions();
      first = cur_level().first;
    }
  }
  pop_level();
  return first;
}

// The literal 1 of a FOR without STEP.
void emit_step_one() {
  static const unsigned char one[2] = {0, 1};
  add_op(L::op::LITERAL);
  L::put(emit.last_op, L::op_literal::value, op_offset(op_store(one, sizeof one)));
  L::put(emit.last_op, L::op_literal::type, 0x2020);
}

// field + (step), or field - (step) after DOWN: a chain that only the
// step assignment refers to.  0 after an error.
std::uint32_t for_step(std::uint32_t start, bool down) {
  push_level();
  emit_for_field(start);
  std::uint32_t first = 0;
  bool ok = pushop(down ? VERB_OP_SUB : VERB_OP_ADD) == 0 && pushop(VERB_OP_LPAREN) == 0;
  if (ok && take_word(VERB_STEP)) {
    ok = compile_expr() == 0;
    if (ok && expr_type.width > 0) {
      error_num(23);
      ok = false;
    }
  } else if (ok) {
    emit_step_one();
    expr_type = ExprType();
  }
  if (ok && expr_type.digits < 1) expr_type.digits = 1;
  if (ok && pushop(VERB_OP_RPAREN) == 0 && end_expr() == 0) first = cur_level().first;
  pop_level();
  return first;
}

int compile_for() {
  std::uint32_t start = compile_set(true);
  if (!start) return -1;
  bool down = take_word(VERB_DOWN);
  if (!take_word(VERB_TO)) {
    error_num(0);
    return skip_statement();
  }
  put_stmt_header(VERB_WHILE);
  add_op(R::LOOP);
  std::uint32_t loop = last_op();
  rec_put(loop, R::op_loop::condition, for_condition(start, down));
  std::uint32_t step = for_step(start, down);
  take_word(VERB_DETAIL);
  ConstructScope scope(true);
  push_level();
  std::uint32_t stop = compile_body({VERB_END_FOR});
  push_level();
  put_stmt_header(VERB_SET);
  add_op(R::ASSIGN);
  std::uint32_t assign = last_op();
  rec_put(assign, R::op_assign::value, step);
  for (L::Field f : {R::op_assign::flags, R::op_assign::field, R::op_assign::subscript,
                     R::op_assign::object})
    rec_put(assign, f, rec_get(start, f));
  rec_put(loop, R::op_loop::step, cur_level().first);
  pop_level();
  rec_put(loop, R::op_loop::body, cur_level().first);
  pop_level();
  take_closing_word(stop, VERB_END_FOR, "END-FOR missing");
  compile_state.path_ended = false;
  scope.restore_accepts();
  put_stmt_header(VERB_END_FOR);
  return 0;
}

StatementRegistrar reg_while("while", compile_while);
StatementRegistrar reg_repeat("repeat", compile_repeat);
StatementRegistrar reg_for("for", compile_for);

}  // namespace

}  // namespace kor
