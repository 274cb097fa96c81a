// kordbc's connection step, driven by the ODBC driver stand-in over named
// objects and over inherited descriptors: the connection table, the
// requests out of order, a driver that dies, and the trace file.
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <csignal>

#include "tests/servers/odbc/connection_table.h"

namespace kor_test::odbc {
namespace {

class Connection : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    inst = new OdbcInstall;
    ASSERT_TRUE(inst->with_passwords());
  }
  static void TearDownTestSuite() {
    delete inst;
    inst = nullptr;
  }
  static OdbcInstall *inst;
};
OdbcInstall *Connection::inst = nullptr;

TEST_F(Connection, TableOverNamedObjects) {
  for (const connection_case& c : connection_cases()) {
    SCOPED_TRACE(c.name);
    check_connection(*inst, "-n", c);
  }
}

TEST_F(Connection, TableOverInheritedDescriptors) {
  for (const connection_case& c : connection_cases()) {
    SCOPED_TRACE(c.name);
    check_connection(*inst, "-b", c);
  }
}

TEST_F(Connection, UserDictionaryChosen) {
  // KORUSRDICT is empty in the installation's own environment, and choice 1 ends in 9998 in the
  // table. Here the extra entry points it at the installation's dictionary and the same choice
  // connects.
  connection_case c = {"choice_1", std::string("DSN=d;UID=smith;PWD=") + kSmithPassword + ";DNO=1",
                       "reply 0 32 0", 0, {{"KORUSRDICT", inst->dictionary()}}};
  check_connection(*inst, "-n", c);
}

// Requests out of order and broken receives end the process without a
// reply, each with its own code.
TEST_F(Connection, StepsEndWithTheirCodes) {
  // Each case is a first request, so the exit line is the only output: a request other than the
  // opening one gives 253, a header length of 4097 or -1 gives 254.
  struct {
    const char *commands;
    std::vector<std::string> lines;
  } cases[] = {
      {"frame 1 0 DSN=d\n", {"exit 253"}},
      {"frame 3 0\n", {"exit 253"}},
      {"header 19 0 4097\n", {"exit 254"}},
      {"header 19 0 -1\n", {"exit 254"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commands);
    RunResult r = inst->driver("-n", c.commands);
    EXPECT_EQ(lines_of(r.out), c.lines) << r.err;
  }
  // The opening request is answered first, so these fail at the second receive. The first letter
  // picks the code: a header with length 5000 gives 252, a whole frame of the wrong kind 251.
  for (const char *second : {"frame 3 0\n", "frame 19 0\n", "header 1 0 5000\n"}) {
    SCOPED_TRACE(second);
    RunResult r = inst->driver("-n", std::string("frame 19 0\n") + second);
    std::vector<std::string> got = lines_of(r.out);
    ASSERT_EQ(got.size(), 2u) << r.out;
    EXPECT_EQ(got[0].rfind("reply 0 ", 0), 0u);
    EXPECT_EQ(got[1], std::string(second[0] == 'h' ? "exit 252" : "exit 251"));
  }
}

// The driver dies: kordbc notices within its wait and ends by itself,
// after the challenge with the second receive's code, in the request loop
// with 0.  This process takes the orphan over to see its end.
TEST_F(Connection, DeadDriverEndsTheServer) {
  std::string connection = std::string("DSN=d;UID=Smith;PWD=") + kSmithPassword;
  struct {
    std::string commands;
    // One reply is the challenge alone; three are the challenge, the connection reply and the
    // answer to the new statement.
    size_t replies;
    int exit_code;
  } cases[] = {
      {"frame 19 0\nkill\n", 1, 252},
      {connect_commands(connection) + "frame 3 0\nkill\n", 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commands);
    // On Linux an orphan goes to its nearest subreaper ancestor, so this must be set before the
    // driver is killed; otherwise waitpid could not see kordbc end.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    RunResult r = inst->driver("-n", c.commands);
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_EQ(lines_of(r.out).size(), c.replies) << r.out;
    int status = 0;
    pid_t orphan = waitpid(-1, &status, 0);
    // Undone before the assertions, which may leave the test early.
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_GT(orphan, 0) << "kordbc was not left to this process";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
  }
}

// Gives the names that start with kordbc, in the order readdir yields them; a directory that
// cannot be opened gives an empty list.
std::vector<std::string> trace_files(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (std::string(e->d_name).rfind("kordbc", 0) == 0) out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

TEST_F(Connection, TraceHoldsTheStepsWithoutThePassword) {
  TempDir dir;
  // HOST follows the password to show that the trace blanks the value and keeps the key after it.
  std::string connection = std::string("DSN=d;UID=Smith;PWD=") + kSmithPassword + ";HOST=desk";
  RunResult r = inst->driver("-n", connect_commands(connection) + "frame 3 0\nframe 2 0\n",
                             {{"KORDBC_TRACE_DIR", dir.path()}});
  std::vector<std::string> files = trace_files(dir.path());
  ASSERT_EQ(files.size(), 1u) << r.out << r.err;
  int pid = 0;
  ASSERT_EQ(std::sscanf(files[0].c_str(), "kordbc%d.log", &pid), 1);
  std::string p = std::to_string(pid);
  EXPECT_EQ(mode_bits(dir.file(files[0])), 0600);
  std::string trace = read_file(dir.file(files[0]));
  EXPECT_EQ(trace,
            "New connection (pid=" + p + ")\n"
            "DSN=d;UID=Smith;PWD=;HOST=desk\n"
            "About to open dictionary\n"
            "Connection status = 0\n"
            "Starting ODBC server mode\n"
            "Operation = New Statement (3), Stat ID=0\n"
            "op=3,st=0/1\n"
            "Operation = Disconnect (2), Stat ID=0\n"
            "op=2,st=0/0\n"
            "Server loop terminated (connected=0)\n"
            "Exit (pid=" + p + ",ret=0)\n");
  EXPECT_EQ(trace.find(kSmithPassword), std::string::npos);
}

// An exit request from inside the dictionary open comes back to the
// connection step, which answers 9997 before the process ends.
TEST_F(Connection, TraceOfAFailedDictionaryOpen) {
  TempDir dir;
  RunResult r = inst->driver("-n", connect_commands("DSN=d;UID=nobody;PWD=x"),
                             {{"KORDBC_TRACE_DIR", dir.path()}, {"KORDICT", "/nonexistent/dict"}});
  std::vector<std::string> files = trace_files(dir.path());
  ASSERT_EQ(files.size(), 1u);
  std::vector<std::string> lines = lines_of(read_file(dir.file(files[0])));
  ASSERT_EQ(lines.size(), 7u) << read_file(dir.file(files[0]));
  EXPECT_EQ(lines[1], "DSN=d;UID=nobody;PWD=");
  EXPECT_EQ(lines[2], "About to open dictionary");
  EXPECT_EQ(lines[3], "In tidy_up/open_dict,ret=-1)");
  EXPECT_EQ(lines[4], "Dictionary open error 2");
  EXPECT_EQ(lines[5], "Connection status = 9997");
  // The process number differs from run to run, so only the start and the end of this line are
  // compared.
  EXPECT_EQ(lines[6].rfind("Exit (pid=", 0), 0u);
  EXPECT_NE(lines[6].find(",ret=-1)"), std::string::npos);
}

TEST_F(Connection, TraceAfterAChannelFailure) {
  TempDir dir;
  std::string connection = std::string("DSN=d;UID=Smith;PWD=") + kSmithPassword;
  // The length 4097 arrives after the connection, so it ends the request loop with connected=1 and
  // a return of 0, not with the 254 it gives as a first request.
  inst->driver("-n", connect_commands(connection) + "header 3 0 4097\n",
               {{"KORDBC_TRACE_DIR", dir.path()}});
  std::vector<std::string> files = trace_files(dir.path());
  ASSERT_EQ(files.size(), 1u);
  std::vector<std::string> lines = lines_of(read_file(dir.file(files[0])));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Server loop terminated (connected=1)");
  EXPECT_NE(lines.back().find(",ret=0)"), std::string::npos);
}

TEST_F(Connection, EmptyTraceDirectoryMakesNoFile) {
  TempDir cwd;
  std::string connection = std::string("DSN=d;UID=Smith;PWD=") + kSmithPassword;
  RunOptions o;
  o.env = inst->env();
  // A fresh directory to run in, so a trace file made under a relative name would show up here.
  // The root is searched too, for a name built from an empty directory and a slash.
  o.cwd = cwd.path();
  o.input = connect_commands(connection) + "frame 2 0\n";
  // An empty value, set (the run's environment list unsets empty ones).
  RunResult r = run({"/usr/bin/env", "KORDBC_TRACE_DIR=", build_bin() + "/odbcdriver-standin", "-n",
                     "--kordbc", inst->path("bin/kordbc")},
                    o);
  EXPECT_EQ(lines_of(r.out).back(), "exit 0") << r.out << r.err;
  EXPECT_TRUE(trace_files(cwd.path()).empty());
  EXPECT_TRUE(trace_files("/").empty());
}

}  // namespace
}  // namespace kor_test::odbc
