// The fatal reports: the title line and the report's body, shown through
// the screen services, then the end of the run with -1.  (The error log,
// the roll-back and the program trace back join these lines when the
// run-time error reports are complete.)
#include "runtime/interp/run/fatal_reports.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/services/screen.h"
#include "runtime/interp/frames/prog_frame.h"

namespace kor {

namespace ot = optab;

namespace {

[[noreturn]] void report(const char *title, const std::string& body) {
  std::string text = std::string("***  ") + title + "  ***\n" + body;
  fatal_error(text.c_str());
}

std::string vformat(const char *format, va_list ap) {
  char buf[kFormatBufferSize];
  std::vsnprintf(buf, sizeof buf, format, ap);
  return buf;
}

// A name from the current program's table, or "" when it can't be read.
std::string table_name(uint32_t rec, ot::Field name_field, uint32_t size) {
  ProgFrame *p = current_program();
  if (!p || !p->loaded() || rec == 0) return "";
  try {
    return p->table.name(p->table.rec(rec, size).get(name_field));
  } catch (const ot::Error&) {
    return "";
  }
}

}  // namespace

void io_error_report(const char *operation, uint32_t object, int status, int) {
  if (status == -1) {
    if (file_error_word() != 0) status = file_error_word();
    else if (errno != 0) status = errno;
  }
  std::string body = std::string("I/O OPERATION: ") + (operation ? operation : "") +
                     "\nERROR STATUS: " + std::to_string(status);
  if (object) body += "\nOBJECT NAME: " + table_name(object, ot::object::name, ot::object::size);
  report("I/O ERROR", body);
}

void subscript_error(uint32_t field, long value) {
  report("SUBSCRIPTING ERROR", "FIELD: " + table_name(field, ot::field::name, ot::field::size) +
                                   "\nSUBSCRIPTED VALUE: " + std::to_string(value));
}

void exec_error(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = vformat(format, ap);
  va_end(ap);
  report("PROGRAM EXECUTION ERROR", text);
}

void misc_error(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = vformat(format, ap);
  va_end(ap);
  report("MISCELLANEOUS ERROR", text);
}

void abort_report(const char *message) {
  report("APPLICATION ABORT", std::string("MESSAGE: ") + (message ? message : ""));
}

}  // namespace kor
