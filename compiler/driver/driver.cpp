// compiler_main: the options, the user's compile right and the self-checks,
// then the per-file loop with its recovery point; compiler_exit and the
// end of a run.
#include "compiler/driver/driver.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/expressions/expr.h"
#include "compiler/language/language.h"
#include "compiler/driver/hooks.h"
#include "compiler/lexer/lexer.h"
#include "compiler/objects/dictionaries.h"
#include "compiler/output/ops_area.h"
#include "compiler/driver/options.h"
#include "compiler/driver/recovery.h"
#include "compiler/driver/window.h"
#include "compiler/output/writer.h"
#include "runtime/base/dates/clock.h"
#include "runtime/base/install/environs.h"
#include "runtime/base/install/install.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/install/user.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/layout.h"

namespace kor {

DriverState driver;
CompilePhase compile_phase = CompilePhase::idle;

namespace {

volatile std::sig_atomic_t pending_signal = 0;
WindowServicesInstaller window_installer = nullptr;

void on_signal(int signo) { pending_signal = signo; }

void install_signal_handlers() {
  struct sigaction sa = {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

[[noreturn]] void usage() {
  err_print("Usage: korcmp [-dsnclwi] [-p sys] [-g dict] [-u dict]\n");
  err_print("              [-o dir] file.spl ...\n");
  diag_flush();
  compiler_exit(-1);
}

// The user may compile with the compile right (rights flag 4), security
// level 8 or more, or as the installation's privileged development user.
void check_compile_right() {
  init_environment();
  UserProfile& p = user_profile();
  p.login = login_name();
  user_entry e;
  if (find_user_entry(p.login, e) != 0) {
    plain_message(std::string(get_msg(5022)) + " - " + p.login);
    compiler_exit(-1);
  }
  apply_user_profile(e, p);
  std::string privileged = privileged_development_user();
  if (p.security_level >= 8 || (!privileged.empty() && p.login == privileged)) p.rights |= 4;
  if (!(p.rights & 4)) {
    plain_message("Sorry, you do not have permission to compile");
    compiler_exit(-1);
  }
}

void self_checks() {
  if (const char *word = check_verbs()) {
    plain_message(std::string("VERB TABLE OUT OF ORDER AT '") + word + "'");
    compiler_exit(-1);
  }
  if (!optab::layout_check::layout_sound()) {
    plain_message("Internal error with structure size/alignment");
    compiler_exit(-1);
  }
}

// A failure of the file outside its diagnostics counts as an error of it.
void fail_file() {
  if (diag.error_flag != 0) return;
  diag.error_flag = -1;
  diag.error_count++;
}

void print_result() {
  if (compiler_options.summary && compiler_options.window_mode) {
    if (area_allocations() == 0) return;
    long long now = clock_now();
    compile_summary(static_cast<long>(now - driver.summary_time));
    driver.summary_time = now;
    return;
  }
  if (!compiler_options.line_mode_summary) return;
  if (diag.error_count > 0)
    std::printf("\n*** Errors found = %d", diag.error_count);
  else if (!compiler_options.suppress_info)
    std::printf("\nNo errors found%s", compiler_options.test_only ? " - test compile only" : "");
  std::fflush(stdout);
}

// Phase 1 compiles; phase 2 closes the source and, when the program
// compiled cleanly and -t is off, writes the table.  A fatal error
// returns here through CompileAbort.
void compile_in_recovery_point() {
  compile_phase = CompilePhase::compiling;
  try {
    compile_program();
  } catch (const CompileAbort&) {
  }
  compile_phase = CompilePhase::writing;
  try {
    lex_close();
    if (diag.error_flag == 0 && !compiler_options.test_only) {
      record_program_objects();
      write_optab();
    }
  } catch (const CompileAbort&) {
  }
  compile_phase = CompilePhase::idle;
}

// After a file: both areas released and nothing of its program kept.
void release_program() {
  note_text_items();
  reset_areas();
  reset_emitter();
  reset_expr();
}

// A fixed compile time for reproducible tables: SOURCE_DATE_EPOCH, the
// seconds since 1970, when it is set to digits.
void take_source_date() {
  const char *v = std::getenv("SOURCE_DATE_EPOCH");
  if (!v || !*v) return;
  char *end = nullptr;
  errno = 0;
  unsigned long long s = std::strtoull(v, &end, 10);
  if (errno == 0 && *end == 0 && v[0] >= '0' && v[0] <= '9' && s <= 0xFFFFFFFFull)
    set_clock(static_cast<std::int64_t>(s));
}

// Window mode before a file: the acknowledgement of the last file's
// errors, the pending message (cancelling it ends the run as a close
// request does, so that the caller never reads success) and the
// program's line.
void start_file_in_window(const std::string& path) {
  if (driver.file_had_errors) window_acknowledge();
  if (window_flush_pending() < 0) compiler_exit(kCancelledRunCode);
  window_show_program(path);
}

void compile_file(const std::string& path) {
  if (compiler_options.window_mode) start_file_in_window(path);
  diag_start_file("");
  driver.source = path;
  token.file_name = path.substr(0, kFileNameMax);
  token.line = 0;
  if (compiler_options.line_mode_summary) {
    std::printf("\n%s:", path.c_str());
    std::fflush(stdout);
  }
  if (preprocess_source() != 0) {
    fail_file();
  } else if (lex_open(driver.temp_path) != 0) {
    plain_message("Can't open '" + driver.temp_path + "' (err=" + std::to_string(errno) + ")");
    fail_file();
    print_result();
  } else {
    token.file_name = driver.source.substr(0, kFileNameMax);  // until the first marker
    lang_set_program(compiler_options.system_name, driver.source);
    compile_in_recovery_point();
    print_result();
  }
  if (!driver.temp_path.empty()) unlink(driver.temp_path.c_str());
  driver.temp_path.clear();
  if (diag.error_flag != 0) driver.failed_code = diag.error_flag;
  driver.file_had_errors = diag.error_flag != 0;
  release_program();
}

// The end of a run: temporary file removed, ".err" file closed.
int end_run(int code) {
  lex_close();
  close_compiler_dictionaries();
  lang_close();
  if (!driver.temp_path.empty()) unlink(driver.temp_path.c_str());
  driver.temp_path.clear();
  diag_close_err();
  if (window_active()) {
    try {
      window_acknowledge();
    } catch (const CompilerExit&) {
    } catch (const CompileAbort&) {
    }
    window_close();
    set_diag_output(nullptr);
  } else {
    std::fputs("\n", stdout);
  }
  std::fflush(stdout);
  return exit_status(code);
}

}  // namespace

int exit_status(int code) {
  if (code >= 0 && code <= 255) return code;
  return 255;
}

void check_interrupt() {
  if (int signo = pending_signal) {
    pending_signal = 0;
    compiler_exit(signo);
  }
}

void compiler_exit(int code) {
  if (code == -1 && compile_phase != CompilePhase::idle) {
    if (diag.error_flag == 0) diag.error_flag = -1;
    diag.error_count++;
    throw CompileAbort{compile_phase};
  }
  throw CompilerExit{code};
}

void set_window_services(WindowServicesInstaller install) { window_installer = install; }

// Window mode: the front end's screen (or the one in force before the
// compiler's own), messages through the window.
static void enter_window_mode(ScreenServices *outer) {
  if (window_installer)
    window_installer();
  else
    set_screen(outer);
  set_diag_output(window_print);
}

int compiler_main(int argc, char **argv) {
  ScreenServices *outer = &screen();
  driver = DriverState();
  driver.program = argc > 0 ? argv[0] : "korcmp";
  compiler_options = CompilerOptions();
  compile_phase = CompilePhase::idle;
  writer = WriterState();
  diag_close_err();
  diag = DiagState();
  try {
    install_signal_handlers();
    install_compiler_hooks();
    bool good = parse_compiler_options(argc, argv, compiler_options);
    if (compiler_options.window_mode) enter_window_mode(outer);
    const char *inc = std::getenv("KORCMPINC");
    if (inc && *inc) add_include_dir(compiler_options, inc);
    init_install_dirs();
    take_source_date();
    driver.summary_time = clock_now();
    if (!good) usage();
    if (compiler_options.window_mode) window_open();
    diag.suppress_info = compiler_options.suppress_info;
    diag.suppress_warnings = compiler_options.suppress_warnings;
    check_compile_right();
    self_checks();
    open_compiler_dictionaries();
    lang_open();
    driver.in_file_loop = true;
    for (const std::string& path : compiler_options.sources) compile_file(path);
    driver.in_file_loop = false;
    int code = diag.error_flag != 0 ? diag.error_flag : driver.failed_code;
    compiler_exit(code);
  } catch (const CompilerExit& e) {
    return end_run(e.code);
  } catch (const CompileAbort&) {
    return end_run(-1);
  }
}

}  // namespace kor
