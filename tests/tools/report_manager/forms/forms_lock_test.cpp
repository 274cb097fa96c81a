// forms.lok as several korprint runs and a second process share it: a
// writer that keeps readers out (batch runs give up, the review screen
// offers Retry and Cancel), twenty readers at once, a lock another process
// holds, and a lock file that cannot be opened.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/tools/report_manager/korprint_fixture.h"

extern char **environ;

namespace {

using kor_test::RunResult;

class FormsLock : public Korprint {
 protected:
  void SetUp() override {
    Korprint::SetUp();
    dir.write("reports/#P00001", text_spool("\fline one\n"));
    dir.write("work/empty.keys", "");
  }
  std::string lok() const { return own.path("lib/forms.lok"); }
  std::string record() const {
    return kor_test::run({"forms_lok", lok(), "show"}).out;
  }
  // ASSERT_EQ returns from this helper only, so the calling test goes on after a failure, though
  // it is marked failed.
  void set_record(const std::string& readers, const std::string& writer) const {
    ASSERT_EQ(kor_test::run({"forms_lok", lok(), "set", readers, writer}).exit_code, 0);
  }
  // A batch run on the program's own clock (the key script's).
  RunResult batch(std::vector<std::string> args) {
    return korprint(std::move(args), own.root(),
                    {{"KORVEL_HEADLESS", "1"}, {"KORVEL_KEYS", dir.file("work/empty.keys")}});
  }
  kor_test::TestInstall own;
};

TEST_F(FormsLock, AWriterKeepsBatchRunsOut) {
  set_record("0", "1");
  RunResult r = batch({"-d"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "") << "batch mode: no box";
  // The refused run has neither counted itself in as a reader nor cleared the writer.
  EXPECT_EQ(record(), "size 32 readers 0 writer 1 login '' time 0\n");
  set_record("0", "0");
  r = batch({"-d"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(record(), "size 32 readers 0 writer 0 login '' time 0\n");
}

TEST_F(FormsLock, TwentyReadersAtOnce) {
  dir.write("reports/#P00002", text_spool("\fline two\n"));
  std::vector<RunResult> results(20);
  std::vector<std::thread> runs;
  for (int i = 0; i < 20; ++i)
    runs.emplace_back([&, i] {
      // Even runs read #P00001 and odd ones #P00002, so run 3 must give "line two". The vector has
      // its full size beforehand, so each thread fills its own element and nothing moves.
      results[i] = korprint({"-t", "-q", "#P0000" + std::to_string(1 + i % 2),
                             dir.file("work/out" + std::to_string(i))},
                            own.root());
    });
  for (auto& t : runs) t.join();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(results[i].exit_code, 0) << i << " " << results[i].err;
    EXPECT_EQ(kor_test::read_file(dir.file("work/out" + std::to_string(i))),
              i % 2 ? "line two\n" : "line one\n");
  }
  // A count lost between two processes would leave a number other than 0 here.
  EXPECT_EQ(record(), "size 32 readers 0 writer 0 login '' time 0\n");
}

TEST_F(FormsLock, TheReviewScreenOffersRetryAndCancel) {
  set_record("0", "1");
  // The first dump shows the box, r picks Retry, the second dump shows it again and c cancels.
  RunResult r = screen_run({"-v", "#P00001"}, "dump dumps\ntext r\ndump dumps\ntext c\n",
                           own.root());
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "Waiting for forms.lok file...\n");
  // After ten tries, and again after the ten tries of Retry.
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 2u) << r.err;
  for (const std::string& dump : d)
    EXPECT_EQ(rows_of(dump, "Report Manager"),
              (names{"", "Attempting to read from the 'forms' file", "",
                     "             Retry    Cancel"}));
  // The review window must not have opened behind the box.
  EXPECT_HAS_NOT(d[0], ": Show\n");
  EXPECT_EQ(record(), "size 32 readers 0 writer 1 login '' time 0\n");
  // Once the writer is done, Retry goes on to the review.
  set_record("0", "0");
  // screen_run deletes the earlier dumps file, so the single dump expected below is this run's.
  r = screen_run({"-v", "#P00001"}, "dump dumps\nkey esc\ntext n\n", own.root());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 1u);
  EXPECT_EQ(rows_of(dumps()[0], "Show")[1], "line one");
}

TEST_F(FormsLock, ALockAnotherProcessHolds) {
  std::string marker = dir.file("work/held");
  std::string holder = kor_test::build_bin() + "/forms_lok";
  std::string path = lok();
  const char *argv[] = {holder.c_str(), path.c_str(), "hold", marker.c_str(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, holder.c_str(), nullptr, nullptr, const_cast<char **>(argv), environ), 0);
  // Waits at most 500 times 10 ms, five seconds. The helper makes the marker only after fcntl has
  // given it the lock, so the marker proves that the lock is held.
  for (int i = 0; i < 500 && access(marker.c_str(), F_OK) != 0; ++i) usleep(10000);
  ASSERT_EQ(access(marker.c_str(), F_OK), 0) << "the holder did not start";
  RunResult r = batch({"-d"});
  kill(pid, SIGTERM);
  // Reaping the holder makes sure that its lock is gone before the second run below.
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(r.exit_code, 255) << "a busy lock counts as a failed try";
  EXPECT_EQ(batch({"-d"}).exit_code, 0);
}

TEST_F(FormsLock, ALockFileThatCannotBeOpened) {
  // Opening a directory for writing fails with EISDIR, error 21, for root as well.
  mkdir(lok().c_str(), 0755);
  RunResult r = batch({"-d"});
  EXPECT_EQ(r.exit_code, 0) << "the start goes on";
  EXPECT_EQ(r.err, "Can't open the forms.lok file - error 21, Call System Administrator\n"
                   "Can't open the forms.lok file - error 21, Call System Administrator\n"
                   "0 reports deleted\n");
  rmdir(lok().c_str());
  if (geteuid() == 0) return;  // root opens every file
  kor_test::write_file(lok(), "");
  chmod(lok().c_str(), 0);
  r = batch({"-d"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err.find("Can't open the forms.lok file - error 13, Call System Administrator\n"), 0u)
      << r.err;
}

}  // namespace
