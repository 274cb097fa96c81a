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

// A test compiles prog, writes a key script, runs korspl headless and reads the file out, to which
// each dump command of the script adds the windows then on the screen. A test that counts dumps or
// looks for an absence after a second run unlinks out first, so that earlier dumps cannot be taken
// for new ones.
struct Debugger : ::testing::Test {
  static kor_test::TestInstall& install() {
    static kor_test::TestInstall shared;
    return shared;
  }
  // Two directories, so that the trace file turning up in tmp shows that korspl went by TMPDIR and
  // not by its current directory, which is dir.
  kor_test::TempDir dir, tmp;
  std::string tmpdir;  // TMPDIR when not tmp

  RunResult run(const std::vector<std::string>& argv, bool with_tmpdir = true) const {
    kor_test::RunOptions o;
    o.cwd = dir.path();
    o.env = {{"KORVEL", install().root()}, {"KORPATH", dir.path()},
             {"KORCMPINC", ""}, {"KORVMTDIR", ""}, {"KORQVDPATH", ""}, {"KORBATCHLOG", ""},
             {"KORVEL_HEADLESS", "1"}, {"KORVEL_KEYS", dir.file("keys")}};
    // Three cases: with_tmpdir false gives an empty TMPDIR, which korspl reports as not set;
    // otherwise a path in tmpdir wins over tmp.
    o.env.push_back({"TMPDIR", !with_tmpdir ? "" : tmpdir.empty() ? tmp.path() : tmpdir});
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
    // The default of -1 leaves the exit code unchecked; last keeps the whole result for tests that
    // want more than the dump.
    if (want_exit >= 0) {
      EXPECT_EQ(last.exit_code, want_exit) << last.out << last.err;
    }
    return kor_test::read_file(dir.file("out"));
  }
  static bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
  // The message rows (above the command row) of each dump of the debug
  // window, in order: one vector of four rows per dump.
  static std::vector<std::vector<std::string>> debug_rows(const std::string& out) {
    // The whole header line must match, with size, position and flags: after a change to the
    // window no dump would be found and the tests would see empty lists.
    const std::string title = "=== window 5x60 at 18,10 flags 0x18: KORVEL-4GL Interactive Debugging Facility\n";
    std::vector<std::vector<std::string>> dumps;
    for (size_t at = out.find(title); at != std::string::npos; at = out.find(title, at + 1)) {
      std::vector<std::string> rows;
      size_t line = at + title.size();
      // The window has five rows, and the four above the command row are taken, each without its
      // leading bar. A shorter dump ends the loop early, so a result may have fewer than four
      // rows; check the size before using a fixed index.
      for (int r = 0; r < 4 && line < out.size() && out[line] == '|'; ++r) {
        size_t end = out.find('\n', line);
        rows.push_back(out.substr(line + 1, end - line - 1));
        line = end + 1;
      }
      dumps.push_back(rows);
    }
    return dumps;
  }
  // The statement shown last in each dump of the debug window.
  static std::vector<std::string> stops(const std::string& out) {
    // The newest row is the lowest, so this is the statement just stopped at, unless a message
    // such as "Breakpoint set" came after it. Dumps without rows are skipped and leave no entry.
    std::vector<std::string> shown;
    for (const auto& rows : debug_rows(out))
      if (!rows.empty()) shown.push_back(rows.back());
    return shown;
  }
  RunResult last;
};

// has is a static member of the fixture, so the macros work inside its tests. On a failure the
// arguments are evaluated a second time for the message.
#define EXPECT_HAS(text, part) EXPECT_TRUE(has(text, part)) << "no \"" << (part) << "\" in\n" << (text)
#define EXPECT_HAS_NOT(text, part) \
  EXPECT_FALSE(has(text, part)) << "\"" << (part) << "\" in\n" << (text)

// Statements are numbered from the first one after the DEFINEs, END-IF included: IF is main+6, SET
// word1 main+9, DO sub main+10 and SET longw main+13. tot ends as 2, since a is 1 and sub adds 0
// twice. sub2 is not called; it gives the lister a password to hide.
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
    "DEFINE many PIC 9 OCCURS 30\n"
    "DEFINE longw PIC X(60)\n"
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
    "SET longw = '123456789012345678901234567890123456789012345678901234567890'\n"
    "END-PROCEDURE\n"
    "PROCEDURE sub\n"
    "SET tot = tot + 0\n"
    "SET tot = tot + 0\n"
    "END-PROCEDURE\n"
    "PROCEDURE sub2\n"
    "SET sn = mail_logon('me', 'secret')\n"
    "END-PROCEDURE\n";

// Writes its own script instead of calling shown, because the help window has to be dumped before
// Escape closes it.
TEST_F(Debugger, StartListsBreaksShowsAndSetsAField) {
  compile(kProg);
  // "main" shows main+1 and "+2" moves on to main+3, where ;b sets the breakpoint. The first ;g
  // stops there; tot is set at main+5, so it still reads 0 until tot=12 changes it. After ;c the
  // second ;g runs on, and Enter answers the MESSAGE.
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

// The listing is rebuilt and not quoted from the source: keywords come out in lower case,
// expressions get parentheses, an IN list gets braces, and mail_logon is shown as mail_login with
// its second argument as ****. main has 13 statements, so main+99 shows "(end)".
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

// The program is listed and never run. The numbers count compiled statements, not source lines:
// FOR takes main+8 and main+9, END-FOR takes main+10 and main+11. Screens and menus are numbered
// from 1 under their own names.
TEST_F(Debugger, ListerKeywordsOfCompiledStatements) {
  compile("OBJECT ctr TYPE INDEXED FILE \"ctr\" RECORD ctr-id PIC X(4) ctr-next PIC 9(6) "
          "END-RECORD KEY ctr-id UNIQUE\n"
          "PROCEDURE main\n"
          "DEFINE i PIC 9(3)\n"
          "DEFINE w PIC X(8)\n"
          "DEFINE q PIC 9(3) OCCURS 2\n"
          "IF i = 1\n"
          "  SET i = 2\n"
          "ELSE-IF i = 2\n"
          "ELSE\n"
          "END-IF\n"
          "WHILE i < 3\n"
          "END-WHILE\n"
          "FOR i = 1 TO 3\n"
          "END-FOR\n"
          "SWITCH ON i\n"
          "  CASE 1 2\n"
          "END-SWITCH\n"
          "DO sub\n"
          "OPEN ctr FILE IS \"ctr2\"\n"
          "GET ctr KEY IS \"A\"\n"
          "POSITION ctr KEY IS \"A\"\n"
          "INSERT ctr\n"
          "UPDATE ctr\n"
          "DELETE ctr\n"
          "INITIALISE ctr\n"
          "SAVE ctr\n"
          "RESTORE ctr\n"
          "UNLOCK ctr\n"
          "CLOSE ctr\n"
          "CLOSE ALL\n"
          "EXTRACT ctr\n"
          "END-EXTRACT\n"
          "SERIAL ctr ctr-next\n"
          "REPORT 'R' NAME rep\n"
          "PRINT 'row' ON rep\n"
          "MESSAGE 'w is ' w\n"
          "ABORT 'bad ' w\n"
          "CALL \"other\" PARAMETERS w\n"
          "COMMAND \"ls\"\n"
          "QUERY \"sales\"\n"
          "EXIT\n"
          "END-PROCEDURE\n"
          "PROCEDURE sub\n"
          "END-PROCEDURE\n"
          "SCREEN scr\n"
          "CLOSE ctr AND REMOVE\n"
          "DISPLAY w @1,1\n"
          "ACCEPT w @2,1\n"
          "ACCEPT q[2] @3,1\n"
          "END-SCREEN\n"
          "MENU mm\n"
          "OPTION \"First\" @5,5\n"
          "END-MENU\n");
  const std::vector<std::string> want = {
      "main+1: if (i = 1)",
      "main+2: set i = 2",
      "main+3: else_if (i = 2)",
      "main+4: else",
      "main+5: end_if",
      "main+6: while (i < 3)",
      "main+7: end_while",
      "main+8: set i = 1",  // FOR is compiled as a SET and a WHILE
      "main+9: while (i <= 3)",
      "main+10: set i = (i + 1)",
      "main+11: end_for",
      "main+12: switch on i",
      "main+13: case 2 1",  // the values in the order of their list
      "main+14: end_switch",
      "main+15: do sub",
      "main+16: open ctr file is 'ctr2'",
      "main+17: get ctr",
      "main+18: position ctr",
      "main+19: insert ctr",
      "main+20: update ctr",
      "main+21: delete ctr",
      "main+22: initialise ctr",
      "main+23: save ctr",
      "main+24: restore ctr",
      "main+25: unlock ctr",
      "main+26: close ctr",
      "main+27: close all",
      "main+28: extract ctr",
      "main+29: end_extract",
      "main+30: serial ctr ctr-next",
      "main+31: report",
      "main+32: print 'row'",
      "main+33: message 'w is '",
      "main+34: abort 'bad '",
      "main+35: call 'other'",
      "main+36: command 'ls'",
      "main+37: enquire 'sales'",
      "main+38: exit",
      "scr+1: close ctr and remove",
      "scr+2: display w",
      "scr+3: accept w",
      "scr+4: accept q[2]",
      "mm+1: option 'First'",
  };
  std::string keys;
  // The bounds have to match want, which has one entry for each dump: 38 for main, 4 for scr and 1
  // for mm. A statement added to the program shifts the numbers of those after it.
  for (int n = 1; n <= 38; ++n) keys += "line main+" + std::to_string(n) + "\ndump out\n";
  for (int n = 1; n <= 4; ++n) keys += "line scr+" + std::to_string(n) + "\ndump out\n";
  keys += "line mm+1\ndump out\nline ;q\n";
  EXPECT_EQ(stops(shown(keys, 0)), want);
}

// Two watches are set and the message counts 1, so one of them had fired at that stop and the
// other had not. ;z names a, which has no watch, and clears nothing: "Watch cleared" must not
// appear.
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
  // ;tf is a switch: the first turns the trace on, the second turns it off. Between them 2;s takes
  // two steps, and the log must hold those two statements between its ON and OFF lines.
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
  // The link points to a file that does not exist. An open that followed the link would create it,
  // so its absence after the run shows that nothing was written there.
  ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), tmp.file("prog.log").c_str()), 0);
  std::string out = shown("line ;tf\ndump out\n");
  EXPECT_HAS(out, "Cannot open the trace file '" + tmp.file("prog.log") + "'");
  EXPECT_NE(::access(dir.file("elsewhere").c_str(), F_OK), 0);
  out = shown("line ;tf\ndump out\n", -1, false);
  EXPECT_HAS(out, "TMPDIR environment variable not set");
  // A breakpoint stops while the trace is on.
  ::unlink(tmp.file("prog.log").c_str());
  ::unlink(dir.file("out").c_str());
  out = shown("line main+3\nline ;b\nline ;tf\nline ;g\ndump out\nline ;tf\n");
  // out was unlinked before this run, so the one entry is this run's own. The stop comes before
  // main+3 is carried out, yet the trace already has its line.
  EXPECT_EQ(stops(out), std::vector<std::string>{"main+3: set b = 2"}) << out;
  EXPECT_HAS(kor_test::read_file(tmp.file("prog.log")), "\nmain+2: set a = 1\nmain+3: set b = 2\n");
  // A path beyond 400 characters is refused, though its directory exists.
  tmpdir = tmp.path() + "/" + std::string(200, 'd');
  ASSERT_EQ(::mkdir(tmpdir.c_str(), 0700), 0);
  tmpdir += "/" + std::string(200, 'e');
  ASSERT_EQ(::mkdir(tmpdir.c_str(), 0700), 0);
  std::string long_log = tmpdir + "/prog.log";
  ::unlink(dir.file("out").c_str());
  out = shown("line ;tf\ndump out\n");
  // The window is 60 wide and the message up to the quote takes 28 characters, so the first 30
  // characters of the path still fit and are compared.
  EXPECT_HAS(out, "|Cannot open the trace file '" + long_log.substr(0, 30));
  EXPECT_NE(::access(long_log.c_str(), F_OK), 0);
}

// Each command goes to a fresh korspl in which nothing has been started, which is why ;c and +1
// find no current statement. qty has 3 occurrences: subscript 0 is invalid and 4 is out of range,
// each with its own message.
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
    // The bar and the newline make the message fill its row from start to end; a longer row that
    // merely contains it does not pass.
    EXPECT_HAS(out, std::string("|") + c.message + "\n") << c.command;
    ::unlink(dir.file("out").c_str());
  }
}

// Once the program is under way ;q asks first, so the dump is taken between ;q and the y that
// confirms it. The emptied script of the second run shows that under -b a program compiled with -d
// needs no keys. The 2 is right-aligned in the five places of tot.
TEST_F(Debugger, QuitEndsWithZeroAndBatchRunsThrough) {
  compile(kProg);
  std::string out = shown("line main\nline ;b\nline ;g\nline ;q\ndump out\nline y\n", 0);
  EXPECT_HAS(out, "KORVEL-4GL Debugger");
  EXPECT_HAS(out, "This will terminate the application. Continue?");
  dir.write("keys", "");
  RunResult r = run({"korspl", "-b", "prog"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_HAS(r.out + r.err, "tot is     2");
}

// i is 5 and qty has 3 occurrences, so main+2 fails. Enter passes the error report, after which
// the debugger still stands at the failing statement; confirming ;q then ends with 255, not with
// the 0 of an ordinary quit.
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
  // The search text was SU, so case is ignored; main does not match and must be missing.
  EXPECT_HAS(out, "\n|sub                             0");
  EXPECT_HAS_NOT(out, "|main                          ");
  EXPECT_HAS(out, "|qty[1]                             0\n|qty[2]                             0\n"
                  "|qty[3]                             0\n");
  EXPECT_HAS(out, "|Loaded component libraries (and controlling program):\n|\n|    ");
  EXPECT_HAS(out, "BACK TRACE:");
  // A value is cut at 45 characters.
  ::unlink(dir.file("out").c_str());
  // longw is set by the last statement of main, so the program has to run first; Enter answers its
  // MESSAGE. The value stands behind a name column of 35 characters.
  out = shown("line ;g\nkey enter\nline ;lf longw\ndump out\nkey esc\n");
  EXPECT_HAS(out, "|longw" + std::string(30, ' ') + "123456789012345678901234567890123456789012345\n");
  // A list longer than a page: Enter shows the next page, Escape ends it.
  ::unlink(dir.file("out").c_str());
  // many has 30 elements and the first page ends with many[21], so the page after Enter begins at
  // many[22].
  out = shown("line ;lf many\nkey enter\ndump out\nkey esc\n");
  EXPECT_HAS(out, "|many[22]");
  EXPECT_HAS_NOT(out, "|many[21]");
  ::unlink(dir.file("out").c_str());
  out = shown("line ;lf many\nkey esc\ndump out\n");
  EXPECT_HAS_NOT(out, "many[");
  EXPECT_HAS_NOT(out, "Information Window");
}

// Left alone, tot goes 1, 11, 31, 32 and the program returns 32. DO sub is main+2, and the
// statements after it are main+3 to main+6.
const char *const kSteps =
    "PROCEDURE main RETURNING res PIC 9(5)\n"
    "DEFINE tot PIC 9(5)\n"
    "DEFINE a PIC 9(5)\n"
    "SET tot = 1\n"
    "DO sub\n"
    "SET tot = tot + 1\n"
    "SET a = 7\n"
    "SET a = 8\n"
    "SET res = tot\n"
    "END-PROCEDURE\n"
    "PROCEDURE sub\n"
    "SET tot = tot + 10\n"
    "SET tot = tot + 20\n"
    "END-PROCEDURE\n";

TEST_F(Debugger, StepOverARepeatedStepAndTheEndsOfTheListing) {
  compile(kSteps);
  // ";sp" over the DO stops after it, never in sub; "2;" repeats the step
  // over twice; a value set there is what the program returns.
  dir.write("keys", "key esc\nline ;s\nline ;s\nline ;sp\ndump out\nline 2;\ndump out\n"
                    "line tot=100\nline ;g\nline ;g\n");
  last = run({"korspl", "-p", "ret", "prog"});
  std::string out = kor_test::read_file(dir.file("out"));
  EXPECT_EQ(stops(out), (std::vector<std::string>{"main+3: set tot = (tot + 1)", "main+5: set a = 8"}))
      << out;
  EXPECT_HAS_NOT(out, "sub+");
  std::string ret = kor_test::read_file(dir.file("ret"));
  EXPECT_HAS(ret, "100");
  // 32 is what the program returns on its own, so its absence shows that tot=100 took effect
  // before res was set.
  EXPECT_HAS_NOT(ret, "32");
  // ";s" steps into the DO; "2;" steps twice, past sub+1.  Up and down
  // move through the listing, "(start)" and "(end)" at its ends.
  ::unlink(dir.file("out").c_str());
  out = shown("line ;s\nline ;s\nline 2;\ndump out\nkey up\nkey up\ndump out\n"
              "line main+5\nkey down\nkey down\ndump out\n");
  auto rows = debug_rows(out);
  ASSERT_EQ(rows.size(), 3u) << out;
  // A repeated step shows just the statement it ends on: sub+1 is passed without a row. Three
  // statements have been shown so far, so the top row is still empty.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"", "main+1: set tot = 1", "main+2: do sub",
                                               "sub+2: set tot = (tot + 20)"}));
  // The second Up finds nothing before sub+1: "(start)" is printed and sub+1 shown again, which
  // pushes the older rows out at the top.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"sub+2: set tot = (tot + 20)",
                                               "sub+1: set tot = (tot + 10)", "(start)",
                                               "sub+1: set tot = (tot + 10)"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"main+5: set a = 8", "main+6: set res = tot", "(end)",
                                               "main+6: set res = tot"}));
  // "3;s" stops on the third statement after the shown one.
  ::unlink(dir.file("out").c_str());
  rows = debug_rows(shown("line ;s\nline 3;s\ndump out\n"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"", "", "main+1: set tot = 1",
                                               "sub+2: set tot = (tot + 20)"}));
}

// tot changes at main+1, main+3 and main+6, and a stop comes at the statement after the change,
// before that one runs. tot is 5 from the end of main+3 until main+6 has run, so a watch for 5
// holds at main+4, main+5 and main+6.
const char *const kWatched =
    "PROCEDURE main\n"
    "DEFINE tot PIC 9(5)\n"
    "DEFINE a PIC 9(5)\n"
    "SET tot = 1\n"
    "SET a = 1\n"
    "SET tot = 5\n"
    "SET a = 2\n"
    "SET a = 3\n"
    "SET tot = 6\n"
    "SET a = 4\n"
    "DO sub\n"
    "SET a = 5\n"
    "END-PROCEDURE\n"
    "PROCEDURE sub LOCAL loc PIC 9(3)\n"
    "SET loc = 1\n"
    "SET loc = 2\n"
    "END-PROCEDURE\n";

TEST_F(Debugger, WatchesFireByChangeAndByValue) {
  compile(kWatched);
  struct Case {
    const char *watch;
    const char *go;  // ";g", or Escape, which continues too
    std::vector<std::string> stops;
  } cases[] = {
      // Once per change: the snapshot is renewed each time the debugger is left.
      {"tot", "line ;g", {"main+2: set a = 1", "main+4: set a = 2", "main+7: set a = 4"}},
      // At every statement while the field equals 5.
      {"tot = 5", "key esc", {"main+4: set a = 2", "main+5: set a = 3", "main+6: set tot = 6"}},
  };
  for (const Case& c : cases) {
    std::string go = std::string(c.go) + "\n";
    std::string out = shown(std::string("line ;w ") + c.watch + "\n" + go + "dump out\n" + go +
                            "dump out\n" + go + "dump out\n" + go);
    // A dump counts when the row above the statement carries the watch message, so a stop for
    // another reason is left out.
    std::vector<std::string> fired;
    for (const auto& rows : debug_rows(out))
      if (rows.size() == 4 && rows[2] == "1 watch field(s) changed") fired.push_back(rows[3]);
    EXPECT_EQ(fired, c.stops) << c.watch << "\n" << out;
    ::unlink(dir.file("out").c_str());
  }
  // A local watch goes when its procedure returns; "<>" is listed as "!=".
  std::string out = shown("line sub\nline ;b\nline ;g\nline ;w loc\nline ;w a <> 4\nline ;lw\n"
                          "dump out\nkey esc\nline ;g\ndump out\nline ;g\nline ;lw\ndump out\nkey esc\n");
  EXPECT_HAS(out, "|sub.loc                            0                   0\n");
  EXPECT_HAS(out, "|a !=                               4                   4\n");
  // The watches are set while the run stands in sub, where loc exists. a is 4 at that time, so a
  // <> 4 does not hold, and SET loc = 1 alone accounts for the count of 1.
  EXPECT_HAS(out, "|1 watch field(s) changed\n|sub+2: set loc = 2\n");
  // sub.loc stands in the earlier list, so its absence can be checked just in the text from the
  // last list on.
  size_t last_list = out.rfind("|Watch Points:");
  ASSERT_NE(last_list, std::string::npos);
  EXPECT_HAS_NOT(out.substr(last_list), "sub.loc");
  EXPECT_HAS(out.substr(last_list), "|a !=");
}

TEST_F(Debugger, ACalledProgramStopsBeforeItsFirstStatement) {
  dir.write("callee.spl",
            "PROCEDURE main PARAMETERS k PIC 9(5) RETURNING r PIC 9(5)\n"
            "SET r = k + 10\n"
            "SET r = r + 20\n"
            "END-PROCEDURE\n");
  RunResult r = run({"korcmp", "-d", "-l", "-n", "callee.spl"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  compile("PROCEDURE main\n"
          "DEFINE n PIC 9(5)\n"
          "SET n = 1\n"
          "CALL \"callee\" PARAMETERS n RETURNING n\n"
          "SET n = n + 100\n"
          "SET n = n + 1000\n"
          "END-PROCEDURE\n");
  // Stepping onto the CALL: the callee's help window, then its debugger
  // before its first statement; ";s" stops at that statement, ";t" traces
  // back through both programs; after the callee the caller steps on.
  std::string out = shown("line ;s\nline ;s\nline ;s\ndump out\nkey esc\ndump out\nline ;s\n"
                          "line ;t\ndump out\nkey enter\nline ;g\nline ;g\ndump out\n");
  // shown has closed the caller's own help window before the first dump, so a help window found in
  // out must be the callee's.
  EXPECT_HAS(out, "KORVEL-4GL Interactive Debugger Help\n|  ;g ");
  auto rows = debug_rows(out);
  ASSERT_GE(rows.size(), 4u) << out;
  EXPECT_EQ(rows[0].back(), "main+2: call 'callee'");
  EXPECT_EQ(rows[1].back(), "main+2: call 'callee'");  // stopped, no statement shown yet
  EXPECT_EQ(rows[2].back(), "main+1: set r = (k + 10)");
  // The step the caller began on the CALL is still pending: though ;g let the callee run on, the
  // caller stops at its next statement.
  EXPECT_EQ(rows.back().back(), "main+3: set n = (n + 100)");
  // The innermost program comes first, each one under the full path of its table.
  EXPECT_HAS(out, "|BACK TRACE:\n|  " + dir.file("callee.op6") + ":\n|    main\n|  " +
                      dir.file("prog.op6") + ":\n|    main\n");
}

TEST_F(Debugger, TheProgramInformationKeyEntersTheDebugger) {
  compile("PROCEDURE main\n"
          "DEFINE tot PIC 9(5)\n"
          "SET tot = 41\n"
          "MESSAGE 'tot is ' tot\n"
          "SET tot = tot + 1\n"
          "END-PROCEDURE\n");
  struct Case {
    const char *answer;
    const char *before;  // the row above the field's value
  } cases[] = {
      {"y", ""},                       // entered, no statement shown
      {";b", "No current statement"},  // entered running ";b"
  };
  for (const Case& c : cases) {
    // F9 is pressed while the MESSAGE waits, before main+3 adds 1, so tot reads 41. The answer may
    // be y or a debugger command; ;b enters as well but has no statement to put a breakpoint on.
    std::string out = shown(std::string("line ;g\nkey f9\ndump out\nline ") + c.answer + "\nline tot\n" +
                            "dump out\nline ;g\nkey enter\n");
    EXPECT_HAS(out, "Enter debugger (or debugger command) [Y/N]?");
    auto rows = debug_rows(out);
    ASSERT_FALSE(rows.empty()) << c.answer << "\n" << out;
    EXPECT_EQ(rows.back().back(), "tot=41") << c.answer;
    EXPECT_EQ(rows.back()[2], c.before) << c.answer;
    ::unlink(dir.file("out").c_str());
  }
}

TEST_F(Debugger, ObjectsListedWithTheirStateAndTheBusiestFirst) {
  compile("OBJECT other TYPE INDEXED FILE \"other\" RECORD o-no PIC 9(4) END-RECORD KEY o-no UNIQUE\n"
          "OBJECT cust TYPE INDEXED FILE \"cust\" RECORD cust-no PIC 9(4) cname PIC X(8) "
          "END-RECORD KEY cust-no UNIQUE KEY cname\n"
          "PROCEDURE main\n"
          "OPEN other CREATE\n"
          "OPEN cust CREATE\n"
          "SET o-no = 1\n"
          "INSERT other\n"
          "CLOSE other\n"
          "SET cust-no = 1\n"
          "INSERT cust\n"
          "SET cust-no = 2\n"
          "INSERT cust\n"
          "GET cust KEY IS 1 LOCK\n"
          "SET cname = \"x\"\n"
          "UPDATE cust\n"
          "END-PROCEDURE\n");
  // main+11 is SET cname: the stop comes after the GET with LOCK and before the UPDATE, so cust
  // still holds its lock and counts 1 get, 2 inserts and no update. other was written once and
  // closed.
  std::string out = shown("line main+11\nline ;b\nline ;g\nline ;lo\ndump out\nkey esc\n"
                          "line ;la\ndump out\nkey esc\nline ;g\n");
  // The one holding a record lock, the closed one.
  EXPECT_HAS(out, "|Objects:\n|other                              Closed\n"
                  "|cust                               Open Idx-1  Curr-Rec Rec-Lck\n");
  EXPECT_HAS(out, "- text 0 2 40 1 5 0x0 Idx-1\n- text 0 2 47 1 8 0x0 Curr-Rec\n"
                  "- text 0 2 56 1 7 0x0 Rec-Lck\n");
  // Three accesses before one, though declared after it.
  EXPECT_HAS(out, "|Objects:                          Gets     Positions Inserts  Updates  Deletes\n"
                  "|cust                              1        0         2        0        0\n"
                  "|other                             0        0         1        0        0\n");
}

}  // namespace
