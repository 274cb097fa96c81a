// What korcopy shows and how it ends: its window "KORCOPY", the log and
// screen lines with their paging, the worst status of the run, the end of
// the program and the abort on SIGINT and SIGTERM.
#pragma once
#include <cstdio>
#include <string>

#include "runtime/base/services/screen.h"

namespace kor::datautil {

struct CopyOutput {
  screen_window *window = nullptr;
  std::FILE *log = nullptr;      // korcopy.log, or the child's output file
  int row = 2;                   // the row the next line goes to
  int rows_written = 0;          // since the last page
  int progress_row = -1;         // the row a progress line is rewritten on
  bool error_seen = false;       // an error or warning of the current object
  int worst = 0;                 // 0 clean, 1 warnings, 2 errors
  // Undoes a destination still being written (set while a copy runs).
  void (*undo_destination)() = nullptr;
};
CopyOutput& output();

// The window over the whole screen, titled "KORCOPY", cleared.
void open_copy_window();
// Formats into 200 characters; an empty result shows nothing.  A line of
// the window (not in child mode) and of the log when one is open.
void log_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The same, without the log, and nothing in child mode.
void screen_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A progress line: rewritten on its own row until another line follows.
void progress_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A text at a place of the window (the heading rows); right-aligned when
// right is set.
void print_heading(int row, int column, const char *text, bool right = false);

// Child mode: every line goes to the file (made or emptied) in place of
// the window; false when it cannot be written.
bool open_child_output(const std::string& file);

// A warning (1) or an error (2) of the run.
void raise_status(int level);

// The usage on rows 0 and 2 to 4; ends with 2 after the acknowledgement.
[[noreturn]] void show_usage();
// The end of the program: the log closed, the acknowledgement when the
// code is 2 or the confirmation mode not 2, the code raised to the worst
// status, the file services shut down.
[[noreturn]] void copy_exit(int code);
// SIGINT and SIGTERM end the run through the abort handler, at the next
// check_abort: an empty line and "Aborted by signal N", then the end with 2.
void install_abort_handler();
void check_abort();
// While korcopy waits for the user an abort is acted on at once.
void abort_while_waiting(bool on);
// The data layer's calls korcopy has no use for end the run with 2.
void install_copy_data_hooks();

}  // namespace kor::datautil
