// The values of a query's row for expressions (op 76) and of its
// aggregates (op 24); aggregates taken row by row, DISTINCT arguments
// once per group; GROUP BY one row behind; break-field comparisons.
#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/values/collate.h"
#include "runtime/base/values/compare.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/select/read_internal.h"
#include "runtime/interp/select/select_links.h"

namespace kor {

namespace ot = optab;

// Puts field and aggregate values of the current query on the evaluation stack and builds the
// aggregates as rows arrive. Fields other than host fields are read from q->current_row through
// entry_node, whose index by number is built on first use; aggregates sit in q.aggregates, filled
// by proc_aggr and read by push_aggr. group_step works one row behind with two row buffers, so it
// has to run for each row read and once more with final set to release the last group. Break
// groups instead zero and fill their slots along a chain of entries, through reset_aggregates and
// accumulate_group_aggregates.
FieldNode *entry_node(SelQuery& q, uint32_t entry) {
  if (q.by_number.empty()) {
    for (FieldNode *f = q.fields; f; f = f->next) {
      if (!f->select_entry) continue;
      size_t number = entry_rec(f->select_entry).get(ot::query_field::number);
      if (number >= q.by_number.size()) q.by_number.resize(number + 1, nullptr);
      q.by_number[number] = f;
    }
    // The placeholder keeps the index from staying empty, so a query whose fields have no select
    // entries is not scanned again at each call.
    if (q.by_number.empty()) q.by_number.push_back(nullptr);
  }
  size_t number = entry_rec(entry).get(ot::query_field::number);
  FieldNode *f = number < q.by_number.size() ? q.by_number[number] : nullptr;
  // The number only picks a place in the index; the entry itself must match too, otherwise a node
  // of another entry with the same number would be returned.
  return f && f->select_entry == entry ? f : nullptr;
}

void push_sel_field(uint32_t entry, uint32_t subscript) {
  SelQuery *q = current_query();
  if (!q) misc_error("Internal error 1 in push_sel_field");
  ot::Rec e = entry_rec(entry);
  uint32_t field = e.get(ot::query_field::field);
  FieldInfo fi = field_info(field);
  // A host field's value is in the program's storage and not in the row, so it is pushed before a
  // field node is looked for.
  if (e.get(ot::query_field::flags) & ot::query_field::host_field) {
    push_fld(field_address(field, subscript, e.get(ot::query_field::host_object)), fi.type, fi.letter);
    return;
  }
  FieldNode *f = entry_node(*q, entry);
  bool calculated = e.get(ot::query_field::flags) & ot::query_field::calculated;
  if (!f || (calculated != ((f->flags & ff_calculated) != 0)) ||
      (!calculated && (!f->owner || f->owner->from_entry != e.get(ot::query_field::from)))) {
    if (!calculated) {
      bool has_node = false;
      for (FromNode *n = q->from; n; n = n->next) has_node = has_node || n->from_entry == e.get(ot::query_field::from);
      if (!has_node) misc_error("Internal error 2 in push_sel_field");
    }
    misc_error("Internal error 3 in push_sel_field");
  }
  int element = 1;
  if (subscript) {
    execute(subscript);
    double v = entry_number(stack_top_item());
    eval_stack().top--;
    // Subscripts count from 1, and an occurs of 0 is treated as one element. With 3 occurrences, 0
    // and 4 are both refused, while 2.7 passes and selects element 2.
    if (v < 1 || v > std::max(fi.occurs, 1)) subscript_error(field, long(v));
    element = int(v);
  }
  // Elements lie one after another in the row: element 3 of an 8-byte field starts 16 bytes past
  // row_offset.
  push_fld(q->current_row + f->row_offset + (element - 1) * fi.elem_size, fi.type, fi.letter);
}

namespace {

uint16_t kind_of(const ot::Rec& a) { return uint16_t(a.get(ot::aggregate::verb) & 0xFFFF); }

AggregateSlot& slot_of(SelQuery& q, const ot::Rec& a) {
  uint32_t number = a.get(ot::aggregate::number);
  if (number >= q.aggregates.size()) optab_error_abort();
  return q.aggregates[number];
}

double slot_double(const AggregateSlot& s) {
  double d = 0;
  if (s.value.size() >= sizeof d) std::memcpy(&d, s.value.data(), sizeof d);
  return d;
}

void set_double(AggregateSlot& s, double d) {
  if (s.value.size() < sizeof d) s.value.assign(sizeof d, 0);
  std::memcpy(s.value.data(), &d, sizeof d);
}

// The value on top of the stack as a DISTINCT key: a number's double, or
// the text without its trailing blanks.
std::string distinct_key(const stack_item& e) {
  if (entry_is_number(e)) {
    double d = entry_number(e);
    if (d == 0) d = 0;  // -0 and 0 are one value
    return std::string(reinterpret_cast<const char *>(&d), sizeof d);
  }
  // Zero bytes are trimmed along with blanks, so the same text padded either way counts once under
  // DISTINCT.
  int n = tw_alpha_len(e.type);
  while (n > 0 && (e.text[n - 1] == ' ' || e.text[n - 1] == 0)) n--;
  return "A" + std::string(reinterpret_cast<const char *>(e.text), size_t(n));
}

}  // namespace

void push_aggr(uint32_t entry) {
  SelQuery *q = current_query();
  if (!q) misc_error("Internal error in push_aggr");
  ot::Rec a = table().rec(entry, ot::aggregate::size);
  AggregateSlot& s = slot_of(*q, a);
  switch (kind_of(a)) {
    case ot::aggregate::AVG:
      // For AVG the slot holds the running sum, divided only here: a sum of 10 over 4 values gives
      // 2.5. A count of 0 gives 0 and avoids the division.
      push_number(s.count < 1 ? 0 : slot_double(s) / s.count);
      return;
    case ot::aggregate::COUNT: {
      int32_t count = s.count;
      push_cval(&count, TW_SECONDS, TL_NUMBER);
      return;
    }
    default:
      if (tw_numeric(s.type)) {
        // A computed number (a double), with the argument's letter.
        push_number(s.count < 1 ? 0 : slot_double(s));
        stack_top_item().letter = s.letter;
      } else {
        push_fld(s.value.data(), s.type, TL_ALPHA);
      }
  }
}

// Takes one row's value into a slot. The argument is executed onto the stack, and each path that
// returns pops it again, so the depth is unchanged for the caller. A plain COUNT returns before
// the argument is executed.
void proc_aggr(SelQuery&, AggregateSlot& s) {
  ot::Rec a = table().rec(s.entry, ot::aggregate::size);
  uint16_t kind = kind_of(a);
  bool distinct = a.get(ot::aggregate::distinct) == 1;
  if (kind == ot::aggregate::COUNT && !distinct) {
    s.count++;
    return;
  }
  int depth = stack_depth();
  execute(a.get(ot::aggregate::argument));
  if (stack_depth() != depth + 1) optab_error_abort();
  const stack_item& e = stack_top_item();
  // insert reports whether the key is new; a value already seen in this group is popped and
  // changes neither the value nor the count.
  if (distinct && !s.seen.insert(distinct_key(e)).second) {
    eval_stack().top--;
    return;
  }
  if (kind == ot::aggregate::COUNT) {
    s.count++;
    eval_stack().top--;
    return;
  }
  if (!tw_numeric(s.type) && !entry_is_number(e)) {
    int length = tw_alpha_len(e.type);
    if (tw_alpha_len(s.type) < length) {
      s.value.assign(size_t(length), ' ');
      s.type = type_word(length);
    }
    int cmp = s.count == 0 ? 0 : coll_cmp(e.text, size_t(length), s.value.data(), s.value.size());
    bool take = s.count == 0;
    if (kind == ot::aggregate::MAX) take = take || cmp > 0;
    else if (kind == ot::aggregate::MIN) take = take || cmp < 0;
    else if (s.count) misc_error("Internal error in proc_aggr");
    if (take) {
      // Blanks go in first so that a shorter text does not keep the tail of the longer one it
      // replaces.
      std::memset(s.value.data(), ' ', s.value.size());
      std::memcpy(s.value.data(), e.text, size_t(std::min<int>(length, int(s.value.size()))));
    }
  } else {
    double v = entry_number(e), now = slot_double(s);
    // The first value replaces whatever the slot holds, because zeroing a slot resets its count
    // but not its bytes. For SUM, 3 then 4 stores 3, then 7.
    if (s.count == 0) {
      set_double(s, v);
      s.letter = entry_is_number(e) && e.letter ? e.letter : TL_NUMBER;
    } else {
      switch (kind) {
        case ot::aggregate::AVG: case ot::aggregate::SUM: set_double(s, now + v); break;
        case ot::aggregate::MAX: if (val_cmp(&v, &now, TW_COMPUTED, TW_COMPUTED) > 0) set_double(s, v); break;
        case ot::aggregate::MIN: if (val_cmp(&v, &now, TW_COMPUTED, TW_COMPUTED) < 0) set_double(s, v); break;
        default: misc_error("Internal error in proc_aggr");
      }
    }
  }
  // Raised last, since the tests above use a count of 0 to recognise the group's first value.
  s.count++;
  eval_stack().top--;
}

namespace {

// A slot belongs to the query as a whole, not to a break group, when its entry's section_prev
// holds the whole_query marker.
bool query_level(const AggregateSlot& s) {
  return s.entry && table().rec(s.entry, ot::aggregate::size).get(ot::aggregate::section_prev) ==
                        ot::aggregate::whole_query;
}

void zero(AggregateSlot& s) {
  s.count = 0;
  s.seen.clear();
}

// The aggregates of a break group's chain, in order.
template <typename Fn>
void walk_chain(SelQuery& q, uint32_t first, Fn fn) {
  // The chain ends at 0 or at the whole_query marker, which is not an entry and must not be read
  // as one.
  for (uint32_t a = first; a && a != ot::aggregate::whole_query;) {
    ot::Rec r = table().rec(a, ot::aggregate::size);
    fn(slot_of(q, r));
    a = r.get(ot::aggregate::section_prev);
  }
}

unsigned char *other_row(SelQuery& q) {
  return q.current_row == q.row_a.data() ? q.row_b.data() : q.row_a.data();
}

void swap_row_buffers(SelQuery& q) { q.current_row = other_row(q); }

// Compares the GROUP BY fields of the two buffers, the first element of each. Without GROUP BY
// items the loop does not run, so all rows form one group.
bool same_group(SelQuery& q) {
  const unsigned char *other = other_row(q);
  for (const OrderItem *g = q.group; g; g = g->next) {
    const FieldNode *f = g->field;
    FieldInfo fi = field_info(f->field);
    if (key_cmp(q.current_row + f->row_offset, other + f->row_offset, fi.elem_size, fi.type) != 0)
      return false;
  }
  return true;
}

}  // namespace

// Mode 0 zeroes the break-group chain starting at first; any other mode ignores first and zeroes
// the whole-query slots.
void reset_aggregates(SelQuery& q, uint32_t first, int mode) {
  if (mode == 0) {
    walk_chain(q, first, zero);
    return;
  }
  for (AggregateSlot& s : q.aggregates)
    if (query_level(s)) zero(s);
}

void reset_aggregates(SelQuery& q) { reset_aggregates(q, 0, 1); }

void accumulate_group_aggregates(SelQuery& q, uint32_t first) {
  walk_chain(q, first, [&](AggregateSlot& s) { proc_aggr(q, s); });
}

// Returns 0 when a finished group is the current row, or -1 to read on. With group keys A, A, B,
// the first call only stores a row, the second takes the first A, and the third takes the second
// A, sees B and delivers A with a count of 2. The final call then zeroes the slots, takes B and
// delivers it with a count of 1.
int group_step(SelQuery& q, bool final) {
  // After the swap current_row is the previous row and the other buffer holds the newest, so
  // everything below, aggregates included, works on the previous row.
  swap_row_buffers(q);
  if (q.flags & qf_at_start) {
    q.flags &= ~qf_at_start;
    take_row_read_last(q);
    return -1;
  }
  // The zeroing waits until this call because the delivered group's aggregates are still read
  // after the return.
  if (q.flags & qf_group_delivered) {
    reset_aggregates(q);
    q.flags &= ~qf_group_delivered;
  }
  int answer = 0;
  if (!final) {
    // The flag is set before HAVING is tested, so a group that HAVING rejects also has its
    // aggregates zeroed at the next call.
    if (same_group(q)) answer = -1;
    else q.flags |= qf_group_delivered;
  }
  for (AggregateSlot& s : q.aggregates)
    if (query_level(s)) proc_aggr(q, s);
  if (answer == 0) {
    // Calculated fields are computed only once the group's last row is in the aggregates, and
    // before HAVING is tested.
    compute_calculated(q, true);
    if (!having_holds(q)) answer = -1;
  }
  if (answer == 0) q.group_row_current = true;  // taken back when reading goes on
  else take_row_read_last(q);
  return answer;
}

void take_row_read_last(SelQuery& q) {
  q.group_row_current = false;
  // Buffers of different sizes mean there is no matching second row to copy from.
  if (q.row_b.size() != q.row_a.size()) return;
  std::memcpy(q.current_row, other_row(q), q.row_a.size());
}

bool break_changed(const SelQuery& q, uint32_t entry, const unsigned char *saved) {
  // The const_cast is needed because entry_node may build the query's index on this call.
  FieldNode *f = entry_node(const_cast<SelQuery&>(q), entry);
  if (!f) misc_error("Internal error 3 in push_sel_field");
  FieldInfo fi = field_info(f->field);
  return key_cmp(q.current_row + f->row_offset, saved, fi.elem_size, fi.type) != 0;
}

}  // namespace kor
