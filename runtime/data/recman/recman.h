// The record manager: keyed ISAM files (".btr") kept in SQLite databases,
// reached through one call with the record manager's published interface.
//
//   status = recman_call(op, pos_block, data, &data_len, key, key_no);
//
// pos_block  128 bytes per open file, owned by the record manager (the
//            caller clears it before Open and keeps it until Close).
// data       the data buffer; *data_len is its length on entry and the
//            length of what was returned on exit.
// key        the key buffer, 255 bytes (recman_key_max).
// key_no     the key number (0-based index), or the mode of Open, or -1
//            for "keep the current key path" on Insert and Update.
// The result is the status: 0 on success (recman_status below).
//
// Open (0) and Create (14) take the file name, NUL-terminated, in the key
// buffer.  Open takes its mode in the key number (0 normal, -1 and -3 as
// normal, -2 read only, -4 exclusive) and an owner name (ignored: files
// have no owners) in the data buffer.  Create takes the file specification
// below in the data buffer; key number -1 refuses an existing file (59),
// any other replaces it (85 while any position block has it open).
// Create does not open the file.
//
// Keyed reads take the key value in the key buffer, in the file's byte
// order, and return there the key of the record found.  Get Position (22)
// returns the 4-byte position (little-endian) in the data buffer and Get
// Direct (23) takes it there.  Every read returns the record in the data
// buffer and its length in *data_len.  Records have the fixed length of
// the file; Insert and Update need *data_len equal to it (22 otherwise).
//
// Record locks: the Get and Step operations and Get Direct plus a lock
// bias lock the record they return, for the position block: +200 (+100
// waiting for another process) a single-record lock, which the next such
// read, Update and Delete give up; +400 (+300 waiting) a multiple-record
// lock, kept until Unlock.  Mixing both gives 93.  A record locked through
// another position block gives 84 to a read with a lock, Update and
// Delete; it can still be read.  Unlock (27) with key number -1 gives up
// the multiple-record lock at the position in the data buffer, with -2
// every multiple-record lock, with any other the single-record lock.
// Close and Reset give up every lock; so does the end of the process.
//
// Update and Delete write only the record that the position block last
// read or wrote: when another position block or process has changed it
// since, they give 80 and leave it as stored (deleted since: 8).  A read
// with a lock reads the record as committed now.
//
// Transactions: Begin Transaction (19, or 1019) to End Transaction (20)
// or Abort Transaction (21) make the writes of the process one
// transaction per file, committed at the end one file after another.
// Close of a file written in the transaction gives 41.
//
// File specification (Create and Stat), little-endian:
//   bytes 0-1   record length (1 to 4096)
//   bytes 2-3   page size (stored and reported, not used)
//   bytes 4-5   number of indexes
//   bytes 6-9   Stat: number of records (Create: ignored)
//   bytes 10-11 file flags (stored and reported)
//   bytes 12-13 reserved
//   bytes 14-15 preallocation (stored and reported)
// then one 16-byte segment per key segment, the segments of index 0 first:
//   bytes 0-1   position in the record, 1-based
//   bytes 2-3   length
//   bytes 4-5   flags (recman_seg_* below); duplicates and modifiable must
//               be alike on every segment of an index
//   bytes 6-9   Stat: number of distinct values of the index (Create: ignored)
//   byte  10    extended type (recman_type_*), with recman_seg_extended
//   byte  11    null value (stored and reported)
//   bytes 12-15 reserved
// At most 50 segments (recman_max_segments): 16 + 50 x 16 = 816 bytes.
// A segment without recman_seg_extended is a string, or an unsigned binary
// number when it has recman_seg_numeric.
#pragma once
#include <cstdint>

namespace kor {

int recman_call(uint16_t op, void *pos_block, void *data, uint16_t *data_len, void *key, int16_t key_no);

// The position of the position block's current record, as Get Position
// gives it (4 bytes, little-endian, into out), without a call's dispatch:
// for a caller that has just read a record and wants its position.  The
// status is Get Position's.
int recman_position(const void *pos_block, unsigned char *out);

// recman_call for a Get or Step operation (with or without a lock bias);
// when it succeeds, the position of the record it read goes into
// position as recman_position gives it, with one look-up of the position
// block for both.  Any other operation is recman_call's alone.
int recman_read_at(uint16_t op, void *pos_block, void *data, uint16_t *data_len, void *key,
                   int16_t key_no, unsigned char *position);

// Ends every read transaction this process holds, so that the next read
// sees what other processes committed.  The layer above calls it at idle
// pumps and before waiting for input; the record manager also ends a read
// transaction at every write and transaction boundary and after 50 ms.
void recman_idle();

// Removes a file with what SQLite keeps beside it; 85 while any position
// block has it open, 12 when there is none.
int recman_remove(const char *name);

// Puts the complete file source in the place of target (which need not
// exist): the target's exclusive lock is taken (85 while any position
// block has either file open), source is renamed over it, what the old
// target kept beside it is removed and the directory is synced.  Nothing
// changes on failure; 30 when source is no record-manager file.
int recman_replace(const char *source, const char *target);

// The record manager's text for a status ("" when it has none).
const char *recman_status_text(int status);

// Operations.  Reads take a lock bias (recman_lock_*); the Get operations
// plus recman_key_only return the key without the record.
constexpr uint16_t recman_open = 0;
constexpr uint16_t recman_close = 1;
constexpr uint16_t recman_insert = 2;
constexpr uint16_t recman_update = 3;
constexpr uint16_t recman_delete = 4;
constexpr uint16_t recman_get_equal = 5;
constexpr uint16_t recman_get_next = 6;
constexpr uint16_t recman_get_previous = 7;
constexpr uint16_t recman_get_greater = 8;
constexpr uint16_t recman_get_greater_or_equal = 9;
constexpr uint16_t recman_get_less = 10;
constexpr uint16_t recman_get_less_or_equal = 11;
constexpr uint16_t recman_get_first = 12;
constexpr uint16_t recman_get_last = 13;
constexpr uint16_t recman_create = 14;
constexpr uint16_t recman_stat = 15;
constexpr uint16_t recman_begin_transaction = 19;
constexpr uint16_t recman_end_transaction = 20;
constexpr uint16_t recman_abort_transaction = 21;
constexpr uint16_t recman_get_position = 22;
constexpr uint16_t recman_get_direct = 23;
constexpr uint16_t recman_step_next = 24;
constexpr uint16_t recman_unlock = 27;
constexpr uint16_t recman_reset = 28;
constexpr uint16_t recman_step_first = 33;
constexpr uint16_t recman_step_last = 34;
constexpr uint16_t recman_step_previous = 35;
constexpr uint16_t recman_begin_concurrent = 1019;

// Biases added to a read's operation code.
constexpr uint16_t recman_key_only = 50;        // + Get Equal .. Get Last: key only
constexpr uint16_t recman_lock_single_wait = 100;
constexpr uint16_t recman_lock_single = 200;    // single-record lock, no wait
constexpr uint16_t recman_lock_multi_wait = 300;
constexpr uint16_t recman_lock_multi = 400;

// Open modes (key number of Open).
constexpr int16_t recman_mode_normal = 0;
constexpr int16_t recman_mode_read_only = -2;
constexpr int16_t recman_mode_exclusive = -4;

// Statuses.
enum recman_status : int {
  recman_ok = 0,
  recman_invalid_operation = 1,
  recman_io_error = 2,
  recman_not_open = 3,
  recman_key_not_found = 4,
  recman_duplicate_key = 5,
  recman_bad_key_number = 6,
  recman_different_key_number = 7,
  recman_invalid_positioning = 8,
  recman_end_of_file = 9,
  recman_key_not_modifiable = 10,
  recman_bad_file_name = 11,
  recman_file_not_found = 12,
  recman_disk_full = 18,
  recman_key_buffer_error = 21,
  recman_buffer_too_short = 22,
  recman_pos_block_error = 23,
  recman_number_of_keys = 26,
  recman_bad_key_position = 27,
  recman_bad_record_length = 28,
  recman_bad_key_length = 29,
  recman_not_a_recman_file = 30,
  recman_directory_error = 35,
  recman_transaction_active = 37,
  recman_no_transaction = 39,
  recman_invalid_in_transaction = 41,
  recman_bad_record_address = 43,
  recman_inconsistent_key_flags = 45,
  recman_access_denied = 46,
  recman_too_many_files = 47,
  recman_key_type_error = 49,
  recman_file_exists = 59,
  recman_conflict = 80,
  recman_lock_error = 81,
  recman_record_locked = 84,
  recman_file_locked = 85,
  recman_mode_error = 88,
  recman_incompatible_lock = 93,
  recman_permission_error = 94,
  recman_out_of_memory = 101,
  recman_file_full = 132,
};

// Key segment flags.
constexpr uint16_t recman_seg_duplicates = 0x0001;
constexpr uint16_t recman_seg_modifiable = 0x0002;
constexpr uint16_t recman_seg_numeric = 0x0004;
constexpr uint16_t recman_seg_next = 0x0010;      // another segment of the same index follows
constexpr uint16_t recman_seg_descending = 0x0040;
constexpr uint16_t recman_seg_extended = 0x0100;

// Extended key types.
constexpr uint8_t recman_type_string = 0;
constexpr uint8_t recman_type_integer = 1;   // signed, little-endian, 1 to 8 bytes
constexpr uint8_t recman_type_float = 2;     // IEEE, little-endian, 4 or 8 bytes
constexpr uint8_t recman_type_unsigned = 14; // unsigned binary, little-endian

constexpr uint16_t recman_pos_block_size = 128;
constexpr uint16_t recman_key_max = 255;
constexpr uint16_t recman_record_max = 4096;
constexpr uint16_t recman_max_segments = 50;
constexpr uint16_t recman_spec_header = 16;
constexpr uint16_t recman_spec_segment = 16;
constexpr uint16_t recman_spec_max = 816;     // 16 + 50 x 16

}  // namespace kor
