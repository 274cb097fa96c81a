// The fatal run-time reports the executor and its neighbours end a run
// with: I/O errors, subscripts out of range, broken tables and internal
// failures, failures of the environment, and the application's ABORT.
// Each shows its framed title and body lines and ends the run through
// prog_exit with -1; none returns.
#pragma once
#include <cstdint>

#include "runtime/data/file_driver.h"

namespace kor {

// "***  I/O ERROR  ***": operation names the statement ("GET", "INSERT",
// "BEGIN TRANS", ...), object is the object_desc (0: none), status the
// file status (-1: the file layer's error word, else errno), show_key
// asks for the key of the record.
[[noreturn]] void io_error_report(const char *operation, uint32_t object, int status,
                                  int show_key);
// "***  SUBSCRIPTING ERROR  ***": the field (field_desc) and the one-based
// subscript that was out of range.
[[noreturn]] void subscript_error(uint32_t field, long value);
// "***  PROGRAM EXECUTION ERROR  ***": broken tables, internal failures.
[[noreturn]] void exec_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// "***  MISCELLANEOUS ERROR  ***": failures of the environment.
[[noreturn]] void misc_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// "***  APPLICATION ABORT  ***" with the program's message.
[[noreturn]] void abort_report(const char *message);

// The file layer's error word: iserrno, the status of the last failed
// file operation.
inline int& file_error_word() { return iserrno; }

}  // namespace kor
