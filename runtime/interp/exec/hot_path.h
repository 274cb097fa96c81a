// The executor's hot path: what a loop over program fields spends its
// time in (field pushes, numeric literals, plain comparisons), read
// through the current program's field cache taken once per chain.  Every
// entry of the cache was checked when it was filled; a miss or anything
// out of the ordinary takes the general operation.
#pragma once
#include <cstdint>

#include "runtime/base/values/numeric.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/field_cache.h"
#include "runtime/interp/exec/field_values.h"

namespace kor::exec {

// A 3-byte big-endian field of an operation record.
inline uint32_t be24(const unsigned char *p) {
  return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

// The cached field_desc at offset in the cache c of the current program.
inline const FieldInfo& hot_field(FieldCache& c, uint32_t field) {
  const FieldInfo& slot = c.fields[FieldCache::slot(field)];
  if (slot.desc == field && field != 0) return slot;
  return fill_field_slot(field);
}

// The first element of f in prog (curr_sub becomes 0): in the data area,
// in the top screen frame's local storage, else as first_element finds it.
inline unsigned char *hot_element(ProgFrame& prog, const FieldInfo& f) {
  exec_state().curr_sub = 0;
  if (f.in_data == &prog) return prog.data.data() + f.storage;
  if (f.local_plain) {
    ScreenFrame *top = screen_top();
    if (top && f.storage + f.extent <= top->locals.size()) return top->locals.data() + f.storage;
  }
  return first_element(f);
}

// Push a number with its letter.
inline void hot_push(EvalStack& s, double v, char letter) {
  if (s.top + 1 >= kStackEntries) stack_overflow_abort();
  set_entry_number(s.items[++s.top], v, letter);
}

// Push the field with no object and no subscript, as op_push_field does
// when no typed text is pending.
inline void hot_push_field(ProgFrame& prog, FieldCache& c, uint32_t field) {
  const FieldInfo& f = hot_field(c, field);
  const unsigned char *at = hot_element(prog, f);
  if (f.codec == FieldCodec::general) push_fld(at, f.type, f.letter);
  else hot_push(eval_stack(), load_number(at, f), f.letter);
}

// Learn the shape of the condition at chain into its slot (execute_fields.cpp).
void learn_condition(uint32_t chain, FieldCache::Condition& c);
// The number of a learnt condition's field operand that is not of a
// numeric codec (a broken or unusual table): pushed and taken back.
double general_operand(uint32_t op);

// The number of a field operand of a learnt condition.
inline double condition_operand(ProgFrame& prog, FieldCache& c, uint32_t field, uint32_t op) {
  const FieldInfo& f = hot_field(c, field);
  const unsigned char *at = hot_element(prog, f);
  return f.codec != FieldCodec::general ? load_number(at, f) : general_operand(op);
}

// A condition that compares a numeric field with a numeric literal or
// field: its truth without the general walk (false when the chain is not
// of that shape, or typed text is pending; it then runs as any other).
inline bool hot_comparison(ProgFrame& prog, FieldCache& c, uint32_t chain, bool typed,
                           bool& truth) {
  FieldCache::Condition& slot = c.conditions[FieldCache::slot(chain)];
  if (slot.chain != chain) learn_condition(chain, slot);
  if (!slot.plain || typed) return false;
  int flags = slot.flags;
  uint32_t right_field = slot.right_field, right_op = slot.right_op;
  double right = slot.right_value;
  // The slot may be taken while the operands are read.
  double l = condition_operand(prog, c, slot.left_field, slot.left_op);
  if (right_field) right = condition_operand(prog, c, right_field, right_op);
  double d = l - right;
  int bit = d < -kCompareEpsilon ? CMP_LESS : d > kCompareEpsilon ? CMP_GREATER : CMP_EQUAL;
  truth = (flags & bit) != 0;
  return true;
}

}  // namespace kor::exec
