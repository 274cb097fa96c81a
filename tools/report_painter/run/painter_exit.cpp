// The one way out of korr_pnt: its end, the interrupt (marked by its
// handler, acted on at the next wait), the close request, and the fatal
// roads of the runtime library and the data layer all come here.  The
// work files go on each of them, through the small tools' exit routine.
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/data_hooks.h"
#include "runtime/data/dictionary/dictionary.h"
#include "runtime/data/file_server.h"
#include "tools/common/utility_exit.h"
#include "tools/report_painter/run/alloc_list.h"
#include "tools/report_painter/run/messages.h"
#include "tools/report_painter/run/painter.h"

namespace kor::rpaint {

namespace {

bool exiting = false;
int exiting_with = 0;

// Run by the exit routine before the screen goes.
void put_away() {
  close_dictionaries();
  remove_work_files(true);
  alloc_list_free_all();
  shutdown_file_services();
}

void end_hook(int code) { painter_exit(code); }
void interrupted(int sig) { painter_exit(sig); }

}  // namespace

void painter_exit(int code) {
  if (exiting) {
    // An end asked for while ending (a wait of the ending was closed or
    // interrupted): the first code stands.
    put_away();
    std::fflush(nullptr);
    _exit(exiting_with & 0xff);
  }
  exiting = true;
  exiting_with = code;
  if (painter().screen_set_up) screen().clear_default_window();
  utility_exit(code);
}

void install_painter_exit() {
  install_utility_exit();
  set_utility_cleanup(put_away);
  set_end_program_hook(end_hook);
  set_close_request_hook(end_hook);
  DataHooks hooks = set_data_hooks(DataHooks{});
  hooks.prog_exit = end_hook;
  set_data_hooks(hooks);
}

void install_interrupt() { catch_signal(SIGINT, interrupted); }

void show(const std::string& text) {
  ScreenServices& s = screen();
  s.message_line(text.c_str());
  s.flush_message_line();
}

void usage() {
  show(msg(M_USAGE) + " " + painter().program_path + " file[.enq] [.spl]");
  painter_exit(-1);
}

}  // namespace kor::rpaint
