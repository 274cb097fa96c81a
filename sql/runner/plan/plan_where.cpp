// The planner's two analyses of a WHERE condition, both a walk of its
// postfix chain with a stack of lists: join detection (equalities with a
// key field, merged into its join ring) and range analysis (the ranges
// of constants a key field's ring is limited to).
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "compiler/driver/diagnostics.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/values/type_word.h"
#include "sql/runner/run/bss.h"
#include "sql/runner/plan/plan_internal.h"
#include "sql/runner/query/query_ops.h"
#include "sql/runner/run/sql_messages.h"

namespace kor::sql {

namespace {

// One candidate more ends in the too many joins message.
constexpr int kJoinPool = 40;    // join candidates of one key field
// Running out is no error: the key field is then left without ranges.
constexpr int kRangePool = 100;  // range nodes of one analysis

// kSharedOperand marks a comparison whose first operand serves the next one too.
constexpr uint16_t kCodeMask = 0x7000, kLikeBit = 0x0004, kSharedOperand = 0x0001;
constexpr uint16_t kEq = 0x1000, kGt = 0x2000, kGe = 0x3000, kLt = 0x4000, kLe = 0x5000,
                   kNe = 0x6000;

// A comparison is complex unless its compare entry follows directly on two plain operands; joins
// and ranges are drawn from plain ones only.
struct Comparison {
  const query_op *first;
  const query_op *second;
  uint16_t code;
  bool complex;
};

bool is_operand(const query_op *op) {
  return op && (op->q_opcode == QOP_FIELD || op->q_opcode == QOP_LITERAL);
}

const query_op *next_compare(const query_op *op) {
  while (op && op->q_opcode != QOP_COMPARE) op = op->q_next;
  return op;
}

// The walk: leaf(c) gives a comparison's list, both(l, r) and either(l, r)
// combine AND and OR.  The list left at the end, if exactly one.
template <class List, class Leaf, class Both, class Either>
std::optional<List> walk_where(const query_op *chain, const char *what, Leaf leaf, Both both,
                               Either either) {
  std::vector<List> stack;
  // The first operand kept for the next comparison. For the chain F, 1, compare (shared), 9,
  // compare the walk gives leaf F with 1, then F with 9.
  const query_op *pending = nullptr;
  for (const query_op *op = chain; op;) {
    switch (op->q_opcode) {
      case QOP_FIELD:
      case QOP_LITERAL: {
        const query_op *first = pending ? pending : op;
        const query_op *second = pending ? op : op->q_next;
        const query_op *cmp = next_compare(op);
        if (!cmp) fatal_str("Internal compiler error", what);
        const query_op *after = second ? second->q_next : nullptr;
        Comparison c{first, second, uint16_t(cmp->q_operand & ~kOrLink),
                     !is_operand(second) || after != cmp || !is_operand(first)};
        stack.push_back(leaf(c));
        pending = (cmp->q_operand & kSharedOperand) ? first : nullptr;
        op = cmp->q_next;
        break;
      }
      case QOP_ARGUMENT:
      case QOP_CALL:
      case QOP_SUBQUERY:
      case QOP_AGGREGATE:
      case QOP_INPUT:
      case QOP_FIELD_REF: {
        const query_op *cmp = next_compare(op);
        if (!cmp) fatal_str("Internal compiler error", what);
        // A comparison that begins with something computed tells nothing: it counts as an empty
        // list, which for ranges is nullopt, no limit.
        stack.push_back(List());
        pending = nullptr;
        op = cmp->q_next;
        break;
      }
      case QOP_AND:
      case QOP_OR: {
        if (stack.size() < 2) fatal_str("Internal compiler error", what);
        List right = std::move(stack.back());
        stack.pop_back();
        List& left = stack.back();
        left = op->q_opcode == QOP_AND ? both(std::move(left), std::move(right))
                                       : either(std::move(left), std::move(right));
        op = op->q_next;
        break;
      }
      default:
        fatal_str("Internal compiler error", what);
    }
  }
  // An empty chain ends here too, so a query without WHERE gets no joins and no ranges.
  if (stack.size() != 1) return std::nullopt;
  return std::move(stack.back());
}

query_field *op_field(const query_op *op) {
  return op && op->q_opcode == QOP_FIELD ? op_ptr<query_field>(op->q_second) : nullptr;
}

void merge_rings(query_field *a, query_field *b) {
  // Swapping the links joins two separate rings but would split a single one, hence the test.
  // Rings a-b and c-d, merged at a and c, become a, d, c, b and back to a.
  if (same_ring(a, b)) return;
  std::swap(a->f_join, b->f_join);
}

// ---- ranges ----

struct Range {
  const query_op *low = nullptr;  // null: open
  const query_op *high = nullptr;
  bool low_inclusive = false;
  bool high_inclusive = false;
};
// No list at all (nullopt) differs from a list that narrowing emptied.
using RangeList = std::optional<std::vector<Range>>;

// Constants compared in their own form: numbers by value, texts by bytes,
// dates and times by their stored value.
int constant_compare(const query_op *a, const query_op *b) {
  double x, y;
  if (query_literal_number(a, &x) && query_literal_number(b, &y)) return x < y ? -1 : (x > y);
  if (a->q_second == 'A' || b->q_second == 'A') {
    int c = std::strcmp(op_ptr<const char>(a->q_first), op_ptr<const char>(b->q_first));
    return c < 0 ? -1 : (c > 0);
  }
  int na = value_size(a->q_operand), nb = value_size(b->q_operand);
  uint64_t va = 0, vb = 0;
  for (int i = 0; i < na; ++i) va = va << 8 | op_ptr<const unsigned char>(a->q_first)[i];
  for (int i = 0; i < nb; ++i) vb = vb << 8 | op_ptr<const unsigned char>(b->q_first)[i];
  return va < vb ? -1 : (va > vb);
}

// The constant of an operand: a literal, or a constant calculated column's literal.
const query_op *constant_of(const query_op *op) {
  if (!op) return nullptr;
  if (op->q_opcode == QOP_LITERAL) return op;
  const query_field *f = op_field(op);
  // A calculated column counts only when its whole expression is one literal.
  if (f && (f->f_flags & F_CONSTANT) && f->f_expr && f->f_expr->q_opcode == QOP_LITERAL &&
      !f->f_expr->q_next)
    return f->f_expr;
  return nullptr;
}

bool fits_field(const query_op *c, const query_field *f) {
  // Text longer than the field, or a number with more decimals, cannot be put into the field in
  // full.
  if (c->q_second == 'A') return int(std::strlen(op_ptr<const char>(c->q_first))) <= f->f_size;
  if (c->q_second == 'N' && tw_numeric(f->f_type))
    return tw_decimals(c->q_operand) <= tw_decimals(f->f_type);
  return true;
}

// The text is copied into storage from bss_savemem, because the range keeps pointing to it after
// the local string is gone.
query_op *alpha_constant(const std::string& text) {
  auto *op = bss_new<query_op>();
  op->q_opcode = QOP_LITERAL;
  op->q_operand = uint16_t(text.size());
  op->q_first = op_word(bss_savemem(text.c_str(), text.size() + 1));
  op->q_second = 'A';
  return op;
}

// LIKE's range: [prefix, prefix with its last byte raised).
RangeList like_range(const query_op *pattern) {
  if (pattern->q_second != 'A') return std::nullopt;
  // LIKE 'AB%' gives the prefix AB and the range from AB inclusive to AC exclusive. A pattern that
  // starts with a wildcard has no prefix and so no range.
  std::string text = op_ptr<const char>(pattern->q_first);
  std::string prefix = text.substr(0, text.find_first_of("_%"));
  // Last bytes of 0x7f or more are dropped rather than raised, so a prefix of A followed by 0x7f
  // gets the upper bound B.
  std::string high = prefix;
  while (!high.empty() && static_cast<unsigned char>(high.back()) >= 0x7f) high.pop_back();
  if (prefix.empty() || high.empty()) return std::nullopt;
  high.back() = char(high.back() + 1);
  return std::vector<Range>{Range{alpha_constant(prefix), alpha_constant(high), true, false}};
}

RangeList comparison_range(const Comparison& c, const query_field *key) {
  uint16_t kind = c.code & kCodeMask;
  if (c.complex || kind == kNe) return std::nullopt;
  const query_field *left = op_field(c.first), *right = op_field(c.second);
  const query_op *constant = nullptr;
  bool mirrored = false;
  const query_field *ring = nullptr;
  if (left && same_ring(key, left) && (constant = constant_of(c.second))) {
    ring = left;
  } else if (right && same_ring(key, right) && (constant = constant_of(c.first))) {
    // With the constant on the left of LIKE the field is the pattern, which gives no range.
    if (c.code & kLikeBit) return std::nullopt;
    ring = right;
    mirrored = true;
  } else {
    return std::nullopt;
  }
  if (c.code & kLikeBit) return like_range(constant);
  if (mirrored) {
    // Indexed by the code's top digit: 5 < x has kLt, digit 4, and becomes kGt, that is x > 5.
    static const uint16_t swapped[] = {0, kEq, kLt, kLe, kGt, kGe};
    kind = swapped[kind >> 12];
  }
  if (!fits_field(constant, ring)) {
    // For a field without decimals x < 5.5 becomes x <= 5.5 and x >= 5.5 becomes x > 5.5. The same
    // values qualify, and the bound stays right if it is cut to 5 when put into the key.
    if (kind == kGe) kind = kGt;
    else if (kind == kLt) kind = kLe;
  }
  Range r;
  switch (kind) {
    case kEq: r = {constant, constant, true, true}; break;
    case kGt: r = {constant, nullptr, false, false}; break;
    case kGe: r = {constant, nullptr, true, false}; break;
    case kLt: r = {nullptr, constant, false, false}; break;
    case kLe: r = {nullptr, constant, false, true}; break;
    default: return std::nullopt;
  }
  return std::vector<Range>{r};
}

// The larger low bound, and the smaller high one.
void raise_low(Range& r, const Range& by) {
  if (!by.low) return;
  // An open bound gives way to a constant; at equal constants the exclusive bound wins, so x >= 5
  // and x > 5 leave x > 5.
  int c = r.low ? constant_compare(by.low, r.low) : 1;
  if (c > 0 || (c == 0 && !by.low_inclusive)) {
    r.low = by.low;
    r.low_inclusive = by.low_inclusive;
  }
}
void lower_high(Range& r, const Range& by) {
  if (!by.high) return;
  int c = r.high ? constant_compare(by.high, r.high) : -1;
  if (c < 0 || (c == 0 && !by.high_inclusive)) {
    r.high = by.high;
    r.high_inclusive = by.high_inclusive;
  }
}
bool empty_range(const Range& r) {
  if (!r.low || !r.high) return false;
  int c = constant_compare(r.low, r.high);
  // Equal bounds hold one value, and only when both are inclusive.
  return c > 0 || (c == 0 && !(r.low_inclusive && r.high_inclusive));
}

// Whether b starts before a ends (they overlap or touch).
bool overlaps(const Range& a, const Range& b) {
  // a must not start after b, as the sorting in RangeAnalysis::either ensures. [1, 5) and [5, 9]
  // touch and count as one; [1, 5) and (5, 9] leave out 5 and stay apart.
  if (!a.high || !b.low) return true;
  int c = constant_compare(b.low, a.high);
  return c < 0 || (c == 0 && (a.high_inclusive || b.low_inclusive));
}

bool low_before(const Range& a, const Range& b) {
  if (!a.low || !b.low) return !a.low && b.low;
  int c = constant_compare(a.low, b.low);
  return c < 0 || (c == 0 && a.low_inclusive && !b.low_inclusive);
}

struct RangeAnalysis {
  const query_field *key;
  int pool = kRangePool;
  bool exhausted = false;

  RangeList take(RangeList l) {
    if (!l) return l;
    // The pool is charged for the ranges of single comparisons and never refilled; once it is
    // overdrawn each further leaf is nullopt and analyse_ranges drops the result.
    pool -= int(l->size());
    if (pool < 0) exhausted = true;
    return exhausted ? std::nullopt : l;
  }
  RangeList leaf(const Comparison& c) { return take(comparison_range(c, key)); }
  RangeList both(RangeList l, RangeList r) {
    // A side without a list sets no limit, so under AND the other side's list stands as it is.
    if (!l) return r;
    if (!r) return l;
    std::vector<Range> out;
    for (Range x : *l) {
      for (const Range& y : *r) {
        raise_low(x, y);
        lower_high(x, y);
      }
      if (!empty_range(x)) out.push_back(x);
    }
    return out;
  }
  RangeList either(RangeList l, RangeList r) {
    // Under OR one unlimited side lets any value through, so nothing is known of the key field.
    if (!l || !r) return std::nullopt;
    std::vector<Range> all = *l;
    all.insert(all.end(), r->begin(), r->end());
    // Once sorted by low bound, a range needs comparing only with the last one kept: [1, 5) or [5,
    // 9] becomes [1, 9].
    std::stable_sort(all.begin(), all.end(), low_before);
    std::vector<Range> out;
    for (const Range& x : all) {
      if (!out.empty() && overlaps(out.back(), x)) {
        Range& m = out.back();
        if (!x.high) m.high = nullptr;
        else if (m.high) {
          int c = constant_compare(x.high, m.high);
          if (c > 0 || (c == 0 && x.high_inclusive)) {
            m.high = x.high;
            m.high_inclusive = x.high_inclusive;
          }
        }
        continue;
      }
      out.push_back(x);
    }
    return out;
  }
};

key_range *build_list(const std::vector<Range>& ranges) {
  key_range *head = nullptr, **tail = &head;
  for (const Range& r : ranges) {
    auto *k = bss_new<key_range>();
    k->kr_low = const_cast<query_op *>(r.low);
    k->kr_high = const_cast<query_op *>(r.high);
    k->kr_flags = uint16_t((r.low_inclusive ? KR_LOW_INCLUSIVE : 0) |
                           (r.high_inclusive ? KR_HIGH_INCLUSIVE : 0));
    *tail = k;
    tail = &k->kr_next;
  }
  return head;
}

}  // namespace

bool same_ring(const query_field *a, const query_field *b) {
  if (!a || !b) return false;
  // A field is in its own ring, and a null link ends the walk like the return to a.
  const query_field *f = a;
  do {
    if (f == b) return true;
    f = f->f_join;
  } while (f && f != a);
  return false;
}

void detect_joins(query_header *h) {
  for (query_object *o = h->h_objects; o; o = o->o_next)
    for (query_index *x = o->o_indexes; x; x = x->qi_next)
      for (key_part *p = x->qi_parts; p; p = p->kp_next) {
        query_field *key = p->kp_field;
        int pool = kJoinPool;
        auto leaf = [&](const Comparison& c) {
          std::vector<query_field *> out;
          query_field *a = op_field(c.first), *b = op_field(c.second);
          if (c.complex || !a || !b || (c.code & 0x7004) != kEq) return out;
          // Fields are matched by address and not by ring, so merges made for earlier key fields
          // do not change what is found.
          query_field *other = a == key ? b : (b == key ? a : nullptr);
          const query_op *other_op = a == key ? c.second : c.first;
          if (!other || other_op->q_third) return out;
          if (--pool < 0) fatal_str(get_msg(MSG_TOO_MANY_JOINS), key->f_name ? key->f_name : "");
          out.push_back(other);
          return out;
        };
        auto both = [](std::vector<query_field *> l, std::vector<query_field *> r) {
          l.insert(l.end(), r.begin(), r.end());
          return l;
        };
        // An equality under OR need not hold for a qualifying record, so both sides are dropped;
        // in a = b AND (a = c OR a = d) only b is joined to a.
        auto either = [](std::vector<query_field *>, std::vector<query_field *>) {
          return std::vector<query_field *>();
        };
        auto found = walk_where<std::vector<query_field *>>(h->h_where, "key opt.", leaf, both, either);
        if (found)
          for (query_field *f : *found) merge_rings(key, f);
      }
}

void analyse_ranges(query_header *h, query_field *key, bool build) {
  RangeAnalysis a{key};
  auto found = walk_where<RangeList>(
      h->h_where, "key opt1.", [&](const Comparison& c) { return a.leaf(c); },
      [&](RangeList l, RangeList r) { return a.both(std::move(l), std::move(r)); },
      [&](RangeList l, RangeList r) { return a.either(std::move(l), std::move(r)); });
  // Both a key without limits and one whose ranges were all narrowed away leave the marks as they
  // are.
  if (a.exhausted || !found || !*found || (*found)->empty()) return;
  const std::vector<Range>& list = **found;
  // Two inclusive bounds on one constant, as from x = 5, mark an equality.
  bool equal = list.size() == 1 && list[0].low && list[0].high && list[0].low_inclusive &&
               list[0].high_inclusive && constant_compare(list[0].low, list[0].high) == 0;
  key_range *ranges = build ? build_list(list) : nullptr;
  // What limits one field limits those joined to it: with a.x = b.x AND b.x = 5 the field a.x is
  // marked too. The whole ring shares one list.
  query_field *f = key;
  do {
    f->f_flags |= F_RANGED;
    if (equal) f->f_flags |= F_EQUALITY;
    if (build) f->f_ranges = ranges;
    f = f->f_join;
  } while (f && f != key);
}

}  // namespace kor::sql
