// The key and range optimiser (see key_ranges.h).  Both passes walk the
// WHERE chain in postfix order with a stack of partial results, one per
// depth: every comparison pushes one (empty when it says nothing about
// the field), AND and OR combine the top two.  Pass 2 works on small
// pools of range and bound nodes; only the final list is written into the
// operations area.
#include "compiler/select/key_ranges.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/options.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/edit/edit.h"
#include "runtime/base/values/compare.h"
#include "runtime/base/values/storage.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace L = optab;

namespace {

// Limits for one field's derivation, since derive_ranges resets the pools each time. An equality
// costs two bound nodes and one range node.
constexpr int kRangeNodes = 100;
constexpr int kBoundNodes = 200;
// Kind bits of a comparison code: 0x1000 is "=", kLower is ">" and kUpper is "<". They combine, so
// 0x5000 reads "<=" and 0x6000 "<>".
constexpr std::uint16_t kKind = 0x7000, kLower = 0x2000, kUpper = 0x4000;

// --- reading the chain -----------------------------------------------------

std::uint32_t get(std::uint32_t off, L::Field f) { return L::get_raw(op_at(off), f); }
// Offset 0 gives -1, which matches no opcode, so callers can test the successor of the last
// operation without checking for the end first.
int opcode_of(std::uint32_t op) { return op ? static_cast<int>(get(op, L::op::opcode)) : -1; }
std::uint32_t next_of(std::uint32_t op) { return get(op, L::op::next); }

bool is_literal(int opc) {
  return opc == L::op::LITERAL || opc == L::op::DATE_LITERAL || opc == L::op::TEXT;
}
bool is_operand(int opc) { return opc == L::op::QUERY_FIELD || is_literal(opc); }
// Operations the walk passes over without a result of their own.
bool is_filler(int opc) { return opc == L::op::NOP_FIRST || opc == L::op::STMT_HEADER; }

std::uint32_t ref_entry(std::uint32_t op) { return get(op, L::op_query_field::entry); }
std::uint16_t entry_flags(std::uint32_t e) {
  return static_cast<std::uint16_t>(get(e, L::query_field::flags));
}
bool is_host_ref(std::uint32_t op) {
  return opcode_of(op) == L::op::QUERY_FIELD &&
         (entry_flags(ref_entry(op)) & L::query_field::host_field);
}
std::uint32_t field_of(std::uint32_t e) { return get(e, L::query_field::field); }
std::uint32_t ring_next(std::uint32_t e) { return get(e, L::query_field::join_ring); }
bool is_array(std::uint32_t e) { return get(field_of(e), L::field::occurs) >= 2; }
std::string field_name(std::uint32_t e) {
  return reinterpret_cast<const char *>(op_at(get(field_of(e), L::field::name)));
}

// Follows the ring from e until x turns up, the ring closes or a link is zero. The guard ends the
// search on a ring that never leads back to e.
bool in_ring(std::uint32_t e, std::uint32_t x) {
  std::uint32_t p = e;
  for (int guard = 0; guard < 100000; ++guard) {
    if (p == x) return true;
    p = ring_next(p);
    if (!p || p == e) return false;
  }
  return false;
}

// Internal errors are raised only while this is false, since a chain left broken by an already
// reported error is no fault of the optimiser.
bool compile_failed() { return diag.error_count > 0 || diag.error_flag != 0; }

void trace(const std::string& line) {
  if (compiler_options.trace_level == 1) plain_message(line);
}

// The next comparison at or after op (0: none).
std::uint32_t next_compare(std::uint32_t op) {
  while (op && opcode_of(op) != L::op::COMPARE) op = next_of(op);
  return op;
}

// A literal's value as the optimiser compares it.
struct LitValue {
  bool numeric = false;
  double number = 0;
  std::string text;
};

// Returns an empty text when the operation has no value offset. A text stops at its first NUL or
// at the length its type gives, whichever comes first.
LitValue literal_value(std::uint32_t op) {
  LitValue v;
  unsigned char *o = op_at(op);
  auto type = static_cast<type_word>(L::get_raw(o, L::op_literal::type));
  std::uint32_t at = L::get_raw(o, L::op_literal::value);
  // A TEXT operation names a text item instead of holding a value offset, so the offset is looked
  // up.
  if (opcode_of(op) == L::op::TEXT)
    at = text_item_offset(static_cast<int>(L::get_raw(o, L::op_text::item)));
  if (!at) return v;
  if (tw_numeric(type)) {
    v.numeric = true;
    fld_to_dbl(op_at(at), type, &v.number);
  } else {
    const char *s = reinterpret_cast<const char *>(op_at(at));
    v.text.assign(s, strnlen(s, tw_alpha_len(type)));
  }
  return v;
}

// --- pass 1: join detection ------------------------------------------------

JoinPool join_pool;

// One comparison as the walk hands it to push. The operands are operation offsets, not entries,
// and compare can be relied on only when simple is true.
struct Pair {
  std::uint32_t left = 0, right = 0, compare = 0;
  bool simple = false;
};

// The generic walk of both passes.  push(pair) pushes one result for a
// comparison (pair.simple false: nothing to analyse), combine(is_or)
// joins the top two.  Returns false when the chain is not a balanced
// condition (or holds an operation no condition holds).
template <class Push, class Combine>
bool walk(std::uint32_t where, int& depth, Push push, Combine combine, const char *where_name,
          bool print_op) {
  // The left operand of an IN list, held while its comparisons carry the in_list bit. For a IN (1,
  // 2) the chain gives a, 1, COMPARE, 2, COMPARE; the second round finds only 2 and takes a from
  // here.
  std::uint32_t pending = 0;
  // Depth is the index of the top result, so -1 is an empty stack. For a = 1 AND b = 2 it goes to
  // 0, then 1, and AND brings it back to 0.
  depth = -1;
  for (std::uint32_t op = where; op;) {
    int opc = opcode_of(op);
    if (is_filler(opc)) {
      op = next_of(op);
      continue;
    }
    if (opc == L::op::AND || opc == L::op::OR) {
      // AND and OR need two results below them; without this test combine would pop from a stack
      // that is too short.
      if (depth < 1) return false;
      combine(opc == L::op::OR);
      --depth;
      op = next_of(op);
      continue;
    }
    if (opc == L::op::COMPARE) {
      // A comparison that no operand opened: a broken chain.
      if (!compile_failed()) {
        if (print_op) plain_message("op = " + std::to_string(opc));
        fatal_str("Internal compiler error", where_name);
      }
      return false;
    }
    Pair p;
    if (is_operand(opc)) {
      if (!pending) {
        p.left = op;
        std::uint32_t r = next_of(op);
        if (is_operand(opcode_of(r))) {
          p.simple = true;
          p.right = r;
        }
      } else {
        p.left = pending;
        p.right = op;
        p.simple = true;
      }
      if (p.simple) {
        // The comparison must follow the right operand directly. In a = 1 + b the literal 1 is
        // followed by something else, so the pair is not simple and no bound is drawn from the 1.
        p.compare = next_of(p.right);
        if (opcode_of(p.compare) != L::op::COMPARE) p.simple = false;
      }
    }
    // Any other operand (sub-expression, function, nested query,
    // conditional value, mode value, name argument) says nothing about the
    // field: an empty result, like the comparisons that are not analysed.
    ++depth;
    // Exactly one result is pushed per comparison, even an empty one, so that the caller's stack
    // stays in step with depth.
    push(p);
    // Everything up to the comparison belongs to the operands just dealt with and is skipped.
    std::uint32_t c = next_compare(op);
    if (!c) return false;
    std::uint16_t code = static_cast<std::uint16_t>(get(c, L::op_compare::code));
    if (code & L::op_compare::in_list) {
      // Set at the first list item only. Where the left side is no plain operand, its first
      // operation stands in, and the callbacks turn it down by its opcode.
      if (!pending) pending = p.left ? p.left : op;
    } else {
      pending = 0;
    }
    op = next_of(c);
  }
  // A complete condition leaves one result, at index 0.
  return depth == 0;
}

// Swapping the two links turns two closed rings into one: e-a-e and x-b-x become e-b-x-a-e. On two
// members of the same ring the swap would split it, so the caller tests in_ring first. An entry on
// its own has to point at itself for this to work.
void splice_rings(std::uint32_t e, std::uint32_t x) {
  std::uint32_t en = ring_next(e), xn = ring_next(x);
  L::put(op_at(e), L::query_field::join_ring, xn);
  L::put(op_at(x), L::query_field::join_ring, en);
}

// --- pass 2: range derivation ----------------------------------------------

struct BoundNode {
  // Nodes refer to each other by pool index, with -1 as the end of a list. A free node uses the
  // same next for the free list.
  int next = -1;
  std::uint32_t value = 0;  // literal operation or operation 76
  std::uint16_t code = 0;
};
// A set is a chain of these nodes. Its ranges are alternatives (OR), while the bounds inside one
// range must hold together (AND).
struct RangeNode {
  int next = -1;
  int first = -1;  // first bound node
};

struct RangePools {
  RangeNode ranges[kRangeNodes];
  BoundNode bounds[kBoundNodes];
  int free_range = -1, free_bound = -1;
  // Stays set until the next reset, so a shortage deep inside a combination still reaches
  // derive_ranges.
  bool exhausted = false;
  void reset() {
    for (int i = 0; i < kRangeNodes; ++i) ranges[i] = {i + 1 < kRangeNodes ? i + 1 : -1, -1};
    for (int i = 0; i < kBoundNodes; ++i) bounds[i] = {i + 1 < kBoundNodes ? i + 1 : -1, 0, 0};
    free_range = 0;
    free_bound = 0;
    exhausted = false;
  }
  // The comma expression records the shortage and returns -1 in one step; take_bound does the
  // same.
  int take_range() {
    if (free_range < 0) return exhausted = true, -1;
    int r = free_range;
    free_range = ranges[r].next;
    ranges[r] = {-1, -1};
    return r;
  }
  int take_bound(std::uint32_t value, std::uint16_t code) {
    if (free_bound < 0) return exhausted = true, -1;
    int b = free_bound;
    free_bound = bounds[b].next;
    bounds[b] = {-1, value, code};
    return b;
  }
  void free_bounds(int b) {
    while (b >= 0) {
      int n = bounds[b].next;
      bounds[b].next = free_bound;
      free_bound = b;
      b = n;
    }
  }
  // Frees every range from r to the end of its chain along with their bounds, so a caller that
  // wants to free one range must cut its next first. A negative r is an empty set.
  void free_set(int r) {
    while (r >= 0) {
      int n = ranges[r].next;
      free_bounds(ranges[r].first);
      ranges[r].next = free_range;
      free_range = r;
      r = n;
    }
  }
};

RangePools pools;

// A LIKE bound is left out although its value may be a literal, because a pattern has no place in
// the order of values.
bool bound_literal(const BoundNode& b) {
  return (b.code & L::bound::LIKE) == 0 && is_literal(opcode_of(b.value));
}
bool is_lower(const BoundNode& b) { return (b.code & kKind) != 0x1000 && (b.code & kLower); }
bool is_upper(const BoundNode& b) { return (b.code & kKind) != 0x1000 && (b.code & kUpper); }
bool inclusive(const BoundNode& b) { return (b.code & 0x1000) != 0; }

// Literal values compared by their types: -1, 0, 1, or 2 when they cannot
// be compared (a number against a text).
int lit_cmp(std::uint32_t a, std::uint32_t b) {
  // The same operation equals itself, so its value need not be read.
  if (a == b) return 0;
  LitValue x = literal_value(a), y = literal_value(b);
  if (x.numeric != y.numeric) return 2;
  if (x.numeric) {
    double l = x.number, r = y.number;
    return val_cmp(&l, &r, TW_COMPUTED, TW_COMPUTED);
  }
  // For texts the length itself is passed as the type word.
  return val_cmp(x.text.data(), y.text.data(), static_cast<type_word>(x.text.size()),
                 static_cast<type_word>(y.text.size()));
}

// The intersection of ranges a and b as a new bound list; -2 when it is
// empty, -3 when a pool ran out.
int intersect(int a, int b) {
  // Merges the two bound lists. Where both offer a literal bound on the same side only the tighter
  // one stays: >=5 with >3 keeps >=5. Bounds that cannot be compared here are all kept.
  int ia = pools.ranges[a].first, ib = pools.ranges[b].first;
  std::vector<int> picked;
  while (ia >= 0 || ib >= 0) {
    if (ia < 0) { picked.push_back(ib); ib = pools.bounds[ib].next; continue; }
    if (ib < 0) { picked.push_back(ia); ia = pools.bounds[ia].next; continue; }
    const BoundNode& x = pools.bounds[ia];
    const BoundNode& y = pools.bounds[ib];
    // The value of this bound is not known while compiling, or it is a pattern, so it can neither
    // replace another bound nor be dropped.
    if (!bound_literal(x)) { picked.push_back(ia); ia = x.next; continue; }
    if (!bound_literal(y)) { picked.push_back(ib); ib = y.next; continue; }
    bool same = (is_lower(x) && is_lower(y)) || (is_upper(x) && is_upper(y));
    int c = same ? lit_cmp(x.value, y.value) : 2;
    if (same && c != 2) {
      // On equal values the exclusive bound is the tighter one, so >5 wins over >=5. Otherwise the
      // higher lower bound or the smaller upper bound wins.
      bool take_x;
      if (c == 0)
        take_x = !inclusive(x) || inclusive(y);
      else
        take_x = is_lower(x) ? c > 0 : c < 0;
      picked.push_back(take_x ? ia : ib);
      ia = x.next;
      ib = y.next;
      continue;
    }
    // Takes lower bounds ahead of upper ones, so that the next upper bound of the other list can
    // still meet its counterpart.
    if (is_lower(y) && !is_lower(x)) { picked.push_back(ib); ib = y.next; continue; }
    picked.push_back(ia);
    ia = x.next;
  }
  // Contradicting literal bounds make the intersection empty.
  for (int l : picked) {
    // Tries every literal lower bound against every literal upper bound; >7 with <3 gives -2.
    // Pairs of a number and a text prove nothing and are passed over.
    if (!bound_literal(pools.bounds[l]) || !is_lower(pools.bounds[l])) continue;
    for (int u : picked) {
      if (!bound_literal(pools.bounds[u]) || !is_upper(pools.bounds[u])) continue;
      int c = lit_cmp(pools.bounds[l].value, pools.bounds[u].value);
      if (c == 2) continue;
      if (c > 0 || (c == 0 && !inclusive(pools.bounds[l]) && !inclusive(pools.bounds[u])))
        return -2;
    }
  }
  int head = -1, *link = &head;
  // The bounds are copied, not moved, because range_and uses the same source range again with each
  // range of the other set.
  for (int p : picked) {
    int n = pools.take_bound(pools.bounds[p].value, pools.bounds[p].code);
    if (n < 0) {
      pools.free_bounds(head);
      return -3;
    }
    *link = n;
    link = &pools.bounds[n].next;
  }
  return head;
}

// AND of two sets (-1: unrestricted).
int range_and(int a, int b) {
  // The other set is handed back as it is, without copying, so the caller must not go on using a
  // or b separately.
  if (a < 0) return b;
  if (b < 0) return a;
  int head = -1, *link = &head;
  // (A or B) and (C or D) becomes AC, AD, BC and BD, less the empty ones. If none is left the
  // result is -1, the same as unrestricted, so the field merely gets no range from this condition.
  for (int ra = a; ra >= 0; ra = pools.ranges[ra].next) {
    for (int rb = b; rb >= 0; rb = pools.ranges[rb].next) {
      int bounds = intersect(ra, rb);
      if (bounds == -2) continue;
      int r = bounds == -3 ? -1 : pools.take_range();
      if (r < 0) {
        if (bounds >= 0) pools.free_bounds(bounds);
        // Leaving out a pair for lack of nodes would lose rows that qualify, so the whole
        // derivation has to be marked unusable.
        pools.exhausted = true;
        continue;
      }
      pools.ranges[r].first = bounds;
      *link = r;
      link = &pools.ranges[r].next;
    }
  }
  // Both inputs are used up; the result shares no nodes with them.
  pools.free_set(a);
  pools.free_set(b);
  return head;
}

// What of a range counts for OR: its last lower and upper bound, and
// whether every bound is a literal (only such ranges merge).
struct Span {
  int lower = -1, upper = -1;
  bool plain = true;
};
Span span_of(int r) {
  Span s;
  for (int b = pools.ranges[r].first; b >= 0; b = pools.bounds[b].next) {
    const BoundNode& n = pools.bounds[b];
    if (!bound_literal(n)) s.plain = false;
    if (is_lower(n)) s.lower = b;
    if (is_upper(n)) s.upper = b;
  }
  return s;
}
// The lower bound a range is ordered by: none unless it is a literal.
int order_lower(int r) {
  // A range with no literal lower bound gives -1, and before() puts it ahead of those that have
  // one.
  int l = span_of(r).lower;
  return l >= 0 && bound_literal(pools.bounds[l]) ? l : -1;
}
// True when range a is ordered before range b.
bool before(int a, int b) {
  int la = order_lower(a), lb = order_lower(b);
  if (la < 0) return lb >= 0;
  if (lb < 0) return false;
  int c = lit_cmp(pools.bounds[la].value, pools.bounds[lb].value);
  // Number and text have no order between them, but the sort needs a fixed one.
  if (c == 2) return literal_value(pools.bounds[la].value).numeric;  // numbers first
  if (c != 0) return c < 0;
  // At the same value >=5 starts earlier than >5.
  return inclusive(pools.bounds[la]) && !inclusive(pools.bounds[lb]);
}
// Two ranges are apart only when the lower bound of one lies above the upper bound of the other. A
// missing bound is open on that side, and a shared end counts as overlap: 1 to 5 and 5 to 9 can
// merge.
bool overlap(int a, int b) {
  Span x = span_of(a), y = span_of(b);
  if (!x.plain || !y.plain) return false;
  auto above = [](int lo, int up) {
    if (lo < 0 || up < 0) return false;
    int c = lit_cmp(pools.bounds[lo].value, pools.bounds[up].value);
    return c != 2 && c > 0;
  };
  return !above(x.lower, y.upper) && !above(y.lower, x.upper);
}
// Merge range b into range a (both plain and overlapping).
bool absorb(int a, int b) {
  Span x = span_of(a), y = span_of(b);
  // Picks the wider of two bounds. If either range is open on this side the merged one is open
  // too, shown by -1. The second part of the result says that the values are equal and the other
  // bound includes its end, so the kept one must include it as well: >1 merged with >=1 gives >=1.
  auto pick = [](int p, int q, bool want_lower) {
    if (p < 0 || q < 0) return std::pair<int, bool>{-1, false};
    int c = lit_cmp(pools.bounds[p].value, pools.bounds[q].value);
    bool keep_p = want_lower ? c <= 0 : c >= 0;
    if (c == 2) keep_p = true;
    int kept = keep_p ? p : q, other = keep_p ? q : p;
    bool widen = c == 0 && inclusive(pools.bounds[other]);
    return std::pair<int, bool>{kept, widen};
  };
  auto lo = pick(x.lower, y.lower, true), up = pick(x.upper, y.upper, false);
  int head = -1, *link = &head;
  for (auto [b, widen] : {lo, up}) {
    if (b < 0) continue;
    std::uint16_t code = pools.bounds[b].code;
    if (widen) code |= 0x1000;
    // New bounds are taken before the old ones are released, so a shortage returns false with
    // range a unchanged.
    int n = pools.take_bound(pools.bounds[b].value, code);
    if (n < 0) {
      pools.free_bounds(head);
      return false;
    }
    *link = n;
    link = &pools.bounds[n].next;
  }
  pools.free_bounds(pools.ranges[a].first);
  pools.ranges[a].first = head;
  return true;
}

}  // namespace

// --- the list routines -------------------------------------------------------

void JoinPool::reset() {
  for (int i = 0; i < kJoinNodes; ++i) nodes[i] = {i + 1 < kJoinNodes ? &nodes[i + 1] : nullptr, 0};
  free = &nodes[0];
}

// Returns null when the pool is used up; a node handed out is cleared of its free-list link.
JoinNode *JoinPool::take() {
  JoinNode *n = free;
  if (n) {
    free = n->next;
    *n = {};
  }
  return n;
}

// Appends by linking and leaves the slot of second as it was. Both slots then reach the same
// nodes, so only one of them may be freed later.
JoinNode **range_cat(JoinNode **first, JoinNode **second) {
  if (!*first) {
    *first = *second;
    return second;
  }
  if (!*second) return second;
  JoinNode *p = *first;
  while (p->next) p = p->next;
  p->next = *second;
  return &p->next;
}

// Puts the whole list in front of the free list and empties the slot, so freeing the same slot
// again does nothing. The result is the free head from before the call.
JoinNode *range_free(JoinPool& pool, JoinNode **slot) {
  JoinNode *former = pool.free;
  if (!*slot) return former;
  JoinNode *last = *slot;
  while (last->next) last = last->next;
  last->next = pool.free;
  pool.free = *slot;
  *slot = nullptr;
  return former;
}

// Union of two ordered sets into the first; the second is emptied.
static int range_or(int a, int b) {
  // Ranges are collected by index first, so the loop may free nodes and the links are rebuilt only
  // at the end. For 1 to 3 and from 7 on, joined with 2 to 5, the sorted order is 1 to 3, 2 to 5,
  // from 7 on; the first two merge into 1 to 5 and the last stays apart.
  std::vector<int> all;
  for (int r = a; r >= 0; r = pools.ranges[r].next) all.push_back(r);
  for (int r = b; r >= 0; r = pools.ranges[r].next) all.push_back(r);
  std::stable_sort(all.begin(), all.end(), before);
  std::vector<int> out;
  // The latest range made of literals only. A range with other bounds in between does not replace
  // it, so literal ranges on either side can still merge.
  int last_plain = -1;
  for (int r : all) {
    if (last_plain >= 0 && overlap(last_plain, r) && absorb(last_plain, r)) {
      // Cut from its chain first, or free_set would release the ranges after it too.
      pools.ranges[r].next = -1;
      pools.free_set(r);
      continue;
    }
    if (!out.empty() && before(r, out.back()) && !compile_failed())
      fatal_str("Internal compiler err. in range_or", "");
    out.push_back(r);
    if (span_of(r).plain) last_plain = r;
  }
  int head = -1, *link = &head;
  for (int r : out) {
    *link = r;
    link = &pools.ranges[r].next;
  }
  *link = -1;
  return head;
}

// Looks for comparisons of e with another field for equality that must hold for the whole
// condition, and links the entries found into one ring. Nothing is linked until the walk has
// succeeded, so a broken chain leaves the rings as they were.
void detect_joins(std::uint32_t e, std::uint32_t where) {
  if (!where || is_array(e)) return;
  join_pool.reset();
  std::vector<JoinNode *> stack;
  auto push = [&](const Pair& p) {
    JoinNode *list = nullptr;
    if (p.simple && opcode_of(p.left) == L::op::QUERY_FIELD &&
        opcode_of(p.right) == L::op::QUERY_FIELD &&
        (get(p.compare, L::op_compare::code) & 0x7004) == 0x1000) {
      // The field may stand on either side; other_op is the operand that is not e.
      std::uint32_t other = 0, other_op = 0;
      if (ref_entry(p.left) == e) other_op = p.right;
      else if (ref_entry(p.right) == e) other_op = p.left;
      if (other_op) other = ref_entry(other_op);
      // A subscripted operand, a host field or e itself does not count as a join.
      if (other && other != e && !get(other_op, L::op_query_field::subscript) &&
          !is_host_ref(other_op)) {
        list = join_pool.take();
        if (!list) fatal_str("Too many field joins in condition", "");
        list->entry = other;
      }
    }
    stack.push_back(list);
  };
  auto combine = [&](bool is_or) {
    JoinNode *second = stack.back();
    stack.pop_back();
    // Must be a reference, so that range_free and range_cat change the slot on the stack. The list
    // popped as second lives on only through it.
    JoinNode *&first = stack.back();
    if (is_or) {
      // Under OR neither equality has to hold for each row, so the joins of both sides are
      // dropped; AND keeps them all.
      range_free(join_pool, &first);
      range_free(join_pool, &second);
    } else {
      range_cat(&first, &second);
    }
  };
  int depth = -1;
  if (!walk(where, depth, push, combine, "key opt.", true) || stack.size() != 1) return;
  for (JoinNode *n = stack.back(); n; n = n->next) {
    // The list may name an entry twice, or one that an earlier field has already linked.
    if (in_ring(e, n->entry)) continue;
    splice_rings(e, n->entry);
    trace(field_name(n->entry) + " JOINED TO " + field_name(e));
  }
}

namespace {

// A bound for entry e from a comparison code and a value operation; -1
// when a pool is empty.
int make_bound(std::uint32_t e, std::uint16_t code, std::uint32_t value) {
  // Drops the other flags, such as the in_list bit, so that the tests below and in absorb see only
  // the kind and bit 0x0004.
  code &= 0x7004;
  if (is_literal(opcode_of(value)) && !(code & L::bound::LIKE)) {
    std::uint32_t field = field_of(e);
    auto ftype = static_cast<type_word>(get(field, L::field::type));
    auto ltype = static_cast<type_word>(get(value, L::op_literal::type));
    bool fits = true;
    if (tw_numeric(ftype) && tw_numeric(ltype))
      fits = tw_decimals(ftype) >= tw_decimals(ltype);
    else if (!tw_numeric(ftype) && !tw_numeric(ltype))
      fits = static_cast<int>(get(field, L::field::elem_size)) >= tw_alpha_len(ltype);
    // The literal is finer than the field can hold. With one decimal in the field, >=1.55 is met
    // by the same values as >1.5, and <1.55 by the same as <=1.5, so the kind changes to suit a
    // literal cut to 1.5. For a field of three characters >="ABCD" likewise matches >"ABC".
    if (!fits) {
      if ((code & kKind) == L::bound::GE) code = L::bound::GT;
      else if ((code & kKind) == L::bound::LT) code = L::bound::LE;
    }
  }
  int r = pools.take_range();
  if (r < 0) return -1;
  // An equality becomes >= and <= on the same value operation, so that intersecting and merging
  // need no case of their own; store_ranges recognises the pair again.
  if (code == L::bound::EQ) {
    int lo = pools.take_bound(value, L::bound::GE);
    int hi = pools.take_bound(value, L::bound::LE);
    if (lo < 0 || hi < 0) return -1;
    pools.bounds[lo].next = hi;
    pools.ranges[r].first = lo;
  } else {
    int b = pools.take_bound(value, code);
    if (b < 0) return -1;
    pools.ranges[r].first = b;
  }
  return r;
}

// For a value on the left: 5 < a is a > 5, so the upper and lower bits change places. A code with
// neither bit or both reads the same from both sides, and bits outside the kind are kept.
std::uint16_t mirrored(std::uint16_t code) {
  std::uint16_t kind = code & kKind;
  std::uint16_t m = kind;
  if (kind & (kLower | kUpper)) m = static_cast<std::uint16_t>(kind ^ (kLower | kUpper));
  return static_cast<std::uint16_t>((code & ~kKind) | m);
}

// Serves the trace only. A number is edited by its literal's type and loses its leading blanks.
std::string bound_text(const BoundNode& b) {
  std::string cmp;
  if (b.code & L::bound::LIKE) {
    cmp = "LIKE";
  } else {
    if (b.code & kUpper) cmp += '<';
    if (b.code & kLower) cmp += '>';
    if (b.code & 0x1000) cmp += '=';
  }
  std::string value;
  if (opcode_of(b.value) == L::op::QUERY_FIELD) {
    value = field_name(ref_entry(b.value));
  } else {
    LitValue v = literal_value(b.value);
    if (v.numeric) {
      char buf[64];
      auto type = static_cast<type_word>(get(b.value, L::op_literal::type));
      EditFlags& f = edit_flags();
      f.plain_point = true;
      double d = v.number;
      std::size_t n = edit_value(buf, sizeof buf, &d, type, TL_NUMBER, 0);
      value.assign(buf, n);
      value.erase(0, value.find_first_not_of(' '));
    } else {
      value = v.text;
    }
  }
  return "  " + cmp + " " + value;
}

// Write the set into the operations area and hang it on e and its ring.
void store_ranges(std::uint32_t e, int set) {
  // An unrestricted set writes nothing, so the entry keeps its ranges and flags as they are.
  if (set < 0) return;
  std::uint32_t head = 0;
  unsigned char *prev_range = nullptr;
  std::uint16_t added = 0;
  int count = 0;
  trace("Range list : " + field_name(e));
  for (int r = set; r >= 0; r = pools.ranges[r].next) {
    unsigned char *rec = op_alloc(L::range_alt::size);
    std::uint32_t off = op_offset(rec);
    if (prev_range) L::put(prev_range, L::range_alt::next, off);
    else head = off;
    prev_range = rec;
    trace(" RANGE " + std::to_string(++count));
    unsigned char *prev_bound = nullptr;
    for (int b = pools.ranges[r].first; b >= 0; b = pools.bounds[b].next) {
      const BoundNode& n = pools.bounds[b];
      unsigned char *brec = op_alloc(L::bound::size);
      std::uint32_t boff = op_offset(brec);
      L::put(brec, L::bound::value, n.value);
      L::put(brec, L::bound::code, n.code);
      if (prev_bound) L::put(prev_bound, L::bound::next, boff);
      else L::put(rec, L::range_alt::bounds, boff);
      prev_bound = brec;
      // Marks a list in which some bound takes its value from a field rather than from a literal.
      if (opcode_of(n.value) == L::op::QUERY_FIELD) added |= 0x0800;
      trace(bound_text(n));
    }
  }
  // Finds an equality again: one range with exactly two bounds on the same value operation, whose
  // kinds together cover "<", ">" and "=", as >= and <= do.
  int first = pools.ranges[set].first;
  if (pools.ranges[set].next < 0 && first >= 0) {
    int second = pools.bounds[first].next;
    if (second >= 0 && pools.bounds[second].next < 0 &&
        pools.bounds[first].value == pools.bounds[second].value &&
        ((pools.bounds[first].code | pools.bounds[second].code) & kKind) == kKind)
      added |= L::query_field::equality;
  }
  // Fields joined by equality share their limits, so all members of the ring point to the same
  // list instead of holding copies.
  std::uint32_t p = e;
  for (int guard = 0; guard < 100000; ++guard) {
    unsigned char *rec = op_at(p);
    L::put(rec, L::query_field::ranges, head);
    L::put(rec, L::query_field::flags, L::get_raw(rec, L::query_field::flags) | added);
    p = ring_next(p);
    if (!p || p == e) break;
  }
}

}  // namespace

// Derives the ranges of e from the condition and stores them only if the whole walk worked out. An
// entry that already has ranges is passed over, as it normally got them through another member of
// its ring.
void derive_ranges(std::uint32_t e, std::uint32_t where) {
  if (!where || get(e, L::query_field::ranges) || is_array(e)) return;
  pools.reset();
  std::vector<int> stack;
  bool bound_failed = false;
  auto push = [&](const Pair& p) {
    int set = -1;
    std::uint16_t code = p.simple ? static_cast<std::uint16_t>(get(p.compare, L::op_compare::code)) : 0;
    std::uint16_t kind = code & kKind;
    // "<>" (0x6000) excludes a single value and would not narrow a range, so it counts as saying
    // nothing about the field.
    if (p.simple && kind && kind != 0x6000 && !bound_failed) {
      int lo = opcode_of(p.left), ro = opcode_of(p.right);
      // Any member of the ring will do: with a joined to b, the condition b = 5 limits a as well.
      bool left_here = lo == L::op::QUERY_FIELD && in_ring(e, ref_entry(p.left));
      if (left_here) {
        if (is_literal(ro) || is_host_ref(p.right)) {
          set = make_bound(e, code, p.right);
          if (set < 0) bound_failed = true;
        }
      } else if (ro == L::op::QUERY_FIELD && in_ring(e, ref_entry(p.right)) &&
                 !(code & L::bound::LIKE)) {
        if (is_literal(lo) || is_host_ref(p.left)) {
          // The value stands on the left here, so the code is turned round. LIKE was ruled out
          // above because its two sides cannot change places.
          set = make_bound(e, mirrored(code), p.left);
          if (set < 0) bound_failed = true;
        }
      }
    }
    stack.push_back(set);
  };
  auto combine = [&](bool is_or) {
    int b = stack.back();
    stack.pop_back();
    int a = stack.back();
    if (is_or) {
      // If one side of an OR leaves the field open, so does the whole; the ranges of the other
      // side go back to the pool.
      if (a < 0 || b < 0) {
        pools.free_set(a);
        pools.free_set(b);
        stack.back() = -1;
      } else {
        stack.back() = range_or(a, b);
      }
    } else {
      stack.back() = range_and(a, b);
    }
  };
  int depth = -1;
  bool ok = walk(where, depth, push, combine, "key opt1.", false);
  if (bound_failed || !ok || stack.size() != 1) return;
  // The set may lack alternatives by now, and searching by it could miss rows, so no ranges are
  // stored at all.
  if (pools.exhausted) {
    warning_str("Range expressions too complicated to optimise", field_name(e));
    return;
  }
  store_ranges(e, stack.back());
}

// Joins of all fields are detected before any range is derived, since pass 2 both reads the rings
// and spreads its result along them. In a single loop, a field handled early would miss conditions
// on fields joined to it later.
void optimise_keys(std::uint32_t query) {
  std::uint32_t where = get(query, L::select_rec::where);
  auto wanted = [](std::uint32_t e) {
    std::uint16_t f = entry_flags(e);
    return (f & 0x0100) && !(f & L::query_field::host_field);
  };
  std::uint32_t first = get(query, L::select_rec::fields);
  for (std::uint32_t e = first; e; e = get(e, L::query_field::next))
    if (wanted(e)) detect_joins(e, where);
  for (std::uint32_t e = first; e; e = get(e, L::query_field::next))
    if (wanted(e)) derive_ranges(e, where);
}

}  // namespace kor
