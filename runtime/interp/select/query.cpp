// Query objects: making one from its select record (nodes, join rings,
// aggregates, group and order lists, data-grid sort items), laying out
// its row, opening its objects, starting, restarting, suspending and
// closing it.
#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <utility>

#include "runtime/base/messages/messages.h"
#include "runtime/base/services/gui.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/table_base.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/select/sel_info.h"
#include "runtime/interp/select/select.h"
#include "runtime/interp/select/select_internal.h"
#include "runtime/interp/select/sort_files.h"
#include "runtime/interp/select/select_links.h"

namespace kor {

namespace ot = optab;

namespace {

// Longest record the key buffer holds.
constexpr int key_buffer_size = 4096;

// The lists link items by address, so item_store must not move its elements as it grows.
OrderItem *new_item(SelQuery& q, FieldNode *f) {
  OrderItem& item = q.item_store.emplace_back();
  item.field = f;
  return &item;
}

// A list of order items, one per entry of a GROUP or ORDER list.
OrderItem *item_list(SelQuery& q, uint32_t first) {
  OrderItem *head = nullptr, **tail = &head;
  table().walk(first, ot::expr_list::size, ot::expr_list::next, [&](const ot::Rec& e) {
    FieldNode *f = node_of_entry(q, e.get(ot::expr_list::item));
    if (!f) throw ot::Error("ORDER entry names no field of its query");
    *tail = new_item(q, f);
    tail = &(*tail)->next;
  });
  return head;
}

// Makes one node per select entry in list order, then links the join rings in a second pass, since
// an entry may name a partner that comes after it.
void build_fields(SelQuery& q, const ot::Rec& sel) {
  FieldNode **tail = &q.fields, **calc_tail = &q.calculated;
  table().walk(sel.get(ot::select_rec::fields), ot::query_field::size, ot::query_field::next,
               [&](const ot::Rec& e) {
                 FieldNode& n = q.field_store.emplace_back();
                 n.select_entry = e.offset();
                 n.field = e.get(ot::query_field::field);
                 n.bytes = field_bytes(n.field);
                 n.ranges = e.get(ot::query_field::ranges);
                 n.flags = e.get(ot::query_field::flags);
                 // Every node starts as a ring of one, and stays so when its entry names no
                 // partner or itself. The ring walks rely on this: they start at join_ring and
                 // stop on coming back to the node.
                 n.join_ring = &n;
                 if (n.flags & ff_calculated) {
                   // Calculated nodes are chained through next_in_key. That does not clash with
                   // the key paths, because build_from gives these nodes no owner and so they
                   // never reach an object's field list.
                   n.expression = e.get(ot::query_field::expr);
                   *calc_tail = &n;
                   calc_tail = &n.next_in_key;
                 }
                 *tail = &n;
                 tail = &n.next;
               });
  size_t count = q.field_store.size();
  for (FieldNode *f = q.fields; f; f = f->next) {
    uint32_t partner = entry_rec(f->select_entry).get(ot::query_field::join_ring);
    if (partner && partner != f->select_entry) {
      FieldNode *p = node_of_entry(q, partner);
      if (!p) throw ot::Error("join ring leaves its query");
      f->join_ring = p;
    }
  }
  // Every ring must come back to where it started.
  for (FieldNode *f = q.fields; f; f = f->next) {
    // A walk longer than the number of nodes is caught in a loop that misses its start. With three
    // nodes where A leads to B, B to C and C back to B, the walk from A throws at its fourth step.
    size_t steps = 0;
    for (FieldNode *m = f->join_ring; m != f; m = m->join_ring)
      if (++steps > count) throw ot::Error("join ring does not close");
  }
}

// Makes the object nodes in written order and hands each the field nodes whose entries name it, so
// build_fields must have run before.
void build_from(SelQuery& q, const ot::Rec& sel) {
  FromNode **tail = &q.from;
  FromNode *previous = nullptr;
  table().walk(sel.get(ot::select_rec::from), ot::from_entry::size, ot::from_entry::next,
               [&](const ot::Rec& e) {
                 FromNode& n = q.from_store.emplace_back();
                 // The written position, kept when plan_apply reorders the list; the planner
                 // indexes its tables by it.
                 n.seq = q.objects++;
                 n.from_entry = e.offset();
                 n.fetch = e.get(ot::from_entry::fetch);
                 n.object = e.get(ot::from_entry::object);
                 n.index = int16_t(e.get(ot::from_entry::index));
                 // Only the whole-record flag is taken from the entry; the other node flags are
                 // set while planning.
                 n.flags = uint16_t(e.get(ot::from_entry::flags) & nf_whole_record);
                 n.from_position = e.s16(ot::from_entry::position);
                 n.group = uint16_t(e.get(ot::from_entry::group));
                 n.parent_group = uint16_t(e.get(ot::from_entry::enclosing_group));
                 ot::Rec o = table().rec(n.object, ot::object::size);
                 n.record_length = uint16_t(o.get(ot::object::record_size));
                 if (n.record_length > key_buffer_size)
                   misc_error("Record of object %s is %d bytes long: more than %d",
                              table().name(o.get(ot::object::name)).c_str(),
                              int(n.record_length), key_buffer_size);
                 n.previous = previous;
                 previous = &n;
                 *tail = &n;
                 tail = &n.next;
                 for (FieldNode *f = q.fields; f; f = f->next) {
                   // Calculated and host fields belong to no object and keep an empty owner.
                   if (f->flags & (ff_calculated | ff_host_field)) continue;
                   if (entry_rec(f->select_entry).get(ot::query_field::from) != n.from_entry) continue;
                   f->owner = &n;
                   f->record_offset = int16_t(record_offset(n.object, f->field));
                   // Added at the front, so object_fields runs in the reverse of the select's
                   // field order.
                   f->next_in_object = n.object_fields;
                   n.object_fields = f;
                 }
               });
}

// An aggregate's number, counted from 0, picks its slot, so the entries may come in any sequence.
void build_aggregates(SelQuery& q, const ot::Rec& sel) {
  int count = int(sel.get(ot::select_rec::aggregate_count));
  if (count == 0) return;
  q.aggregates.resize(size_t(count));
  table().walk(sel.get(ot::select_rec::aggregates), ot::aggregate::size, ot::aggregate::next,
               [&](const ot::Rec& a) {
                 uint32_t number = a.get(ot::aggregate::number);
                 if (number >= q.aggregates.size()) throw ot::Error("aggregate number out of range");
                 AggregateSlot& slot = q.aggregates[number];
                 slot.entry = a.offset();
                 slot.type = uint16_t(a.get(ot::aggregate::type));
                 bool is_count = (a.get(ot::aggregate::verb) & 0xFFFF) == ot::aggregate::COUNT;
                 // A count needs no value bytes. For the others the type is itself the length in
                 // bytes, unless one of the masked bits is set, which gives 8: a type of 20 gets
                 // 20 bytes.
                 if (is_count) return;
                 if (slot.type & 0x7800) slot.value.assign(8, 0);
                 else slot.value.assign(slot.type, 0);
               });
}

// Frees the sort file: closed, removed when built, name and object gone.
void drop_sort_file(SelQuery& q) {
  // The file is closed before it is removed, and its name is cleared only after that.
  if (q.sort_handle >= 0) sort_files().close(q);
  if (q.flags & qf_sort_built) sort_files().remove(q);
  q.sort_name.clear();
  free_sort_object(q);
}

// Clearing the pointer makes a second call harmless; both sel_restart and sel_close come here.
void drop_scroll_log(SelQuery& q) {
  if (q.scroll_log) scroll_logs().release(q.scroll_log);
  q.scroll_log = nullptr;
}

// The list runs from the newest query at the head to the oldest. A query with no newer neighbour
// that is not the head either leaves the head as it is.
void unlink_query(SelQuery& q) {
  SelQuery *&head = program_queries();
  if (q.newer) q.newer->older = q.older;
  else if (head == &q) head = q.older;
  if (q.older) q.older->newer = q.newer;
  q.newer = q.older = nullptr;
}

SelQuery *open_query(uint32_t select, const SortItem *sort_items, bool quiet) {
  auto made = std::make_unique<SelQuery>();
  SelQuery *q = made.get();
  q->select = select;
  q->flags = table().rec(select, ot::select_rec::size).get(ot::select_rec::flags) | qf_at_start;
  SelQuery *&head = program_queries();
  q->older = head;
  if (head) head->newer = q;
  // From here the program's list holds the query, no longer the local pointer. One that throws
  // while being prepared therefore stays listed, where sel_close_all finds it.
  head = made.release();

  sel_prepare(*q, sort_items);
  // The objects must be open before sel_restart, which may read them to build the sort file. A
  // union skips the opening of objects here.
  bool opened = ((q->flags & qf_union) || sel_open_objects(*q, quiet) == 0) &&
                sel_restart(q, true, false, quiet) == 0;
  if (sel_info_active()) sel_info_finish();  // shown also when the query failed
  if (!opened) {
    sel_close(q);
    return nullptr;
  }
  return q;
}

}  // namespace

const ot::Table& table() { return current_program()->table; }

int record_offset(uint32_t object, uint32_t field) {
  ProgFrame *p = current_program();
  // The scope has to live until rec_offs returns, as it supplies the program's tables and data for
  // the call.
  TableBaseScope scope(TableBase{p->table.ops(), p->table.ops_length(), p->data.data(), p->data.size()});
  return rec_offs(object, field);
}

ot::Rec entry_rec(uint32_t entry) { return table().rec(entry, ot::query_field::size); }

// Null when the entry belongs to another query; the callers that build lists and rings turn that
// into an error.
FieldNode *node_of_entry(const SelQuery& q, uint32_t entry) {
  for (FieldNode *f = q.fields; f; f = f->next)
    if (f->select_entry == entry) return f;
  return nullptr;
}

// The size of all occurrences together: 4 bytes with 3 occurrences give 12, while 0 occurrences
// count as one and give 4.
int field_bytes(uint32_t field) {
  ot::Rec f = table().rec(field, ot::field::size);
  int occurs = f.s16(ot::field::occurs);
  return int(f.get(ot::field::elem_size)) * (occurs > 0 ? occurs : 1);
}

// Adds a field that the select record does not list, so the node has no select entry. It joins
// both the owner's list and the end of q.fields; sel_layout_row walks the latter, so nodes must be
// added before the row is laid out. The owner must not be null.
FieldNode *new_field_node(SelQuery& q, FromNode *owner, uint32_t field) {
  FieldNode& n = q.field_store.emplace_back();
  n.field = field;
  n.bytes = field_bytes(field);
  n.join_ring = &n;
  n.owner = owner;
  n.record_offset = int16_t(record_offset(owner->object, field));
  n.next_in_object = owner->object_fields;
  owner->object_fields = &n;
  FieldNode **tail = &q.fields;
  while (*tail) tail = &(*tail)->next;
  *tail = &n;
  return &n;
}

// Returns the head itself by reference, so that callers can link and unlink queries through it.
SelQuery *&program_queries() { return current_program()->queries; }

// With an owner only that object's nodes are searched; without one, the first node of the field in
// the whole query is taken, whichever object it is on.
FieldNode *find_field_node(const SelQuery& q, uint32_t field, const FromNode *owner) {
  if (owner) {
    for (FieldNode *f = owner->object_fields; f; f = f->next_in_object)
      if (f->field == field) return f;
    return nullptr;
  }
  for (FieldNode *f = q.fields; f; f = f->next)
    if (f->field == field) return f;
  return nullptr;
}

// Fields come first, since the object, group and order lists all refer to their nodes. Sort items
// replace the select's own order. Where group and order name the same list, one set of items
// serves both.
void sel_build_nodes(SelQuery& q, const SortItem *sort_items) {
  ot::Rec sel = table().rec(q.select, ot::select_rec::size);
  build_fields(q, sel);
  build_from(q, sel);
  build_aggregates(q, sel);
  q.where = sel.get(ot::select_rec::where);
  q.having = sel.get(ot::select_rec::having);
  q.group = item_list(q, sel.get(ot::select_rec::group));
  if (q.group) q.flags |= qf_grouped;
  if (sort_items) sel_set_sort_items(q, sort_items);
  else if (sel.get(ot::select_rec::order) == sel.get(ot::select_rec::group)) q.order = q.group;
  else q.order = item_list(q, sel.get(ot::select_rec::order));
}

// Builds the nodes, plans and then lays out the row. The layout comes last because it needs the
// final order, the key lengths and the nodes added for key segments.
void sel_prepare(SelQuery& q, const SortItem *sort_items) {
  sel_build_nodes(q, sort_items);
  if (!(q.flags & qf_union)) {
    sel_plan(q);
    // Has to follow sel_plan, which sets or clears the sort flag from the order alone and knows
    // only through qf_distinct_by_key whether a key makes the rows distinct.
    if ((q.flags & qf_distinct) && !(q.flags & qf_distinct_by_key)) q.flags |= qf_sort_required;
  } else if (q.order || (q.flags & qf_distinct)) {
    q.flags |= qf_sort_required;
  }
  if (sel_info_active() && (q.flags & qf_sort_required)) sel_info_line("Sort required");
  sel_layout_row(q);
}

// Makes the order from the leading fixed fields of the select's own order, followed by the user's
// columns. With order A, B, where only A is fixed by equality, and a sort on D, the result is A,
// D.
void sel_set_sort_items(SelQuery& q, const SortItem *items) {
  // Marks left from an earlier order would otherwise give fields a wrong direction or a needless
  // place in the row.
  for (FieldNode *f = q.fields; f; f = f->next) f->flags &= ~(ff_ordered | ff_descending);
  ot::Rec sel = table().rec(q.select, ot::select_rec::size);
  uint32_t kept = sel.get(ot::select_rec::order);
  // A query without an order of its own is taken to be ordered by its group list.
  if (!kept) kept = sel.get(ot::select_rec::group);
  OrderItem *head = nullptr, **tail = &head;
  bool leading = true;
  table().walk(kept, ot::expr_list::size, ot::expr_list::next, [&](const ot::Rec& e) {
    FieldNode *f = node_of_entry(q, e.get(ot::expr_list::item));
    // The first item that is not fixed ends the kept part, even if fixed ones follow it.
    if (!leading || !f || !(f->flags & ff_equality)) {
      leading = false;
      return;
    }
    f->flags |= ff_ordered;
    *tail = new_item(q, f);
    tail = &(*tail)->next;
  });
  for (const SortItem *s = items; s->field; ++s) {
    FieldNode *f = find_field_node(q, s->field, nullptr);
    if (!f) {
      // A column the select does not list can still be sorted on when a whole-record object holds
      // it; it then gets a node on the first such object.
      for (FromNode *n = q.from; n && !f; n = n->next)
        if ((n->flags & nf_whole_record) && object_holds(n->object, s->field))
          f = new_field_node(q, n, s->field);
    }
    // An unusable column shows a message and ends the list: the columns before it still sort,
    // those after it are ignored.
    if (!f) {
      screen().message_line_fmt("%s: %s", get_msg(10047),
                                table().name(table().rec(s->field, ot::field::size).get(ot::field::name)).c_str());
      break;
    }
    // The whole ring is marked, not just this node, because the planner may meet the order through
    // a joined field on another object and reads the direction there. A field joined to nothing
    // goes round once. Direction 0 means descending.
    FieldNode *m = f;
    do {
      m->flags |= ff_ordered;
      if (s->direction == 0) m->flags |= ff_descending;
      m = m->join_ring;
    } while (m != f);
    *tail = new_item(q, f);
    tail = &(*tail)->next;
  }
  q.order = head;
}

bool object_holds(uint32_t object, uint32_t field) {
  bool found = false;
  table().walk(table().rec(object, ot::object::size).get(ot::object::record), ot::record_field::size,
               ot::record_field::next_field,
               [&](const ot::Rec& r) { found = found || r.get(ot::record_field::field) == field; });
  return found;
}

namespace {

// Whether storing the field for the object must also copy it into other
// records holding it: another holder that keeps no copy of its own.
bool joined_elsewhere(uint32_t field, uint32_t object) {
  // An object that keeps out of joins never passes its fields on. Object 0 stands for a field
  // without an owner and skips this test.
  if (object && object_no_joins(object)) return false;
  FieldInfo fi = field_info(field);
  if (fi.local || !fi.joins) return false;
  bool other = false;
  table().walk(fi.joins, ot::record_field::size, ot::record_field::next_owner, [&](const ot::Rec& r) {
    uint32_t holder = r.get(ot::record_field::object);
    // The object itself does not count, nor do holders that keep out of joins.
    other = other || (holder != object && !object_no_joins(holder));
  });
  return other;
}

}  // namespace

namespace {

// The copies of a node's fields into the row, in record order, fields
// that follow each other in the record and in the row made one copy.
void layout_store_runs(FromNode& n) {
  n.store_runs.clear();
  // A whole record goes into the row in one piece and needs no runs.
  if (n.flags & nf_whole_record) return;
  for (const FieldNode *f = n.object_fields; f; f = f->next_in_object)
    n.store_runs.push_back(CopyRun{f->record_offset, f->row_offset, f->bytes});
  // Merging looks only at the run before, so neighbours in the record must be neighbours in the
  // list.
  std::sort(n.store_runs.begin(), n.store_runs.end(),
            [](const CopyRun& a, const CopyRun& b) { return a.record_offset < b.record_offset; });
  size_t kept = 0;
  // Compacts in place: the write position never passes the read position. Runs from record 0 to
  // row 10 of 4 bytes and from record 4 to row 14 of 2 bytes become one of 6 bytes; a next one
  // from record 6 to row 30 stays apart.
  for (const CopyRun& r : n.store_runs) {
    CopyRun *last = kept ? &n.store_runs[kept - 1] : nullptr;
    if (last && last->record_offset + last->bytes == r.record_offset &&
        last->row_offset + last->bytes == r.row_offset)
      last->bytes += r.bytes;
    else
      n.store_runs[kept++] = r;
  }
  n.store_runs.resize(kept);
}

}  // namespace

// Places whole records first, then output and ordered fields, then the rest beyond row_length as
// working space. With a 100-byte whole record, an 8-byte output field and a 4-byte condition field
// from another object, the fields land at 100 and 108, row_length is 108 and the buffer has 112
// bytes. A query for update keeps position_size bytes free at the front.
void sel_layout_row(SelQuery& q) {
  int offset = (q.flags & qf_for_update) ? position_size : 0;
  for (FromNode *n = q.from; n; n = n->next) {
    if (n->flags & nf_whole_record) {
      n->row_offset = int16_t(offset);
      offset += n->record_length;
    }
    if (n->key_length > 0) n->saved_key.assign(size_t(n->key_length), 0);
  }
  std::vector<FieldNode *> others;
  q.equal_partners = false;
  for (FieldNode *f = q.fields; f; f = f->next) {
    if ((f->flags & ff_equal_partner) && f->join_ring != f) q.equal_partners = true;
    if (f->flags & ff_host_field) continue;
    if ((f->flags & ff_output) && joined_elsewhere(f->field, f->owner ? f->owner->object : 0))
      f->flags |= ff_unload_joins;
    // The field already lies inside its object's whole record, so it shares those bytes instead of
    // getting its own.
    if (!(f->flags & ff_calculated) && f->owner && (f->owner->flags & nf_whole_record)) {
      f->row_offset = int16_t(f->owner->row_offset + f->record_offset);
    } else if (f->flags & (ff_output | ff_ordered)) {
      f->row_offset = int16_t(offset);
      offset += field_bytes(f->field);
    } else {
      // Held back until row_length is known, so that these fields fall outside the row proper.
      others.push_back(f);
    }
  }
  q.row_length = int16_t(offset);
  for (FieldNode *f : others) {
    f->row_offset = int16_t(offset);
    offset += field_bytes(f->field);
  }
  // Grouped queries count the working fields as part of the row too.
  if (q.flags & qf_grouped) q.row_length = int16_t(offset);
  // Only now do all fields have the row offsets that the runs are made from.
  for (FromNode *n = q.from; n; n = n->next) layout_store_runs(*n);
  q.row_a.assign(size_t(offset), 0);
  if (q.flags & qf_grouped) q.row_b.assign(size_t(offset), 0);
  // Set after the assign, which may move the buffer.
  q.current_row = q.row_a.data();
  const FromNode *n = q.from;
  // True only for one object read without key values, conditions, checks, sorting, grouping or
  // calculated fields, where a row needs nothing beyond being read.
  q.plain_rows = n && !n->next && n->key_length <= 0 && !n->condition_fields &&
                 !(n->flags & (nf_post_join_checks | nf_single_row)) && !q.where && !q.having &&
                 !q.calculated && !q.equal_partners &&
                 !(q.flags & (qf_union | qf_grouped | qf_for_update | qf_distinct_by_key |
                              qf_sort_required));
}

// Opens only the objects not open yet and records the select as the owner of their rows. On
// failure it returns -1 and leaves open those it has already opened.
int sel_open_objects(SelQuery& q, bool quiet) {
  for (FromNode *n = q.from; n; n = n->next) {
    ObjectInfo& info = object_info(n->object);
    if (info.handle < 0) {
      if (open_object(n->object, 0, int(info.obj_flags & 0xF), n->fetch, quiet) < 0) return -1;
    }
    info.row_owner = int32_t(q.select);
    info.obj_flags &= ~of_reposition;
  }
  if ((q.flags & qf_screen_query) && (q.flags & qf_for_update)) {
    FromNode *last = q.from;
    while (last && last->next) last = last->next;
    if (last) {
      ObjectInfo& info = object_info(last->object);
      // An object already held by the screen marks this query as sharing; sel_close clears the
      // held mark only for a query that does not share.
      if (info.obj_flags & of_screen_held) q.flags |= qf_shares_object;
      else info.obj_flags |= of_screen_held;
    }
  }
  return 0;
}

// Null when the objects cannot be opened or the start fails. Running out of memory is reported
// here, while errors in the select record pass on to the caller.
SelQuery *sel_open(uint32_t select, const SortItem *sort_items, bool quiet) {
  try {
    return open_query(select, sort_items, quiet);
  } catch (const std::bad_alloc&) {
    misc_error("Can't allocate memory (errno=%d)", ENOMEM);
  }
}

// Puts the query back before its first row, or at its end side with reverse. An existing sort file
// is used again unless rebuild is set; otherwise a query that needs sorting gets a new file.
// Returns -1 when the sort file cannot be built.
int sel_restart(SelQuery *q, bool rebuild, bool reverse, bool quiet) {
  q->flags &= ~(qf_reverse | qf_restart_at_end | qf_log_restarted | qf_from_current |
                qf_after_last | qf_before_first | qf_no_row);
  q->flags |= qf_at_start;
  if (reverse) q->flags |= qf_reverse;
  if (!q->aggregates.empty()) reset_aggregates(*q);
  drop_scroll_log(*q);
  // A union starts again at its first member, not where the member was.
  if (q->member) {
    sel_close(q->member);
    q->member = nullptr;
  }
  if (!rebuild && (q->flags & qf_sort_built)) {
    sort_files().start(*q, reverse);
  } else if (q->flags & (qf_sort_required | qf_sort_built)) {
    // Marked as not built before the old file goes, so that after a failed build the next restart
    // builds again instead of starting a file that is gone.
    q->flags = (q->flags | qf_sort_required) & ~qf_sort_built;
    if (q->sort_handle >= 0) sort_files().close(*q);
    if (!q->sort_name.empty()) {
      int status = sort_files().remove(*q);
      // Removal is tried again up to 20 times, with a pause, while the status stays 144. Any other
      // status ends the wait, and the build goes ahead in either case.
      for (int retry = 0; status == 144 && retry < 20; retry++) {
        gui().gui_sleep(1);
        status = sort_files().remove(*q);
      }
    }
    if (sort_files().build(*q, quiet) < 0) return -1;
  }
  if (q->flags & qf_screen_query) {
    ot::Rec sel = table().rec(q->select, ot::select_rec::size);
    // Grouped or aggregated rows of a screen query need a log for scrolling unless a sort file
    // holds them; a union gets one even when sorted. For update, an entry has room for two
    // positions instead of a row.
    bool unsorted = !(q->flags & (qf_sort_required | qf_sort_built));
    bool grouped_rows = sel.get(ot::select_rec::group) || sel.get(ot::select_rec::having) ||
                        sel.get(ot::select_rec::aggregate_count);
    if ((q->flags & qf_union) || (unsorted && grouped_rows))
      q->scroll_log = scroll_logs().make((q->flags & qf_for_update) ? 2 * position_size : q->row_length);
  }
  return 0;
}

// Accepts null. The member goes first, then the files, and the query leaves the program's list and
// the current-query pointer before it is deleted, so neither is left pointing at freed memory.
void sel_close(SelQuery *q) {
  if (!q) return;
  if (q->member) sel_close(q->member);
  q->member = nullptr;
  if ((q->flags & qf_screen_query) && (q->flags & qf_for_update) && q->from) {
    ObjectInfo& info = object_info(q->from->object);
    info.obj_flags |= of_reposition;
    info.query_stamp = info.use_stamp;
    if (!(q->flags & qf_shares_object)) info.obj_flags &= ~of_screen_held;
  }
  drop_sort_file(*q);
  drop_scroll_log(*q);
  unlink_query(*q);
  forget_current_query(q);
  delete q;
}

// Takes the head afresh each time instead of stepping along the list, because sel_close unlinks
// the query and may close its member as well.
void sel_close_all() {
  ProgFrame *p = current_program();
  if (!p || !p->loaded()) return;
  while (p->queries) sel_close(p->queries);
}

// Closes the sort files but neither removes them nor clears qf_sort_built, so the sorted rows are
// kept.
void sel_suspend_all() {
  ProgFrame *p = current_program();
  if (!p || !p->loaded()) return;
  for (SelQuery *q = p->queries; q; q = q->older) {
    if (q->sort_handle < 0) continue;
    // The saved position stays all zero when there is no current row or the position cannot be
    // read.
    q->saved_sort_position.fill(0);
    unsigned char position[position_size];
    if (!(q->flags & qf_no_row) && sort_files().position(*q, position) == 0)
      std::copy(position, position + position_size, q->saved_sort_position.begin());
    sort_files().close(*q);
    // Marks the file as closed, so that drop_sort_file and sel_restart do not close it a second
    // time.
    q->sort_handle = -1;
  }
}

// Gives 0 for a null query, one not for update and one without objects.
uint32_t query_first_object(const SelQuery *q) {
  return q && (q->flags & qf_for_update) && q->from ? q->from->object : 0;
}

void forget_current_query(const SelQuery *q) {
  if (current_query_ == q) current_query_ = nullptr;
}

}  // namespace kor
