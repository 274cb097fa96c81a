// kordbc -p: setting ODBC passwords, and the connection that checks them.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>

#include "tests/servers/odbc/odbc_peer.h"

namespace kor_test::odbc {
namespace {

// The connection reply for a login and password.
std::string connect_reply(const OdbcInstall& inst, const std::string& login,
                          const std::string& password) {
  // Frame 2 disconnects, which lets kordbc end and the driver return whether or not the login was
  // accepted.
  RunResult r = inst.driver("-n", connect_commands("DSN=d;UID=" + login + ";PWD=" + password) +
                                      "frame 2 0\n");
  std::vector<std::string> got = lines_of(r.out);
  // The second output line answers the login: "reply 0 32 0" when accepted, "reply 13 32 0" when
  // refused. With fewer lines the raw output comes back instead, so the comparison fails and shows
  // what happened.
  return got.size() >= 2 ? got[1] : "(none) " + r.out + r.err;
}

// Lists the directory in sorted order, since readdir promises none. Hidden names longer than two
// characters are kept, so a forgotten ".tmp1" is seen while "." and ".." are not. A directory that
// can't be opened gives an empty list.
std::vector<std::string> lib_entries(const OdbcInstall& inst) {
  std::vector<std::string> out;
  if (DIR *d = opendir(inst.path("lib").c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.' || std::string(e->d_name).size() > 2) out.push_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Passwords, SetWritesOneHashedLine) {
  OdbcInstall inst;
  // The listing is taken before kordbc runs and the one expected name is added to it, so a
  // temporary or lock file left behind makes the later comparison fail.
  std::vector<std::string> entries = lib_entries(inst);
  entries.push_back("kordbc.passwd");
  std::sort(entries.begin(), entries.end());
  RunResult r = inst.kordbc({"-p", "smith"}, "first-secret\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string file = read_file(inst.path("lib/kordbc.passwd"));
  // regex_match must cover the whole file and the hash class holds no newline, so a second line
  // fails too. The $y$ prefix is the one crypt uses for yescrypt.
  EXPECT_TRUE(std::regex_match(file, std::regex("smith:\\$y\\$[./0-9A-Za-z$]+\n"))) << file;
  EXPECT_EQ(file.find("first-secret"), std::string::npos);
  EXPECT_EQ(mode_bits(inst.path("lib/kordbc.passwd")), 0644);
  EXPECT_EQ(lib_entries(inst), entries) << "the password file and nothing else added";
  EXPECT_EQ(connect_reply(inst, "smith", "first-secret"), "reply 0 32 0");
}

TEST(Passwords, NewPasswordReplacesTheOld) {
  OdbcInstall inst;
  ASSERT_EQ(inst.set_password("smith", "old-secret"), 0);
  ASSERT_EQ(inst.set_password("jones", "jones-secret"), 0);
  // SMITH must replace the line of smith, in place and still in lower case, rather than add a
  // third one. The input ends in CR LF, and the login below works without the CR, so both
  // characters have to be stripped.
  ASSERT_EQ(inst.kordbc({"-p", "SMITH"}, "new-secret\r\n").exit_code, 0);
  std::vector<std::string> lines = lines_of(read_file(inst.path("lib/kordbc.passwd")));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("smith:$y$", 0), 0u);
  EXPECT_EQ(lines[1].rfind("jones:$y$", 0), 0u);
  EXPECT_EQ(connect_reply(inst, "smith", "new-secret"), "reply 0 32 0");
  EXPECT_EQ(connect_reply(inst, "smith", "old-secret"), "reply 13 32 0");
}

// kordbc -p on a terminal: each typed line answers the next prompt.
struct terminal_run {
  // Stays -1 when the fork fails or the child is ended by a signal, so it can't be mistaken for a
  // real exit code.
  int exit_code = -1;
  std::string shown;  // what the terminal showed
};

// Runs kordbc -p as the child on a new pseudo-terminal and plays the user from the parent: it
// collects what is shown, types one line for each prompt seen, and picks up the exit code when the
// output ends.
terminal_run on_terminal(const OdbcInstall& inst, const std::string& login,
                         const std::vector<std::string>& typed) {
  terminal_run t;
  int master = -1;
  // forkpty makes the new terminal the child's controlling terminal and its standard input, output
  // and error, so kordbc sees a person's terminal and not a pipe.
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return t;
  if (pid == 0) {
    for (const auto& [k, v] : inst.env()) {
      // An empty value in the environment list means the variable is to be removed, not set to
      // nothing.
      if (v.empty()) unsetenv(k.c_str());
      else setenv(k.c_str(), v.c_str(), 1);
    }
    std::string kordbc = inst.path("bin/kordbc");
    execl(kordbc.c_str(), "kordbc", "-p", login.c_str(), static_cast<char *>(nullptr));
    // Reached only if execl fails. _exit leaves without running the exit handlers or flushing the
    // buffers copied from the test process.
    _exit(127);
  }
  size_t answered = 0;
  // The deadline and the 200 ms poll keep a kordbc that waits for more input from holding the loop
  // for ever.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buf[512];
  while (std::chrono::steady_clock::now() < until) {
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    ssize_t n = read(master, buf, sizeof buf);
    // On Linux, reading the master fails with EIO once the child's side is closed, so an error
    // here is the normal end of the output.
    if (n <= 0) break;
    t.shown.append(buf, size_t(n));
    size_t prompts = 0;
    // Prompts are counted over all the text so far, because one may arrive split between two
    // reads. After "New ODBC password for smith: " the count is 1 and the first line is typed;
    // after "Retype the password: " it is 2 and the second follows. Other text with a colon and a
    // blank would count as a prompt too.
    for (size_t at = 0; (at = t.shown.find(": ", at)) != std::string::npos; at += 2) ++prompts;
    for (; answered < std::min(prompts, typed.size()); ++answered) {
      std::string line = typed[answered] + "\n";
      if (write(master, line.data(), line.size()) != ssize_t(line.size())) break;
    }
  }
  // Closing the master hangs up the terminal, which ends a child still waiting for input unless it
  // ignores the hangup.
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) t.exit_code = WEXITSTATUS(status);
  return t;
}

TEST(Passwords, TerminalAsksTwiceWithoutEcho) {
  OdbcInstall inst;
  terminal_run t = on_terminal(inst, "smith", {"typed-secret", "typed-secret"});
  EXPECT_EQ(t.exit_code, 0) << t.shown;
  EXPECT_NE(t.shown.find("New ODBC password for smith: "), std::string::npos) << t.shown;
  EXPECT_NE(t.shown.find("Retype the password: "), std::string::npos) << t.shown;
  // A terminal echoes typed lines by default, so the password would appear here if kordbc did not
  // turn the echo off.
  EXPECT_EQ(t.shown.find("typed-secret"), std::string::npos) << t.shown;
  EXPECT_EQ(connect_reply(inst, "smith", "typed-secret"), "reply 0 32 0");

  terminal_run differ = on_terminal(inst, "smith", {"one-secret", "other-secret"});
  EXPECT_EQ(differ.exit_code, 255);
  EXPECT_NE(differ.shown.find("The passwords do not match"), std::string::npos) << differ.shown;
  // The mismatch must change nothing: the password set by the first run still opens the
  // connection.
  EXPECT_EQ(connect_reply(inst, "smith", "typed-secret"), "reply 0 32 0");
}

TEST(Passwords, SamePasswordDifferentHashes) {
  OdbcInstall inst;
  ASSERT_EQ(inst.set_password("smith", "shared-secret"), 0);
  ASSERT_EQ(inst.set_password("brown", "shared-secret"), 0);
  std::vector<std::string> lines = lines_of(read_file(inst.path("lib/kordbc.passwd")));
  ASSERT_EQ(lines.size(), 2u);
  // Only the part after the colon is compared; the whole lines differ anyway because the logins
  // do.
  std::string a = lines[0].substr(lines[0].find(':') + 1);
  std::string b = lines[1].substr(lines[1].find(':') + 1);
  EXPECT_NE(a, b);
  EXPECT_EQ(connect_reply(inst, "brown", "shared-secret"), "reply 0 32 0");
}

TEST(Passwords, RefusedRequests) {
  OdbcInstall inst;
  ASSERT_EQ(inst.set_password("smith", "kept-secret"), 0);
  // Every case is checked against this copy, so a refused request that rewrites even one byte of
  // the file is noticed.
  std::string before = read_file(inst.path("lib/kordbc.passwd"));
  // The first two inputs differ: "\n" is a line with nothing on it, "" is the end of input before
  // any line, and each has its own message. A login with a colon would break the login:hash format
  // of the file, and it is refused as unknown.
  struct {
    std::vector<std::string> args;
    std::string input;
    std::string message;
  } cases[] = {
      {{"-p", "smith"}, "\n", "An empty password is not allowed\n"},
      {{"-p", "smith"}, "", "No password given\n"},
      {{"-p", "nosuch"}, "pw\n", "Sorry, user is not registered in the system - nosuch\n"},
      {{"-p", "smith:9"}, "pw\n", "Sorry, user is not registered in the system - smith:9\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " / " + c.input);
    RunResult r = inst.kordbc(c.args, c.input);
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(read_file(inst.path("lib/kordbc.passwd")), before);
  }
  EXPECT_EQ(connect_reply(inst, "smith", "kept-secret"), "reply 0 32 0");
}

TEST(Passwords, FileWritableByOthersRefusesEveryLogin) {
  OdbcInstall inst;
  ASSERT_EQ(inst.set_password("smith", "good-secret"), 0);
  // 0664 lets the group write and 0646 lets others write. The same file works again at 0644, which
  // shows that the mode alone caused the refusals.
  ASSERT_EQ(chmod(inst.path("lib/kordbc.passwd").c_str(), 0664), 0);
  EXPECT_EQ(connect_reply(inst, "smith", "good-secret"), "reply 13 32 0");
  ASSERT_EQ(chmod(inst.path("lib/kordbc.passwd").c_str(), 0646), 0);
  EXPECT_EQ(connect_reply(inst, "smith", "good-secret"), "reply 13 32 0");
  ASSERT_EQ(chmod(inst.path("lib/kordbc.passwd").c_str(), 0644), 0);
  EXPECT_EQ(connect_reply(inst, "smith", "good-secret"), "reply 0 32 0");
}

TEST(Passwords, NoPasswordFileRefusesEveryLogin) {
  OdbcInstall inst;
  EXPECT_EQ(connect_reply(inst, "smith", ""), "reply 13 32 0");
  EXPECT_EQ(connect_reply(inst, "smith", "anything"), "reply 13 32 0");
}

// Lines that hold no usable hash never let anyone in.
TEST(Passwords, BrokenLinesRefuse) {
  OdbcInstall inst;
  // Each login below offers exactly the text stored after its colon. A check that compared plain
  // text, or took an empty hash for no password, would let one of them in.
  inst.write("lib/kordbc.passwd", "smith:\njones:*\nbrown:plain-text\n");
  // Sets the mode that logins accept, so the refusals come from the lines and not from the file's
  // permissions.
  ASSERT_EQ(chmod(inst.path("lib/kordbc.passwd").c_str(), 0644), 0);
  EXPECT_EQ(connect_reply(inst, "smith", ""), "reply 13 32 0");
  EXPECT_EQ(connect_reply(inst, "jones", "*"), "reply 13 32 0");
  EXPECT_EQ(connect_reply(inst, "brown", "plain-text"), "reply 13 32 0");
}

}  // namespace
}  // namespace kor_test::odbc
