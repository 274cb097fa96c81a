// The four operand evaluators.
#include "runtime/interp/exec/operands.h"

#include "runtime/base/messages/fatal.h"
#include "runtime/base/values/numeric.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace ot = optab;

namespace {

bool is_expression(uint32_t operand) { return (operand & ot::operand_expr_bit) != 0; }

// Run the operand's expression: its value, the stack emptied.
double expression_value(uint32_t operand) {
  // The value is read before the stack is cleared, and the clearing drops every entry, not just
  // this result.
  execute(operand & ot::operand_value_mask);
  if (stack_depth() < 1) optab_error_abort();
  double v = entry_number(stack_top_item());
  stack_clear();
  return v;
}

}  // namespace

int32_t operand_int(uint32_t operand, int32_t bound) {
  if (!is_expression(operand)) return static_cast<int32_t>(operand);
  int32_t v = dbl_to_long(expression_value(operand));
  // With bound 10, -3 and 12 both give 0 while 10 stays. Bound 0 turns negatives into 0 but sets
  // no upper limit.
  if (v < 0 && bound >= 0) return 0;
  if (bound > 0 && v > bound) return 0;
  return v;
}

double operand_num(uint32_t operand) {
  if (!is_expression(operand)) return operand;
  return round_rule(expression_value(operand));
}

int32_t operand_count(uint32_t operand) {
  if (!is_expression(operand)) return static_cast<int32_t>(operand);
  int32_t v = dbl_to_long(expression_value(operand));
  return v <= 0 ? 1 : v;
}

double operand_coord(uint32_t operand) {
  if (!is_expression(operand)) return operand;
  double v = expression_value(operand);
  // An expression's 0.25 becomes 1.0 and 1.5 stays 1.5; a literal 0 has already returned as 0.
  return v < 1.0 ? 1.0 : v;
}

}  // namespace kor
