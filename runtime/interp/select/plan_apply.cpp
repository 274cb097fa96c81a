// The planner's choice made real: the FROM list in extraction order with
// each object's index, scan direction and single-row flag, the outer-join
// leaders, key paths with their joined fields, the screen's natural
// order, condition fields, joins checked after the read and DISTINCT met
// by reading a key in order.
#include "runtime/interp/select/sel_info.h"
#include "runtime/interp/select/select_internal.h"

namespace kor {

namespace ot = optab;

namespace {

std::string object_name_of(const FromNode *n) {
  return table().name(table().rec(n->object, ot::object::size).get(ot::object::name));
}

std::string field_name_of(const FieldNode *f) {
  return table().name(table().rec(f->field, ot::field::size).get(ot::field::name));
}

int elem_size(const FieldNode *f) {
  return int(table().rec(f->field, ot::field::size).get(ot::field::elem_size));
}

// Relinks the nodes in the order of c.perm and numbers them from 0. joined_earlier compares these
// numbers, so this has to run before any key path is built.
void rebuild_from(SelQuery& q, const PlanChoice& c) {
  FromNode *previous = nullptr;
  for (int i = 0; i < q.objects; i++) {
    FromNode *n = c.perm[i];
    n->order = int16_t(i);
    n->previous = previous;
    n->next = nullptr;
    if (previous) previous->next = n;
    else q.from = n;
    previous = n;
    n->index = c.index[i];
    // A backward scan serves only to deliver the rows in order, so it is not asked for when a sort
    // will order them anyway.
    if (c.reverse[i] && !(q.flags & qf_sort_required)) n->flags |= nf_reverse_scan;
    if (c.single_row[i]) n->flags |= nf_single_row;
  }
}

// Neighbouring nodes of the same group above 1 share the first of them as leader; groups 0 and 1
// get none. Groups 1, 2, 2, 3 in extraction order give no leader, the second node, the second
// node, the fourth node.
void set_outer_leaders(SelQuery& q) {
  uint16_t current = 0;
  FromNode *leader = nullptr;
  for (FromNode *n = q.from; n; n = n->next) {
    if (n->group > 1 && n->group != current) leader = n;
    current = n->group;
    n->outer_leader = n->group > 1 ? leader : nullptr;
  }
}

// Follows next_in_key, the link that key paths and condition lists share, so a field can be on
// only one of the two at a time.
bool on_list(const FieldNode *list, const FieldNode *f) {
  for (; list; list = list->next_in_key)
    if (list == f) return true;
  return false;
}

// The key path of the node's chosen key and how much of it has values.
void build_key_path(SelQuery& q, FromNode *n) {
  uint32_t key = 0;
  table().walk(table().rec(n->object, ot::object::size).get(ot::object::keys), ot::key::size,
               ot::key::next, [&](const ot::Rec& k) {
                 if (!key && int(k.get(ot::key::index)) == n->index) key = k.offset();
               });
  sel_info_line("  %s - index %d", object_name_of(n).c_str(), int(n->index));
  n->key_path = nullptr;
  n->key_length = 0;
  // No key has this index: the node keeps an empty path and length 0.
  if (!key) return;
  FieldNode **tail = &n->key_path;
  bool stopped = false;
  table().walk(table().rec(key, ot::key::size).get(ot::key::fields), ot::key_field::size,
               ot::key_field::next, [&](const ot::Rec& s) {
                 if (stopped) return;
                 uint32_t field = s.get(ot::key_field::field);
                 FieldNode *f = find_field_node(q, field, n);
                 // A segment the query does not mention still gets a node, so the path can run on
                 // past it. The new node's ring holds only itself, so it has no partner.
                 if (!f) f = new_field_node(q, n, field);
                 // Linking the field a second time would turn the path into a loop, so the path
                 // ends before the repeated segment.
                 if (on_list(n->key_path, f)) {  // a field twice in one key
                   stopped = true;
                   return;
                 }
                 if (s.get(ot::key_field::descending)) f->flags |= ff_desc_segment;
                 f->next_in_key = nullptr;
                 *tail = f;
                 tail = &f->next_in_key;
               });
  for (FieldNode *f = n->key_path; f; f = f->next_in_key) {
    FieldNode *partner = joined_earlier(q, f);
    if (partner) f->flags |= ff_joined;
    // Only the leading segments with a value count, from a join or from ranges. With segments of
    // 4, 2 and 8 bytes, the first joined, the second ranged and the third neither, key_length is
    // 6.
    if (!partner && !f->ranges) break;
    n->key_length = int16_t(n->key_length + elem_size(f));
    if (!partner) sel_info_line("    %s - range", field_name_of(f).c_str());
    else
      sel_info_line("    %s.%s joined to %s.%s", object_name_of(n).c_str(), field_name_of(f).c_str(),
                    partner->owner ? object_name_of(partner->owner).c_str() : "",
                    field_name_of(partner).c_str());
  }
}

// A screen query without an order reads in its first object's key order.
void take_natural_order(SelQuery& q, FromNode *n) {
  OrderItem **tail = &q.order;
  while (*tail) tail = &(*tail)->next;
  for (FieldNode *f = n->key_path; f; f = f->next_in_key) {
    // The first segment that is neither fixed nor output ends the order, unless the whole record
    // is in the row. For key A, B, C with A fixed, B output and C neither, the order is A, B.
    if (!(f->flags & (ff_equality | ff_output)) && !(n->flags & nf_whole_record)) break;
    f->flags |= ff_ordered;
    OrderItem& item = q.item_store.emplace_back();
    item.field = f;
    *tail = &item;
    tail = &item.next;
  }
}

// Needs the final key path: ranged fields outside it become conditions, and joins the key does not
// already meet are marked to be checked after the read.
void set_conditions_and_checks(SelQuery& q, FromNode *n) {
  FieldNode **tail = &n->condition_fields;
  for (FieldNode *f = n->object_fields; f; f = f->next_in_object) {
    if (f->ranges && !on_list(n->key_path, f)) {
      // The field may still carry a link from a key path that plan_apply has dropped.
      f->next_in_key = nullptr;
      *tail = f;
      tail = &f->next_in_key;
    }
  }
  for (FieldNode *f = n->object_fields; f; f = f->next_in_object) {
    if (f->flags & (ff_joined | ff_equal_partner)) continue;
    if (f->join_ring == f || !joined_earlier(q, f)) continue;
    f->flags |= ff_join_checked;
    n->flags |= nf_post_join_checks;
  }
}

// DISTINCT over one object whose key path begins with exactly its output fields.
void distinct_by_key(SelQuery& q) {
  FromNode *n = q.from;
  if (!(q.flags & qf_distinct) || q.objects != 1 || (n->flags & nf_whole_record)) return;
  int outputs = 0;
  for (FieldNode *f = n->object_fields; f; f = f->next_in_object)
    if (f->flags & ff_output) {
      if (!on_list(n->key_path, f)) return;
      outputs++;
    }
  if (outputs == 0) return;
  int length = 0, leading = 0;
  // The outputs may stand in any sequence, but they must fill the first segments without a gap.
  // Outputs B and A on key A, B, C pass with two segments; outputs A and C fail at B.
  for (FieldNode *f = n->key_path; f && leading < outputs; f = f->next_in_key, leading++) {
    if (!(f->flags & ff_output)) return;
    length += elem_size(f);
  }
  if (leading < outputs) return;
  q.flags |= qf_distinct_by_key;
  // Widened to cover all output segments; sel_layout_row later sizes saved_key from this length.
  if (length > n->key_length) n->key_length = int16_t(length);
}

}  // namespace

// Goes once round the ring and returns the first partner on an object read earlier or, when the
// query has outer references, one marked as such. A field alone in its ring gives null.
FieldNode *joined_earlier(const SelQuery& q, const FieldNode *f) {
  for (FieldNode *m = f->join_ring; m != f; m = m->join_ring) {
    if (m->owner && f->owner && m->owner->order < f->owner->order) return m;
    if ((q.flags & qf_outer_refs) && (m->flags & ff_outer_ref)) return m;
  }
  return nullptr;
}

void plan_apply(SelQuery& q, const PlanChoice& choice) {
  rebuild_from(q, choice);
  set_outer_leaders(q);
  sel_info_line("Extraction order:");
  // Decided before the loop, because take_natural_order itself fills q.order.
  FromNode *natural = (q.flags & qf_screen_query) && !q.order ? q.from : nullptr;
  for (FromNode *n = q.from; n; n = n->next) {
    build_key_path(q, n);
    if (n == natural) take_natural_order(q, n);
    else if (n->key_length == 0 && !(q.flags & qf_screen_query)) n->key_path = nullptr;
    // Runs after a path without any leading value may have been dropped above, so that ranges on
    // its later segments become conditions instead of being lost.
    set_conditions_and_checks(q, n);
  }
  distinct_by_key(q);
}

}  // namespace kor
