// A CORRECT on a record another process holds, with the default locking
// method: the engine runs in a child of this test, as korspl does, with
// the lock wait's pause moving the front end's clock on at once, so the
// ten seconds of "WAITING FOR" pass without waiting.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "gui/headless/headless.h"
#include "runtime/base/services/gui.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/run/runtime_main.h"
#include "runtime/interp/select/select_services.h"
#include "runtime/screen/statements/screen_runtime.h"
#include "tests/runtime/screen/headless_korspl.h"

namespace {

using kor_test::RunResult;

// One test carries the whole run. It compiles two programs over the same OBJECT text, creates the
// file with one record and starts a lock_holder process for that record. The engine is forked from
// the holder's start callback, after a wait for the marker file, and its messages go to a file.
// That text and the child's exit status are checked once the holder has been stopped, and the
// record is then listed to see that it is unchanged.
const char *const kObject =
    "OBJECT customer TYPE INDEXED FILE \"customer\" RECORD cust_code PIC X(4) cust_name PIC X(10) "
    "balance PIC 9(5).99 END-RECORD KEY cust_code UNIQUE\n";

void quick_pause() { kor::gui().gui_sleep(1); }

TEST(LockWait, WaitingForThenRetryLockThenTheMessage) {
  kor_test::TestInstall install;
  kor_test::TempDir dir;
  kor_test::RunOptions o = kor_test::headless_options(install.root(), dir);
  dir.write("setup.spl", std::string(kObject) +
                             "PROCEDURE main\nOPEN customer CREATE\nSET cust_code = \"C001\"\n"
                             "SET cust_name = \"Smith\"\nINSERT customer\nCLOSE customer\nEND-PROCEDURE\n");
  dir.write("prog.spl", std::string(kObject) +
                            "PROCEDURE main\nOPEN customer\nDO cust\nCLOSE customer\nEND-PROCEDURE\n"
                            "SCREEN cust PRIMARY customer ALLOWED correct\n"
                            "ACCEPT cust_name @ 4,10 PROMPT 'Name'\nCONFIRM\nEND-CONFIRM\nEND-SCREEN\n");
  dir.write("keys", "");
  for (const char *p : {"setup.spl", "prog.spl"}) {
    RunResult r = kor_test::run({"korcmp", "-l", "-n", p}, o);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  ASSERT_EQ(kor_test::run({"korspl", "-b", "setup"}, o).exit_code, 0);
  // N at "Retry lock?", then OK at the message.
  dir.write("keys", "text n\nkey enter\nkey enter\n");

  std::string marker = dir.file("held");
  kor_test::RunOptions holder;
  holder.cwd = dir.path();
  holder.timeout_seconds = 120;
  // With glibc's status layout -1 does not count as a normal exit, so WIFEXITED fails if the
  // callback never ran or waitpid stored nothing.
  int status = -1;
  std::string err;
  holder.on_start = [&](int holder_pid) {
    // Waits up to 500 * 20 ms, ten seconds, for the marker; the ASSERT on it after the run reports
    // a holder that never wrote it.
    for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The services and the lock pause are installed in the forked child only, so the test process
    // keeps its own state. The child leaves by _exit, which skips the exit handlers and stdio
    // buffers it inherited from gtest.
    pid_t child = fork();
    if (child == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(90);
      // The holder's options carry no environment, so the child applies that of o itself; an empty
      // value means the variable is removed.
      for (const auto& [k, v] : o.env) {
        if (v.empty()) unsetenv(k.c_str());
        else setenv(k.c_str(), v.c_str(), 1);
      }
      int fd = open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      kor::headless::install();
      kor::install_select_services();
      kor::install_screen_statements();
      kor::set_lock_pause(quick_pause);
      char a0[] = "korspl", a1[] = "prog";
      char *argv[] = {a0, a1, nullptr};
      _exit(kor::runtime_main(2, argv));
    }
    waitpid(child, &status, 0);
    // The holder is stopped only after the engine has ended, so the lock cannot be released
    // halfway through the wait.
    kill(holder_pid, SIGTERM);
  };
  kor_test::run({"lock_holder", dir.file("customer.btr"), "C001", marker}, holder);
  ASSERT_TRUE(std::filesystem::exists(marker));
  err = kor_test::read_file(dir.file("err"));
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 0) << err;
  std::size_t waiting = err.find("WAITING FOR customer");
  std::size_t retry = err.find("Retry lock?");
  std::size_t refused = err.find("Sorry, can't re-read & lock record (errno=107)");
  ASSERT_NE(waiting, std::string::npos) << err;
  ASSERT_NE(retry, std::string::npos) << err;
  ASSERT_NE(refused, std::string::npos) << err;
  EXPECT_LT(waiting, retry);
  EXPECT_LT(retry, refused);
  // The refused lock ends the CORRECT before its CONFIRM is asked.
  EXPECT_EQ(err.find("Confirm?"), std::string::npos) << err;
  RunResult dump = kor_test::run({"btrdump", "customer.btr"}, o);
  EXPECT_NE(dump.out.find("C001Smith"), std::string::npos) << dump.out;
}

}  // namespace
