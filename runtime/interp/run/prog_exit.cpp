// prog_exit and its stages: programs freed, file services shut down, the
// screen torn down, the result file written, the process ended.
#include "runtime/interp/run/prog_exit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/base/os/dde.h"
#include "runtime/base/os/dir_scan.h"
#include "runtime/interp/run/run_hooks.h"
#include "runtime/base/os/mail.h"
#include "runtime/base/services/screen.h"
#include "runtime/interp/load/loader.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/run/run_options.h"

namespace kor {

namespace {

int16_t in_exit = 0;
int16_t exit_stage = 0;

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
  std::exit(status);
}

}  // namespace

void free_run_programs() {
  ProgFrame *run = run_frame();
  if (!run) return;
  run_hooks().close_all_objects();
  for (ProgFrame *p = run->programs; p; p = p->next) {
    set_program(p);
    dde_terminate_program();
    free_program_tables(*p);
  }
  run->programs = run;
  run->next = nullptr;
  run->executing = nullptr;
  set_program(run);
  dde_terminate_program();
  dir_close();
  mail_cancel();
}

void prog_exit(int status) {
  if (in_exit && exit_stage >= 4) end_process(status);
  if (!in_exit) {
    in_exit = 1;
    screen().flush_message_line();
    if (run_frame() && report_state() >= 0 && !current_program()) set_program(run_frame());
  }
  while (exit_stage < 4) {
    switch (++exit_stage) {
      case 1:
        if (report_state() >= 0) free_run_programs();
        break;
      case 2:  // the database is shut down with the file services
      case 3:  // no file services are open yet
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
