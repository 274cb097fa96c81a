// runtime_main: the start-up of a run, in order.  Options first, then the
// root window and a provisional interrupt handler, the installation and
// regional settings, the user's profile (with -g and -s), the statistics
// and language settings, the first program frame, the program and its
// parameters, the file server, the loader, the run-time signal handlers,
// and the initial unit.
#include "runtime/interp/run/runtime_main.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "runtime/base/install/environs.h"
#include "runtime/base/release.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/install/regional.h"
#include "runtime/base/services/gui.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/install/user.h"
#include "runtime/interp/load/loader.h"
#include "runtime/data/data_hooks.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/run/prog_exit.h"
#include "runtime/interp/run/termination.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/run/run_hooks.h"
#include "runtime/interp/run/run_options.h"

namespace kor {

// Takes one run from its options to its exit. runtime_start stores the caller's StartVariant and
// hands over to run, which works through the steps and normally leaves through prog_exit. Both run
// and usage read the stored variant, so it has to be set first. The order matters: the end-of-run
// hooks are in place before the root window opens, the profile is loaded before name_program may
// need its default task, and the frame is filled before the load. An optab::Error that escapes run
// ends in fatal_error.
int is_beta_release() {
  static int beta = -1;
  if (beta < 0) beta = (std::strstr(kEngineRelease, "BETA") || std::strstr(kEngineRelease, "Beta")) ? 1 : 0;
  return beta;
}

namespace {
StartVariant variant_in_force;
}  // namespace

void usage() {
  ScreenServices& s = screen();
  const char *me = run_settings().program_name.c_str();
  // run calls this before it opens the root window, so the text needs one opened here; it is freed
  // again once the user has acknowledged.
  s.init_root_window();
  s.clear_default_window();
  s.print_default_fmt(0, "Usage: %s [args] [program [parameters]]\n\n", me);
  s.print_default_fmt(0, "args = -l          - Log key strokes\n");
  s.print_default_fmt(0, "       -c          - Don't check indices on file open\n");
  s.print_default_fmt(0, "       -t mins     - Timeout input\n");
  s.print_default_fmt(0, "       -s sec      - Lower security\n");
  s.print_default_fmt(0, "       -g grp      - Set this group code\n");
  s.print_default_fmt(0, "       -b [tty]    - Run as a batch job\n");
  s.print_default_fmt(0, "       -p file     - Parameters file\n");
  s.print_default_fmt(0, "       -i file     - Screen image file\n");
  if (variant_in_force.usage_extra) s.print_default_fmt(0, "%s", variant_in_force.usage_extra);
  s.refresh_default_window();
  s.wait_acknowledge(nullptr);
  s.free_root_window();
  end_program(-1);
}

namespace {

void exit_hook(int code) { prog_exit(code); }
// The signal number becomes the exit code: an interrupt during start-up ends with 2.
void interrupted_at_start(int sig) { prog_exit(sig); }
// The text goes in as an argument, so a % in it is printed and not read as a format.
void data_exec_report(const char *text) { exec_error("%s", text); }
void data_misc_report(const char *text) { misc_error("%s", text); }
void data_io_report(const char *operation, int status) { io_error_report(operation, 0, status, 0); }

// Data access reaches the reports and the staged exit; a closed main
// window is a close request.
void install_run_ends() {
  set_end_program_hook(exit_hook);
  set_close_request_hook(close_request);
  DataHooks h;
  h.exec_error = data_exec_report;
  h.misc_error = data_misc_report;
  h.prog_exit = exit_hook;
  h.io_error = data_io_report;
  set_data_hooks(h);
}

// The program's base name for the menu tree: after the last separator,
// at most 99 characters, cut at the first '.'.
std::string menu_name(const std::string& program) {
  size_t slash = program.find_last_of("/\\");
  std::string base = slash == std::string::npos ? program : program.substr(slash + 1);
  base = base.substr(0, 99);
  // "/apps/sales.v2.op" becomes "sales.v2.op" and then "sales"; a name without '.' stays whole, as
  // find returns npos.
  return base.substr(0, base.find('.'));
}

// The program and its parameters, or the user's default task.
void name_program(ProgFrame& first, int argc, char **argv, int prog_arg, const RunSettings& s) {
  if (prog_arg < argc) {
    first.params.assign(argv + prog_arg, argv + argc);
    // The program itself is params[0] but isn't counted: with argc 5 and prog_arg 2, three strings
    // are kept and the count is 2.
    first.param_count = static_cast<int16_t>(argc - prog_arg - 1);
    if (!s.batch) gui().load_menu_tree(menu_name(first.params[0]).c_str());
    return;
  }
  const std::string& task = user_profile().start_program;
  if (task.empty()) fatal_error("No default task known for user");
  first.params = {task};
  first.param_count = 0;
}

[[noreturn]] void run(int argc, char **argv) {
  RunSettings& s = run_settings();
  const StartVariant& v = variant_in_force;
  if (v.before_options) v.before_options(s);
  int prog_arg = parse_run_options(argc, argv, s);
  if (v.after_options) v.after_options(s);
  screen().state().batch_mode = s.batch;
  if (prog_arg < 0) usage();
  install_run_ends();
  screen().init_root_window();
  catch_signal(SIGINT, interrupted_at_start);
  if (s.timeout_minutes >= 0) regional().timeout_minutes = s.timeout_minutes;
  init_environment();
  load_user_profile(s.batch);
  apply_profile_options(s);
  read_run_environment(s);

  static ProgFrame first;
  init_run_frame(first);
  save_run_environment(first);
  if (!s.data_area.empty()) {
    first.title = s.data_area;
    gui().set_title_data_area(first.title.c_str(), is_beta_release());
  }
  name_program(first, argc, argv, prog_arg, s);
  run_hooks().connect_server();
  char cwd[261] = "";
  // A path over 260 characters makes getcwd fail and leaves the buffer undefined; the run then
  // goes on with an empty directory name.
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  first.working_directory = cwd;
  if (v.serve) {
    v.serve();
    prog_exit(-1);
  }

  // Signals are only marked when they arrive; an interrupt from the steps above takes effect here,
  // before the load.
  dispatch_signals();
  if (load_program(first.params[0], false, true) < 0) prog_exit(-1);
  if (s.log_keys) {
    screen().display_message("Input logging not implemented");
    prog_exit(-1);
  }
  // An interrupt marked during the load runs here, while the start-up handler still stands and
  // ends the run without an abort prompt.
  dispatch_signals();
  run_hooks().install_signals();
  screen().clear_message_line();

  ProgFrame& p = *current_program();
  bool debug = p.table.debug();
  if (debug) {
    run_hooks().debug_help_window();
    run_hooks().debug_command_loop(nullptr);
  }
  // Offset 0 means there is no initial procedure; the run then passes on to its exit.
  if (uint32_t initial = p.table.head(optab::header::initial_proc)) run_hooks().do_procedure(initial);
  if (debug) run_hooks().debug_command_loop(nullptr);
  int status = exit_status();
  // A negative status is turned into 0: -1 leaves as 0, 3 as 3.
  prog_exit(status < 0 ? 0 : status);
}

}  // namespace

// In the default variant the three hooks are null, so each test in run falls through to the plain
// start-up.
int runtime_main(int argc, char **argv) { return runtime_start(argc, argv, StartVariant{}); }

int runtime_start(int argc, char **argv, const StartVariant& variant) {
  variant_in_force = variant;
  try {
    run(argc, argv);
  } catch (const optab::Error&) {
    fatal_error(kOptabErrorText);
  }
}

}  // namespace kor
