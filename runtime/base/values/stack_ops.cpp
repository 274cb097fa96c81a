// The evaluation stack's arithmetic and logical operators.
#include <cmath>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/values/numeric.h"
#include "runtime/base/values/stack.h"

namespace kor {

// The top entry of a unary operator.
static stack_item& operand() {
  EvalStack& s = g_eval_stack;
  if (s.top < 0) optab_error_abort();
  return s.items[s.top];
}

// Lowers the top by one for a binary operator; left is the new top.
static void operands(stack_item *&left, stack_item *&right) {
  EvalStack& s = g_eval_stack;
  if (s.top < 1) optab_error_abort();
  right = &s.items[s.top--];
  left = &s.items[s.top];
}

void op_neg() {
  stack_item& e = operand();
  if (!entry_is_number(e)) set_entry_number(e, entry_number(e));
  e.num = -e.num;
  e.type |= TW_SIGNED;
}

template <typename F>
static void binary(F f) {
  stack_item *l, *r;
  operands(l, r);
  set_entry_number(*l, f(entry_number(*l), entry_number(*r)));
}

void op_add() { binary([](double a, double b) { return a + b; }); }
void op_sub() { binary([](double a, double b) { return a - b; }); }
void op_mul() { binary([](double a, double b) { return a * b; }); }

void op_div() {
  stack_item *l, *r;
  operands(l, r);
  double a = entry_number(*l), b = entry_number(*r);
  if (b == 0) {
    divide_hook hook = g_eval_stack.on_divide_by_zero;
    if (hook) hook();
    set_entry_number(*l, a);
    return;
  }
  set_entry_number(*l, a / b);
}

// The remainder, with the dividend's sign; a remainder that falls within
// 2e-8 of the divisor is a rounding error of the division and counts as 0
// (for negative dividends too: -0.3 mod 0.1 is 0 as 0.3 mod 0.1 is).
void op_mod() {
  binary([](double a, double b) {
    double divisor = std::fabs(b);
    if (divisor == 0) return a;
    double r = std::fmod(a, divisor);
    double gap = divisor - std::fabs(r);
    return gap > -kCompareEpsilon && gap < kCompareEpsilon ? 0.0 : r;
  });
}

int32_t op_and() {
  stack_item *l, *r;
  operands(l, r);
  double v = entry_number(*l) != 0 && entry_number(*r) != 0 ? 1 : 0;
  set_entry_number(*l, v);
  return dbl_to_long(v);
}

int32_t op_or() {
  stack_item *l, *r;
  operands(l, r);
  double v = entry_number(*l) != 0 || entry_number(*r) != 0 ? 1 : 0;
  set_entry_number(*l, v);
  return dbl_to_long(v);
}

int32_t op_not() {
  stack_item& e = operand();
  double v = entry_number(e) == 0 ? 1 : 0;
  set_entry_number(e, v);
  return static_cast<int32_t>(v);
}

void scale_dbl(double *d, int n) {
  // Past 400 steps the result is infinite or zero: stop there.
  if (n > 400) n = 400;
  if (n < -400) n = -400;
  for (; n > 0; --n) *d *= 10;
  for (; n < 0; ++n) *d /= 10;
}

}  // namespace kor
