// The file-driver call: one argument list for every kind of data file,
// the operation codes and flag bits it takes, the status word iserrno
// every driver leaves its failures in, the position of the record last
// read, and the driver table that maps a file-type letter to its driver.
//
//   result = driver(op, flags, handle, buffer, length, keys, key_no, object, fields);
//
// buffer   the record buffer; for op_open, op_remove and op_exists the
//          NUL-terminated file name; for op_stat the stat_record (key
//          number 0) or a key_desc (an index number); for op_temp_name
//          the buffer that receives the name.
// length   the record length (op_temp_name: the size of the name buffer).
// keys     the object's key descriptions (creation, file servers).
// key_no   op_open: the number of indexes; reads and starts: the 1-based
//          index; op_stat: 0, -1 or an index number.
// object   the object_desc, in the current table base (nullptr: none).
// fields   0, or the offset of a field list in the current table base:
//          reads convert and updates change only the listed fields.
// The result is 0 (op_open: the handle), or -1 with the status in iserrno.
#pragma once
#include <cstdint>

namespace kor {

// The status of the last failing call of the file layer: system error
// numbers, 100..149 file codes, 10000..10011 the runtime's own codes, and
// negated record-manager statuses.
extern int32_t iserrno;

// Operation codes.
enum file_op : int {
  op_open = 1,
  op_close = 2,
  op_start = 3,
  op_read = 4,
  op_insert = 7,
  op_update = 8,
  op_delete = 9,
  op_unlock = 10,
  op_remove = 11,
  op_stat = 12,
  op_get_position = 13,
  op_get_direct = 14,
  op_close_all = 15,
  op_begin = 16,
  op_commit = 17,
  op_abort = 18,
  op_chdir = 19,
  op_getcwd = 20,
  op_reset = 21,
  op_exists = 22,
  op_server_env = 23,
  op_server_info = 24,
  op_get_direct_alt = 25,
  op_check_level = 26,
  op_temp_name = 27,
  op_restore = 28,
};
inline constexpr int op_first = 1, op_last = 28;

// Flag bits.
inline constexpr uint32_t open_create = 0x0001;
inline constexpr uint32_t flag_transaction = 0x0002;
inline constexpr uint32_t open_readonly = 0x0004;
inline constexpr uint32_t flag_local = 0x0008;
inline constexpr uint32_t mode_next = 0x0010;
inline constexpr uint32_t mode_prev = 0x0020;
inline constexpr uint32_t mode_current = 0x0040;
inline constexpr uint32_t mode_first = 0x0080;
inline constexpr uint32_t mode_last = 0x0100;
inline constexpr uint32_t mode_before = 0x0200;
inline constexpr uint32_t mode_after = 0x0400;
inline constexpr uint32_t open_private = 0x0800;
inline constexpr uint32_t mode_lock = 0x8000;
// Delimited files: a read fails with 105 on a line whose values do not
// match the fields one for one, or one that is not of its field's type; a
// write fails with 102 on a text holding a line end (E: or the separator).
inline constexpr uint32_t flag_strict_lines = 0x00010000;
inline constexpr uint32_t flag_server_slot = 0x70000000;

// File-layer status codes the drivers set.
enum file_status : int {
  st_duplicate = 100,
  st_not_open = 101,
  st_bad_argument = 102,
  st_bad_key = 103,
  st_too_many_files = 104,
  st_bad_definition = 105,
  st_locked = 107,
  st_end_of_file = 110,
  st_not_found = 111,
  st_no_current = 112,
  st_name_too_long = 114,
  st_disk_full = 131,
  st_record_too_long = 132,
  st_no_locks = 134,
  st_server_lacks = 10008,
  st_too_many_servers = 10009,
  st_network_refused = 10010,
};

// The position of the record last read or written: local drivers keep a
// 32-bit position in its first 4 bytes, a file server fills all 18.
inline constexpr int position_size = 18;
extern unsigned char position_buffer[position_size];

// op_stat with key number 0.
struct stat_record {
  int16_t n_indexes;
  int16_t record_length;
  int16_t reserved;
  int32_t n_records;  // -1: not known
};

// One index of an object, as the drivers compare its keys: 30 signed
// 16-bit words (60 bytes).  Key tables hold at most 8 fields; op_stat of
// an index puts the total of its segment lengths in the 9th slot's offset.
inline constexpr int key_desc_slots = 9;
struct key_segment {
  int16_t offset;
  int16_t length;
  int16_t seg_type;  // below, | 0x80 descending
};
struct key_desc {
  int16_t dups_allowed;
  int16_t n_segments;
  key_segment seg[key_desc_slots];
  int16_t spare;
};
static_assert(sizeof(key_desc) == 60);
inline constexpr int16_t seg_bytes = 0, seg_int16 = 1, seg_int32 = 2, seg_double = 3,
                         seg_float = 4, seg_descending = 0x80;

// The key type code of a field by its type word and element size:
// floating 4 (single) or 3 (double), signed binary 1 (up to 2 bytes) or 2
// (up to 4), everything else compared as bytes.
inline constexpr int16_t key_type_code(uint16_t type, int size) {
  if (type & 0x4000) return size < 5 ? seg_float : seg_double;
  if ((type & 0x7800) == 0x2000 && (type & 0x0400)) return size <= 2 ? seg_int16 : size <= 4 ? seg_int32 : seg_bytes;
  return seg_bytes;
}

using file_driver = int (*)(int op, uint32_t flags, int handle, void *buffer, int length,
                            const key_desc *keys, int key_no, const unsigned char *object,
                            uint32_t fields);

// The driver of a file-type letter (exact case), or nullptr.  Letters
// whose driver is not present yet answer -1 with 102.
file_driver find_driver(char letter);

// The text of a status code, "<class> error <code> - <text>" or
// "error = <code>", in a static buffer overwritten by the next call.  -1
// stands for the current status (iserrno, else errno).
const char *io_error_text(int code);

}  // namespace kor
