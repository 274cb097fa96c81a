// The handlers' work on the main thread (the signals layer only marks a
// signal and runs its action at the next dispatch point), and the two
// short reports written from inside a handler with async-signal-safe
// calls only.
#include "runtime/interp/run/termination.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/os/alarm.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/values/stack.h"
#include "runtime/base/values/storage.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/run/error_log.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/run/prog_exit.h"

namespace kor {

namespace {

constexpr const char *kAbortQuestion = "Really abort program [Y/N] ?";
constexpr int kPromptWidth = 50;
constexpr const char *kTitle = "***  PROGRAM ABNORMALLY TERMINATED  ***\n";
constexpr const char *kIoCall = "Error in I/O call!\n";

// The short report: title, signal, and the cut-off call when asked.
// Async-signal-safe.
void short_report(int sig, bool io_call) {
  char text[256];
  char *p = text, *end = text + sizeof text - 1;
  auto put = [&](const char *s) {
    while (*s && p < end) *p++ = *s++;
  };
  put(kTitle);
  put("TERMINATION SIGNAL: ");
  char digits[8];
  int n = 0;
  for (int v = sig; n == 0 || v; v /= 10) digits[n++] = char('0' + v % 10);
  while (n) {
    char d[2] = {digits[--n], 0};
    put(d);
  }
  put(" ");
  put(termination_signal_name(sig));
  put("\n");
  if (io_call) put(kIoCall);
  *p = 0;
  emergency_report(text);
}

// A second termination signal while a held section is open: the section
// may never end, so the run ends here.
void held_section_urgent(int sig) {
  short_report(sig, true);
  _exit(sig == SIGTERM ? 15 : 255);
}

// SIGSEGV, SIGILL, SIGFPE, SIGBUS: nothing goes on after them.
void fault_report(int sig) { short_report(sig, signals_held() > 0); }

// The abort prompt: true when the user answers Y (or it cannot be asked).
bool confirm_abort() {
  ScreenServices& s = screen();
  FatalState& f = fatal_state();
  ScreenState& st = s.state();
  int rows = st.root_window ? st.root_window->height : st.screen_rows;
  screen_window *w = s.new_window(st.root_window, WF_DEFAULT, 3, kPromptWidth, rows - 5, 14);
  if (!w) return true;
  f.abort_prompt_open = true;
  s.clear_message_line();
  s.show_window(w, "");
  s.beep();
  s.print_at(w, 0x20000, 1, 2, kAbortQuestion);
  st.input_help_line = "Enter Y to ABORT program, N to CONTINUE";
  char answer[2] = "N";
  int r = s.input_at(w, 0, 1, 2 + int(std::strlen(kAbortQuestion)) + 1, answer, 1);
  s.free_window(w);
  if (r >= 0 && (answer[0] == 'Y' || answer[0] == 'y')) return true;
  s.flush_screen();
  f.abort_prompt_open = false;
  return false;
}

}  // namespace

const char *termination_signal_name(int sig) {
  switch (sig) {
    case SIGINT: return "(keyboard interrupt)";
    case SIGFPE: return "(floating point exception)";
    case SIGSEGV: return "(segmentation violation)";
    case SIGTERM: return "(killed)";
    default: return "";
  }
}

void install_signals() {
  catch_signal(SIGINT, abnormal_termination);
  catch_signal(SIGTERM, on_terminate);
  set_held_urgent(SIGINT, held_section_urgent);
  set_held_urgent(SIGTERM, held_section_urgent);
  prepare_emergency_log();
  catch_fault_signals(fault_report);
  eval_stack().on_divide_by_zero = zero_divide_report;
  set_store_overflow_hook(store_overflow_report);
}

void on_terminate(int) {
  ScreenState& s = screen().state();
  s.forced_escape = 1;
  s.quiet = true;
  s.input_wake_up = true;
  s.input_timeout_minutes = 0;
  s.input_timeout_count = 0;
  catch_signal(SIGTERM, abnormal_termination);
}

void abnormal_termination(int sig) {
  FatalState& f = fatal_state();
  if (report_state() != 0 && !f.rolling_back) end_process_now(sig);
  ScreenServices& s = screen();
  ScreenState& st = s.state();
  bool interactive = !st.batch_mode;
  if (sig == SIGINT && interactive && !f.abort_prompt_open) {
    if (st.break_allowed > 0) {
      st.break_request = true;
      s.flush_screen();
      return;
    }
    if (st.screen_columns >= kPromptWidth && !confirm_abort()) return;
  }
  f.abort_prompt_open = false;
  alarm_set(0);
  if (f.fatal_report_active && !f.rolling_back) end_program(-1);
  f.fatal_report_active = 1;
  if (sig == SIGTERM) {
    begin_fatal_report(-1);
    end_program(15);
  }
  begin_fatal_report(1);
  report_line(0, "%s", kTitle);
  if (screen_window *w = f.report_window) s.print_at(w, 0, -1, -1, "\n");
  report_line(0, "TERMINATION SIGNAL: %d %s\n", sig, termination_signal_name(sig));
  if (f.io_call_interrupted) report_line(0, "%s", kIoCall);
  end_fatal_report();
}

void close_request(int status) {
  exit_state().restart_allowed = 0;
  abnormal_termination(SIGTERM);
  end_program(status);
}

}  // namespace kor
