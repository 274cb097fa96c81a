// forms.lok in the installation's lib directory: one 32-byte record, the
// readers of the forms file, its writer and the user in the forms
// administration screen.  Each change is one read-modify-write under an
// exclusive fcntl lock on the whole file.
#pragma once
#include <cstdint>
#include <string>

namespace kor::report_manager {

inline constexpr int kLockRecordSize = 32;
inline constexpr int kLockLoginSize = 20;

// The record (little-endian on disk).
struct forms_lock_record {
  int16_t readers = 0;
  int16_t writer = 0;
  std::string login;      // at most 19 characters
  int32_t entered = 0;    // seconds since 1970
};
void encode_lock_record(const forms_lock_record& r, unsigned char out[kLockRecordSize]);
forms_lock_record decode_lock_record(const unsigned char in[kLockRecordSize]);

// Lock modes.
inline constexpr int kLockRead = 1, kLockAdmin = 2, kLockWrite = 4;

std::string forms_lock_path();
// 0 granted (also when the lock file cannot be opened), -1 given up.
int forms_lock(int mode, bool report);
// Releases the hold of the mode; always 0.
int forms_unlock(int mode, bool report);
// Releases every hold the run still has (the exit).
void forms_release_holds();

}  // namespace kor::report_manager
