// prog_exit and its stages: the screens unwound and a CALLed run handed
// back to its caller, the programs freed, the database and the file
// services shut down, the screen torn down, the result file written, the
// process ended.
#include "runtime/interp/run/prog_exit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/base/os/signals.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/load/loader.h"
#include "runtime/interp/run/exit_hooks.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/run/run_options.h"

extern char **environ;

namespace kor {

namespace {

ExitState state;
process_end ending = nullptr;
RestartPoint *innermost = nullptr;

// The -r file gets the status as decimal text, but only when it exists
// and is empty.
void write_result_file(int status) {
  const std::string& path = run_settings().result_file;
  if (path.empty()) return;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return;
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  std::string text = std::to_string(status);
  ssize_t n = write(fd, text.data(), text.size());
  (void)n;
  close(fd);
}

[[noreturn]] void end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (ending) ending(status);
  std::exit(status);
}

// Each frame from the top: its window freed once (frames that share a
// window do not own it), its program made current, the frame freed.
void unwind_screen_frames() {
  while (ScreenFrame *f = screen_top()) {
    if (f->own_window && f->window) screen().free_window(f->window);
    f->window = nullptr;
    f->own_window = false;
    if (f->program && f->program != current_program()) set_program(f->program);
    set_screen_top(f->previous);
    free_screen_frame(*f);
  }
  if (run_frame() && current_program() != run_frame()) set_program(run_frame());
}

// The end of a CALLed run goes back to its caller when a restart point
// waits for it; the server's restart point likewise.
void resume_restart_point(ProgFrame *run) {
  ProgFrame *target = nullptr;
  if (run->caller && report_state() == 0 && state.restart_allowed && restart_armed(run))
    target = run;
  else if (report_state() == 0 && restart_armed(nullptr))
    target = nullptr;
  else
    return;
  fatal_state().fatal_report_active = 0;
  state.in_exit = 0;
  exit_status() = -2;
  throw RunRestart{target};
}

// Step 3: statistics, the screens unwound, the restart points.
void wind_down_run() {
  ProgFrame *run = run_frame();
  if (!run || report_state() < 0) return;
  if (!current_program()) set_program(run);
  if (!run_settings().stats_file.empty()) run_cleanup_hooks(cleanup_statistics);
  unwind_screen_frames();
  resume_restart_point(run);
}

bool data_closing_allowed() {
  return !fatal_state().io_call_interrupted && report_state() == 0;
}

// The environment the run started with, when the program has changed it.
void restore_environment(const ProgFrame& run) {
  if (run.environment.empty()) return;
  size_t n = 0;
  bool same = true;
  for (char **e = environ; e && *e; ++e, ++n)
    if (n >= run.environment.size() || run.environment[n] != *e) same = false;
  if (same && n == run.environment.size()) return;
  clearenv();
  for (const std::string& entry : run.environment) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
  }
}

}  // namespace

ExitState& exit_state() { return state; }

void end_process_now(int status) { end_process(status); }

process_end set_process_end(process_end end) {
  process_end old = ending;
  ending = end;
  return old;
}

void reset_exit_state() { state = ExitState{}; }

void save_run_environment(ProgFrame& run) {
  run.environment.clear();
  for (char **e = environ; e && *e; ++e) run.environment.emplace_back(*e);
}

RestartPoint::RestartPoint(ProgFrame *run)
    : run_(run),
      program_(current_program()),
      screen_top_(screen_top()),
      held_(signals_held()),
      stack_top_(eval_stack().top),
      outer_(innermost) {
  innermost = this;
}

RestartPoint::~RestartPoint() {
  if (innermost == this) innermost = outer_;
}

void RestartPoint::resume() {
  while (signals_held() > held_) release_signals();
  eval_stack().top = stack_top_;
  set_program(program_);
  if (screen_top() != screen_top_) set_screen_top(screen_top_);
}

bool restart_armed(ProgFrame *run) {
  for (RestartPoint *p = innermost; p; p = p->outer_)
    if (p->run_ == run) return true;
  return false;
}

void free_program_tables() {
  ProgFrame *p = current_program();
  if (!p) return;
  if (data_closing_allowed()) run_cleanup_hooks(cleanup_program_queries);
  run_cleanup_hooks(cleanup_program);
  free_program_tables(*p);
}

void free_run_programs() {
  ProgFrame *run = run_frame();
  if (!run) return;
  if (data_closing_allowed()) run_cleanup_hooks(cleanup_run_objects);
  for (ProgFrame *p = run->programs; p;) {
    ProgFrame *next = p->next;
    set_program(p);
    free_program_tables();
    p = next;
  }
  run->programs = run;
  run->next = nullptr;
  run->executing = nullptr;
  set_program(run);
  run_cleanup_hooks(cleanup_run);
  if (run->caller) run->params.clear();
  run->returned.clear();
  restore_environment(*run);
}

void prog_exit(int status) {
  if (state.in_exit && state.exit_stage >= 4) end_process(status);
  if (!state.in_exit) {
    state.in_exit = 1;
    eval_stack().default_alpha_flags = 0;
    screen().flush_message_line();
    wind_down_run();
  }
  while (state.exit_stage < 4) {
    switch (++state.exit_stage) {
      case 1:
        if (report_state() >= 0) free_run_programs();
        break;
      case 2:
        run_cleanup_hooks(cleanup_database);
        break;
      case 3:
        if (!fatal_state().io_call_interrupted) run_cleanup_hooks(cleanup_file_services);
        break;
      case 4:
        if (screen().state().forced_escape < 0) screen().state().quiet = false;
        screen().free_root_window();
        break;
    }
  }
  write_result_file(status);
  end_process(status);
}

}  // namespace kor
