// The object entry and its descriptor, the driver choice by file-type
// letter, and the translation of object state and statement modes into
// the driver's flag word.
#include <cstring>

#include "runtime/data/btrieve.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/table_base.h"
#include "runtime/interp/run/fatal_reports.h"

namespace kor {

namespace ot = optab;

// Leads from an object's offset in the operations table to its entry, its driver and finally the
// driver call. descriptor checks the offset, object_info_checked uses the number found there to
// index the program's entries, and select_driver settles the file-type letter and finds the
// driver. object_call joins these steps and is the way the record operations reach a driver. The
// driver found last is remembered in the shared ObjectState.
ObjectState the_object_state;

namespace {

// A table error is caught here and ends in the same message as a missing program.
ot::Rec descriptor(uint32_t object) {
  ProgFrame *p = current_program();
  if (!p || !p->loaded()) exec_error("Internal error in operations table - aborting");
  try {
    return p->table.rec(object, ot::object::size);
  } catch (const ot::Error&) {
    exec_error("Internal error in operations table - aborting");
  }
}

}  // namespace

const unsigned char *object_desc_checked(uint32_t object) { return descriptor(object).bytes(); }

ObjectInfo& object_info_checked(uint32_t object) {
  uint32_t n = descriptor(object).get(ot::object::number);
  std::vector<ObjectInfo>& all = current_program()->objects;
  // The number comes from the table, so it is checked against the entries: with 5 entries, 4 is
  // the last one accepted.
  if (n >= all.size()) exec_error("Internal error in operations table - aborting");
  return all[n];
}

std::string object_name(uint32_t object) {
  try {
    return current_program()->table.name(descriptor(object).get(ot::object::name));
  } catch (const ot::Error&) {
    return "";
  }
}

// The letter in the entry wins over the descriptor's, as an open may have switched an ISAM object
// to 'M'. Asking does not store the letter; select_driver does.
char object_letter(uint32_t object) {
  char l = object_info(object).driver_letter;
  return l ? l : static_cast<char>(descriptor(object).get(ot::object::file_type));
}

namespace {

file_driver select_driver(uint32_t object, ObjectInfo& info) {
  ObjectState& st = object_state();
  // A letter of 0 means not chosen yet. It is filled in here and then looked up with find_driver,
  // without trying the remembered driver.
  if (info.driver_letter == 0)
    info.driver_letter = static_cast<char>(descriptor(object).get(ot::object::file_type));
  else if (st.driver && info.driver_letter == st.driver_letter) {
    // The driver depends on the letter alone: the one found last serves.
    st.driver_object = object;
    return st.driver;
  }
  file_driver d = find_driver(info.driver_letter);
  if (!d)
    misc_error("FILE TYPE OF '%c' FOR OBJECT '%s' IS UNKNOWN", info.driver_letter,
               object_name(object).c_str());
  st.driver = d;
  st.driver_letter = info.driver_letter;
  st.driver_object = object;
  return d;
}

}  // namespace

file_driver select_driver(uint32_t object) { return select_driver(object, object_info(object)); }

// Several direction bits may be set, but one mode comes out, with the lock added on its own:
// 0x0043 has bits 1, 2 and 0x40 and gives mode_next with mode_lock.
uint32_t get_mode_flags(uint32_t mode) {
  // The first direction bit in this order names the driver's mode.
  uint32_t out = (mode & 0x0001)   ? mode_next
                 : (mode & 0x0002) ? mode_prev
                 : (mode & 0x0010) ? mode_first
                 : (mode & 0x0020) ? mode_last
                 : (mode & 0x0100) ? mode_before
                 : (mode & 0x0200) ? mode_after
                 : (mode & 0x0080) ? mode_current
                                   : 0;
  if (mode & 0x0040) out |= mode_lock;
  return out;
}

int16_t key_segment_type(uint16_t type, int size) { return key_type_code(type, size); }

// A position counts as none when its bytes are all zero, which is how fill(0) marks a saved
// position as forgotten.
bool is_empty_position(const unsigned char *position) {
  for (int i = 0; i < position_size; i++)
    if (position[i]) return false;
  return true;
}

int object_rec_offs(uint32_t object, uint32_t field) {
  // rec_offs finds its tables through the base set by this scope, which lasts until the return.
  TableBaseScope scope(program_base());
  return rec_offs(object, field);
}

int object_call(uint32_t object, int op, uint32_t flags, int handle, void *buffer, int length,
                int key_no, uint32_t fields) {
  return object_call(object, object_info(object), op, flags, handle, buffer, length, key_no, fields);
}

int object_call(uint32_t object, ObjectInfo& info, int op, uint32_t flags, int handle, void *buffer,
                int length, int key_no, uint32_t fields) {
  ProgFrame *p = current_program();
  file_driver d = select_driver(object, info);
  TableBaseScope scope(program_base());
  // Without key descriptions the driver gets a null pointer, so an ISAM object needs
  // build_key_desc before its open.
  const key_desc *keys = info.key_descs.empty() ? nullptr : info.key_descs.data();
  return d(op, flags, handle, buffer, length, keys, key_no, p->table.ops() + object, fields);
}

}  // namespace kor
