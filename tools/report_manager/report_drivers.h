// The report manager's two drivers, with the file-driver call signature:
// a byte-file driver for report files and a directory driver for scans.
// Each works on the local machine, or, when the report directory lies on
// a file server (or the flags name a server slot) and flag_local is not
// given, hands the call to the server with the letters "B" and "X".
#pragma once
#include <cstdint>
#include <memory>
#include <string>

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

// An XML report and its style sheet on a file server, copied into a
// directory of our own (0700) under the temporary directory, since the
// style sheet step, the viewer and printing need local files.  The
// directory goes, with all that was made in it, with the object.
struct local_copies {
  std::string dir, report, style;
  bool made = false;   // both copied whole
  local_copies(const std::string& name, const std::string& style_name);
  ~local_copies();
  local_copies(const local_copies&) = delete;
  local_copies& operator=(const local_copies&) = delete;
};
// The style sheet's name beside an XML report's.
std::string style_sheet_name(const std::string& report_name);
// The XML report of the server and its style sheet copied: null when
// either cannot be copied (nothing is left behind).
std::unique_ptr<local_copies> copy_xml_report(const std::string& report_name);

}  // namespace kor::report_manager
