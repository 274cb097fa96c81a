// INITIALISE, SAVE and PUSH, RESTORE and POP, and the record assignment
// between objects.  An object keeps one saved copy of its record (SAVE)
// and a stack of pushed copies (PUSH), both kept until the run ends.
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "runtime/base/messages/fatal.h"
#include "runtime/data/objects/audit.h"
#include "runtime/data/objects/key_assembly.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/record_statements.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/run/fatal_reports.h"

namespace kor {

namespace ot = optab;

namespace {

using Copy = std::vector<unsigned char>;

// One pushed record, linked to the one pushed before it. The head hangs on the object's
// save_stack, and each node owns its bytes until a POP or free_saved_records deletes it.
struct PushedCopy {
  PushedCopy *next = nullptr;
  Copy record;
};

// The fields of a name_list or field_list (both have next and the field
// at the same places).
std::vector<uint32_t> listed_fields(uint32_t list) {
  std::vector<uint32_t> out;
  current_program()->table.walk(list, ot::name_list::size, ot::name_list::next,
                                [&](const ot::Rec& e) { out.push_back(e.get(ot::name_list::item)); });
  return out;
}

bool listed(const std::vector<uint32_t>& list, uint32_t field) {
  for (uint32_t f : list)
    if (f == field) return true;
  return false;
}

// The record fields of the object with their offsets.
struct RecordField {
  uint32_t field = 0;
  int offset = 0;
};
std::vector<RecordField> record_fields(uint32_t object) {
  const ot::Table& t = current_program()->table;
  std::vector<RecordField> out;
  uint32_t first = t.rec(object, ot::object::size).get(ot::object::record);
  t.walk(first, ot::record_field::size, ot::record_field::next_field, [&](const ot::Rec& e) {
    out.push_back({e.get(ot::record_field::field), int(e.get(ot::record_field::offset))});
  });
  return out;
}

// The bytes of a whole field, checked against the record.
size_t field_extent(uint32_t object, const FieldInfo& f, int offset) {
  // An occurs of 0 counts as one element. Elements of 4 bytes occurring 3 times at offset 10 need
  // a record of at least 22 bytes; a shorter one, or a negative offset, aborts as a damaged table.
  size_t size = size_t(f.elem_size) * size_t(std::max(f.occurs, 1));
  if (offset < 0 || size_t(offset) + size > size_t(record_length(object))) optab_error_abort();
  return size;
}

// Copies the whole record buffer. Running out of memory is turned into the runtime's own fatal
// message instead of an exception passing through the interpreter.
Copy new_copy(uint32_t object) {
  try {
    return Copy(record_area(object), record_area(object) + record_length(object));
  } catch (const std::bad_alloc&) {
    misc_error("Can't allocate memory (errno=%d)", ENOMEM);
  }
}

}  // namespace

// Fills all elements at once with a single byte: an A field of 5 bytes occurring twice gets 10
// spaces, B and Z get the character 0, and other types zero bytes. The caller must have checked
// that the whole field fits at address.
void initialise_field(uint32_t field, unsigned char *address) {
  FieldInfo f = field_info(field);
  size_t size = size_t(f.elem_size) * size_t(std::max(f.occurs, 1));
  int fill = 0;  // floating zero is all zero bits too
  if (f.letter == 'A') fill = ' ';
  else if (f.letter == 'B' || f.letter == 'Z') fill = '0';
  std::memset(address, fill, size);
}

void initialise_record(uint32_t object, uint32_t leaving_list) {
  std::vector<uint32_t> leaving = listed_fields(leaving_list);
  unsigned char *rec = record_area(object);
  for (const RecordField& rf : record_fields(object)) {
    if (listed(leaving, rf.field)) continue;
    // Called for its check alone: it aborts before the fill below could run past the record.
    field_extent(object, field_info(rf.field), rf.offset);
    initialise_field(rf.field, rec + rf.offset);
  }
  // Runs once after all fields are set, so the joined fields are taken from the finished record.
  propagate_joined_fields(object);
}

void save_record(uint32_t object, bool stack) {
  ObjectInfo& info = object_info(object);
  if (stack) {
    auto *node = new (std::nothrow) PushedCopy;
    if (!node) misc_error("Can't allocate memory (errno=%d)", ENOMEM);
    // The node is filled before it is linked, so the stack never holds a node without its record.
    node->record = new_copy(object);
    node->next = static_cast<PushedCopy *>(info.save_stack);
    info.save_stack = node;
    return;
  }
  // The slot is made by the first SAVE and reused afterwards; a later SAVE replaces the copy,
  // whereas each PUSH adds one.
  auto *slot = static_cast<Copy *>(info.save_slot);
  if (!slot) {
    slot = new (std::nothrow) Copy;
    if (!slot) misc_error("Can't allocate memory (errno=%d)", ENOMEM);
    info.save_slot = slot;
  }
  *slot = new_copy(object);
}

void restore_saved_record(uint32_t object, uint32_t field_list, int flags) {
  ObjectInfo& info = object_info(object);
  bool pop = flags & 1, fields_named = flags & 4;
  auto *top = static_cast<PushedCopy *>(info.save_stack);
  // Null when there is nothing to take from: POP on an empty stack, or RESTORE before any SAVE.
  // The fields that would have been restored are then initialised instead.
  const Copy *source = pop ? (top ? &top->record : nullptr) : static_cast<Copy *>(info.save_slot);
  std::vector<uint32_t> list = listed_fields(field_list);
  unsigned char *rec = record_area(object);
  if (!source) {
    // Without a list, or with one naming the fields to leave alone, this is just what
    // initialise_record does, joined fields included. The early return skips no pop, since a POP
    // without a source has no top node.
    if (!(fields_named && field_list)) {
      initialise_record(object, field_list);
      return;
    }
    for (const RecordField& rf : record_fields(object))
      if (listed(list, rf.field)) initialise_field(rf.field, rec + rf.offset);
  } else if (field_list) {
    for (const RecordField& rf : record_fields(object)) {
      // Flag 4 turns the list's meaning round. With fields 1, 2 and 3 and a list of 2, the flag
      // restores only 2; without it, 1 and 3 are restored and 2 keeps its present value.
      if (listed(list, rf.field) != fields_named) continue;
      size_t size = field_extent(object, field_info(rf.field), rf.offset);
      std::memcpy(rec + rf.offset, source->data() + rf.offset, size);
    }
  } else if (!(flags & 2)) {
    // Reached without a field list. With flag 2 nothing is copied, but a POP still discards its
    // top copy below.
    std::memcpy(rec, source->data(), std::min(source->size(), size_t(record_length(object))));
  }
  propagate_joined_fields(object);
  // The node is freed only now, because source points into it during the copying.
  if (pop && top) {
    info.save_stack = top->next;
    delete top;
  }
}

// Leaves both pointers null, so a second call finds nothing to free and a later SAVE or PUSH
// starts afresh.
void free_saved_records(uint32_t object) {
  ObjectInfo& info = object_info(object);
  delete static_cast<Copy *>(info.save_slot);
  info.save_slot = nullptr;
  while (auto *top = static_cast<PushedCopy *>(info.save_stack)) {
    info.save_stack = top->next;
    delete top;
  }
}

namespace {

// One whole field from one place to another, its copies following.
void copy_whole_field(uint32_t field, uint32_t to_object, const unsigned char *from,
                      unsigned char *to) {
  FieldInfo f = field_info(field);
  size_t size = size_t(f.elem_size) * size_t(std::max(f.occurs, 1));
  // The join below is done even when both places are the same and no bytes move.
  if (from != to) std::memmove(to, from, size);
  exec_state().curr_sub = 0;
  join_field(field, to_object);
}

}  // namespace

// With two objects, fields are paired by identity and not by offset or order; a field that the
// right record lacks leaves the left one unchanged. With one object, the other side is the fields'
// own storage.
void copy_fields(uint32_t left, uint32_t right) {
  if (left && right) {
    std::vector<RecordField> lf = record_fields(left), rf = record_fields(right);
    size_t from = 0;
    for (const RecordField& l : lf) {
      size_t found = rf.size();
      for (size_t i = 0; i < rf.size() && found == rf.size(); i++) {
        // The search starts after the last match and wraps round, so records in the same order
        // match at the first try. With right fields 7, 8, 9 and left 8, 9, 7, field 8 is found at
        // 1, 9 at once at 2, then 7 at 3 % 3 = 0. An empty right record never reaches the
        // division.
        size_t at = (from + i) % rf.size();
        if (rf[at].field == l.field) found = at;
      }
      if (found == rf.size()) continue;
      from = found + 1;
      copy_whole_field(l.field, left, field_address(l.field, 0, right),
                       field_address(l.field, 0, left));
    }
    return;
  }
  uint32_t object = left ? left : right;
  for (const RecordField& r : record_fields(object)) {
    // A field with storage 0 is skipped, as this form needs a place outside the record to copy to
    // or from.
    if (field_info(r.field).storage == 0) continue;
    unsigned char *in_record = field_address(r.field, 0, object);
    unsigned char *own = field_address(r.field, 0, 0);
    // With only right given, the record goes out to the fields; with only left, the fields go into
    // the record. The object passed on is that of the destination, 0 for a field's own storage.
    if (right) copy_whole_field(r.field, 0, in_record, own);
    else copy_whole_field(r.field, object, own, in_record);
  }
}

}  // namespace kor
