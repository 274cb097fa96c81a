// The fatal run-time reports the executor and its neighbours end a run
// with: I/O errors, subscripts out of range, broken tables and internal
// failures, failures of the environment, the application's ABORT, a zero
// divisor and a number too large for its field under strict numbers.
// Each rolls back an open transaction, writes its framed report to a
// full-screen window and to the error log, shows the program's trace back
// and ends the run through prog_exit with -1; none returns.
#pragma once
#include <cstdint>

#include "runtime/data/file_driver.h"

namespace kor {

struct screen_window;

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
// Outside text (names, paths, values) goes in as "%s" arguments.
[[noreturn]] void exec_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// "***  MISCELLANEOUS ERROR  ***": failures of the environment.
[[noreturn]] void misc_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// "***  APPLICATION ABORT  ***" with the program's message, to the log only.
[[noreturn]] void abort_report(const char *message);
// "***  ZERO DIVIDE  ***", with strict numbers only; else it returns.
void zero_divide_report();
// "***  NUMERIC OVERFLOW  ***" with "FIELD: %s" (field may be null) and
// "VALUE: %s", with strict numbers only; else it returns.
void numeric_overflow_report(const char *field, double value);

// A program without screens (the ODBC server) takes the reports over:
// with its hooks set, a report makes no window, trace back or error-log
// entry and hands its parts to the hook, which does not return (it ends
// the program or throws to the program's point of recovery).
struct FatalReportHooks {
  // The operation, the object's name ("" without one) and the status,
  // -1 already replaced by the error word or errno.
  void (*io_error)(const char *operation, const char *object, int status) = nullptr;
  // The field's name and the subscript.
  void (*subscript)(const char *field, long value) = nullptr;
  // The text of every other report (the message of an abort, the title
  // of a zero divide).
  void (*text)(const char *text) = nullptr;
};
// Installs the hooks (null entries: the framed reports); returns the
// previous set.
FatalReportHooks set_fatal_report_hooks(const FatalReportHooks& hooks);

// The store overflow hook of the run: numeric_overflow_report naming the
// field that a statement stores into (StoringField), if any.
void store_overflow_report(double value);

// Names the field (field_desc) a statement stores into while it lives.
class StoringField {
 public:
  explicit StoringField(uint32_t field);
  ~StoringField();
  StoringField(const StoringField&) = delete;
  StoringField& operator=(const StoringField&) = delete;

 private:
  uint32_t saved_;
};

// The state of the report, process-wide.
struct FatalState {
  int16_t fatal_report_active = 0;   // a report runs: a second one ends at once
  int16_t io_call_interrupted = 0;   // a signal cut a held record-manager call off
  int16_t rolling_back = 0;          // the roll-back of the report runs
  int16_t transaction_rolled_back = 0;
  bool abort_prompt_open = false;
  screen_window *report_window = nullptr;
};
FatalState& fatal_state();

// One report line: indent TABs and the text, to the window (unless it
// would reach the window's last row, outside batch mode) and to the log.
void report_line(int indent, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Roll back and close; mode >= 0 also opens the log and the window.
void begin_fatal_report(int mode);
// The trace back, the debugger or the acknowledgement, prog_exit(-1).
[[noreturn]] void end_fatal_report();

// Statements that must not stop on a zero divisor (DISPLAY, BOX, report
// output, text lists) set the zero-divide report aside for their length:
// a zero divisor then only marks the value as not representable.
class ZeroDivideAside {
 public:
  ZeroDivideAside();
  ~ZeroDivideAside();
  ZeroDivideAside(const ZeroDivideAside&) = delete;
  ZeroDivideAside& operator=(const ZeroDivideAside&) = delete;

 private:
  void (*saved_)();
};

// Set by a zero divisor while the report is set aside; the number editing
// shows the value as not representable and clears it.
bool& divide_overflow_mark();
// The hook in force while the report is set aside: marks the value (and
// sets the editing's error flag, so the next value formatted is all '?').
void mark_value_overflow();

// Forget the report state (tests).
void reset_fatal_state();

// The file layer's error word: iserrno, the status of the last failed
// file operation.
inline int& file_error_word() { return iserrno; }

}  // namespace kor
