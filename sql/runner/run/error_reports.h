// korsql's framed run-time reports: a subscript outside its array, a
// failed record operation and an internal error.  Each clears part of the
// message window, beeps, writes its lines at fixed rows (on standard
// error too, and only there without the window) and ends the run with -1
// through prog_exit, which waits for the user's acknowledgement.
#pragma once
#include <cstdint>

namespace kor::sql {

struct query_field;

// The layout of the subscript report: korsql clears the full width and
// puts the title at column 1; the report-layout runner clears 80 columns,
// puts it at column 10 and has its own message numbers.
struct SubscriptReportLayout {
  int clear_columns = 0;  // 0: the window's full width
  int title_column = 1;
  int msg_title = 21045, msg_field = 21046, msg_value = 21047;
  void (*end)(int status) = nullptr;  // the program's own end (null: prog_exit)
};

// "*** SUBSCRIPTING ERROR ***" for the field and the subscript as
// written (counted from 1).
[[noreturn]] void subscript_error(const char *field_name, long subscript,
                                  const SubscriptReportLayout& layout = SubscriptReportLayout());

// "*** I/O ERROR ***": the operation's text, the object whose descriptor
// this is (looked up in the enquiry's queries), its status (-1: the file
// status word, else errno) and, with show_key, the key fields of its
// index 1 with their values in the record buffer.
[[noreturn]] void io_error_report(const char *operation, uint32_t desc, int status, bool show_key);

// The same for an object known only by its name (a built-in's failure).
[[noreturn]] void io_error_report_named(const char *operation, const char *object_name, int status);

// "*** MISCELLANEOUS ERROR ***" with the text of the format (at most 79
// characters).
[[noreturn]] void misc_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kor::sql
