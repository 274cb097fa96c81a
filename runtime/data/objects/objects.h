// Database objects: the run-time entry of each table a program names
// (ObjectInfo, prog_frame.h), the choice of its driver by file-type
// letter, its file name, opening with create, truncate, temporary and
// exclusive modes, closing with a kept position so that an object closed
// for want of file handles reopens where it was, CLOSE ALL, REMOVE, file
// statistics and the freeing of file handles by least-recent use.
//
// Objects are named by the offset of their object_desc in the current
// program's table; the routines work on the current program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/btrieve.h"
#include "runtime/data/file_driver.h"
#include "runtime/interp/frames/prog_frame.h"

namespace kor {

// obj_flags bits.
inline constexpr uint32_t of_exclusive = 0x00000001;
inline constexpr uint32_t of_read_only = 0x00000002;
inline constexpr uint32_t of_local = 0x00000004;
inline constexpr uint32_t of_temporary = 0x00000008;
inline constexpr uint32_t of_did_insert = 0x00000100;
inline constexpr uint32_t of_did_delete = 0x00000200;
inline constexpr uint32_t of_did_update = 0x00000400;
inline constexpr uint32_t of_read_back = 0x00000800;
inline constexpr uint32_t of_read_fwd = 0x00001000;
inline constexpr uint32_t of_lost = 0x00010000;
inline constexpr uint32_t of_no_pre_write = 0x00020000;
inline constexpr uint32_t of_in_transaction = 0x00040000;
inline constexpr uint32_t of_reverse = 0x00080000;
inline constexpr uint32_t of_inserted = 0x00100000;
inline constexpr uint32_t of_updated = 0x00200000;
inline constexpr uint32_t of_server_held = 0x00400000;
inline constexpr uint32_t of_log_restarted = 0x00800000;
// Plain files read and written strictly (flag_strict_lines); set after the open.
inline constexpr uint32_t of_strict_lines = 0x01000000;
inline constexpr uint32_t of_reposition = 0x02000000;
inline constexpr uint32_t of_screen_held = 0x04000000;
inline constexpr uint32_t of_no_version = 0x08000000;
inline constexpr uint32_t of_no_current = of_at_start | of_at_end | of_lost;
// Bits an open keeps.
inline constexpr uint32_t of_kept_at_open = 0x0401000A;

// lock_state bits.
inline constexpr int16_t lock_record = 0x0001, lock_exclusive = 0x0004;

// OPEN mode bits.
inline constexpr int open_lock = 0x0001, open_read_only = 0x0002, open_local = 0x0004,
                     open_temporary = 0x0008, open_create_mode = 0x0010,
                     open_truncate = 0x0020, open_append = 0x0040, open_private_mode = 0x0080,
                     open_index_on_close = 0x0100, open_server_bit = 0x0200;

// Longest FILE IS text and longest expanded name.
inline constexpr size_t max_file_is = 259, max_file_name = 258;

// Process-wide state of the object layer.
struct ObjectState {
  uint32_t use_counter = 0;
  bool internal_get = false;      // a read made for another statement
  ObjectInfo *get_with_read = nullptr;  // the next read of this entry counts a get too
  file_driver driver = nullptr;   // the driver chosen last
  uint32_t driver_object = 0;     // and the object it serves
  char driver_letter = 0;         // the file-type letter it was found for
  bool server_read_only = false;  // the file server refuses writes
  bool server_keeps_isam = false; // the file server holds ISAM files itself
  bool option_c = false;          // runtime option -c
};
extern ObjectState the_object_state;
inline ObjectState& object_state() { return the_object_state; }

// Whether i indexes an element of v: i < v.size() worked out on the
// vector's bytes, without a division by the element's size.
// (A 32-bit index times the size cannot overflow.)
template <class T>
inline bool holds_index(const std::vector<T>& v, uint32_t i) {
  static_assert(sizeof(T) < (size_t(1) << 31));
  auto bytes = size_t(reinterpret_cast<const char *>(v.data() + v.size()) -
                      reinterpret_cast<const char *>(v.data()));
  return uint64_t(i) * sizeof(T) < bytes;
}

// The entry of an object of the current program (ends the program as a
// broken table when the number is out of range).
ObjectInfo& object_info_checked(uint32_t object);
inline ObjectInfo& object_info(uint32_t object) {
  // The common case, a descriptor inside the loaded table, in line: every
  // record operation asks for its entry many times.
  ProgFrame *p = current_program();
  if (p) {
    const optab::Table& t = p->table;
    if (t.ops() && object >= optab::header::size && object <= t.ops_length() &&
        optab::object::size <= t.ops_length() - object) {
      uint32_t n = optab::get_raw(t.ops() + object, optab::object::number);
      if (holds_index(p->objects, n)) return p->objects[n];
    }
  }
  return object_info_checked(object);
}
// The bytes of the object's descriptor in the current program's table;
// one outside the table ends the program as a broken table.
const unsigned char *object_desc_checked(uint32_t object);
inline const unsigned char *object_desc(uint32_t object) {
  ProgFrame *p = current_program();
  if (p) {
    const optab::Table& t = p->table;
    if (t.ops() && object >= optab::header::size && object <= t.ops_length() &&
        optab::object::size <= t.ops_length() - object)
      return t.ops() + object;
  }
  return object_desc_checked(object);
}
// The object's name, for messages.
std::string object_name(uint32_t object);

// Every object_desc of the current program, in table order.
std::vector<uint32_t> program_objects();

// The letter of the driver in use, else the descriptor's.
char object_letter(uint32_t object);

// Driver choice: makes the driver of the object's letter current.
file_driver select_driver(uint32_t object);
// The driver's flags of the object's state: transaction, temporary,
// local or server slot.
inline uint32_t file_call_flags(const ObjectInfo& info) {
  uint32_t f = info.obj_flags, out = 0;
  if (f & of_in_transaction) out |= flag_transaction;
  if (f & of_temporary) out |= 0x1000;
  if (f & of_local) out |= flag_local;
  else out |= f & flag_server_slot;
  if (f & of_strict_lines) out |= flag_strict_lines;
  return out;
}
inline uint32_t file_call_flags(uint32_t object) { return file_call_flags(object_info(object)); }
uint32_t get_mode_flags(uint32_t mode);
int16_t key_segment_type(uint16_t type, int size);
bool is_empty_position(const unsigned char *position);

// Calls the current driver for the object, within the program's table base.
int object_call(uint32_t object, int op, uint32_t flags, int handle, void *buffer, int length,
                int key_no, uint32_t fields);
// The same for the object's entry, already at hand.
int object_call(uint32_t object, ObjectInfo& info, int op, uint32_t flags, int handle, void *buffer,
                int length, int key_no, uint32_t fields);
// The current program's areas as a table base.
inline TableBase program_base() {
  ProgFrame *p = current_program();
  return TableBase{p->table.ops(), p->table.ops_length(), p->data.data(), p->data.size()};
}
// object_call(object, info, op_read, flags, info.handle, ...), straight to
// the record-manager driver's read for an object of type I.
inline int object_read_call(uint32_t object, ObjectInfo& info, uint32_t flags, void *buffer,
                            int length, int key_no, uint32_t fields) {
  if (info.driver_letter != 'I') {
    // A delimited file's driver answers the length of the line it read:
    // any count is a record read.
    int r = object_call(object, info, op_read, flags, info.handle, buffer, length, key_no, fields);
    return r > 0 ? 0 : r;
  }
  ProgFrame *p = current_program();
  const key_desc *keys = info.key_descs.empty() ? nullptr : info.key_descs.data();
  return btrieve_read(program_base(), flags, info.handle, buffer, length, keys, key_no,
                      p->table.ops() + object, fields);
}

// The field's offset in the object's record; a field the object does not
// hold ends the program ("Internal error in rec_offs").
int object_rec_offs(uint32_t object, uint32_t field);

// The resolved path for the driver, NUL-terminated, with the file server
// checked; false with 114 when it is too long.
bool driver_path(uint32_t object, std::vector<char>& out);

// File names.
std::string object_file_name(uint32_t object);
// A file name followed by an object's version character, when that is
// above blank (DEL is none): the name object_file_name gives.
std::string with_version_char(std::string name, unsigned char version);
std::string resolve_file_path(uint32_t object);
void check_file_server(uint32_t object);

void build_key_desc(uint32_t object);
// Indexes handed to the driver at open: those before the first DB-only
// index, every one for a server-held file.
int open_index_count(uint32_t object);

// The file server joined to the run (connect at start, the database-state
// notice, the shutdown at exit); note_server_state copies the server's
// read-only flag and level into the object state.
void install_file_server();
void note_server_state();

// Opening: 0, or a negative handle when caller_handles and it failed.
int open_object(uint32_t object, uint32_t name_expr, int mode, uint32_t field_list,
                bool caller_handles);
int open_object_quiet(uint32_t object, uint32_t name_expr, int mode, uint32_t field_list,
                      bool caller_handles);
int open_existing_file(uint32_t object, int mode, uint32_t field_list);
int open_new_file(uint32_t object, int mode);
// Opens a closed object with its remembered modes (the record statements).
int open_closed_object(uint32_t object, bool caller_handles);
inline int ensure_open(uint32_t object, bool caller_handles) {
  return object_info(object).handle >= 0 ? 0 : open_closed_object(object, caller_handles);
}

// Closing.
int close_object(uint32_t object, int keep_position);
uint32_t close_program_objects(int final);
int close_all_objects(int final);
int remove_object(uint32_t object);
int stat_object(uint32_t object, void *buffer, int key_number);

// Handle freeing: 1 when a file was closed.
int free_file_handle(int retry, int isam);
bool release_object_handle();
// The SELECT engine's open sort files, candidates of the ISAM pool: the
// program's oldest one (with its stamp), and closing it with its
// position kept.  Installed by the SELECT engine; none until then.
struct SortFilePool {
  void *(*oldest)(ProgFrame *program, uint32_t *stamp) = nullptr;
  void (*close)(void *file) = nullptr;
};
void set_sort_file_pool(const SortFilePool& pool);

// Statuses that mean no file handle is free.
inline bool no_handle_status(int s) { return s == 24 || s == 104 || s == -86 || s == -87; }

}  // namespace kor
