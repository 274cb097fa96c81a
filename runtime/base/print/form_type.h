// The form type file lib/formtype: which form each printer has loaded, in
// 80-byte records (the printer name, 30 bytes, and the form type, 50
// bytes, both NUL-padded), read and written under an fcntl lock.  The
// printing run's form check and the report manager's Form Type
// Maintenance share these calls, so both always agree on a record.
#pragma once
#include <sys/types.h>

#include <string>

namespace kor {

inline constexpr size_t kFormTypeNameBytes = 30;
inline constexpr size_t kFormTypeFormBytes = 50;
inline constexpr size_t kFormTypeRecordBytes = kFormTypeNameBytes + kFormTypeFormBytes;

// The path of lib/formtype under the installation.
std::string form_type_path();

// Locks the whole file (F_RDLCK, F_WRLCK) or unlocks it (F_UNLCK),
// waiting for a lock held elsewhere: 0, or -1.
int form_type_lock(int fd, short type);

// The record of a printer: its offset (the end of the file when there is
// none) and its form type; found is false for a new record.
struct form_type_record {
  off_t offset = 0;
  bool found = false;
  std::string form;
};

// Reads the file from its first record to the printer's: 0, or -1.
int form_type_find(int fd, const std::string& printer, form_type_record& r);

// What a failed form_type_write was doing (errno tells why).
enum form_type_failure : int { form_type_seek_failed = 1, form_type_write_failed = 2 };

// Writes the record at offset: 0, or the form_type_failure.
int form_type_write(int fd, const std::string& printer, const std::string& form, off_t offset);

}  // namespace kor
