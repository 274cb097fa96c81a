// The protected point, the error text and the server's fatal reports.
#include "servers/odbc/guard.h"

#include <cstdio>
#include <cstring>

#include "runtime/base/messages/fatal.h"
#include "runtime/data/data_hooks.h"
#include "runtime/interp/run/fatal_reports.h"
#include "servers/odbc/backend.h"

namespace kor::odbc {

namespace {

// Turns fatal reports into a failed step or the end of the process. install_fatal_reports points
// the runtime's hooks at the routines here, and the reports among them end in fatal_text, which
// fills text_buffer and, while active is set, throws protected_return. run_protected catches it
// and returns false, and its caller then reads the reason with error_text.
char text_buffer[kErrorTextMax + 1] = "";
bool active = false;

void io_error(const char *operation, const char *object, int status) {
  char text[kErrorTextMax + 1];
  std::snprintf(text, sizeof text, "%s %s - I/O error %d", operation, object, status);
  fatal_text(text);
}

void subscript(const char *field, long value) {
  char text[kErrorTextMax + 1];
  std::snprintf(text, sizeof text, "Subscripting error - %s[%ld]", field, value);
  fatal_text(text);
}

// This hook gets no object name, so the text has two blanks: "read  - I/O error 5".
void data_io_error(const char *operation, int status) { io_error(operation, "", status); }
void end_hook(int code) { tidy_up(code); }

}  // namespace

const char *error_text() { return text_buffer; }

void set_error_text(const char *text) {
  std::snprintf(text_buffer, sizeof text_buffer, "%s", text ? text : "");
}

void clear_error_text() { text_buffer[0] = 0; }

bool protected_active() { return active; }

bool run_protected(const std::function<void()>& step) {
  // The former value is put back on both ways out, so a nested call that ends leaves the outer
  // point active.
  bool was = active;
  active = true;
  try {
    step();
  } catch (const protected_return&) {
    active = was;
    return false;
  }
  active = was;
  return true;
}

void fatal_text(const char *text) {
  // Stored before the throw, since protected_return carries no text.
  set_error_text(text);
  if (active) throw protected_return{};
  tidy_up(-1);
}

void install_fatal_reports() {
  FatalReportHooks reports;
  reports.io_error = io_error;
  reports.subscript = subscript;
  reports.text = fatal_text;
  set_fatal_report_hooks(reports);
  DataHooks data;
  data.exec_error = fatal_text;
  data.misc_error = fatal_text;
  data.io_error = data_io_error;
  data.prog_exit = end_hook;
  set_data_hooks(data);
  set_fatal_error_hook(fatal_text);
  set_end_program_hook(end_hook);
}

}  // namespace kor::odbc
