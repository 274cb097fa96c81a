// korcopy's window and log lines, the paging after 20 rows, the end of
// the program, the abort handler and the data layer's hooks.
#include "tools/data_utilities/copy_output.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/base/messages/messages.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/data_hooks.h"
#include "runtime/data/dictionary/dictionary.h"
#include "runtime/data/file_server.h"
#include "tools/data_utilities/copy_messages.h"
#include "tools/data_utilities/copy_settings.h"

namespace kor::datautil {

namespace {

// Carries korcopy's lines to the window and the log and brings the run to its end. log_message,
// screen_message and progress_message format their text and share the row, the page count and the
// progress row kept in output(). copy_exit undoes an unfinished destination before it closes the
// log, the window and the file services. Outside a wait, a signal is just noted by aborted and
// acted on in check_abort, so code that runs for long has to call check_abort between its steps.
constexpr int window_rows = 24, window_columns = 80;
// The paged area is rows 3 to 23, as 3 + 21 = 24. Output starts at row 2, so the first 20 lines
// fill rows 2 to 21 and later pages rows 3 to 22; row 2 is not cleared by paging and keeps its
// line.
constexpr int page_top = 3, page_rows = 21, rows_per_page = 20;
constexpr size_t line_max = 200;

std::string format_line(const char *format, va_list ap) {
  char buf[line_max + 1];
  std::vsnprintf(buf, sizeof buf, format, ap);
  return buf;
}

// The row the next line goes to, after a page when this one is full.
int next_row() {
  CopyOutput& o = output();
  if (o.rows_written >= rows_per_page && !settings().child()) {
    // A full page waits for the user only with confirm 0 or after an error; otherwise it is wiped
    // and the run goes on.
    if (settings().confirm == 0 || o.error_seen) screen().wait_acknowledge(o.window);
    screen().clear_window_area(o.window, page_top, 0, page_rows, window_columns, 0);
    o.row = page_top;
    o.rows_written = 0;
  }
  o.rows_written++;
  return o.row++;
}

void window_line(int row, const std::string& text) {
  CopyOutput& o = output();
  screen().clear_window_area(o.window, row, 0, 1, window_columns, 0);
  screen().print_at(o.window, 0, row, 0, text.c_str());
}

void show_line(const std::string& text, bool to_log) {
  CopyOutput& o = output();
  // An empty text also leaves the progress row alone; callers pass a single blank to get an empty
  // line.
  if (text.empty()) return;
  o.progress_row = -1;
  if (!settings().child()) window_line(next_row(), text);
  if (to_log && o.log) std::fprintf(o.log, "%s\n", text.c_str());
}

[[noreturn]] void unexpected_io_call(int number) {
  log_message("%s (%d)", get_msg(m_unexpected_call), number);
  copy_exit(2);
}
void misc_stub(const char *) { unexpected_io_call(1); }
void exec_stub(const char *) { unexpected_io_call(2); }
void io_stub(const char *, int) { unexpected_io_call(3); }
void exit_hook(int code) { copy_exit(code); }

// The signal that asked for the end of the run, acted on at the next
// safe point (between records, between the steps of the start-up), never
// inside a driver's call.
int abort_signal = 0;
bool abort_at_once = false;  // while korcopy waits for the user
void aborted(int sig) {
  abort_signal = sig;
  if (abort_at_once) check_abort();
}

}  // namespace

CopyOutput& output() {
  static CopyOutput o;
  return o;
}

void open_copy_window() {
  CopyOutput& o = output();
  if (o.window) return;
  screen().init_root_window();
  o.window = screen().new_window(nullptr, 0, window_rows, window_columns, 0, 0);
  if (!o.window) return;
  screen().show_window(o.window, "KORCOPY");
  screen().clear_window(o.window);
}

void log_message(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = format_line(format, ap);
  va_end(ap);
  show_line(text, true);
}

void screen_message(const char *format, ...) {
  if (settings().child()) return;
  va_list ap;
  va_start(ap, format);
  std::string text = format_line(format, ap);
  va_end(ap);
  show_line(text, false);
}

void progress_message(const char *format, ...) {
  CopyOutput& o = output();
  if (settings().child()) return;
  va_list ap;
  va_start(ap, format);
  std::string text = format_line(format, ap);
  va_end(ap);
  if (text.empty()) return;
  if (o.progress_row < 0) o.progress_row = next_row();
  window_line(o.progress_row, text);
}

void print_heading(int row, int column, const char *text, bool right) {
  CopyOutput& o = output();
  if (!o.window || settings().child()) return;
  // With right set, column is where the text ends: 10 characters ending at column 79 start at 79 +
  // 1 - 10 = 70. A text too long for that starts at 0.
  int at = right ? column + 1 - int(std::strlen(text)) : column;
  screen().print_at(o.window, 0, row, at < 0 ? 0 : at, text);
}

bool open_child_output(const std::string& file) {
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  output().log = fdopen(fd, "w");
  // No stream owns the descriptor when fdopen fails, so it is closed here.
  if (!output().log) close(fd);
  return output().log != nullptr;
}

void raise_status(int level) {
  CopyOutput& o = output();
  if (level > o.worst) o.worst = level;
  if (level > 0) o.error_seen = true;
}

void show_usage() {
  open_copy_window();
  CopyOutput& o = output();
  if (o.window) {
    screen().print_at(o.window, 0, 0, 0, get_msg(m_usage));
    screen().print_at(o.window, 0, 2, 0, "korcopy [-d dict] [-w dir] [-c <n>] [-rstmnNpb] [-] <source> [-] <dest>");
    screen().print_at(o.window, 0, 3, 0,
                      "korcopy [-d dict] [-w dir] [-c <n>] [-tspvb] [-u|y|Y|i|x|l] [num-procs] [objects]");
    screen().print_at(o.window, 0, 4, 0, "korcopy [-d dict] [-w dir] [-c <n>] -z [src-dir] dest-dir");
  }
  copy_exit(2);
}

void copy_exit(int code) {
  CopyOutput& o = output();
  if (o.undo_destination) {
    void (*undo)() = o.undo_destination;
    // Cleared before the call, so that a copy_exit reached from the undo does not start it again.
    o.undo_destination = nullptr;
    undo();
    if (code < 2) code = 2;
  }
  close_dictionaries();
  if (o.log) {
    std::fclose(o.log);
    o.log = nullptr;
    if (!settings().child()) screen_message("%s", get_msg(m_log_created));
  }
  if (o.window) {
    // A child (-f) never waits: its parent is no user.
    if (!settings().child() && (code == 2 || settings().confirm != 2)) screen().wait_acknowledge(o.window);
    o.window = nullptr;
    screen().free_root_window();
  }
  // Code 0 after a raise_status(1) ends the program with 1; a negative code is passed on
  // unchanged.
  if (code >= 0 && code < o.worst) code = o.worst;
  shutdown_file_services();
  std::exit(code);
}

void check_abort() {
  // During a wait the handler itself calls this function, so the signals are not dispatched again
  // from here.
  if (!abort_at_once) dispatch_signals();
  if (!abort_signal) return;
  // From here on a further signal is only noted, so it cannot enter this ending a second time.
  abort_at_once = false;
  log_message(" ");
  log_message("%s %d", get_msg(m_aborted), abort_signal);
  copy_exit(2);
}

void abort_while_waiting(bool on) {
  abort_at_once = on;
  // Catches a signal that was noted before the wait began.
  if (on) check_abort();
}

void install_abort_handler() {
  catch_signal(SIGINT, aborted);
  catch_signal(SIGTERM, aborted);
}

void install_copy_data_hooks() {
  DataHooks h;
  h.misc_error = misc_stub;
  h.exec_error = exec_stub;
  h.io_error = io_stub;
  h.prog_exit = exit_hook;
  set_data_hooks(h);
}

}  // namespace kor::datautil
