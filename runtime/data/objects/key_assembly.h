// Joined fields and key assembly: after a read the copies of an object's
// fields in the other records that hold them follow; the key values of a
// GET, POSITION or LOOKUP are evaluated into the key buffer (a key field
// being typed into on the screen gives its typed text) and completed with
// lowest or highest values, compared with the record's key, and copied
// back into the record's key fields.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/frames/prog_frame.h"

namespace kor {

// An access_desc as read from the table; GET rewrites a copy of it.
struct Access {
  uint32_t object = 0;
  int key_count = 0;      // key values given (0: all key fields)
  int index = 0;          // 0: the current index
  uint32_t mode = 0;
  uint32_t fields = 0;    // field list
  uint32_t key_values = 0;
};
// The fields of the descriptor's bytes.
inline Access decode_access(const unsigned char *d) {
  namespace ad = optab::access_desc;
  Access a;
  a.object = optab::get_raw(d, ad::object);
  a.key_count = int(optab::get_raw(d, ad::key_count));
  a.index = int(optab::get_raw(d, ad::index));
  a.mode = optab::get_raw(d, ad::mode);
  a.fields = optab::get_raw(d, ad::fields);
  a.key_values = optab::get_raw(d, ad::key_values);
  return a;
}
// The descriptor found through the table's own checks (a broken table
// ends the program).
Access read_access_checked(uint32_t access);
inline Access read_access(uint32_t access) {
  // The common case, a descriptor inside the loaded table, read in place.
  const optab::Table& t = current_program()->table;
  if (!t.ops() || access < optab::header::size || access > t.ops_length() ||
      optab::access_desc::size > t.ops_length() - access)
    return read_access_checked(access);
  return decode_access(t.ops() + access);
}

// One key field of an index: the field, its offset in the record (and the
// key buffer), its direction.
struct KeyField {
  FieldInfo field;
  int offset = 0;
  bool descending = false;
};
// The key fields of the object's index; false when it has no such index.
bool index_fields(uint32_t object, int index, std::vector<KeyField>& out);

// What the reads need of an object's descriptor, read from the table on
// first use and kept with the object's entry (so for as long as its
// program stays loaded): the copies that bring the joined fields up to
// date after a read, and the key fields of each index asked for.
using KeyFields = std::shared_ptr<const std::vector<KeyField>>;
struct ObjectPlan {
  ObjectPlan() = default;
  ObjectPlan(const ObjectPlan&) = delete;
  ObjectPlan& operator=(const ObjectPlan&) = delete;
  ~ObjectPlan();  // forgets the GETs decoded with it (get_statement.cpp)
  struct Copy {
    uint32_t from, to, length;  // offsets in the program's data area
  };
  bool joins_ready = false;
  std::vector<Copy> joins;
  std::vector<std::pair<int, KeyFields>> indexes;  // none: the object has no such index
};
// The object's plan, made on first use.
ObjectPlan& object_plan(uint32_t object);
// The key fields of the index, or none when the object has no such index.
KeyFields cached_index_fields(uint32_t object, int index);

// After a read: every field of the object into the other records (and
// the program's field); nothing for a NO-JOINS object.
void propagate_joined_fields(uint32_t object);
// The same with the object's entry at hand.
void propagate_all_joins(uint32_t object, ObjectInfo& info);
inline void propagate_joined_fields(uint32_t object, ObjectInfo& info) {
  // Most objects have none: known once their copies were worked out.
  const ObjectPlan *plan = info.plan.get();
  if (plan && plan->joins_ready && plan->joins.empty()) return;
  propagate_all_joins(object, info);
}
// The same for the listed fields only (none: every field); the other
// records are written also when their objects are NO-JOINS.
void propagate_field_list(uint32_t object, uint32_t list);

// The access's key values into the key buffer, the rest of the index's
// key fields completed (forward: ascending fields lowest; PREVIOUS or
// after: highest; descending fields the other way round).
void movekeys(const Access& access);
inline void movekeys(uint32_t access) { movekeys(read_access(access)); }
// The access's first key values from the key buffer into the record's key
// fields (the shared fields, or a NO-JOINS object's own record).
void copy_key_to_record(const Access& access);
// 1 when the first count key fields (0: all) of the current index are
// equal in the key buffer and in the record.
int is_same(uint32_t object, int count);
// The first count key fields (0: all) of the current index from the
// record into the key buffer, the rest completed as movekeys does.
void fill_key(uint32_t object, int count, bool forward);

}  // namespace kor
