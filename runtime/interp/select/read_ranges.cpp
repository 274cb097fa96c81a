// Key ranges at run time: the values of bounds (LIKE as a prefix range),
// positioning values that never pass a qualifying row, the checks of a
// record against its key path's ranges and joins, and the conditions off
// the key path.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/values/collate.h"
#include "runtime/base/values/compare.h"
#include "runtime/base/values/stack.h"
#include "runtime/base/values/storage.h"
#include "runtime/interp/exec/exec_internal.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/select/read_internal.h"
#include "runtime/data/objects/records.h"
#include "runtime/optab/op_layout.h"

namespace kor {

namespace ot = optab;

// When just one side is a number, the text side goes through alpha_entry_number first, so a text
// compared with a number is ordered by its numeric value and not by its characters.
int sel_compare(const SelValue& l, const SelValue& r) {
  if (l.number || r.number) {
    double a = l.number ? l.num : 0, b = r.number ? r.num : 0;
    if (!l.number || !r.number) {
      stack_item e;
      // t is the text side; the converted number goes into whichever of a and b belongs to it, so
      // the sign of the result still reads as l against r.
      const SelValue& t = l.number ? r : l;
      set_entry_text(e, t.text, type_word(t.length), TL_ALPHA);
      (l.number ? b : a) = alpha_entry_number(e);
    }
    return val_cmp(&a, &b, TW_COMPUTED, TW_COMPUTED);
  }
  int c = coll_cmp(l.text, size_t(l.length), r.text, size_t(r.length));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// A text result is not copied: it points at p and spans the whole field with its padding, so it
// holds only while the bytes at p stay unchanged.
SelValue stored_value(const unsigned char *p, uint32_t field) {
  FieldInfo fi = field_info(field);
  SelValue v;
  if (tw_numeric(fi.type)) {
    v.number = true;
    fld_to_dbl(p, fi.type, &v.num);
  } else {
    v.text = p;
    v.length = int(fi.elem_size);
  }
  return v;
}

namespace {

SelValue top_value() {
  stack_item& e = stack_top_item();
  SelValue v;
  if (entry_is_number(e)) {
    v.number = true;
    v.num = e.num;
  } else {
    v.text = e.text;
    v.length = tw_alpha_len(e.type);
  }
  // Popping only lowers the top; a text value keeps pointing where the stack entry pointed, so use
  // or copy it before that storage is written again.
  eval_stack().top--;
  return v;
}

// The object whose record buffer holds an "L" operand's field.
uint32_t entry_object(uint32_t entry) {
  // A host field names its object directly, any other entry reaches it through its FROM entry; 0
  // when there is neither.
  ot::Rec e = entry_rec(entry);
  if (e.get(ot::query_field::flags) & ot::query_field::host_field)
    return e.get(ot::query_field::host_object);
  uint32_t from = e.get(ot::query_field::from);
  return from ? table().rec(from, ot::from_entry::size).get(ot::from_entry::object) : 0;
}

// The operand's value: a query field from its record buffer, anything
// else as the executor pushes that one operation.  The operand is one
// operation of the WHERE chain, whose link goes on into the condition, so
// only it is run, never the chain after it.
SelValue operand_value(uint32_t value) {
  int code = opcode_at(value);
  if (code == oprec::QUERY_FIELD) {
    ot::Rec op = table().rec(value, oprec::op_third.at + oprec::op_third.width);
    uint32_t entry = op.get(oprec::op_second);
    uint32_t field = entry_rec(entry).get(ot::query_field::field);
    return stored_value(field_address(field, op.get(oprec::op_third), entry_object(entry)), field);
  }
  // The depth is noted so that the check after the switch can insist on exactly one pushed entry,
  // which top_value then takes off again; the stack is left as deep as it was found.
  int depth = stack_depth();
  ot::Rec r = exec::op_record(value);
  switch (code) {
    case oprec::FIELD: exec::op_push_field(r); break;
    case oprec::LITERAL: exec::op_push_literal(r, 0); break;
    case oprec::TYPED_LITERAL:
      exec::op_push_literal(r, static_cast<char>(r.get(ot::op_literal::letter) & 0xFF));
      break;
    case oprec::TEXT: exec::op_push_text(r); break;
    default: optab_error_abort();
  }
  if (stack_depth() != depth + 1) optab_error_abort();
  return top_value();
}

// The LIKE pattern's fixed prefix.
int like_prefix(const SelValue& v) {
  // Counts up to the first wildcard: 'AB_D%' gives 2, and a pattern without wildcards gives its
  // whole length.
  int n = 0;
  while (n < v.length && v.text[n] != '%' && v.text[n] != '_') n++;
  return n;
}

// A value returned by push_bound for an upper LIKE bound points in here, so it lasts only until
// the next such push; keep it in a Bound if it must live longer.
unsigned char like_high[100];

}  // namespace

// For LIKE 'AB%' a lower use yields GE with 'AB', an upper use LE with 'AB' followed by 98 bytes
// of 0xFF. The range may admit values the full pattern rejects, such as 'ABX' for 'AB%C'. Other
// codes, numbers and the check use come back with the code unchanged.
int push_bound(const SelQuery&, uint32_t bound, BoundUse use, SelValue& out) {
  ot::Rec b = table().rec(bound, ot::bound::size);
  int code = int(b.get(ot::bound::code));
  out = operand_value(b.get(ot::bound::value));
  if (!(code & ot::bound::LIKE) || use == BoundUse::check || out.number) return code;
  int prefix = like_prefix(out);
  if (use == BoundUse::lower) {
    out.length = prefix;
    return ot::bound::GE;
  }
  // Padded over the whole buffer, so that a longer key value beginning
  // with the prefix and highest characters still lies below the bound.
  int n = int(sizeof like_high);
  // Leaves room for at least one 0xFF byte; a fixed prefix of 100 characters or more is cut to 99,
  // which can widen the range but not narrow it.
  if (prefix >= n) prefix = n - 1;
  std::memcpy(like_high, out.text, size_t(prefix));
  std::memset(like_high + prefix, 0xFF, size_t(n - prefix));
  out.text = like_high;
  out.length = n;
  return ot::bound::LE;
}

bool bound_compare(const SelQuery& q, uint32_t bound, const SelValue& v, BoundUse use) {
  SelValue b;
  // Only the check use still sees the LIKE bit on a text pattern and matches it in full; for the
  // range uses push_bound has already replaced the code by GE or LE.
  int code = push_bound(q, bound, use, b);
  if ((code & ot::bound::LIKE) && use == BoundUse::check)
    return !v.number && !b.number && like_match(v.text, b.text, v.length, b.length, false) == 0;
  int c = sel_compare(v, b);
  // The code is a set of accepted outcomes: the comparison yields one bit, and the bound holds
  // when its code contains that bit, so LE accepts both LT and EQ.
  int bit = c < 0 ? ot::bound::LT : c > 0 ? ot::bound::GT : ot::bound::EQ;
  return (code & bit) != 0;
}

namespace {

uint32_t alt_next(uint32_t alt) { return table().rec(alt, ot::range_alt::size).get(ot::range_alt::next); }
uint32_t alt_bounds(uint32_t alt) { return table().rec(alt, ot::range_alt::size).get(ot::range_alt::bounds); }
uint32_t bound_next(uint32_t b) { return table().rec(b, ot::bound::size).get(ot::bound::next); }

// The tightest lower (or upper) bound of an alternative: false when it
// has none.  A LIKE upper bound is kept in the bound's own copy, since
// every push of one rewrites the one static buffer.
struct Bound {
  SelValue value;
  bool inclusive = false;
  unsigned char high[sizeof like_high];
  Bound() = default;
  Bound(const Bound& o) { *this = o; }
  // A plain member copy would leave value.text pointing into the source's array, which dangles
  // once a loop-local Bound is gone. Text in the source's array or in like_high is therefore
  // copied and the pointer redirected; other text stays shared with its owner.
  Bound& operator=(const Bound& o) {
    if (this == &o) return *this;
    value = o.value;
    inclusive = o.inclusive;
    if (o.value.text == o.high || o.value.text == like_high) {
      std::memcpy(high, o.value.text, size_t(o.value.length));
      value.text = high;
    }
    return *this;
  }
};
bool tightest(const SelQuery& q, uint32_t alt, bool lower, Bound& out) {
  bool found = false;
  // A code with the LT bit sets no lower limit and one with GT no upper limit. Equality has
  // neither bit, so it serves as both ends of the range.
  int skip = lower ? ot::bound::LT : ot::bound::GT;
  for (uint32_t b = alt_bounds(alt); b; b = bound_next(b)) {
    int raw = int(table().rec(b, ot::bound::size).get(ot::bound::code));
    if (raw & skip) continue;
    SelValue v;
    int code = push_bound(q, b, lower ? BoundUse::lower : BoundUse::upper, v);
    bool inclusive = code & ot::bound::EQ;
    int c = found ? sel_compare(v, out.value) : 0;
    // Among bounds on the same side the narrowest wins: for a lower bound, >= 7 beats > 3. At
    // equal values the exclusive one wins, so >= 5 together with > 5 gives an exclusive 5.
    if (!found || (lower ? c > 0 : c < 0) || (c == 0 && !inclusive)) {
      Bound chosen;
      chosen.value = v;
      chosen.inclusive = inclusive;
      out = chosen;  // a LIKE upper bound is copied out of the static buffer
      found = true;
    }
  }
  return found;
}

// Whether v lies before a start bound (in the field's reading direction)
// or beyond an end bound.
bool before_start(const SelValue& v, const Bound& s, bool fwd) {
  int c = sel_compare(v, s.value);
  // Reading downwards turns the order round: with a start bound of <= 10, the value 12 compares as
  // 1, becomes -1, and so lies before the start.
  if (!fwd) c = -c;
  return c < 0 || (c == 0 && !s.inclusive);
}
bool beyond_end(const SelValue& v, const Bound& e, bool fwd) {
  int c = sel_compare(v, e.value);
  if (!fwd) c = -c;
  return c > 0 || (c == 0 && !e.inclusive);
}

// A descending segment reverses the direction, so reading it backward meets its values in
// ascending order. The result also tells which kind of bound is the start: lower when true, upper
// when false.
bool field_forward(const FieldNode *f, bool forward) {
  return forward != ((f->flags & ff_desc_segment) != 0);
}

double power10(int n) {
  double s = 1;
  while (n-- > 0) s *= 10;
  return s;
}

void store_number(unsigned char *p, const FieldInfo& fi, double v) { dbl_to_fld(&v, fi.type, p); }

// Cuts text that is too long and pads text that is short, with zero bytes for TL_STRING and blanks
// otherwise, so the whole field is written.
void store_text(unsigned char *p, const FieldInfo& fi, const unsigned char *text, int length) {
  int n = std::min(length, int(fi.elem_size));
  std::memcpy(p, text, size_t(n));
  std::memset(p + n, fi.letter == TL_STRING ? 0 : ' ', fi.elem_size - size_t(n));
}

// Stores a start bound into the key field: exactly where the value fits,
// else the nearest field value outside the bound, exclusively, or the
// field's own limit.  The mode: 1 at the value, 2 past it.
int store_start(unsigned char *p, uint32_t field, const Bound& b, bool lower) {
  FieldInfo fi = field_info(field);
  int exact_mode = b.inclusive ? 1 : 2;
  if (!tw_numeric(fi.type)) {
    if (b.value.number) {
      char text[40];
      int n = std::snprintf(text, sizeof text, "%.15g", b.value.num);
      store_text(p, fi, reinterpret_cast<unsigned char *>(text), n);
      return exact_mode;
    }
    store_text(p, fi, b.value.text, b.value.length);
    bool cut = false;
    // Only characters above a blank count as lost, so cutting trailing blanks stays exact. With a
    // three-character field and the bound 'ABCD', 'ABC' is stored: reading upwards must go past it
    // (2), reading downwards may start at it (1).
    for (int i = int(fi.elem_size); i < b.value.length; i++) cut = cut || b.value.text[i] > ' ';
    if (!cut) return exact_mode;
    return lower ? 2 : 1;  // the cut prefix lies below the bound
  }
  double v = b.value.number ? b.value.num : 0;
  if (!b.value.number) {
    stack_item e;
    set_entry_text(e, b.value.text, type_word(b.value.length), TL_ALPHA);
    v = alpha_entry_number(e);
  }
  std::vector<unsigned char> limit(fi.elem_size);
  double lo, hi;
  key_limit_value(limit.data(), field, false);
  fld_to_dbl(limit.data(), fi.type, &lo);
  key_limit_value(limit.data(), field, true);
  fld_to_dbl(limit.data(), fi.type, &hi);
  // A bound above the field's highest value is replaced by that value. Read upwards, nothing can
  // qualify, so the mode goes past it; read downwards, the highest value itself is the first
  // candidate.
  if (v > hi) {
    store_number(p, fi, hi);
    return lower ? 2 : 1;
  }
  // The mirror case: upwards the lowest value is already in range, while downwards nothing lies
  // beyond the bound and the mode goes past it.
  if (v < lo) {
    store_number(p, fi, lo);
    return lower ? 1 : 2;
  }
  if (tw_kind(fi.type) == TW_FLOAT) {
    store_number(p, fi, v);
    return exact_mode;
  }
  double scale = power10(tw_decimals(fi.type));
  double scaled = v * scale, whole = std::round(scaled);
  // The tolerance grows with the value, so that a decimal which is merely inexact as a double
  // still counts as fitting the field.
  if (std::fabs(scaled - whole) < 1e-7 * std::max(1.0, std::fabs(scaled))) {
    store_number(p, fi, whole / scale);
    return exact_mode;
  }
  // Rounds away from the range and then goes past the result. With two decimals and the bound
  // 2.125, reading upwards stores 2.12 and next meets 2.13; reading downwards stores 2.13 and next
  // meets 2.12. Whether the bound is inclusive no longer matters, since no field value equals it.
  store_number(p, fi, (lower ? std::floor(scaled) : std::ceil(scaled)) / scale);
  return 2;
}

}  // namespace

void key_limit_value(unsigned char *p, uint32_t field, bool highest) {
  FieldInfo fi = field_info(field);
  if (!highest) {
    low_value(p, fi.type);
    return;
  }
  // A four-digit unsigned binary field can hold more than 9999. Since store_start clamps against
  // this limit, 65535 keeps a bound such as 20000 from being pulled down.
  if (fi.letter == TL_NUMBER && tw_kind(fi.type) == TW_BINARY && !tw_signed(fi.type) &&
      tw_int_digits(fi.type) == 4 && tw_decimals(fi.type) == 0) {
    double v = 65535;
    dbl_to_fld(&v, fi.type, p);
    return;
  }
  high_value(p, fi.type, fi.letter);
}

const unsigned char *partner_address(const SelQuery& q, const FieldNode *partner) {
  // A calculated field is read from the row even when it has no owner.
  if (partner->owner || (partner->flags & ff_calculated)) return q.current_row + partner->row_offset;
  return field_address(partner->field, 0, entry_object(partner->select_entry));
}

void convert_field(const unsigned char *src, uint32_t src_field, unsigned char *dest,
                   uint32_t dest_field) {
  FieldInfo s = field_info(src_field), d = field_info(dest_field);
  // Equal types are copied byte for byte, and memmove allows the two places to overlap. Two
  // numbers go through a double, two texts are cut or padded, and a mix of both goes through the
  // stack.
  if (s.type == d.type && s.letter == d.letter) {
    std::memmove(dest, src, d.elem_size);
  } else if (tw_numeric(s.type) && tw_numeric(d.type)) {
    double v;
    fld_to_dbl(src, s.type, &v);
    dbl_to_fld(&v, d.type, dest);
  } else if (!tw_numeric(s.type) && !tw_numeric(d.type)) {
    store_text(dest, d, src, int(s.elem_size));
  } else {
    push_pop(src, s.type, s.letter, dest, d.type, d.letter);
  }
}

void partner_value(const SelQuery& q, const FieldNode *f, const FieldNode *partner,
                   unsigned char *dest) {
  convert_field(partner_address(q, partner), partner->field, dest, f->field);
}

// Writes the field's part of the key buffer and, for fields with ranges, sets current_alt, which
// check_key_field later starts from. A joined field without an earlier partner leaves the buffer
// as it is.
int range_start_value(SelQuery& q, FieldNode *f, bool forward, bool first_time) {
  unsigned char *p = key_buffer() + f->record_offset;
  if (f->flags & ff_joined) {
    if (const FieldNode *partner = joined_earlier(q, f)) partner_value(q, f, partner, p);
    return 1;
  }
  // Here the key buffer already holds the value to continue from, so it is left untouched.
  if ((q.flags & qf_from_current) && (f->flags & ff_ordered) && !(f->flags & ff_equality)) return 1;
  bool lower = field_forward(f, forward);
  Bound chosen;
  bool have = false;
  // On a reposition the alternative chosen by check_key_field is used alone; if it has no start
  // bound, reading begins at the field's limit.
  if (!first_time && f->current_alt) {
    have = tightest(q, f->current_alt, lower, chosen);
  } else if (f->ranges) {
    have = true;
    f->current_alt = f->ranges;
    // Looks for the alternative that starts first in reading direction: for = 7 or = 3, that is 3
    // upwards and 7 downwards. One alternative without a start bound ends the search, because rows
    // may then qualify from the field's limit on.
    for (uint32_t alt = f->ranges; alt && have; alt = alt_next(alt)) {
      Bound b;
      if (!tightest(q, alt, lower, b)) {
        have = false;
        f->current_alt = f->ranges;
      } else if (alt == f->ranges || before_start(b.value, chosen, lower)) {
        chosen = b;
        f->current_alt = alt;
      }
    }
  }
  if (!have) {
    key_limit_value(p, f->field, !lower);
    return 1;
  }
  return store_start(p, f->field, chosen, lower);
}

namespace {

// The record's value of a key field against its join or ranges: 0 in
// range, -1 below an alternative that starts beyond it (now current), 1
// past every alternative.  single: the current alternative holds one value.
int check_key_field(SelQuery& q, FieldNode *f, bool forward, const unsigned char *rec, bool& single) {
  SelValue v = stored_value(rec + f->record_offset, f->field);
  single = true;
  if (f->flags & ff_joined) {
    const FieldNode *partner = joined_earlier(q, f);
    if (!partner) return 0;
    // A joined field has no alternative to move on to, so any difference counts as past the range.
    return sel_compare(v, stored_value(partner_address(q, partner), partner->field)) == 0 ? 0 : 1;
  }
  bool fwd = field_forward(f, forward);
  uint32_t first = f->ranges;
  // The search begins at the alternative that matched last and wraps round the list, whose order
  // need not follow the values.
  uint32_t alt = f->current_alt ? f->current_alt : first, start = alt, best = 0;
  bool from_first = alt == first;
  Bound best_start;
  for (;;) {
    Bound s, e;
    bool has_s = tightest(q, alt, fwd, s), has_e = tightest(q, alt, !fwd, e);
    if (has_s && before_start(v, s, fwd)) {
      // The value lies before this alternative, but earlier ones in the list have not been weighed
      // yet. The scan restarts from the first, once only, so that the nearest start ahead can be
      // found.
      if (!from_first) {
        alt = start = first;
        from_first = true;
        continue;
      }
      // Keeps the nearest start ahead. With the list = 3, = 7, = 5 and the value 4 read upwards, 3
      // is passed, 7 is noted, then 5 replaces it and becomes the current alternative.
      if (!best || before_start(s.value, best_start, fwd)) {
        best = alt;
        best_start = s;
      }
      alt = alt_next(alt);
      if (!alt) break;
      continue;
    }
    if (has_e && beyond_end(v, e, fwd)) {
      alt = alt_next(alt);
      if (!alt) alt = first;
      if (alt == start) break;
      continue;
    }
    f->current_alt = alt;
    single = !f->next_in_key || (has_s && has_e && sel_compare(s.value, e.value) == 0);
    return 0;
  }
  if (best) {
    f->current_alt = best;
    return -1;
  }
  // With the current alternative cleared, the next range_start_value weighs all of them again.
  f->current_alt = 0;
  return 1;
}

}  // namespace

int check_key_ranges(SelQuery& q, FieldNode *from, FromNode *n, const unsigned char *rec,
                     bool forward, FieldNode **reposition) {
  FieldNode *f = from;
  // The recursion ends at the first field with neither join nor ranges; ranges of fields further
  // down the key are not tested here.
  if (!f || (!(f->flags & ff_joined) && !f->ranges)) return 0;
  bool single;
  int r = check_key_field(q, f, forward, rec, single);
  if (r == -1) {
    // check_key_field has made the alternative ahead current, so range_start_value, called with
    // first_time false, stores its start; mode 1 reads at that value.
    n->mode = 1;
    *reposition = f;
    return 1;
  }
  if (r == 1) return -1;
  // A later field past its ranges is settled by the field just before it, which turns the -1 into
  // a reposition. Hence -1 reaches the outer caller only when the first field itself is past its
  // ranges.
  int rest = check_key_ranges(q, f->next_in_key, n, rec, forward, reposition);
  if (rest != -1) return rest;
  n->mode = single ? 2 : -1;
  *reposition = f->next_in_key;
  return 1;
}

// Returns 1 when the record holds and 0 when it fails, unlike check_key_ranges, where 0 means in
// range. Alternatives are joined by OR, the bounds within one by AND; a field with no alternative
// fails the record.
int check_other_conditions(SelQuery& q, FromNode *n, const unsigned char *rec) {
  for (FieldNode *f = n->condition_fields; f; f = f->next_in_key) {
    SelValue v = stored_value(rec + f->record_offset, f->field);
    bool any = false;
    for (uint32_t alt = f->ranges; alt && !any; alt = alt_next(alt)) {
      bool all = true;
      for (uint32_t b = alt_bounds(alt); b && all; b = bound_next(b))
        all = bound_compare(q, b, v, BoundUse::check);
      any = all;
    }
    if (!any) return 0;
  }
  if (!(n->flags & nf_post_join_checks)) return 1;
  for (FieldNode *f = n->object_fields; f; f = f->next_in_object) {
    if (!(f->flags & ff_join_checked)) continue;
    const FieldNode *partner = joined_earlier(q, f);
    if (!partner) continue;
    const unsigned char *mine = rec + f->record_offset, *theirs = partner_address(q, partner);
    FieldInfo a = field_info(f->field), b = field_info(partner->field);
    // Values of one type are compared as raw bytes; differing types have to be compared by value.
    if (a.type == b.type) {
      if (std::memcmp(mine, theirs, a.elem_size) != 0) return 0;
    } else if (sel_compare(stored_value(mine, f->field), stored_value(theirs, partner->field)) != 0) {
      return 0;
    }
  }
  return 1;
}

// Accepts a single alternative that is either one EQ bound or a GE and LE pair, in either order,
// with equal values, such as >= 5 and <= 5. dest is written only when the result is true.
bool range_equality(const SelQuery& q, const FieldNode *f, unsigned char *dest) {
  if (!f->ranges || alt_next(f->ranges)) return false;
  uint32_t b1 = alt_bounds(f->ranges);
  if (!b1) return false;
  uint32_t b2 = bound_next(b1);
  int c1 = int(table().rec(b1, ot::bound::size).get(ot::bound::code));
  SelValue v1;
  if (!b2) {
    if (c1 != ot::bound::EQ) return false;
    push_bound(q, b1, BoundUse::check, v1);
  } else {
    if (bound_next(b2)) return false;
    int c2 = int(table().rec(b2, ot::bound::size).get(ot::bound::code));
    if (!((c1 == ot::bound::GE && c2 == ot::bound::LE) || (c1 == ot::bound::LE && c2 == ot::bound::GE)))
      return false;
    SelValue v2;
    push_bound(q, b1, BoundUse::check, v1);
    push_bound(q, b2, BoundUse::check, v2);
    if (sel_compare(v1, v2) != 0) return false;
  }
  FieldInfo fi = field_info(f->field);
  if (!tw_numeric(fi.type)) {
    // A numeric value for a text field is refused, not formatted as store_start does.
    if (v1.number) return false;
    store_text(dest, fi, v1.text, v1.length);
  } else {
    double d = v1.number ? v1.num : 0;
    store_number(dest, fi, d);
  }
  return true;
}

}  // namespace kor
