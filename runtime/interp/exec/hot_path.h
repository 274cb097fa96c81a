// The executor's hot path: what a loop over program fields spends its
// time in (field pushes, numeric literals, plain arithmetic and
// comparisons), read through the current program's field cache taken
// once per chain.  Every entry of the cache was checked when it was
// filled, and the records read here were passed by the loader's check; a
// miss or anything out of the ordinary takes the general operation.
#pragma once
#include <cstdint>
#include <cstring>

#include "runtime/base/values/numeric.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/field_cache.h"
#include "runtime/interp/exec/field_values.h"
#include "runtime/optab/op_layout.h"

namespace kor::exec {

// Fields of an operation record, big-endian.  A 3-byte field at byte k
// >= 1 is read in one 4-byte load that starts at the byte before it
// (inside the record); the link and the opcode share the first 4 bytes.
inline uint32_t load_be32(const unsigned char *p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return __builtin_bswap32(w);
}
inline uint32_t be24(const unsigned char *p) { return load_be32(p - 1) & 0xFFFFFF; }
inline uint32_t link_of(const unsigned char *p) { return load_be32(p) >> 8; }

// The cached field_desc at offset in the cache c of the current program.
inline const FieldInfo& hot_field(FieldCache& c, uint32_t field) {
  const FieldInfo& slot = c.fields[FieldCache::slot(field)];
  if (slot.desc == field && field != 0) return slot;
  return fill_field_slot(field);
}

// The first element of f in prog when it lies in the data area or in
// the top screen frame's local storage, else nullptr.
inline unsigned char *plain_element(ProgFrame& prog, const FieldInfo& f) {
  if (f.in_data == &prog) return prog.data.data() + f.storage;
  ScreenFrame *top = screen_top();
  if (f.local_plain && top && f.storage + f.extent <= top->locals.size())
    return top->locals.data() + f.storage;
  return nullptr;
}

// The first element of f in prog (curr_sub becomes 0), where
// plain_element finds it, else as first_element does.
inline unsigned char *hot_element(ProgFrame& prog, const FieldInfo& f) {
  exec_state().curr_sub = 0;
  unsigned char *at = plain_element(prog, f);
  return at ? at : first_element(f);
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

// The literal operation at offset (of a numeric type), read into its
// slot on a miss; nullptr for a literal that is not a number.
const FieldCache::Literal *fill_literal_slot(uint32_t offset);
inline const FieldCache::Literal *numeric_literal(FieldCache& c, uint32_t offset) {
  const FieldCache::Literal& slot = c.literals[FieldCache::slot(offset)];
  return slot.op == offset ? &slot : fill_literal_slot(offset);
}

// The numbers of a chain of plain numeric operations, worked out on a
// small stack of their own: numeric field pushes with no object and no
// subscript, numeric literals, additions, subtractions and
// multiplications, up to a comparison (at stops, its record) or the
// chain's end (at stops nullptr).  The count of values left in v, or -1
// when the chain holds anything else: it then runs as it always has, and
// nothing was changed here (field and literal slots aside).  A chain the
// loader's check did not pass is checked here (checked): each record
// inside the operations area, and no more steps than it has records.
// No typed text may be pending.
inline constexpr int kFastDepth = 8;
template <bool checked>
[[gnu::always_inline]] inline int fast_numbers(ProgFrame& prog, FieldCache& c, uint32_t offset,
                                               double *v, const unsigned char *&stops) {
  const unsigned char *ops = prog.table.ops();
  [[maybe_unused]] const uint64_t length = prog.table.ops_length();
  [[maybe_unused]] uint64_t steps = length;
  int n = 0;
  while (offset != 0) {
    // Every record read here is at most of a FIELD's size.
    if constexpr (checked)
      if (offset < optab::header::size || offset + uint64_t(15) > length || !steps--)
        return -1;
    const unsigned char *p = ops + offset;
    uint32_t w = load_be32(p);
    switch (w & 0xFF) {
      case oprec::FIELD: {
        if ((be24(p + 4) | be24(p + 12)) != 0 || n == kFastDepth) return -1;
        const FieldInfo& f = hot_field(c, be24(p + 9));
        if (f.codec == FieldCodec::general) return -1;
        const unsigned char *at = plain_element(prog, f);
        if (!at) return -1;
        exec_state().curr_sub = 0;
        v[n++] = load_number(at, f);
        break;
      }
      case oprec::LITERAL: {
        const FieldCache::Literal *l = numeric_literal(c, offset);
        if (!l || n == kFastDepth) return -1;
        v[n++] = l->value;
        break;
      }
      case oprec::ADD:
        if (n < 2) return -1;
        --n;
        v[n - 1] += v[n];
        break;
      case oprec::SUB:
        if (n < 2) return -1;
        --n;
        v[n - 1] -= v[n];
        break;
      case oprec::MUL:
        if (n < 2) return -1;
        --n;
        v[n - 1] *= v[n];
        break;
      case oprec::COMPARE:
        stops = p;
        return n;
      default:
        return -1;
    }
    offset = w >> 8;
  }
  stops = nullptr;
  return n;
}

// The truth of a condition chain that compares two plain numeric
// expressions (a lone comparison, not part of a chain of conditions, not
// LIKE, not kept), as op_cmp gives it; false when the chain is not of
// that shape.  sound: the chain is one the loader's check passed.
inline bool fast_condition(ProgFrame& prog, FieldCache& c, uint32_t chain, bool sound,
                           bool& truth) {
  double v[kFastDepth];
  const unsigned char *cmp;
  int n = sound ? fast_numbers<false>(prog, c, chain, v, cmp)
                : fast_numbers<true>(prog, c, chain, v, cmp);
  if (n != 2 || !cmp) return false;
  // The comparison's link and consumer are both 0 (its bytes 0-2, 4-6).
  if ((load_be32(cmp) >> 8) != 0 || be24(cmp + 4) != 0) return false;
  int flags = static_cast<int>(load_be32(cmp + 5) & 0xFFFF);
  if (flags & (CMP_CHAIN | CMP_LIKE | CMP_KEEP)) return false;
  double d = v[0] - v[1];
  int bit = d < -kCompareEpsilon ? CMP_LESS : d > kCompareEpsilon ? CMP_GREATER : CMP_EQUAL;
  truth = (flags & bit) != 0;
  return true;
}

}  // namespace kor::exec
