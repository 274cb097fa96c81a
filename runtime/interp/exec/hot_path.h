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

// The operand (field push or literal), the assignment or the GET at
// offset, decoded into its slot on a miss.  The record must lie inside the
// operations area; anything else in it is checked here.
const FieldCache::Operand& fill_operand(uint32_t offset);
const FieldCache::Target& fill_target(uint32_t offset);
inline const FieldCache::Operand& operand_at(FieldCache& c, uint32_t offset) {
  const FieldCache::Operand& slot = c.operands[FieldCache::slot(offset)];
  return slot.op == offset ? slot : fill_operand(offset);
}
const FieldCache::Condition& fill_condition(uint32_t chain);
inline const FieldCache::Condition& condition_at(FieldCache& c, uint32_t chain) {
  const FieldCache::Condition& slot = c.conditions[FieldCache::statement_slot(chain)];
  return slot.chain == chain ? slot : fill_condition(chain);
}
inline const FieldCache::Target& target_at(FieldCache& c, uint32_t offset) {
  const FieldCache::Target& slot = c.targets[FieldCache::statement_slot(offset)];
  return slot.op == offset ? slot : fill_target(offset);
}
const FieldCache::Get& fill_get(uint32_t offset);
inline const FieldCache::Get& get_at(FieldCache& c, uint32_t offset) {
  const FieldCache::Get& slot = c.gets[FieldCache::statement_slot(offset)];
  return slot.op == offset ? slot : fill_get(offset);
}

// The areas a field operand or target may lie in, as they stand: the
// data area of the program (0) and the top screen frame's local storage
// (1; size 0 when there is no frame).  Read again whenever anything but
// the plain statements of hot_path ran.
struct Areas {
  unsigned char *base[2];
  uint64_t size[2];
  explicit Areas(ProgFrame& prog) { read(prog); }
  void read(ProgFrame& prog) {
    base[0] = prog.data.data();
    size[0] = prog.data.size();
    read_local();
  }
  void read_local() {
    ScreenFrame *top = screen_top();
    base[1] = top ? top->locals.data() : nullptr;
    size[1] = top ? top->locals.size() : 0;
  }
  // The storage from storage to end in area local, else nullptr.
  unsigned char *storage(bool local, uint32_t storage, uint64_t end) const {
    return end <= size[local] ? base[local] + storage : nullptr;
  }
};

// The bound of the operands of a whole sum: their sum or difference is
// below 2^53, exact as a number.
inline constexpr int64_t kWholeLimit = int64_t(1) << 52;

// The number of an operand that is a number or a plain field; false
// when the field's storage is not at hand.  A field's push leaves
// curr_sub 0: the caller sees to it.
[[gnu::always_inline]] inline bool operand_value(const Areas& a, const FieldCache::Operand& o,
                                                 double& v) {
  if (o.kind == FieldCache::Operand::number) {
    v = o.value;
    return true;
  }
  if (o.end > a.size[o.local]) return false;
  if (o.kind == FieldCache::Operand::integer) {
    v = load_wide_integer(a.base[o.local] + o.wide_at, o.high, o.mask);
  } else {
    const unsigned char *at = a.base[o.local] + o.storage;
    v = o.codec == FieldCodec::binary ? load_binary(at, o.bytes, o.sign_shift, o.decimals, o.value)
                                      : load_decimal(at, o.codec, o.type);
  }
  return true;
}
// The whole number of an operand of a whole sum (o.whole), its storage
// at hand.
[[gnu::always_inline]] inline int64_t whole_operand(const Areas& a, const FieldCache::Operand& o) {
  return o.kind == FieldCache::Operand::number
             ? o.whole_value
             : load_wide_whole(a.base[o.local] + o.wide_at, o.high, o.mask);
}

// A whole sum (t.whole) worked out as integers and stored as
// store_wide_binary stores the same number (below 2^53 in magnitude, it
// is exact as a number, so the limit, the bytes and the sign are those it
// gives): false when its storage is not at hand, an operand's value
// reaches kWholeLimit in magnitude or the result may not fit (nothing is
// changed then, and the number path takes it).  curr_sub is left to the
// caller.
[[gnu::always_inline]] inline bool whole_sum(const Areas& a, const FieldCache::Target& t) {
  if (t.whole_need[0] > a.size[0] || t.whole_need[1] > a.size[1]) return false;
  unsigned char *at = a.base[t.local] + t.whole_at;
  uint64_t word;
  std::memcpy(&word, at, 8);
  word = __builtin_bswap64(word);
  // a may be the target: the word is then loaded once for both.
  const FieldCache::Operand& o = t.a;
  int64_t x = t.whole_self ? (static_cast<int64_t>(word << o.high) >> o.high) &
                                 static_cast<int64_t>(o.mask)
                           : whole_operand(a, o);
  int64_t y = whole_operand(a, t.b);
  if (((static_cast<uint64_t>(x + kWholeLimit) | static_cast<uint64_t>(y + kWholeLimit)) >> 53) !=
      0)
    return false;
  int64_t r = t.o1 == oprec::ADD ? x + y : x - y;
  uint64_t m = r < 0 ? ~static_cast<uint64_t>(r) + 1 : static_cast<uint64_t>(r);
  if (m >= t.whole_limit) return false;
  // As store_wide_bits writes it (the bytes before the field as they were).
  uint64_t u = r < 0 && t.f.is_signed ? ~m + 1 : m;
  word = __builtin_bswap64((word & ~t.wide_mask) | (u & t.wide_mask));
  std::memcpy(at, &word, 8);
  return true;
}

// operand_value, curr_sub 0 after a field.
[[gnu::always_inline]] inline bool operand_number(const Areas& a, const FieldCache::Operand& o,
                                                  double& v) {
  if (!operand_value(a, o, v)) return false;
  if (o.kind != FieldCache::Operand::number) exec_state().curr_sub = 0;
  return true;
}

// Which of the comparison outcomes flags holds for left against right
// (numbers closer than the epsilon are equal), as op_cmp finds it.
inline bool compare_numbers(double left, double right, int flags) {
  double d = left - right;
  int bit = d < -kCompareEpsilon ? CMP_LESS : d > kCompareEpsilon ? CMP_GREATER : CMP_EQUAL;
  return (flags & bit) != 0;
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
  const Areas areas(prog);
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
      case oprec::FIELD:
      case oprec::LITERAL: {
        const FieldCache::Operand& o = operand_at(c, offset);
        if (o.kind == FieldCache::Operand::other || n == kFastDepth ||
            !operand_number(areas, o, v[n]))
          return -1;
        ++n;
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
// a: the areas of prog as they stand.
bool walked_condition(ProgFrame& prog, FieldCache& c, uint32_t chain, bool sound, bool& truth);
[[gnu::always_inline]] inline bool fast_condition(ProgFrame& prog, const Areas& a, FieldCache& c,
                                                  uint32_t chain, bool sound, bool& truth) {
  // Two operands and a comparison: from their decoded entry.
  const FieldCache::Condition& k = condition_at(c, chain);
  if (!k.plain) return walked_condition(prog, c, chain, sound, truth);
  double left, right;
  if (!operand_value(a, k.left, left) || !operand_value(a, k.right, right)) return false;
  if (k.fields) exec_state().curr_sub = 0;
  truth = compare_numbers(left, right, k.flags);
  return true;
}

// The number of a plain assignment's value chain (t.value), as
// fast_numbers works it out; false when the chain is not a plain numeric
// one of one value.  curr_sub is left to the store.
bool walked_value(ProgFrame& prog, FieldCache& c, const FieldCache::Target& t, bool sound,
                  double& x);
// a o b for an arithmetic opcode o.
[[gnu::always_inline]] inline double arithmetic(int o, double a, double b) {
  return o == oprec::ADD ? a + b : o == oprec::SUB ? a - b : a * b;
}
[[gnu::always_inline]] inline bool fast_value(ProgFrame& prog, const Areas& ar, FieldCache& c,
                                              const FieldCache::Target& t, bool sound,
                                              double& x) {
  using T = FieldCache::Target;
  if (t.shape == T::walk) return walked_value(prog, c, t, sound, x);
  double a, b, v;
  if (!operand_value(ar, t.a, a) || !operand_value(ar, t.b, b)) return false;
  if (t.shape == T::pair) {
    x = arithmetic(t.o1, a, b);
    return true;
  }
  if (t.shape == T::chained) a = arithmetic(t.o1, a, b);
  if (!operand_value(ar, t.c, v)) return false;
  x = t.shape == T::chained ? arithmetic(t.o2, a, v) : arithmetic(t.o1, a, arithmetic(t.o2, b, v));
  return true;
}

}  // namespace kor::exec
