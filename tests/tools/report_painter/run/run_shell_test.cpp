// The user's command through the shell: $SHELL with "-c" and the command,
// or alone; /bin/sh when SHELL is unset or empty; nothing at all for a
// user whom the maintenance program gave no shell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/install.h"
#include "tests/support/recording_services.h"
#include "tools/report_painter/run/painter.h"

namespace {

namespace rp = kor::rpaint;

// Checks which program run_shell() starts and with which arguments, by setting SHELL anew in each
// test. A recorder program takes the shell's place and writes its arguments to the file named by
// RECORDER_LOG, one to a line and "--" at the end, which log() reads back. Where /bin/sh has to
// run, a written file or the exit status is the proof. The environment belongs to the whole test
// process, so the fixture restores SHELL afterwards.
std::string recorder() { return kor_test::build_bin() + "/standin-recorder"; }

class RunShell : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *s = std::getenv("SHELL");
    // Unset and empty are kept apart, so that TearDown restores the one that was there.
    had_shell_ = s != nullptr;
    // Copied, because the pointer from getenv may not outlive the next setenv.
    if (s) saved_ = s;
    setenv("RECORDER_LOG", dir.file("log").c_str(), 1);
  }
  void TearDown() override {
    if (had_shell_)
      setenv("SHELL", saved_.c_str(), 1);
    else
      unsetenv("SHELL");
    unsetenv("RECORDER_LOG");
  }
  std::string log() const {
    return access(dir.file("log").c_str(), F_OK) == 0 ? kor_test::read_file(dir.file("log")) : "";
  }
  kor_test::RecordingServices services;
  kor_test::TempDir dir;

 private:
  bool had_shell_ = false;
  std::string saved_;
};

TEST_F(RunShell, TheShellGetsTheCommandAfterDashC) {
  setenv("SHELL", recorder().c_str(), 1);
  EXPECT_EQ(rp::run_shell("ls -l"), 0);
  EXPECT_EQ(log(), recorder() + "\n-c\nls -l\n--\n");
}

TEST_F(RunShell, AnEmptyCommandStartsTheShellAlone) {
  setenv("SHELL", recorder().c_str(), 1);
  EXPECT_EQ(rp::run_shell(""), 0);
  EXPECT_EQ(log(), recorder() + "\n--\n");
}

TEST_F(RunShell, WithoutShellTheCommandRunsThroughBinSh) {
  for (const char *shell : {static_cast<const char *>(nullptr), ""}) {
    if (shell)
      setenv("SHELL", shell, 1);
    else
      unsetenv("SHELL");
    // A file for each pass, so that the second cannot succeed on what the first wrote.
    std::string target = dir.file(shell ? "empty" : "unset");
    EXPECT_EQ(rp::run_shell("echo x > " + target), 0);
    EXPECT_EQ(kor_test::read_file(target), "x\n");
  }
}

TEST_F(RunShell, TheExitStatusComesBack) {
  unsetenv("SHELL");
  // The result is a wait status, as system() gives it: exit code 3 sits in the second byte, 768.
  EXPECT_EQ(rp::run_shell("exit 3"), 3 << 8);
}

TEST_F(RunShell, NoShellAllowedRunsNothing) {
  setenv("SHELL", "notallowed", 1);
  std::string target = dir.file("f");
  // The missing file shows that /bin/sh was not used in its place, as it is for an empty SHELL.
  EXPECT_EQ(rp::run_shell("echo x > " + target), -1);
  EXPECT_NE(access(target.c_str(), F_OK), 0);
  EXPECT_EQ(services.screen.calls_of("display_message"),
            std::vector<std::string>{"display_message|Can't execute 'notallowed'"});
}

}  // namespace
