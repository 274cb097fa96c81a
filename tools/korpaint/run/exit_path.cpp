// The exit path of the painter: every end of the run comes here (the end
// of the program, a fatal error of the code built into it, the interrupt
// signal at the next wait, a closed main window).  It removes the run's
// files, except the one that holds the new text after a failed hand-back,
// closes the dictionaries and the screen, and ends the process.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/data_hooks.h"
#include "runtime/data/dictionary/dictionary.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/run/painter.h"
#include "tools/paintkit/directives.h"

namespace kor::korpaint {

namespace {

int exiting_with = 0;
bool exiting = false;

void remove_run_files() {
  PaintFiles& f = files();
  for (Temp t : {Temp::p2, Temp::p1, Temp::p3, Temp::p4, Temp::p5}) {
    close_temp(t);
    int i = static_cast<int>(t);
    if (f.temp_made[i] && f.kept_file != f.temp_names[i]) remove_file(f.temp_names[i], true);
    f.temp_made[i] = false;
  }
  if (f.scan_fd >= 0) close(f.scan_fd);
  f.scan_fd = -1;
  if (f.work_owned && f.kept_file != f.work_path) remove_file(f.work_path, true);
  f.work_owned = false;
  if (f.lock_fd >= 0) close(f.lock_fd);
  f.lock_fd = -1;
}

void interrupted(int sig) { prog_exit(sig); }
void end_hook(int code) { prog_exit(code); }
void data_report(const char *text) { show(text ? text : ""); }

}  // namespace

void prog_exit(int code) {
  if (exiting) {
    // Ending already (a wait inside the ending was closed): finish now.
    std::fflush(nullptr);
    _exit(exiting_with & 0xff);
  }
  exiting = true;
  exiting_with = code;
  remove_run_files();
  if (painter_hooks().free_file_tables) painter_hooks().free_file_tables();
  line_store().lines.clear();
  session().screens.clear();
  paint::clear_directive_lists();
  close_dictionaries();
  ScreenServices& s = screen();
  s.flush_message_line();
  s.free_root_window();
  std::fflush(nullptr);
  std::exit(code);
}

void usage() {
  const std::string& me = files().program_name;
  show(msg(M_USAGE) + ": " + me + " [-I] file.spl, " + msg(M_INCLUDING));
  show(msg(M_USAGE) + ": " + me + " [-S] file.spl, " + msg(M_SKIPPING));
  prog_exit(-1);
}

void install_exit_paths() {
  set_end_program_hook(end_hook);
  set_close_request_hook(end_hook);
  catch_signal(SIGINT, interrupted);
  DataHooks h;
  h.exec_error = data_report;
  h.misc_error = data_report;
  h.prog_exit = end_hook;
  set_data_hooks(h);
}

}  // namespace kor::korpaint
