// Statement chains and the conditional statements built into them.
#include "sql/reports/calc/calc_chain.h"

#include "sql/runner/run/bss.h"

namespace kor::reports {

// Links operations into chains and wires IF, ELSE_IF, ELSE and END into them as forward jumps. The
// false target of an IF is unknown when the IF is added, so open_if keeps it on a stack, and
// else_if, else_part or end later points it at a no-operation. The calls for one statement must
// all be given the same chain.
query_op *CalcChain::add(std::uint8_t opcode, std::uint16_t operand) {
  auto *op = static_cast<query_op *>(sql::bss_alloc(sizeof(query_op)));
  op->q_opcode = opcode;
  op->q_operand = operand;
  if (last_)
    last_->q_next = op;
  else
    first_ = op;
  last_ = op;
  return op;
}

void CalcConditions::open_if(CalcChain &chain, query_op *condition) {
  Open o;
  o.test = chain.add(COP_IF);
  o.test->q_first = sql::op_word(condition);
  open_.push_back(o);
}

// The body so far jumps to the end; the open test's false branch starts
// here.
void CalcConditions::place_false_branch(CalcChain &chain, Open &o) {
  o.to_end.push_back(chain.add(COP_JUMP));
  o.test->q_second = sql::op_word(chain.add(COP_NOP));
  o.test = nullptr;
}

bool CalcConditions::else_if(CalcChain &chain, query_op *condition) {
  if (open_.empty() || open_.back().in_else) return false;
  Open &o = open_.back();
  place_false_branch(chain, o);
  o.test = chain.add(COP_IF);
  o.test->q_first = sql::op_word(condition);
  return true;
}

bool CalcConditions::else_part(CalcChain &chain) {
  if (open_.empty() || open_.back().in_else) return false;
  Open &o = open_.back();
  place_false_branch(chain, o);
  o.in_else = true;
  return true;
}

bool CalcConditions::end(CalcChain &chain) {
  if (open_.empty()) return false;
  Open &o = open_.back();
  query_op *end = chain.add(COP_NOP);
  // After ELSE the test is null, its false branch being placed already; otherwise a false
  // condition comes to this operation.
  if (o.test) o.test->q_second = sql::op_word(end);
  for (query_op *jump : o.to_end) jump->q_second = sql::op_word(end);
  open_.pop_back();
  return true;
}

}  // namespace kor::reports
