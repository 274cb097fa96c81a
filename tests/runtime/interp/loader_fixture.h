// What the loader's tests share: a scratch directory on KORPATH, the
// recording services, a fresh run frame, and loading with the outcome.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "runtime/base/install/install.h"
#include "runtime/base/install/regional.h"
#include "runtime/base/install/user.h"
#include "runtime/interp/exec/block_runner.h"
#include "runtime/interp/frames/procedure.h"
#include "runtime/interp/load/loader.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/run/run_options.h"
#include "runtime/interp/load/shared_table.h"
#include "tests/support/install.h"
#include "tests/support/optab_builder.h"
#include "tests/support/recording_services.h"

namespace loader_test {

namespace ot = kor::optab;

// What a load came to: its result, or the end of the program.
struct Outcome {
  int result = 0;
  bool ended = false;
  int end_code = 0;
};

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KORPATH", dir.path().c_str(), 1);
    setenv("KORVEL", root.path().c_str(), 1);
    unsetenv("NETKORVEL");
    unsetenv("HVT");
    unsetenv("KORLANGDIR");
    kor::reset_install_dirs();
    kor::reset_local_copy_state();
    kor::regional().table_sharing = 'M';
    kor::run_settings() = kor::RunSettings{};
    kor::reset_fatal_state();
    kor::run_settings().batch = true;
    kor::user_profile() = kor::UserProfile{};
    kor::init_run_frame(frame);
  }
  void TearDown() override {
    kor::free_program_tables(frame);
    unsetenv("KORPATH");
    unsetenv("KORVEL");
    kor::reset_install_dirs();
  }

  // Load a program into the frame.
  Outcome load(const std::string& name, bool quiet = false) {
    Outcome o;
    try {
      o.result = kor::load_program(name, quiet, false);
    } catch (const kor_test::ProgramEnded& e) {
      o.ended = true;
      o.end_code = e.code;
    }
    return o;
  }

  // Write a table image into the scratch directory; returns its path.
  std::string put(const std::string& file, const std::string& image) {
    std::string path = dir.file(file);
    kor_test::write_file(path, image);
    return path;
  }

  std::vector<std::string> shown() const { return services.screen.calls_of("display_message"); }

  kor_test::TempDir dir;   // on KORPATH
  kor_test::TempDir root;  // the installation
  kor_test::RecordingServices services;
  kor::ProgFrame frame;
};

// Run the loaded program's initial unit with the block runner in a child
// process, which a timer stops after usec microseconds.  The child exits
// 0 when the run ended by itself, 1 when the program was ended (with its
// message), 3 on any other exception.  The wait status, or -1.
inline int run_initial_unit_in_child(kor::ProgFrame& frame, long usec) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGALRM, SIG_DFL);
    itimerval timer{};
    timer.it_value.tv_sec = usec / 1000000;
    timer.it_value.tv_usec = usec % 1000000;
    setitimer(ITIMER_REAL, &timer, nullptr);
    kor::BlockRunner runner;
    kor::set_screen_statements(&runner);
    int code = 0;
    try {
      if (uint32_t initial = frame.table.head(ot::header::initial_proc)) kor::run_initial_unit(initial);
    } catch (const kor_test::ProgramEnded&) {
      code = 1;
    } catch (...) {
      code = 3;
    }
    _exit(code);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

// A small sound table: two units, two objects, a report, fields, texts.
inline kor_test::OptabBuilder sample_table() {
  kor_test::OptabBuilder b;
  b.stamp(1700000000);
  uint32_t main = b.add_proc("main", ot::proc::PROCEDURE);
  b.add_proc("other", ot::proc::SCREEN);
  uint32_t name = b.add_field("name", 20, 'A');
  b.add_field("qty", 0x20A0, 'N');
  uint32_t cust = b.add_object("cust", 'I', 30, "cust");
  b.add_record_field(cust, name, 0);
  b.add_key_field(b.add_key(cust, 1, 1), name);
  b.add_object("orders", 'M', 12);
  b.add_report("");
  b.add_text("Hello", 'D');
  b.add_text("World", 'M');
  b.add_local_field(main, "tmp", 8, 'A');
  return b;
}

}  // namespace loader_test
