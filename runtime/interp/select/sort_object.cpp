// The sort object: the object description of a query's sort file, made in
// one block with every offset relative to the block, so that the in-memory
// ISAM reads it while the table base is switched to the block.  Its record
// is the first row-length bytes of the query's row; its one index holds
// the order items (and, for DISTINCT, every other field after them).
#include "runtime/interp/select/sort_files.h"

#include <cstring>
#include <algorithm>
#include <map>
#include <utility>

#include "runtime/base/values/storage.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/select/select_internal.h"

namespace kor {

namespace ot = optab;

namespace {

constexpr uint32_t entry_bytes = ot::record_field::size + ot::field::size;

struct Builder {
  std::vector<unsigned char>& b;
  uint32_t used = ot::object::size;
  uint32_t head = 0;                // record-field list, newest first
  std::vector<uint32_t> made;       // field descriptions, in the order made

  void put(uint32_t at, ot::Field f, uint32_t v) { ot::put(b.data() + at, f, v); }

  // A record-field entry at offset in the row, with a copy of field (0: the
  // record position); the copy's address.
  uint32_t add(uint32_t field, int offset) {
    uint32_t e = used;
    used += field ? entry_bytes : ot::record_field::size;
    put(e, ot::record_field::offset, uint32_t(offset));
    put(e, ot::record_field::next_field, head);
    head = e;
    if (!field) return 0;
    uint32_t d = e + ot::record_field::size;
    std::memcpy(b.data() + d, table().rec(field, ot::field::size).bytes(), ot::field::size);
    put(d, ot::field::next, 0);
    put(d, ot::field::name, 0);
    put(d, ot::field::objects, e);
    put(e, ot::record_field::field, d);
    made.push_back(d);
    return d;
  }
};

// Counts the record fields of the whole-record objects and the other
// output or ordered fields.
int count_fields(const SelQuery& q) {
  int n = (q.flags & qf_for_update) ? 1 : 0;
  for (const FromNode *o = q.from; o; o = o->next)
    if (o->flags & nf_whole_record)
      table().walk(table().rec(o->object, ot::object::size).get(ot::object::record),
                   ot::record_field::size, ot::record_field::next_field, [&](ot::Rec) { n++; });
  for (const FieldNode *f = q.fields; f; f = f->next)
    if (carried_alone(*f)) n++;
  return n;
}

}  // namespace

bool carried_alone(const FieldNode& f) {
  if (!(f.flags & (ff_output | ff_ordered))) return false;
  return (f.flags & ff_calculated) || !f.owner || !(f.owner->flags & nf_whole_record);
}

std::vector<unsigned char> gen_sort_ob(const SelQuery& q) {
  int fields = count_fields(q), order = 0;
  for (const OrderItem *i = q.order; i; i = i->next) order++;
  int segments = (q.flags & qf_distinct) ? fields : order;
  std::vector<unsigned char> block(size_t(fields) * entry_bytes + ot::object::size +
                                   ot::key::size + size_t(segments) * ot::key_field::size);
  Builder w{block, ot::object::size, 0, {}};
  w.put(0, ot::object::flags, 0x0010);
  w.put(0, ot::object::record_size, uint32_t(q.row_length));
  w.put(0, ot::object::file_type, 'M');
  if (q.flags & qf_for_update) w.add(0, 0);
  // Each order item is bound to its own field: a whole record's field by
  // its object and field, any other by its node.
  std::map<std::pair<const FromNode *, uint32_t>, uint32_t> of_record;
  std::map<const FieldNode *, uint32_t> of_node;
  for (const FromNode *o = q.from; o; o = o->next) {
    if (!(o->flags & nf_whole_record)) continue;
    table().walk(table().rec(o->object, ot::object::size).get(ot::object::record),
                 ot::record_field::size, ot::record_field::next_field, [&](ot::Rec rf) {
                   uint32_t field = rf.get(ot::record_field::field);
                   of_record[{o, field}] =
                       w.add(field, o->row_offset + int(rf.get(ot::record_field::offset)));
                 });
  }
  for (const FieldNode *f = q.fields; f; f = f->next)
    if (carried_alone(*f)) of_node[f] = w.add(f->field, f->row_offset);
  w.put(0, ot::object::record, w.head);
  uint32_t key = w.used;
  w.used += ot::key::size;
  w.put(0, ot::object::keys, key);
  w.put(key, ot::key::index, 1);
  if (q.flags & qf_distinct) w.put(key, ot::key::flags, 0x0001);
  uint32_t last = 0;
  std::vector<uint32_t> used;
  auto segment = [&](uint32_t desc, bool descending) {
    uint32_t s = w.used;
    w.used += ot::key_field::size;
    w.put(s, ot::key_field::field, desc);
    w.put(s, ot::key_field::descending, descending ? 1 : 0);
    if (last) w.put(last, ot::key_field::next, s);
    else w.put(key, ot::key::fields, s);
    last = s;
    used.push_back(desc);
  };
  for (const OrderItem *i = q.order; i; i = i->next) {
    const FieldNode *f = i->field;
    uint32_t desc = 0;
    if (f && carried_alone(*f)) {
      auto it = of_node.find(f);
      if (it != of_node.end()) desc = it->second;
    } else if (f) {
      auto it = of_record.find({f->owner, f->field});
      if (it != of_record.end()) desc = it->second;
    }
    if (!desc) misc_error("Internal error in gen_sort_ob");
    segment(desc, f->flags & ff_descending);
  }
  if (q.flags & qf_distinct)
    for (uint32_t d : w.made)
      if (std::find(used.begin(), used.end(), d) == used.end()) segment(d, false);
  block.resize(w.used);
  return block;
}

}  // namespace kor
