// The batch queue dialog, a window of 4 rows and 70 columns inside the
// message window:
//
//   row 1                                             HOUR MINUTE
//   row 2  Batch queue to place enquiry in (0-3)? 0 Time: hh:mm
//
// Escape ends the run with 0 and nothing is submitted; the keys that move
// back go to the field before.  Then korbatch is started by its path in
// the installation with the queue, the time and the enquiry.
#include "sql/runner/batch/batch_submit.h"

#include <unistd.h>

#include <cctype>
#include <string>

#include "runtime/base/install/install.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/os/process.h"
#include "runtime/base/services/screen.h"
#include "sql/runner/batch/batch_copy.h"
#include "sql/runner/batch/input_answers.h"
#include "sql/runner/run/message_window.h"
#include "sql/runner/run/prog_exit.h"
#include "sql/runner/run/sql_state.h"

namespace kor::sql {

namespace {

constexpr int kMsgQueueQuestion = 21073, kMsgQueueDigits = 21074, kMsgNoWindow = 21137,
              kMsgHourRange = 21142, kMsgMinuteRange = 21143;
constexpr int kWindowRows = 4, kWindowColumns = 70, kWindowRow = 10, kWindowColumn = 5;
constexpr int kLabelRow = 1, kFieldRow = 2;
constexpr int kHourMax = 23, kMinuteMax = 59;

std::string batch_copy;    // the copy written for this submission
bool copy_taken = false;   // korbatch was started with it

struct BatchChoice {
  std::string queue = "0";
  std::string hour, minute;
};

enum class Key { taken, back, stop, other };

Key key_kind(int n) {
  if (n >= 0 || n == KEY_DOWN || n == KEY_END || n == KEY_PAGE_DOWN) return Key::taken;
  if (n == KEY_UP || n == KEY_BACK_TAB || n == KEY_PAGE_UP || n == KEY_LEFT) return Key::back;
  if (n == KEY_ESCAPE || n == KEY_ESCAPE_ALL || n == KEY_INTERRUPTED) return Key::stop;
  return Key::other;
}

std::string trimmed(const std::string& s) {
  std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// One field: its key, the value edited in place.  Escape ends the run.
Key enter(screen_window *w, int column, int width, std::string& value) {
  for (;;) {
    std::string buffer = value;
    buffer.resize(std::size_t(width) + 1, '\0');
    int n = screen().input_at(w, 0, kFieldRow, column, buffer.data(), width);
    Key k = key_kind(n);
    if (k == Key::stop) prog_exit(0);
    if (k == Key::other) {
      screen().beep();
      continue;
    }
    value = trimmed(buffer.c_str());
    return k;
  }
}

// An hour or minute: empty, one digit (a leading 0 added) or two digits
// up to max.
bool time_part(std::string& v, int max) {
  if (v.empty()) return true;
  for (char c : v)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  if (v.size() == 1) v = "0" + v;
  return v.size() == 2 && std::stoi(v) <= max;
}

void complain(int message) { screen().message_line(get_msg(message)); }

// The three fields in turn; false when the window could not be made.
bool ask_queue(BatchChoice& c) {
  sql_output("\n\n");
  ScreenServices& s = screen();
  screen_window *parent = sql_window_handle();
  screen_window *w = parent ? s.new_window(parent, 0, kWindowRows, kWindowColumns, kWindowRow,
                                           kWindowColumn)
                            : nullptr;
  if (!w) {
    sql_message(get_msg(kMsgNoWindow));
    return false;
  }
  s.show_window(w, "");
  std::string question = get_msg(kMsgQueueQuestion);
  int queue_at = int(question.size());
  int hour_at = queue_at + 8, minute_at = hour_at + 3;
  s.print_at(w, 0, kFieldRow, 0, question.c_str());
  s.print_at(w, 0, kFieldRow, queue_at + 2, "Time: ");
  s.print_at(w, 0, kFieldRow, hour_at + 2, ":");
  s.print_at(w, 0, kLabelRow, hour_at - 2, "HOUR");
  s.print_at(w, 0, kLabelRow, minute_at, "MINUTE");
  int field = 0;
  while (field < 3) {
    if (field == 0) {
      if (enter(w, queue_at, 1, c.queue) == Key::back) continue;
      if (c.queue.size() == 1 && c.queue[0] >= '0' && c.queue[0] <= '3') field = 1;
      else complain(kMsgQueueDigits);
    } else if (field == 1) {
      if (enter(w, hour_at, 2, c.hour) == Key::back) field = 0;
      else if (time_part(c.hour, kHourMax)) field = 2;
      else complain(kMsgHourRange);
    } else {
      if (enter(w, minute_at, 2, c.minute) == Key::back) field = 1;
      else if (time_part(c.minute, kMinuteMax)) field = 3;
      else complain(kMsgMinuteRange);
    }
  }
  s.clear_window(w);
  s.free_window(w);
  return true;
}

arg_vector korbatch_line(const BatchChoice& c) {
  const SqlRun& r = sql_run();
  arg_vector argv = {install_dirs().bin + "korbatch", "-q", "q"};
  if (!c.hour.empty() || !c.minute.empty()) {
    argv.push_back("-t");
    argv.push_back((c.hour.empty() ? "00" : c.hour) + (c.minute.empty() ? "00" : c.minute));
  }
  argv.push_back("-b");
  argv.push_back(c.queue);
  if (!batch_copy.empty()) {
    argv.insert(argv.end(), {"-z", "-f", r.found_path, batch_copy});
  } else {
    argv.push_back(r.found_path);
    argv.insert(argv.end(), r.options.args.begin(), r.options.args.end());
  }
  return argv;
}

// korbatch in a full-screen window of its own, waited for.
void start_korbatch(const BatchChoice& c) {
  ScreenServices& s = screen();
  const ScreenState& st = s.state();
  screen_window *w = s.new_window(st.root_window, WF_FULL_SCREEN, st.screen_rows,
                                  st.screen_columns, 0, 0);
  if (w) s.show_window(w, "");
  int status = run_wait_report(korbatch_line(c));
  copy_taken = status == 0;
  if (w) s.free_window(w);
}

}  // namespace

void submit_to_batch() {
  if (!input_answers().empty()) batch_copy = write_batch_enquiry();
  BatchChoice c;
  if (ask_queue(c)) start_korbatch(c);
  prog_exit(0);
}

void remove_batch_copy() {
  if (batch_copy.empty() || copy_taken) return;
  unlink(batch_copy.c_str());
  batch_copy.clear();
}

}  // namespace kor::sql
