// The report manager's two drivers, with the file-driver call signature:
// a byte-file driver for report files and a directory driver for scans.
// Each works on the local machine, or, when the report directory lies on
// a file server (or the flags name a server slot) and flag_local is not
// given, hands the call to the server with the letters "B" and "X".
#pragma once
#include <cstdint>

#include "runtime/data/file_driver.h"

namespace kor::report_manager {

// Operation 12 with index -1: the file's status.  The owner's ids are
// kept whole (the account of a uid above 65535 is still found), and the
// size and time in 64 bits.
struct report_file_status {
  uint32_t uid = 0;
  uint32_t gid = 0;
  uint32_t mode = 0;
  int64_t mtime = 0;   // seconds since 1 January 1970
  int64_t size = 0;    // bytes
};

// Operation 12 with index 0: the whole records of a length.
struct report_record_count {
  int16_t zero = 0;
  int16_t record_length = 0;   // asked for
  int32_t reserved = 0;
  int32_t records = 0;         // size / record length, -1 unknown
};

// Flags of the byte-file driver's open.
inline constexpr uint32_t rf_create = open_create;      // create and truncate
inline constexpr uint32_t rf_readonly = open_readonly;
inline constexpr uint32_t rf_private = open_private;    // permission 0600
inline constexpr uint32_t rf_exclusive = mode_lock;

int report_file_driver(int op, uint32_t flags, int handle, void *buffer, int length,
                       const key_desc *keys, int index, const unsigned char *object,
                       uint32_t fields);
int report_dir_driver(int op, uint32_t flags, int handle, void *buffer, int length,
                      const key_desc *keys, int index, const unsigned char *object,
                      uint32_t fields);

// Shorthands over the byte-file driver.
int rfile(int op, uint32_t flags, int handle, void *buffer, int length, int index = 0);
int rdir(int op, uint32_t flags, void *buffer, int length);

// The saved position of the byte-file driver (operations 13 and 14).
uint32_t saved_position();
void set_saved_position(uint32_t offset);

}  // namespace kor::report_manager
