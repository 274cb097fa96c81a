// Signals against a running korspl: one SIGTERM lets the program finish,
// a second ends it with 15; SIGINT asks "Really abort program" in an
// interactive run and ends with the termination report in batch mode;
// zero divisors under strict numbers.  And, inside the test process, the
// short reports of a fault signal and of a second signal inside a held
// section.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "runtime/base/os/signals.h"
#include "runtime/interp/run/termination.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using namespace std::chrono_literals;

// A loop long enough to be signalled while it runs, and still running
// when a second signal follows the first 200 ms later; it returns its count.
const char *kLoop =
    "PROCEDURE main RETURNING n PIC 9(9)\n"
    "SET n = 0\n"
    "WHILE n < 30000000\n"
    "  SET n += 1\n"
    "END-WHILE\n"
    "END-PROCEDURE\n";

// Have the run-time handlers been installed in the process?  The fault
// handler is the last one they install, but a sanitizer catches SIGSEGV
// from the start, so the termination and interrupt handlers must be
// there too.
bool handlers_installed(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const unsigned long long wanted = (1ULL << (SIGSEGV - 1)) | (1ULL << (SIGTERM - 1)) | (1ULL << (SIGINT - 1));
  while (std::getline(in, line))
    if (line.rfind("SigCgt:", 0) == 0) {
      unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask & wanted) == wanted;
    }
  return false;
}

void wait_for_handlers(int pid) {
  for (int i = 0; i < 2000 && !handlers_installed(pid); ++i) std::this_thread::sleep_for(5ms);
}

class SignalRun : public ::testing::Test {
 protected:
  static kor_test::TestInstall& inst() {
    static kor_test::TestInstall shared;
    return shared;
  }
  void SetUp() override {
    user_level(9);
    unlink(inst().path("lib/error.log").c_str());
    unlink(inst().path("lib/regional").c_str());
  }
  // The user's security level (9 may compile; below 9 strict numbers are off).
  void user_level(int level) {
    inst().write("lib/koruser", kor::login_name() + ":" + std::to_string(level) + "::Test User:::a:::\n");
  }
  void compile(const std::string& name, const std::string& source) {
    app.write(name + ".spl", source);
    kor_test::RunResult r = korspl_run({"korcmp", "-l", "-n", name + ".spl"}, "", {});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  kor_test::RunResult korspl_run(const std::vector<std::string>& argv, const std::string& keys,
                                 std::function<void(int)> on_start) {
    app.write("keys", keys);
    kor_test::RunOptions o;
    o.cwd = app.path();
    o.env = {{"KORVEL", inst().root()}, {"KORPATH", app.path()}, {"TMPDIR", app.path()},
             {"KORVEL_KEYS", app.file("keys")}, {"NETKORVEL", ""}, {"KORCMPINC", ""}};
    o.on_start = std::move(on_start);
    return kor_test::run(argv, o);
  }
  // The loop, with signals sent once its handlers are in place.
  kor_test::RunResult loop(bool batch, const std::vector<int>& signals, const std::string& keys = "") {
    compile("loop", kLoop);
    std::vector<std::string> argv = {"korspl", "-p", app.file("result"), "loop"};
    if (batch) argv.insert(argv.begin() + 1, "-b");
    return korspl_run(argv, keys, [signals](int pid) {
      wait_for_handlers(pid);
      for (int sig : signals) {
        kill(pid, sig);
        std::this_thread::sleep_for(200ms);  // the first is acted on before the next
      }
    });
  }
  std::string error_log() { return kor_test::read_file(inst().path("lib/error.log")); }
  std::string result() { return kor_test::read_file(app.file("result")); }

  kor_test::TempDir app;
};

TEST_F(SignalRun, OneTerminationRequestLetsTheLoopFinish) {
  kor_test::RunResult r = loop(true, {SIGTERM});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(result(), "30000000\n");
  EXPECT_EQ(error_log(), "");
}

TEST_F(SignalRun, ASecondTerminationRequestEndsTheRunWith15) {
  kor_test::RunResult r = loop(true, {SIGTERM, SIGTERM});
  EXPECT_EQ(r.exit_code, 15) << r.out << r.err;
  EXPECT_EQ(result(), "");
  EXPECT_EQ(error_log(), "");
}

TEST_F(SignalRun, InterruptAnsweredNoLetsTheProgramFinish) {
  kor_test::RunResult r = loop(false, {SIGINT}, "dump\nline n\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Really abort program [Y/N] ?"), std::string::npos) << r.err;
  EXPECT_EQ(result(), "30000000\n");
  EXPECT_EQ(error_log(), "");
}

TEST_F(SignalRun, InterruptAnsweredYesEndsWithTheTerminationReport) {
  kor_test::RunResult r = loop(false, {SIGINT}, "line y\ndump\nline y\n");
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_NE(r.err.find("TERMINATION SIGNAL: 2 (keyboard interrupt)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Enter Y to acknowledge:"), std::string::npos) << r.err;
  EXPECT_NE(error_log().find("***  PROGRAM ABNORMALLY TERMINATED  ***\n"
                             "TERMINATION SIGNAL: 2 (keyboard interrupt)\n"),
            std::string::npos)
      << error_log();
}

TEST_F(SignalRun, InterruptInBatchModeAsksNothing) {
  kor_test::RunResult r = loop(true, {SIGINT});
  EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
  EXPECT_EQ(r.err.find("Really abort"), std::string::npos);
  EXPECT_NE(r.out.find("TERMINATION SIGNAL: 2 (keyboard interrupt)"), std::string::npos) << r.out;
  EXPECT_NE(error_log().find("TERMINATION SIGNAL: 2 (keyboard interrupt)\n"), std::string::npos);
}

TEST_F(SignalRun, ZeroDivisorReportsOnlyWithStrictNumbers) {
  compile("divide", "PROCEDURE main RETURNING x PIC 9(3)\nSET x = 1 / 0\nEND-PROCEDURE\n");
  user_level(5);
  kor_test::RunResult r = korspl_run({"korspl", "-b", "-p", app.file("result"), "divide"}, "", {});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(result(), "1\n");
  inst().write("lib/regional", "strict_numbers = 1\n");
  unlink(app.file("result").c_str());
  r = korspl_run({"korspl", "-b", "-p", app.file("result"), "divide"}, "", {});
  EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
  EXPECT_NE(error_log().find("***  ZERO DIVIDE  ***\n"), std::string::npos) << error_log();
}

// In this process: the handlers installed against the test installation.
class ShortReport : public SignalRun {
 protected:
  void install() {
    setenv("KORVEL", inst().root().c_str(), 1);
    unsetenv("NETKORVEL");
    kor::reset_install_dirs();
    kor::install_signals();
  }
};

TEST_F(ShortReport, AFaultLeavesTheShortReportAndEnds255) {
  EXPECT_EXIT(
      {
        install();
        raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(255), "PROGRAM ABNORMALLY TERMINATED");
  std::string log = error_log();
  EXPECT_EQ(log.rfind(std::string(48, '=') + "\nUSER: ", 0), 0u) << log;
  EXPECT_NE(log.find("***  PROGRAM ABNORMALLY TERMINATED  ***\n"
                     "TERMINATION SIGNAL: 11 (segmentation violation)\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Error in I/O call!"), std::string::npos);
}

TEST_F(ShortReport, ASecondSignalInsideAHeldSectionEndsTheRunFromItsHandler) {
  struct Case {
    int first, second, code;
    const char *line;
  };
  for (Case c : {Case{SIGTERM, SIGTERM, 15, "TERMINATION SIGNAL: 15 (killed)\n"},
                 Case{SIGINT, SIGINT, 255, "TERMINATION SIGNAL: 2 (keyboard interrupt)\n"},
                 Case{SIGINT, SIGTERM, 15, "TERMINATION SIGNAL: 15 (killed)\n"}}) {
    unlink(inst().path("lib/error.log").c_str());
    EXPECT_EXIT(
        {
          install();
          kor::hold_signals();
          raise(c.first);
          raise(c.second);
          std::_Exit(99);
        },
        ::testing::ExitedWithCode(c.code), "Error in I/O call!");
    EXPECT_NE(error_log().find(std::string("***  PROGRAM ABNORMALLY TERMINATED  ***\n") + c.line +
                               "Error in I/O call!\n"),
              std::string::npos)
        << error_log();
  }
}

}  // namespace
