// The interactive debugger end to end: programs compiled with korcmp -d
// and run by headless korspl with a key script; the debug window, the
// help, information and trace-back windows read from the screen dump,
// the trace file from TMPDIR and the exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::RunResult;

struct Debugger : ::testing::Test {
  static kor_test::TestInstall& install() {
    static kor_test::TestInstall shared;
    return shared;
  }
  kor_test::TempDir dir, tmp;

  RunResult run(const std::vector<std::string>& argv, bool with_tmpdir = true) const {
    kor_test::RunOptions o;
    o.cwd = dir.path();
    o.env = {{"KORVEL", install().root()}, {"KORPATH", dir.path()},
             {"KORCMPINC", ""}, {"KORVMTDIR", ""}, {"KORQVDPATH", ""}, {"KORBATCHLOG", ""},
             {"KORVEL_HEADLESS", "1"}, {"KORVEL_KEYS", dir.file("keys")}};
    o.env.push_back({"TMPDIR", with_tmpdir ? tmp.path() : ""});
    return kor_test::run(argv, o);
  }
  void compile(const std::string& source, const char *name = "prog") {
    dir.write(std::string(name) + ".spl", source);
    RunResult r = run({"korcmp", "-d", "-l", "-n", std::string(name) + ".spl"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  // Runs prog with the key script (after the help window is dismissed);
  // the dump file's text.
  std::string shown(const std::string& keys, int want_exit = -1, bool with_tmpdir = true) {
    dir.write("keys", "key esc\n" + keys);
    last = run({"korspl", "prog"}, with_tmpdir);
    if (want_exit >= 0) {
      EXPECT_EQ(last.exit_code, want_exit) << last.out << last.err;
    }
    return kor_test::read_file(dir.file("out"));
  }
  static bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
  RunResult last;
};

#define EXPECT_HAS(text, part) EXPECT_TRUE(has(text, part)) << "no \"" << (part) << "\" in\n" << (text)
#define EXPECT_HAS_NOT(text, part) \
  EXPECT_FALSE(has(text, part)) << "\"" << (part) << "\" in\n" << (text)

const char *const kProg =
    "PROCEDURE main\n"
    "DEFINE xv PIC 9(5)\n"
    "DEFINE a PIC 9(5)\n"
    "DEFINE b PIC 9(5)\n"
    "DEFINE c PIC 9(5)\n"
    "DEFINE tot PIC 9(5)\n"
    "DEFINE sn PIC S9(4)\n"
    "DEFINE word1 PIC X(10)\n"
    "DEFINE qty PIC 9(3) OCCURS 3\n"
    "SET xv = a + b * c\n"
    "SET a = 1\n"
    "SET b = 2\n"
    "SET c = 3\n"
    "SET tot = a + 1\n"
    "IF xv IN (1, 7, 9) AND a NOT BETWEEN 5 AND 8\n"
    "  SET sn = -5\n"
    "END-IF\n"
    "SET word1 = str(a)\n"
    "DO sub\n"
    "SET qty[2] = tot\n"
    "MESSAGE 'tot is ' tot\n"
    "END-PROCEDURE\n"
    "PROCEDURE sub\n"
    "SET tot = tot + 0\n"
    "SET tot = tot + 0\n"
    "END-PROCEDURE\n"
    "PROCEDURE sub2\n"
    "SET sn = mail_logon('me', 'secret')\n"
    "END-PROCEDURE\n";

TEST_F(Debugger, StartListsBreaksShowsAndSetsAField) {
  compile(kProg);
  dir.write("keys", "dump out\nkey esc\nline main\nline +2\nline ;b\ndump out\nline ;g\n"
                    "dump out\nline tot\nline tot=12\nline ;c\ndump out\nline ;g\nkey enter\n"
                    "dump out\n");
  last = run({"korspl", "prog"});
  std::string out = kor_test::read_file(dir.file("out"));
  // The help window's first page; Escape skipped the second.
  EXPECT_HAS(out, "=== window 23x80 at 0,0 flags 0x18: KORVEL-4GL Interactive Debugger Help\n"
                  "|  ;g                     Go - start/continue execution\n");
  EXPECT_HAS_NOT(out, "List all breakpoints set");
  EXPECT_HAS(out, "=== window 5x60 at 18,10 flags 0x18: KORVEL-4GL Interactive Debugging Facility");
  EXPECT_HAS(out, "|main+1: set xv = (a + (b * c))\n");
  EXPECT_HAS(out, "|main+3: set b = 2\n|Breakpoint set\n");
  EXPECT_HAS(out, "|tot=0\n|tot=12\n|Breakpoint cleared\n");
}

TEST_F(Debugger, ListerRebuildsExpressionsAndKeywords) {
  compile(kProg);
  std::string keys;
  for (const char *c : {"main+6", "main+9", "main+10", "main+11", "main+12", "sub", "main+99", "sub2"})
    keys += std::string("line ") + c + "\ndump out\n";
  std::string out = shown(keys);
  EXPECT_HAS(out, "|main+6: if (xv in {1, 7, 9}  and a not between 5 and 8)\n");
  EXPECT_HAS(out, "main+9: set word1 = str(a )");
  EXPECT_HAS(out, "main+10: do sub");
  EXPECT_HAS(out, "main+11: set qty[2] = tot");
  EXPECT_HAS(out, "main+12: message 'tot is '");
  EXPECT_HAS(out, "|sub+1: set tot = (tot + 0)\n");
  EXPECT_HAS(out, "|(end)\n");
  EXPECT_HAS(out, "|sub2+1: set sn = mail_login('me' '****')\n");
  EXPECT_HAS_NOT(out, "secret");
}

TEST_F(Debugger, StepsWatchesAndBreakpointsThatGo) {
  compile(kProg);
  std::string out = shown("line main\nline ;bt\nline ;lb\ndump out\nkey esc\nline 3;s\n"
                          "line ;lb\ndump out\nkey esc\nline ;w sn < 0\nline ;w word1\n"
                          "line ;z a\nline ;g\ndump out\nline ;lw\ndump out\nkey esc\n");
  // ";bt" listed once, gone after its stop at the first statement.
  EXPECT_HAS(out, "Break Points:");
  EXPECT_HAS(out, "|main+1: set xv = (a + (b * c))\n");
  EXPECT_HAS_NOT(out, "Watch cleared");
  // The signed field holding -5 is below 0.
  EXPECT_HAS(out, "|1 watch field(s) changed\n");
  EXPECT_HAS(out, "|sn <                               0");
}

TEST_F(Debugger, TraceFileIsOwnedAndNeverFollowsALink) {
  compile(kProg);
  shown("line ;tf\nline 2;s\nline ;tf\n");
  std::string log = kor_test::read_file(tmp.file("prog.log"));
  EXPECT_EQ(log.rfind("*** TRACE ON ", 0), 0u) << log;
  EXPECT_HAS(log, "\nmain+1: set xv = (a + (b * c))\nmain+2: set a = 1\n*** TRACE OFF ");
  struct stat st {};
  ASSERT_EQ(::stat(tmp.file("prog.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // ";tfa" appends.
  shown("line ;tfa\nline ;tfa\n");
  std::string again = kor_test::read_file(tmp.file("prog.log"));
  EXPECT_EQ(again.rfind(log, 0), 0u);
  EXPECT_GT(again.size(), log.size());
  // A link at the name is not followed.
  ::unlink(tmp.file("prog.log").c_str());
  ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), tmp.file("prog.log").c_str()), 0);
  std::string out = shown("line ;tf\ndump out\n");
  EXPECT_HAS(out, "Cannot open the trace file '" + tmp.file("prog.log") + "'");
  EXPECT_NE(::access(dir.file("elsewhere").c_str(), F_OK), 0);
  out = shown("line ;tf\ndump out\n", -1, false);
  EXPECT_HAS(out, "TMPDIR environment variable not set");
}

TEST_F(Debugger, BadCommandsSayWhatIsWrong) {
  compile(kProg);
  struct Case {
    const char *command;
    const char *message;
  } cases[] = {
      {";x", "Unknown command"},
      {";", "Unknown command"},
      {";w", "No watch field specified"},
      {";w nosuch", "Field name not found"},
      {";w tot =", "Incomplete watch expression"},
      {";w tot ~ 3", "No operator supplied"},
      {";w tot = x", "Value must be numeric"},
      {";w word1 = 'abc", "Mismatched quotes"},
      {";w qty[0]", "Invalid subscript value"},
      {";w qty[4]", "Subscript out of range"},
      {";ix", "Unknown Information option"},
      {";c", "No current statement"},
      {"tot=abc", "Value must be numeric"},
      {"nosuch", "Name not found"},
      {"+1", "No current statement"},
  };
  for (const Case& c : cases) {
    std::string out = shown(std::string("line ") + c.command + "\ndump out\n");
    EXPECT_HAS(out, std::string("|") + c.message + "\n") << c.command;
    ::unlink(dir.file("out").c_str());
  }
}

TEST_F(Debugger, QuitEndsWithZeroAndBatchRunsThrough) {
  compile(kProg);
  shown("line main\nline ;b\nline ;g\nline ;q\nline y\n", 0);
  dir.write("keys", "");
  RunResult r = run({"korspl", "-b", "prog"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_HAS(r.out + r.err, "tot is     2");
}

TEST_F(Debugger, QuitAfterAFatalReportEndsWithTheFailure) {
  compile("PROCEDURE main\n"
          "DEFINE qty PIC 9(3) OCCURS 3\n"
          "DEFINE i PIC 9(3)\n"
          "SET i = 5\n"
          "SET qty[i] = 1\n"
          "END-PROCEDURE\n");
  std::string out = shown("line ;g\nkey enter\ndump out\nline ;q\nline y\n", 255);
  EXPECT_HAS(out, "|main+2: set qty[i] = 1\n");
}

TEST_F(Debugger, ListsAndTraceBack) {
  compile(kProg);
  std::string out = shown("line ;ls SU\ndump out\nkey esc\nline ;lf qty\ndump out\nkey esc\n"
                          "line ;ll\ndump out\nkey esc\nline ;lx\nline ;t\ndump out\nkey esc\n");
  EXPECT_HAS(out, "- text 0 0 29 1 10 0x40 References\n");
  EXPECT_HAS(out, "\n|sub                             0");
  EXPECT_HAS_NOT(out, "|main                          ");
  EXPECT_HAS(out, "|qty[1]                             0\n|qty[2]                             0\n"
                  "|qty[3]                             0\n");
  EXPECT_HAS(out, "|Loaded component libraries (and controlling program):\n|\n|    ");
  EXPECT_HAS(out, "BACK TRACE:");
}

}  // namespace
