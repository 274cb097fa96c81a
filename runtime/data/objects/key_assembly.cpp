// Key assembly in the key buffer (key values, typed text, lowest and
// highest completions, comparison with the record's key) and the joined
// fields brought up to date after a read.
#include "runtime/base/messages/fatal.h"
#include "runtime/data/objects/key_assembly.h"

#include <cstring>
#include <vector>

#include "runtime/base/services/screen.h"
#include "runtime/base/values/collate.h"
#include "runtime/base/values/stack.h"
#include "runtime/base/values/storage.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/optab/op_layout.h"

namespace kor {

namespace ot = optab;

namespace {

// Two walks do the work: the first finds the object's key with this index number, the second turns
// its field list into offsets in the object's record. With no such key it returns false before out
// is touched.
bool read_index_fields(uint32_t object, int index, std::vector<KeyField>& out) {
  const ot::Table& t = current_program()->table;
  uint32_t found = 0;
  // An offset of 0 stands for not found, and the test on it makes the first key win if two carry
  // the same index number.
  t.walk(t.rec(object, ot::object::size).get(ot::object::keys), ot::key::size, ot::key::next,
         [&](const ot::Rec& k) {
           if (!found && int(k.get(ot::key::index)) == index) found = k.offset();
         });
  if (!found) return false;
  int length = record_length(object);
  out.clear();
  t.walk(t.rec(found, ot::key::size).get(ot::key::fields), ot::key_field::size, ot::key_field::next,
         [&](const ot::Rec& kf) {
           KeyField f;
           f.field = field_info(kf.get(ot::key_field::field));
           f.offset = object_rec_offs(object, f.field.desc);
           f.descending = kf.get(ot::key_field::descending) != 0;
           // The copies and comparisons made later with this offset do not test it again, so a
           // field that is missing from the record or runs past its end has to stop here. With a
           // record of 100 bytes, a 10-byte field at offset 90 passes and one at 91 does not.
           if (f.offset < 0 || size_t(f.offset) + f.field.elem_size > size_t(length)) optab_error_abort();
           out.push_back(f);
         });
  return true;
}

}  // namespace

// The plan is made on first use, so the result is never null. The reference is good only while the
// object's entry keeps this plan.
ObjectPlan& object_plan(uint32_t object) {
  ObjectInfo& info = object_info(object);
  if (!info.plan) info.plan = std::make_shared<ObjectPlan>();
  return *info.plan;
}

// Looks the index up in the object's plan and reads the descriptors only the first time. The
// shared pointer lets a caller go on using the list even if the plan is dropped meanwhile. Null
// means that the object has no such index.
KeyFields cached_index_fields(uint32_t object, int index) {
  ObjectPlan& plan = object_plan(object);
  for (const auto& [number, fields] : plan.indexes)
    if (number == index) return fields;
  auto fields = std::make_shared<std::vector<KeyField>>();
  KeyFields found = read_index_fields(object, index, *fields) ? std::move(fields) : nullptr;
  // The plan is fetched again instead of reusing the reference from before the read, so the entry
  // goes into the plan the object has now. A null result is stored too, which spares the walk when
  // the same unknown index is asked for again.
  object_plan(object).indexes.emplace_back(index, found);
  return found;
}

// Gives the caller its own copy, which it may change without touching the cached list. On false,
// out keeps what it held.
bool index_fields(uint32_t object, int index, std::vector<KeyField>& out) {
  KeyFields fields = cached_index_fields(object, index);
  if (!fields) return false;
  out = *fields;
  return true;
}

namespace {

// Held by the caller for as long as it uses them.
KeyFields fields_or_die(uint32_t object, int index, const char *error) {
  // Callers dereference the result without a test, so a null list has to end in exec_error.
  KeyFields out = cached_index_fields(object, index);
  if (!out) exec_error("%s", error);
  return out;
}

// The rest of a key from field `from` on: lowest or highest values.
void complete_key(const std::vector<KeyField>& key, size_t from, bool forward) {
  for (size_t i = from; i < key.size(); i++) {
    const KeyField& k = key[i];
    // The key buffer is laid out like the record: a key field sits at its record offset, not
    // packed behind the field before it.
    unsigned char *at = key_buffer() + k.offset;
    // A descending field swaps the two ends. Forward gives an ascending field its lowest value and
    // a descending one its highest; backward gives the reverse.
    if (forward != k.descending) low_value(at, k.field.type);
    else high_value(at, k.field.type, k.field.letter);
  }
}

// The typed text stands for the field when the screen is entering it into
// this object (or into no object in particular, for a shared field).
bool typed_into(uint32_t field, uint32_t object) {
  const ScreenState& s = screen().state();
  if (!s.pending_field || s.pending_field != current_program()->table.ops() + field) return false;
  if (s.pending_object > 0) return uint32_t(s.pending_object) == object;
  // With no object named, the text counts for any object that takes part in joins, since these
  // share the field's value.
  return !object_no_joins(object);
}

// Index 0 in an access means the object's current index.
int access_index(const Access& a) { return a.index ? a.index : object_info(a.object).cur_index; }

// Copies n bytes of a field into every record on its join list (NO-JOINS
// ones too when asked) and into the program's field.
void copy_to_holders(const FieldInfo& f, const unsigned char *from, uint32_t source, bool no_joins_too) {
  ProgFrame& p = *current_program();
  // The whole array moves, and an occurs of 0 counts as one element: 8-byte elements with occurs 3
  // give 24 bytes, with occurs 0 they give 8.
  size_t n = size_t(f.elem_size) * size_t(std::max(f.occurs, 1));
  p.table.walk(f.joins, ot::record_field::size, ot::record_field::next_owner, [&](const ot::Rec& rf) {
    uint32_t holder = rf.get(ot::record_field::object);
    if (holder == source || (!no_joins_too && object_no_joins(holder))) return;
    uint32_t at = rf.get(ot::record_field::offset);
    if (at + n > size_t(record_length(holder))) optab_error_abort();
    unsigned char *place = record_area(holder) + at;
    if (place != from) std::memmove(place, from, n);
  });
  // A local field, or one with storage 0, has no place of its own in the program's data, so the
  // record copies are all there is to do.
  if (f.local || f.storage == 0) return;
  if (uint64_t(f.storage) + n > p.data.size()) optab_error_abort();
  unsigned char *storage = p.data.data() + f.storage;
  if (storage != from) std::memmove(storage, from, n);
}

void propagate_field(uint32_t object, uint32_t field, bool no_joins_too) {
  FieldInfo f = field_info(field);
  int at = object_rec_offs(object, field);
  size_t n = size_t(f.elem_size) * size_t(std::max(f.occurs, 1));
  if (at < 0 || size_t(at) + n > size_t(record_length(object))) optab_error_abort();
  copy_to_holders(f, record_area(object) + at, object, no_joins_too);
}

}  // namespace

Access read_access_checked(uint32_t access) {
  ot::Rec r = current_program()->table.rec(access, ot::access_desc::size);
  if (!r) optab_error_abort();
  // The record is of the descriptor's size: its fields lie inside.
  return decode_access(r.bytes());
}

namespace {

// The copies after a read of every field of the object, in the order
// propagate_field makes them.
void build_joins(uint32_t object, ObjectPlan& plan) {
  ProgFrame& p = *current_program();
  const ot::Table& t = p.table;
  plan.joins.clear();
  // Places are kept as offsets into the data area rather than as pointers, so the list stays
  // usable if that area is moved.
  auto in_data = [&](uint32_t holder) { return uint32_t(record_area(holder) - p.data.data()); };
  uint32_t base = in_data(object);
  int length = record_length(object);
  t.walk(t.rec(object, ot::object::size).get(ot::object::record), ot::record_field::size,
         ot::record_field::next_field, [&](const ot::Rec& e) {
           uint32_t field = e.get(ot::record_field::field);
           FieldInfo f = field_info(field);
           int at = object_rec_offs(object, field);
           size_t n = size_t(f.elem_size) * size_t(std::max(f.occurs, 1));
           if (at < 0 || size_t(at) + n > size_t(length)) optab_error_abort();
           uint32_t from = base + uint32_t(at);
           t.walk(f.joins, ot::record_field::size, ot::record_field::next_owner, [&](const ot::Rec& rf) {
             uint32_t holder = rf.get(ot::record_field::object);
             if (holder == object || object_no_joins(holder)) return;
             uint32_t hat = rf.get(ot::record_field::offset);
             if (hat + n > size_t(record_length(holder))) optab_error_abort();
             // For a record at 1000 with an 8-byte field at offset 20, and a holder's record at
             // 3000 with the field at 4, the copy is from 1020 to 3004, length 8. A holder sharing
             // the same place needs no copy and gets none.
             uint32_t to = in_data(holder) + hat;
             if (to != from) plan.joins.push_back({from, to, uint32_t(n)});
           });
           if (f.local || f.storage == 0) return;
           if (uint64_t(f.storage) + n > p.data.size()) optab_error_abort();
           if (f.storage != from) plan.joins.push_back({from, f.storage, uint32_t(n)});
         });
  // Set last, so that the list is taken as ready only when it is complete; a build that starts
  // over clears what was there.
  plan.joins_ready = true;
}

}  // namespace

void propagate_joined_fields(uint32_t object) {
  propagate_joined_fields(object, object_info(object));
}

void propagate_all_joins(uint32_t object, ObjectInfo& info) {
  // A plan with its copies made belongs to an object with joins: the
  // descriptor's flag was read when they were made.
  ObjectPlan *plan = info.plan.get();
  // A plan may exist for its index fields alone, so having one does not mean that the copies were
  // made.
  if (!plan || !plan->joins_ready) {
    if (ot::get_raw(object_desc(object), ot::object::flags) & ot::object::no_joins) return;
    plan = &object_plan(object);
    if (!plan->joins_ready) build_joins(object, *plan);
  }
  unsigned char *data = current_program()->data.data();
  // The bounds were tested when the list was built and are not tested here. The list therefore
  // holds only as long as the records and fields keep their places; memmove allows for places that
  // overlap.
  for (const ObjectPlan::Copy& c : plan->joins) std::memmove(data + c.to, data + c.from, c.length);
}

// Brings only the listed fields up to date, and unlike the copy of all fields it also reaches
// holders marked NO-JOINS. An object that is itself NO-JOINS passes nothing on.
void propagate_field_list(uint32_t object, uint32_t list) {
  if (!list) return propagate_joined_fields(object);
  if (object_no_joins(object)) return;
  current_program()->table.walk(list, ot::field_list::size, ot::field_list::next, [&](const ot::Rec& e) {
    propagate_field(object, e.get(ot::field_list::field), true);
  });
}

namespace {

// A key value that is a lone push of a field of the key field's own type
// (no subscript, not the field whose text is being typed): its bytes go
// into the key as an assignment copies them.  False leaves the value to
// the expression.
bool copy_key_value(const ot::Table& t, uint32_t item, const FieldInfo& key, unsigned char *at) {
  namespace fr = oprec::op_field_ref;
  // The operation code is the byte at offset 3. It is tested before the longer record of a field
  // push is read, since another operation may be shorter.
  if (!item || t.rec(item, ot::op::min_size).bytes()[3] != ot::op::FIELD) return false;
  ot::Rec v = t.rec(item, fr::subscript.at + fr::subscript.width);
  if (v.get(ot::op::next) != 0 || v.get(fr::subscript) != 0) return false;
  uint32_t field = v.get(fr::field), object = v.get(fr::object);
  const ScreenState& s = screen().state();
  // While text is being typed into this field, its stored bytes may not be the value meant, so the
  // expression has to supply it.
  if (s.pending_field && s.pending_field == t.ops() + field && s.pending_object == int(object))
    return false;
  FieldInfo from = field_info(field);
  // A longer source is cut to the key's size, 20 bytes into 12 copying the first 12. A shorter one
  // cannot fill the key field and is left to the expression.
  if (from.type != key.type || from.letter != key.letter || from.elem_size < key.elem_size) return false;
  std::memmove(at, field_element(from, object, 0, 0), key.elem_size);
  exec_state().curr_sub = 0;
  return true;
}

}  // namespace

// Fills the key buffer field by field: from the given values while they last, then up to the key
// count from typed text or the record, and the remainder with lowest or highest values. It must
// run before copy_key_to_record, which reads the buffer.
void movekeys(const Access& a) {
  const ot::Table& t = current_program()->table;
  uint32_t object = a.object;
  // Holding the list here keeps it alive while execute runs below, even if the object's plan goes.
  KeyFields held = fields_or_die(object, access_index(a), "Internal error - movekeys");
  const std::vector<KeyField>& key = *held;
  size_t k = size_t(a.key_count);
  // Without a key count the loop fills all the fields, so nothing is left to complete and the
  // direction has no effect.
  bool forward = k == 0 || !(a.mode & 0x0202);
  if (k == 0) k = key.size();
  uint32_t expr = a.key_values;
  size_t done = 0;
  // Values may run past the count. In a key of four fields, count 3 with one value takes field 0
  // from the value, 1 and 2 from text or record, and completes 3; count 1 with two values takes 0
  // and 1 from the values and completes 2 and 3.
  for (; done < key.size() && (expr || done < k); done++) {
    const KeyField& kf = key[done];
    unsigned char *at = key_buffer() + kf.offset;
    if (expr) {
      ot::Rec e = t.rec(expr, ot::expr_list::size);
      uint32_t item = e.get(ot::expr_list::item);
      if (!copy_key_value(t, item, kf.field, at)) {
        stack_clear();
        execute(item);
        pop_fld(at, kf.field.type, kf.field.letter);
      }
      expr = e.get(ot::expr_list::next);
    } else if (typed_into(kf.field.desc, object)) {
      const std::string& text = screen().state().pending_text;
      // Typed text takes the same way as an expression's result, over the stack, so that pop_fld
      // converts it to the key field's type.
      stack_clear();
      push_tmp(text.data(), static_cast<type_word>(text.size() & TW_ALPHA_LEN));
      pop_fld(at, kf.field.type, kf.field.letter);
    } else {
      std::memcpy(at, record_area(object) + kf.offset, kf.field.elem_size);
    }
  }
  complete_key(key, done, forward);
}

// Puts the counted key fields from the buffer into the record and joins each one. Fields beyond
// the count are left out, which keeps the lowest and highest fillers of movekeys from reaching the
// record.
void copy_key_to_record(const Access& a) {
  uint32_t object = a.object;
  KeyFields held = fields_or_die(object, access_index(a), "Internal error - movekeys");
  const std::vector<KeyField>& key = *held;
  size_t k = size_t(a.key_count);
  if (k == 0 || k > key.size()) k = key.size();
  exec_state().curr_sub = 0;
  for (size_t i = 0; i < k; i++) {
    unsigned char *to = field_element(key[i].field, object, 0, 0);
    std::memcpy(to, key_buffer() + key[i].offset, key[i].field.elem_size);
    join_field(key[i].field.desc, object);
  }
}

// Compares the key in the key buffer with the object's record over the first count fields, or the
// whole key when count is 0 or too large. It goes by the current index, so that must be the one
// the key was read by. In a group read the buffer holds the record just read and the record area
// still the earlier one, so the test has to come before the copy.
int is_same(uint32_t object, int count) {
  KeyFields held = fields_or_die(object, object_info(object).cur_index, "Internal error - is_same");
  const std::vector<KeyField>& key = *held;
  size_t k = count <= 0 || size_t(count) > key.size() ? key.size() : size_t(count);
  int16_t sub = exec_state().curr_sub;
  int same = 1;
  for (size_t i = 0; i < k && same; i++) {
    const KeyField& kf = key[i];
    const unsigned char *mine = field_element(kf.field, object, 0, 0);
    if (key_cmp(key_buffer() + kf.offset, mine, kf.field.elem_size, kf.field.type) != 0) same = 0;
  }
  // The current subscript is put back, so the comparison leaves no trace in the running statement.
  exec_state().curr_sub = sub;
  return same;
}

// Takes the first count fields from the record and completes the others, giving a key at one edge
// of the record's group. For DIFFERENT with NEXT, forward is false: with two ascending fields,
// count 1 and a record of 5 and 3, the key becomes 5 and the highest value, at the group's far
// end.
void fill_key(uint32_t object, int count, bool forward) {
  KeyFields held = fields_or_die(object, object_info(object).cur_index, "Internal error - fill_key");
  const std::vector<KeyField>& key = *held;
  size_t k = count <= 0 || size_t(count) > key.size() ? key.size() : size_t(count);
  for (size_t i = 0; i < k; i++)
    std::memcpy(key_buffer() + key[i].offset, record_area(object) + key[i].offset, key[i].field.elem_size);
  complete_key(key, k, forward);
}

}  // namespace kor
