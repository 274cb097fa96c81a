// Transactions over several files: all or nothing for every process, also
// when the committing process is killed at any step of its commit, or a
// recovery is, and while other processes hold the files open.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "tests/runtime/data/recman_child.h"
#include "tests/runtime/data/recman_commit_child.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using namespace commit_test;
using namespace kor::recman;

// A child started without waiting for it, with pipes to its standard
// input and output.
struct Proc {
  pid_t pid = -1;
  int in = -1, out = -1;
  Proc(const std::string &what, const std::string &dir, const std::string &sync = "") {
    int to[2], from[2];
    if (pipe(to) != 0 || pipe(from) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(to[0], 0);
      dup2(from[1], 1);
      close(to[1]);
      close(from[0]);
      setenv("KOR_COMMIT_CHILD", what.c_str(), 1);
      setenv("KOR_COMMIT_DIR", dir.c_str(), 1);
      if (!sync.empty()) setenv("KORSYNC", sync.c_str(), 1);
      std::string self = rm_test::self_path();
      execl(self.c_str(), self.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    close(to[0]);
    close(from[1]);
    in = to[1];
    out = from[0];
  }
  std::string line() {
    std::string s;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') s += c;
    return s;
  }
  void say(const std::string &s) {
    if (write(in, (s + "\n").data(), s.size() + 1) != ssize_t(s.size() + 1)) ADD_FAILURE() << "child gone";
  }
  // The exit status, or 128 + the signal that ended it.
  int wait() {
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    pid = -1;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  }
  void kill_it() {
    if (pid > 0) kill(pid, SIGKILL);
  }
  ~Proc() {
    kill_it();
    wait();
    if (in >= 0) close(in);
    if (out >= 0) close(out);
  }
};

// What a fresh process finds: one line per file.
std::vector<std::string> verify(const std::string &dir) {
  kor_test::RunOptions opts;
  opts.env = {{"KOR_COMMIT_CHILD", "verify"}, {"KOR_COMMIT_DIR", dir}};
  auto r = kor_test::run({rm_test::self_path()}, opts);
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(r.out.substr(at, nl - at));
  return lines;
}

// The line verify prints for a file after the transactions 1 .. n.
std::string after(uint32_t n) {
  std::string ids = " 0";
  for (uint32_t id = n > 2 ? n - 1 : 1; id <= n; id++) ids += " " + std::to_string(id);
  return "counter " + std::to_string(n) + " ids" + ids + " check ok";
}

std::vector<std::string> logs_in(const std::string &dir) {
  std::vector<std::string> out;
  DIR *d = opendir(dir.c_str());
  while (dirent *e = d ? readdir(d) : nullptr)
    if (std::string(e->d_name).rfind(".korcommit-", 0) == 0) out.push_back(e->d_name);
  if (d) closedir(d);
  return out;
}

int run_child(const std::string &what, const std::string &dir, const std::string &sync = "") {
  Proc p(what, dir, sync);
  return p.wait();
}

// The three files, each with its counter at 0.
void make_files(const std::string &dir) {
  for (int i = 0; i < nfiles; i++) {
    ASSERT_EQ(File::create(file_name(dir, i), spec()), 0);
    File f;
    ASSERT_EQ(f.open(file_name(dir, i)), 0);
    ASSERT_EQ(f.insert(record(0, 0)), 0);
    ASSERT_EQ(f.close(), 0);
  }
}

class Commit : public ::testing::Test {
 protected:
  void SetUp() override { make_files(dir.path()); }
  void TearDown() override {
    commit_hook = nullptr;
    recman_call(recman_reset, nullptr, nullptr, nullptr, nullptr, 0);
  }
  void expect_all(uint32_t n) {
    EXPECT_EQ(verify(dir.path()), std::vector<std::string>(nfiles, after(n)));
    EXPECT_EQ(logs_in(dir.path()), std::vector<std::string>());
  }
  kor_test::TempDir dir;
};

struct StepCase {
  CommitStep step;
  int file;         // -1: the step has no file
  uint32_t result;  // what every file holds afterwards
};

const StepCase step_cases[] = {
    {step_marker_written, 0, 1}, {step_marker_written, 1, 1}, {step_marker_written, 2, 1},
    {step_log_synced, -1, 1},    {step_log_named, -1, 2},     {step_file_commit, 0, 2},
    {step_file_commit, 1, 2},    {step_file_commit, 2, 2},    {step_file_committed, 0, 2},
    {step_file_committed, 1, 2}, {step_file_committed, 2, 2}, {step_log_removed, -1, 2},
    {step_marker_cleared, 0, 2}, {step_marker_cleared, 1, 2}, {step_marker_cleared, 2, 2},
};

std::string step_child(const StepCase &c) {
  return "txn:" + std::to_string(int(c.step)) + ":" + std::to_string(c.file);
}

TEST_F(Commit, ATransactionOverThreeFilesCommitsThemAll) {
  ASSERT_EQ(run_child("txn:-1:-1", dir.path()), 0);
  expect_all(2);
  // Each file recorded the commit; the markers are cleared.
  for (int i = 0; i < nfiles; i++) EXPECT_EQ(kor_test::read_file(file_name(dir.path(), i) + "-lock"), "");
}

TEST_F(Commit, AbortRestoresEveryFile) {
  Files fs;
  ASSERT_EQ(fs.open(dir.path()), 0);
  ASSERT_EQ(transaction(fs, 1), 0);
  ASSERT_EQ(txn(recman_begin_transaction), 0);
  for (int i = 0; i < nfiles; i++) {
    ASSERT_EQ(fs.f[i].get(recman_get_equal, 0, le(1, 4)), 0);
    ASSERT_EQ(fs.f[i].remove(), 0);
    ASSERT_EQ(fs.f[i].insert(record(5, 5)), 0);
  }
  ASSERT_EQ(txn(recman_abort_transaction), 0);
  expect_all(1);
}

// Killed at every step of its commit, in both synchronous modes: a fresh
// process finds all of the transaction or none, and every file sound.
TEST_F(Commit, KilledAtEachStepAllOrNothing) {
  for (const char *sync : {"NORMAL", "FULL"}) {
    for (const StepCase &c : step_cases) {
      SCOPED_TRACE(std::string(sync) + " " + step_child(c));
      kor_test::TempDir d;
      make_files(d.path());
      EXPECT_EQ(run_child(step_child(c), d.path(), sync), 128 + SIGKILL);
      EXPECT_EQ(verify(d.path()), std::vector<std::string>(nfiles, after(c.result)));
      EXPECT_EQ(logs_in(d.path()), std::vector<std::string>());
    }
  }
}

// A process that had the files open before the kill reads the commit
// complete, and its own insert goes beside the transaction's records.
TEST_F(Commit, AProcessHoldingTheFilesOpenSeesTheCommitFinished) {
  Files fs;
  ASSERT_EQ(fs.open(dir.path()), 0);
  for (int i = 0; i < nfiles; i++) EXPECT_EQ(fs.counter(i), 0);
  ASSERT_EQ(run_child("txn:" + std::to_string(int(step_file_committed)) + ":0", dir.path()), 128 + SIGKILL);
  recman_idle();
  for (int i = 0; i < nfiles; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fs.counter(i), 2);
    ASSERT_EQ(fs.f[i].insert(record(50, 50)), 0);
    uint32_t pos = 0;
    ASSERT_EQ(fs.f[i].get(recman_get_equal, 0, le(50, 4)), 0);
    ASSERT_EQ(fs.f[i].position(pos), 0);
    EXPECT_EQ(pos, 4u);  // the counter, then transactions 1 and 2
    std::string st;
    ASSERT_EQ(fs.f[i].stat(st), 0);
    EXPECT_EQ(get_le32(st, 6), 4u);  // the counter, records 1, 2 and 50
  }
  EXPECT_EQ(logs_in(dir.path()), std::vector<std::string>());
  std::string ids;
  for (int st = fs.f[2].get(recman_get_first, 0); st == 0; st = fs.f[2].get(recman_get_next, 0))
    ids += " " + std::to_string(get_le32(fs.f[2].data)) + "=" + std::to_string(get_le32(fs.f[2].data, 4));
  EXPECT_EQ(ids, " 0=2 1=1 2=2 50=50");
}

// A committer paused after its first file: the second reads as it was and
// refuses writers (85, without waiting for ever); both see the new
// records once it goes on.
TEST_F(Commit, APausedCommitIsInFlightForOthers) {
  Files fs;
  ASSERT_EQ(fs.open(dir.path()), 0);
  Proc p("pause", dir.path());
  ASSERT_EQ(p.line(), "paused");
  recman_idle();
  EXPECT_EQ(fs.counter(0), 2);
  EXPECT_EQ(fs.counter(1), 1);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(fs.f[1].insert(record(60, 60)), recman_file_locked);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  p.say("go");
  EXPECT_EQ(p.wait(), 0);
  recman_idle();
  EXPECT_EQ(fs.counter(1), 2);
  EXPECT_EQ(fs.f[1].insert(record(60, 60)), 0);
}

// A reader that meets another process's recovery in the middle reads the
// file as it was; its update of what it read then gives 80 once the
// recovery is through, and the recovered commit stays whole.
TEST_F(Commit, AnUpdateAfterAReadPastARecoveryDoesNotUndoIt) {
  ASSERT_EQ(run_child("txn:" + std::to_string(int(step_file_committed)) + ":0", dir.path()), 128 + SIGKILL);
  Proc p("hold:1", dir.path());
  ASSERT_EQ(p.line(), "paused");
  Files fs;
  ASSERT_EQ(fs.open(dir.path()), 0);
  ASSERT_EQ(txn(recman_begin_transaction), 0);
  EXPECT_EQ(fs.counter(0), 2);
  EXPECT_EQ(fs.counter(1), 1);  // not yet recovered
  p.say("go");
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(fs.f[1].update(record(0, 3)), recman_conflict);
  EXPECT_EQ(fs.counter(1), 2);  // read again: recovered
  EXPECT_EQ(txn(recman_end_transaction), 0);
  expect_all(2);
}

// A recovery killed halfway is finished by the next process; nothing is
// applied twice.
TEST_F(Commit, ARecoveryKilledHalfwayIsFinishedByTheNext) {
  ASSERT_EQ(run_child("txn:" + std::to_string(int(step_file_committed)) + ":0", dir.path()), 128 + SIGKILL);
  EXPECT_EQ(run_child("recover:2", dir.path()), 128 + SIGKILL);
  EXPECT_EQ(logs_in(dir.path()).size(), 1u);
  EXPECT_EQ(run_child("recover:1", dir.path()), 0);  // file 1 is done already
  expect_all(2);
}

// A file removed and created again after the kill is skipped; the others
// complete.
TEST_F(Commit, AFileCreatedAgainAfterTheKillIsSkipped) {
  ASSERT_EQ(run_child("txn:" + std::to_string(int(step_file_committed)) + ":0", dir.path()), 128 + SIGKILL);
  std::string f2 = file_name(dir.path(), 2);
  ASSERT_EQ(recman_remove(f2.c_str()), 0);
  ASSERT_EQ(File::create(f2, spec()), 0);
  auto lines = verify(dir.path());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], after(2));
  EXPECT_EQ(lines[1], after(2));
  EXPECT_EQ(lines[2], "counter -1 ids check ok");
  EXPECT_EQ(logs_in(dir.path()), std::vector<std::string>());
}

// A file that fails to commit after the commit point (a full disk): the
// transaction is committed, End says so (0) and leaves the log; with
// space again the next process completes the transaction.
TEST_F(Commit, AFailureAfterTheCommitPointIsCommittedAndFinishedLater) {
  EXPECT_EQ(run_child("fail:" + std::to_string(int(step_file_commit)) + ":1", dir.path()), 0);
  EXPECT_EQ(logs_in(dir.path()).size(), 1u);
  expect_all(2);
}

// Failures before it roll every file back, and End says why.
TEST_F(Commit, AFailureBeforeThePointOfNoReturnRollsEveryFileBack) {
  for (CommitStep step : {step_marker_written, step_log_synced}) {
    SCOPED_TRACE(int(step));
    kor_test::TempDir d;
    make_files(d.path());
    std::string file = step == step_log_synced ? "-1" : "1";
    EXPECT_EQ(run_child("fail:" + std::to_string(int(step)) + ":" + file, d.path()), recman_disk_full);
    EXPECT_EQ(verify(d.path()), std::vector<std::string>(nfiles, after(1)));
    EXPECT_EQ(logs_in(d.path()), std::vector<std::string>());
    for (int i = 0; i < nfiles; i++) EXPECT_EQ(kor_test::read_file(file_name(d.path(), i) + "-lock"), "");
  }
}

// A failure at each step of End, in a child: End's status and the files
// agree once recovery has run.  Either End failed and nothing of the
// transaction is there, ever, or End returned 0 and all of it is.
struct EndFault {
  CommitStep step;
  int file;          // -1: the step has no file
  bool once;         // the step fails only the first time it is reached
  int status;        // what End returns
  bool log_left;     // the child leaves the log for a recovery
};

const EndFault end_faults[] = {
    {step_marker_written, 0, false, recman_disk_full, false},
    {step_marker_written, 2, false, recman_disk_full, false},
    {step_log_written, -1, false, recman_disk_full, false},
    {step_log_synced, -1, false, recman_disk_full, false},
    {step_log_name_synced, -1, false, recman_disk_full, false},
    {step_file_commit, 0, false, 0, true},
    {step_file_commit, 1, false, 0, true},
    {step_file_commit, 2, false, 0, true},
    {step_file_commit, 0, true, 0, false},
    {step_file_commit, 2, true, 0, false},
    {step_log_remove, -1, false, 0, true},
};

TEST_F(Commit, EndReturnsWhichSideOfTheCommitPointItFailedOn) {
  for (const EndFault &c : end_faults) {
    std::string what = std::string(c.once ? "once:" : "fail:") + std::to_string(int(c.step)) + ":" +
                       std::to_string(c.file);
    SCOPED_TRACE(what);
    kor_test::TempDir d;
    make_files(d.path());
    EXPECT_EQ(run_child(what, d.path()), c.status);
    EXPECT_EQ(logs_in(d.path()).size(), c.log_left ? 1u : 0u);
    // A fresh process finishes what is left, and finds every file alike.
    EXPECT_EQ(verify(d.path()), std::vector<std::string>(nfiles, after(c.status == 0 ? 2 : 1)));
    EXPECT_EQ(logs_in(d.path()), std::vector<std::string>());
    for (int i = 0; i < nfiles; i++) EXPECT_EQ(kor_test::read_file(file_name(d.path(), i) + "-lock"), "");
    // And the files go on taking writes.
    Files fs;
    ASSERT_EQ(fs.open(d.path()), 0);
    EXPECT_EQ(fs.f[1].insert(record(70, 70)), 0);
    recman_call(recman_reset, nullptr, nullptr, nullptr, nullptr, 0);
  }
}

// A log voided by its writer (empty) is nothing: a recovery removes it
// and the files' writers go on.
TEST_F(Commit, AVoidLogIsRemovedAndAppliesNothing) {
  ASSERT_EQ(run_child("txn:" + std::to_string(int(step_file_commit)) + ":0", dir.path()), 128 + SIGKILL);
  auto logs = logs_in(dir.path());
  ASSERT_EQ(logs.size(), 1u);
  kor_test::write_file(dir.file(logs[0]), "");
  EXPECT_EQ(verify(dir.path()), std::vector<std::string>(nfiles, after(1)));
  EXPECT_EQ(logs_in(dir.path()), std::vector<std::string>());
  Files fs;
  ASSERT_EQ(fs.open(dir.path()), 0);
  EXPECT_EQ(fs.f[1].insert(record(70, 70)), 0);
}

// A file made before applied_commits existed gets the table at its first
// write, and takes part in commits over several files.
TEST_F(Commit, AnOlderFileGetsTheTableOfCommitsAtItsFirstWrite) {
  std::string f1 = file_name(dir.path(), 1);
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(f1.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "DROP TABLE applied_commits", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ASSERT_EQ(run_child("txn:-1:-1", dir.path()), 0);
  expect_all(2);
  ASSERT_EQ(sqlite3_open(f1.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "SELECT id FROM applied_commits", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// A damaged log cannot be applied: writers of its files are refused with
// an I/O error, readers read what is committed, and the check names it.
// A torn marker is no marker.
TEST_F(Commit, ADamagedLogOrMarkerLosesNothing) {
  ASSERT_EQ(run_child("txn:" + std::to_string(int(step_file_committed)) + ":0", dir.path()), 128 + SIGKILL);
  auto logs = logs_in(dir.path());
  ASSERT_EQ(logs.size(), 1u);
  std::string log = dir.file(logs[0]), bytes = kor_test::read_file(log);
  bytes[bytes.size() / 2] ^= 0x55;
  kor_test::write_file(log, bytes);
  Files fs;
  ASSERT_EQ(fs.open(dir.path()), 0);
  EXPECT_EQ(fs.counter(0), 2);
  EXPECT_EQ(fs.counter(1), 1);
  EXPECT_EQ(fs.f[1].insert(record(70, 70)), recman_io_error);
  EXPECT_EQ(fs.f[0].insert(record(70, 70)), 0);  // it has the commit already
  std::string fault;
  EXPECT_EQ(kor::recman_check(file_name(dir.path(), 1).c_str(), fault), 0);
  EXPECT_EQ(fault, "commit " + logs[0].substr(11) + " is pending (" + log + ")");
  EXPECT_EQ(kor_test::read_file(log), bytes);

  // A torn marker (bad checksum, lock byte free) counts as none.
  std::string lock = file_name(dir.path(), 2) + "-lock", marker = kor_test::read_file(lock);
  ASSERT_GT(marker.size(), 20u);
  unlink(log.c_str());
  marker[20] ^= 1;
  kor_test::write_file(lock, marker);
  recman_idle();
  EXPECT_EQ(fs.f[2].insert(record(70, 70)), 0);
  EXPECT_EQ(kor::recman_check(file_name(dir.path(), 2).c_str(), fault), 0);
  EXPECT_EQ(fault, "");
}

// Killed from outside at random moments (fixed seeds): each time a fresh
// process finds the files agreeing on one transaction, and sound.
TEST_F(Commit, KilledAtRandomMomentsAllOrNothing) {
  const char *env = std::getenv("KOR_COMMIT_KILLS");
  int kills = env ? std::atoi(env) : 30;
  std::mt19937 rng(20261217);
  uint32_t last = 0;
  int landed = 0;
  for (int k = 0; k < kills; k++) {
    SCOPED_TRACE(k);
    {
      Proc p("loop", dir.path());
      ASSERT_EQ(p.line(), "ready");
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 50000));
    }
    auto lines = verify(dir.path());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], lines[0]);
    EXPECT_EQ(lines[2], lines[0]);
    uint32_t n = uint32_t(std::atoi(lines[0].c_str() + 8));
    EXPECT_GE(n, last);
    EXPECT_EQ(lines[0], n ? after(n) : "counter 0 ids 0 check ok");
    if (n > last) landed++;
    last = n;
  }
  EXPECT_GT(landed, 0);  // the work went on between the kills
  std::printf("%d kills, %d after some progress\n", kills, landed);
  EXPECT_EQ(logs_in(dir.path()), std::vector<std::string>());
}

}  // namespace
