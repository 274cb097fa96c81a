// Records entered, corrected and removed through a SCREEN end to end:
// korcmp compiles a program whose SCREEN has the PRIMARY customer, three
// ACCEPTs and a CONFIRM; headless korspl runs one of its modes from a key
// script; btrdump then lists what the file holds.  Also a record another
// process holds locked, and one another process changes meanwhile.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/runtime/screen/record/records_fixture.h"

extern char **environ;

namespace {

using namespace record_test;


TEST_F(KorsplRecords, EntryConfirmedWritesTheOneRecord) {
  empty_file();
  RunResult r = run_mode("entry", "line C001\nline Smith\nline 12.50\ntext y\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_HAS(r.err, "Confirmation: Confirm Entry?");
  std::string dump = records();
  EXPECT_HAS(dump, "1 record\n");
    EXPECT_HAS(dump, "C001Smith     <e2><04><00><00>");
}

TEST_F(KorsplRecords, EntryNotConfirmedWritesNothing) {
  empty_file();
  RunResult r = run_mode("entry", "line C001\nline Smith\nline 12.50\ntext n\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_HAS(r.err, "Confirmation: Confirm Entry?");
  EXPECT_HAS(records(), "0 records");
}

TEST_F(KorsplRecords, CorrectConfirmedUpdatesInPlace) {
  set_up_file();
  std::string before = records();
  RunResult r = run_mode("correct", "line C001\nline Jones\nkey f4\ntext y\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_HAS(r.err, "Confirmation: Confirm?");
  std::string after = records();
  EXPECT_HAS(after, "1 record\n");
  EXPECT_HAS(before, "position 1: C001Smith     <e2><04><00><00>");
  EXPECT_HAS(after, "position 1: C001Jones     <e2><04><00><00>");
}

TEST_F(KorsplRecords, CorrectEscapedLeavesTheRecord) {
  set_up_file();
  std::string program = screen_program("correct");
  program.replace(0, 14, "PROCEDURE main ALWAYS-SHOW");  // the window the screen shares is shown
  RunResult r = run_program(program, "line C001\nline Jones\nkey esc\ndump out\nkey enter\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_HAS(r.err, "Record not updated");
  // Behind the message the record is read again: the screen shows Smith.
  std::string screen = kor_test::read_file(dir.file("out"));
  EXPECT_HAS(screen, "Name Smith");
  EXPECT_HAS_NOT(screen, "Jones");
  EXPECT_HAS_NOT(r.err, "Confirm?");
  EXPECT_HAS(records(), "C001Smith     <e2><04><00><00>");
}

// A screen with its own OK and Cancel: the CONFIRM takes OK as yes and
// Cancel as no, without its box; ENTRY goes on to the next record.
TEST_F(KorsplRecords, OwnButtonsAnswerTheConfirm) {
  struct Case { const char *mode, *keys, *record; bool empty; };
  const Case cases[] = {
      {"entry", "line C001\nline Smith\nline 12.50\nkey enter\nkey esc\n", "C001Smith     <e2><04><00><00>", true},
      {"entry", "line C001\nline Smith\nline 12.50\nkey esc\ntext y\nkey esc\n", nullptr, true},
      {"correct", "line C001\nline Jones\nkey f4\nkey enter\n", "C001Jones     <e2><04><00><00>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + ": " + c.keys);
    c.empty ? empty_file() : set_up_file();
    RunResult r = run_program(screen_program(c.mode, "", "CONFIRM\n", "", true), c.keys);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_HAS_NOT(r.err, "Confirmation: Confirm");
    if (c.record) EXPECT_HAS(records(), c.record);
    else EXPECT_HAS(records(), "0 records");
  }
}

TEST_F(KorsplRecords, RemoveAsksAtOnceAndDeletes) {
  set_up_file();
  RunResult r = run_mode("remove", "text y\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_HAS(r.err, "Confirmation: Confirm Remove?");
  EXPECT_HAS(records(), "0 records");
}

TEST_F(KorsplRecords, RemoveRefusedKeepsTheRecord) {
  set_up_file();
  RunResult r = run_mode("remove", "text n\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_HAS(r.err, "Confirmation: Confirm Remove?");
  EXPECT_HAS(records(), "C001Smith     <e2><04><00><00>");
}

TEST_F(KorsplRecords, RecordLockedByAnotherProcessWithNoWait) {
  set_up_file();
  compile("prog", screen_program("correct", "LOCKING-METHOD IS NO-WAIT\n"));
  dir.write("keys", "key enter\n");
  std::string marker = dir.file("held");
  kor_test::RunOptions holder;
  holder.cwd = dir.path();
  holder.timeout_seconds = 120;
  RunResult r;
  holder.on_start = [&](int pid) {
    for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    r = run({"korspl", "prog"});
    kill(pid, SIGTERM);
  };
  kor_test::run({"lock_holder", dir.file("customer.btr"), "C001", marker}, holder);
  ASSERT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_HAS(r.err, "Sorry, can't re-read & lock record (errno=107)");
  EXPECT_HAS_NOT(r.err, "Confirm?");
  EXPECT_HAS(records(), "C001Smith     <e2><04><00><00>");
}

// korspl with its standard input and standard error on pipes: keys are
// written while it runs, its messages waited for.
class Session {
 public:
  Session(const std::vector<std::string>& argv, const kor_test::RunOptions& o) {
    int in[2], err[2];
    if (pipe(in) != 0 || pipe(err) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, err[0]);
    if (!o.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, o.cwd.c_str());
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
      std::string entry = *e, name = entry.substr(0, entry.find('='));
      bool replaced = false;
      for (const auto& [k, v] : o.env) replaced = replaced || k == name;
      if (!replaced) env.push_back(entry);
    }
    for (const auto& [k, v] : o.env)
      if (!v.empty()) env.push_back(k + "=" + v);
    std::vector<char *> envp, args;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> a = argv;
    a[0] = kor_test::build_bin() + "/" + a[0];
    for (std::string& x : a) args.push_back(x.data());
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(err[1]);
    in_ = in[1];
    err_ = err[0];
  }
  ~Session() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (err_ >= 0) close(err_);
  }
  void send(const std::string& lines) {
    ASSERT_EQ(write(in_, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  }
  // Reads standard error until it holds text (false after 30 seconds).
  bool wait_for(const std::string& text) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (err.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until) return false;
      pollfd p{err_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      ssize_t n = read(err_, buf, sizeof buf);
      if (n <= 0) return err.find(text) != std::string::npos;
      err.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  // Closes standard input and waits for the end: the exit code.
  int finish() {
    close(in_);
    in_ = -1;
    wait_for("\x01");  // drains standard error to its end
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string err;

 private:
  pid_t pid_ = -1;
  int in_ = -1, err_ = -1;
};

TEST_F(KorsplRecords, RecordChangedMeanwhileIsNotOverwritten) {
  set_up_file();
  compile("change", kChange);
  compile("prog", screen_program("correct"));
  // The switch is read from the installation's regional settings.
  kor_test::TestInstall own;
  own.write("lib/regional", "reread_without_lock = Y\n");
  kor_test::RunOptions o = options(false);
  for (auto& e : o.env)
    if (e.first == "KORVEL") e.second = own.root();
  Session s({"korspl", "prog"}, o);
  s.send("line C001\nline Jones\nkey f4\n");
  ASSERT_TRUE(s.wait_for("Confirmation: Confirm?")) << s.err;
  RunResult other = kor_test::run({"korspl", "-b", "change"}, o);
  ASSERT_EQ(other.exit_code, 0) << other.out << other.err;
  s.send("text y\nkey enter\n");
  EXPECT_EQ(s.finish(), 0) << s.err;
  EXPECT_HAS(s.err, "Can't update. Record changed by another process. Try change again.");
  EXPECT_HAS(records(), "C001Brown     <e2><04><00><00>");
}

// The lock the CORRECT's re-read takes is held while the mode runs and
// given up on every way out of it: a second process's GET with LOCK
// (NO-WAIT) fails during the mode and succeeds once the mode is over.
TEST_F(KorsplRecords, TheModesLockIsGivenUpOnEveryWayOut) {
  compile("check",
          "PROCEDURE main\nLOCKING-METHOD IS NO-WAIT\nOPEN customer\n"
          "GET customer KEY IS \"C001\" LOCK\nCLOSE customer\nEND-PROCEDURE\n");
  std::string program = screen_program("correct");
  program.replace(program.find("CLOSE customer\n"), 15, "MESSAGE \"Mode over\"\nCLOSE customer\n");
  compile("prog", program);
  // A second record, for an update refused by its key.
  compile("add", "PROCEDURE main\nOPEN customer\nSET cust_code = \"C002\"\nSET cust_name = \"Brown\"\n"
                 "INSERT customer\nCLOSE customer\nEND-PROCEDURE\n");
  // Each case: the key typed as the code, then what is sent and what it
  // brings up, in turn, until the message after the DO.
  struct Case {
    const char *name, *code;
    std::vector<std::pair<const char *, const char *>> steps;
    const char *record;
  } cases[] = {
      {"escape", "C001", {{"key esc\n", "Record not updated"}, {"key enter\n", "Mode over"}}, "C001Smith"},
      {"not confirmed", "C001",
       {{"key f4\n", "Confirmation: Confirm?"}, {"text n\n", "Record not updated"}, {"key enter\n", "Mode over"}},
       "C001Smith"},
      {"written", "C001", {{"key f4\n", "Confirmation: Confirm?"}, {"text y\n", "Mode over"}}, "C001Jones"},
      {"refused", "C002",
       {{"key f4\n", "Confirmation: Confirm?"}, {"text y\n", "Can't update (File error 100 - Record already exists)"},
        {"key enter\n", "Record not updated"}, {"key enter\n", "Mode over"}},
       "C001Smith"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_up_file();
    ASSERT_EQ(run({"korspl", "-b", "add"}).exit_code, 0);
    Session s({"korspl", "prog"}, options(false));
    s.send(std::string("line ") + c.code + "\nline Jones\n");
    ASSERT_TRUE(s.wait_for("balance - ")) << s.err;
    RunResult during = run({"korspl", "-b", "check"});
    EXPECT_EQ(during.exit_code, 255) << during.out << during.err;
    EXPECT_HAS(during.out + during.err, "File error 107 - Record or file is locked");
    for (const auto& [keys, shown] : c.steps) {
      s.send(keys);
      ASSERT_TRUE(s.wait_for(shown)) << s.err;
    }
    RunResult after = run({"korspl", "-b", "check"});
    EXPECT_EQ(after.exit_code, 0) << after.out << after.err;
    s.send("key enter\n");
    EXPECT_EQ(s.finish(), 0) << s.err;
    EXPECT_HAS(records(), c.record);
  }
}

}  // namespace
