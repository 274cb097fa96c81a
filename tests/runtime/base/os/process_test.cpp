// Starting and waiting for programs: exit statuses, argument and
// environment vectors, the search path, no-wait children and their one
// reaper, documents and URLs, SIGINT while waiting, exec.
#include "runtime/base/os/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <thread>

#include "runtime/base/install/install.h"
#include "runtime/base/os/signals.h"
#include "tests/support/install.h"
#include "tests/support/recording_services.h"

namespace {

using kor::arg_vector;

std::string child() { return kor_test::build_bin() + "/standin-child"; }

// The mode is set with chmod, so the umask has no part in it. 0644 makes a file that is there but
// cannot be run.
void write_script(const std::string& path, const std::string& text, mode_t mode = 0755) {
  kor_test::write_file(path, text);
  chmod(path.c_str(), mode);
}

// Each test gets its own installation root (bin/ empty unless it fills it).
class Process : public ::testing::Test {
 protected:
  // The installation directories are looked up again after each change of KORVEL, here and in
  // TearDown, so no test works with another's root.
  void SetUp() override {
    setenv("KORVEL", root.path().c_str(), 1);
    kor::reset_install_dirs();
  }
  void TearDown() override {
    unsetenv("KORVEL");
    kor::reset_install_dirs();
  }
  kor_test::TempDir root;
  kor_test::RecordingServices services;
};

// The exit code sits in the second byte: 3 gives 3 * 256 = 768.
TEST_F(Process, ExitCodeComesBackShiftedLeftByEight) {
  struct Case {
    const char *code;
    int status;
  } cases[] = {{"0", 0}, {"3", 768}, {"255", 255 << 8}};
  for (const auto& c : cases)
    EXPECT_EQ(kor::run_and_wait(child(), {child(), "exit", c.code}), c.status) << c.code;
}

// A signal number stands in the low byte, which stays 0 after a normal exit, so the two endings
// can be told apart.
TEST_F(Process, ChildKilledBySignalGivesTheSignalInTheLowByte) {
  for (int sig : {9, 15}) {
    int status = kor::run_and_wait(child(), {child(), "signal", std::to_string(sig)});
    EXPECT_EQ(status, sig);
    EXPECT_NE(status & 0xFF, 0);
  }
}

TEST_F(Process, MissingProgramGivesMinusOneAndTheReport) {
  EXPECT_EQ(kor::run_and_wait("nosuch", {"nosuch"}), -1);
  EXPECT_EQ(kor::run_wait_report({"nosuch"}), -1);
  auto shown = services.screen.calls_of("display_message");
  // Two calls failed but only one message was shown: run_and_wait just returns -1, and
  // run_wait_report also tells the user.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "display_message|Can't execute 'nosuch'");
}

TEST_F(Process, ArgumentVectorArrivesUnchanged) {
  std::string out = root.file("args.txt");
  // The first element is what the child sees as its own name and need not be the program's path.
  // The rest holds a blank, an empty argument, quotes and shell characters, which would change if
  // a shell came between.
  arg_vector argv = {"first arg", "out", out, "args", "a b", "", "say \"hi\"", "$HOME;rm -rf x"};
  EXPECT_EQ(kor::run_and_wait(child(), argv), 0);
  EXPECT_EQ(kor_test::read_file(out),
            "[first arg]\n[out]\n[" + out + "]\n[args]\n[a b]\n[]\n[say \"hi\"]\n[$HOME;rm -rf x]\n");
}

TEST_F(Process, EnvironmentVectorReplacesTheProcessEnvironment) {
  std::string out = root.file("env.txt");
  arg_vector env = {"KOR_PROBE=42"};
  EXPECT_EQ(kor::run_and_wait(child(), {child(), "out", out, "env", "KOR_PROBE", "env", "KORVEL"}, &env),
            0);
  // SetUp did set KORVEL in this process. The child does not see it, so the vector replaces the
  // environment and is not added to it.
  EXPECT_EQ(kor_test::read_file(out), "42\n<unset>\n");
}

TEST_F(Process, SearchPathTakesTheInstallationBinFirstAndNeverDot) {
  kor_test::TempDir other;
  write_script(root.file("bin/tool"), "#!/bin/sh\n");
  write_script(other.file("tool"), "#!/bin/sh\n");
  write_script(other.file("only-there"), "#!/bin/sh\n");
  write_script(other.file("plain"), "not a program\n", 0644);
  std::string found;
  ASSERT_TRUE(kor::find_on_path("tool", other.path(), found));
  // The installation's bin comes before the path passed in, where a tool of the same name exists
  // too.
  EXPECT_EQ(found, root.path() + "/bin/tool");
  // A semicolon separates the elements here, and an element that does not exist is passed over.
  ASSERT_TRUE(kor::find_on_path("only-there", "/nonexistent;" + other.path(), found));
  EXPECT_EQ(found, other.path() + "/only-there");
  // The file is there, but without execute permission it does not count as a program.
  EXPECT_FALSE(kor::find_on_path("plain", other.path(), found));

  // "." and relative elements are never searched, even when the file is there.
  char cwd[4096];
  // The current directory belongs to the whole process, so it is kept and put back for the tests
  // that follow.
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(other.path().c_str()), 0);
  EXPECT_FALSE(kor::find_on_path("only-there", ".:", found));
  EXPECT_FALSE(kor::find_on_path("only-there", "", found));
  ASSERT_EQ(chdir(cwd), 0);

  // A name beginning with '/' is taken only as it is.
  EXPECT_TRUE(kor::find_on_path(other.file("tool"), "", found));
  EXPECT_EQ(found, other.file("tool"));
  EXPECT_FALSE(kor::find_on_path("/nonexistent/tool", other.path(), found));
}

TEST_F(Process, NoWaitChildIsReapedOnceByItsWaiter) {
  pid_t pid = kor::spawn_program(child(), {child(), "exit", "5"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(kor::child_state().child_thread, 0);
  int status = -1;
  EXPECT_EQ(kor::wait_child(pid, &status), pid);
  EXPECT_EQ(status, 5 << 8);
  // Cleared first, so that a value left from an earlier call cannot satisfy the check.
  errno = 0;
  // The status is handed out once; a second wait for the same child finds nothing.
  EXPECT_EQ(kor::wait_child(pid, &status), -1);
  EXPECT_EQ(errno, ECHILD);
  // run_nowait returns 0 and not the process id, which is kept as last_child for wait_last_child.
  // That wait resets it to -1.
  EXPECT_EQ(kor::run_nowait({child(), "exit", "6"}), 0);
  pid_t last = kor::child_state().last_child;
  EXPECT_EQ(kor::wait_last_child(&status), last);
  EXPECT_EQ(status, 6 << 8);
  EXPECT_EQ(kor::child_state().last_child, -1);
}

TEST_F(Process, WaitingForAnyOfSeveralChildrenGivesEachOnce) {
  pid_t a = kor::spawn_program(child(), {child(), "exit", "3"});
  pid_t b = kor::spawn_program(child(), {child(), "signal", "9"});
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  // The children may end in either order, so the statuses are collected by process id and compared
  // afterwards.
  std::map<pid_t, int> ended;
  for (int i = 0; i < 2; i++) {
    int status = -1;
    pid_t pid = kor::wait_any_child({a, b}, &status);
    ASSERT_TRUE(pid == a || pid == b) << pid;
    // emplace reports false if the same child was given out twice.
    EXPECT_TRUE(ended.emplace(pid, status).second);
  }
  EXPECT_EQ(ended[a], 3 << 8);
  EXPECT_EQ(ended[b], 9);
  errno = 0;
  EXPECT_EQ(kor::wait_any_child({a, b}, nullptr), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(Process, WaitingWithoutAChildGivesEchild) {
  errno = 0;
  // Unlike waitpid, -1 does not stand for any child here.
  EXPECT_EQ(kor::wait_child(-1, nullptr), -1);
  EXPECT_EQ(errno, ECHILD);
  kor::wait_last_child(nullptr);  // forget any last child
  errno = 0;
  EXPECT_EQ(kor::wait_last_child(nullptr), -1);
  EXPECT_EQ(errno, ECHILD);
}

// A main window that counts its idle pumps.
class CountingGui : public kor::PlainGui {
 public:
  void gui_idle_pump() override { ++pumps; }
  int pumps = 0;
};

TEST_F(Process, GuiIsPumpedWhileAChildRuns) {
  CountingGui g;
  kor::GuiServices *old = kor::set_gui(&g);
  // The child sleeps 1200 ms, long enough for the wait to pump the window at least once.
  EXPECT_EQ(kor::run_and_wait(child(), {child(), "sleep", "1200"}), 0);
  kor::set_gui(old);
  EXPECT_GE(g.pumps, 1);
}

int interrupts = 0;
void count_interrupt(int) { ++interrupts; }

// The signal arrives at 150 ms, well inside the child's 500 ms, and must leave no trace.
// Afterwards a SIGINT has to reach the program's own handler again.
TEST_F(Process, SigintIsIgnoredWhileWaitingAndTheHandlerComesBack) {
  kor::reset_signal_state();
  interrupts = 0;
  kor::catch_signal(SIGINT, count_interrupt);
  std::thread t([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Sent to the process as a whole, as an interrupt from outside would be, and not to this
    // helper thread.
    kill(getpid(), SIGINT);
  });
  EXPECT_EQ(kor::run_and_wait(child(), {child(), "sleep", "500"}), 0);
  t.join();
  // The signal was ignored and not put off: nothing waits to be acted on.
  EXPECT_FALSE(kor::signal_pending(SIGINT));
  struct sigaction now {};
  // With a null second argument sigaction changes nothing and only reads the current setting.
  sigaction(SIGINT, nullptr, &now);
  EXPECT_NE(now.sa_handler, SIG_IGN);
  raise(SIGINT);
  // The handler is called from here and not when the signal arrives. A count of 1 also shows that
  // the signal during the wait was not counted.
  kor::dispatch_signals();
  EXPECT_EQ(interrupts, 1);
  kor::uncatch_signal(SIGINT);
}

TEST_F(Process, DocumentsAndUrlsGoToTheDesktopOpener) {
  kor_test::TempDir pathdir;
  std::string log = root.file("opened.txt");
  // Takes the place of the desktop's opener and logs what it is given. It needs only the shell and
  // its built-in echo, so it runs with PATH cut down to this one directory.
  write_script(pathdir.file("xdg-open"), "#!/bin/sh\necho \"$@\" >> '" + log + "'\n");
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", pathdir.path().c_str(), 1);
  kor_test::write_file(root.file("report.xml"), "<r/>");
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  // The document is named without a directory and so must lie in the current one.
  ASSERT_EQ(chdir(root.path().c_str()), 0);
  EXPECT_EQ(kor::run_and_wait("report.xml", {"report.xml"}), 0);
  EXPECT_EQ(kor::run_and_wait("https://example.org/a?b", {"https://example.org/a?b"}), 0);
  ASSERT_EQ(chdir(cwd), 0);
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(kor_test::read_file(log), "report.xml\nhttps://example.org/a?b\n");
}

TEST_F(Process, ExecRunsAScriptWithoutInterpreterLineUnderTheShell) {
  std::string script = root.file("bin/noshebang");
  write_script(script, "exit 4\n");
  // exec replaces the calling process, so it runs in a forked child and the test looks at the exit
  // status.
  pid_t pid = fork();
  if (pid == 0) {
    kor::exec_program(script, {script});
    // Reached only if the exec failed; 99 cannot be mistaken for the script's 4. _exit leaves
    // without running the exit handlers copied from the test process.
    _exit(99);
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  // The system refuses to execute a script without an interpreter line, so an exit code of 4 shows
  // that a shell ran it.
  EXPECT_EQ(kor::exit_status_of(ws), 4 << 8);
}

TEST_F(Process, RunWaitRestoresTheInterruptsAcceptedFlag) {
  kor::reset_signal_state();
  // The flag is set before both runs and must still be set after each, whether the program ran or
  // could not be started.
  kor::accept_intr();
  EXPECT_EQ(kor::run_wait({child(), "exit", "2"}), 512);
  EXPECT_TRUE(kor::intr_accepted());
  EXPECT_EQ(kor::run_wait({"nosuch"}), -1);
  EXPECT_TRUE(kor::intr_accepted());
  // Only the program that could not be started was reported.
  EXPECT_EQ(services.screen.calls_of("display_message").size(), 1u);
}

}  // namespace
