// The fatal reports as the user sees them: the report window's cells, the
// batch output and the error log's bytes of each kind of report, the
// acknowledgement, the I/O report's object lines against a fake data
// layer, the roll-back, a report inside a report and the error log's
// fallback directory.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/base/values/stack.h"
#include "runtime/interp/run/error_log.h"
#include "runtime/interp/run/termination.h"
#include "tests/runtime/interp/run/report_fixture.h"

namespace report_test {

namespace {

const std::string kSeparator = std::string(48, '=') + "\n";
// Stands at the start of a report in the log. The expected texts below are compared byte for byte,
// so a change of the header's layout shows up in nearly every test here.
const std::string kHeader = kSeparator + "USER: tester, TTY: , TIME: " + kTime + "\n";

// Fills with blanks up to the given length. A longer string would be cut, since resize works both
// ways.
std::string padded(std::string s, size_t to) {
  s.resize(to, ' ');
  return s;
}

// Sets up a program that called into a second one, so that the trace back has two paths and two
// units to print.
class Reports : public ReportTest {
 protected:
  // A table with a field, two units, and a second program (the same
  // table under another path) for the trace back.
  void SetUp() override {
    ReportTest::SetUp();
    code = b.add_field("code", 4, 'A', 2);
    main = b.add_proc("main", ot::proc::PROCEDURE);
    helper = b.add_proc("helper", ot::proc::PROCEDURE);
  }
  // Call this after the test's last change to the builder, such as an object or the debug mark,
  // because the table is loaded here.
  void loaded() {
    load();
    // The same table again under another path, which makes the trace back print a second program
    // heading.
    load_into(lib);
    lib.path = "/app/lib.op6";
    frame.working_directory = "/app";
    // The first entry is the program's name. The report leaves it out and numbers the others from
    // 1.
    frame.params = {"test", "alpha", "beta"};
    bottom.program = &lib;
    bottom.proc = main;
    top.program = &frame;
    top.proc = helper;
    // The chain runs from the innermost call outwards, so the trace back shows helper of test.op6
    // first and main of lib.op6 after it.
    top.previous = &bottom;
    kor::set_screen_top(&top);
  }
  // The screen top points at members of this fixture and has to be cleared before they are
  // destroyed.
  void TearDown() override {
    kor::set_screen_top(nullptr);
    ReportTest::TearDown();
  }

  template <class F>
  Ended report(F f) {
    return run(f);
  }

  uint32_t code = 0, main = 0, helper = 0;
  kor::ProgFrame lib;
  kor::ScreenFrame bottom, top;
};

// The trace part as the log has it: tabs for indentation and no empty lines. The window shows the
// same lines with four blanks for a tab and empty rows between the groups.
const std::string kTraceLog =
    "CURRENT WORKING DIRECTORY: /app\n"
    "PROGRAM TRACE BACK OF /app/test.op6:\n"
    "\t\thelper\n"
    "\t/app/lib.op6:\n"
    "\t\tmain\n"
    "PARAMETERS:  1) alpha  2) beta\n";

// Compares the window's rows at the moment of the question, then the log. The subscript 3 is past
// the two elements of code.
TEST_F(Reports, SubscriptReportInTheWindowAndTheLog) {
  loaded();
  cells.inputs = {"y"};
  Ended e = report([&] { kor::subscript_error(code, 3); });
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(e.code, -1);
  // The report takes 23 rows, and those not filled in below must be empty.
  std::vector<std::string> want(23, "");
  want[0] = padded("***  SUBSCRIPTING ERROR  ***", 53) + kTime;
  want[2] = "FIELD: code";
  want[3] = "SUBSCRIPTED VALUE: 3";
  want[5] = "USER: tester";
  want[6] = "CURRENT WORKING DIRECTORY: /app";
  want[8] = "PROGRAM TRACE BACK OF /app/test.op6:";
  want[9] = "        helper";
  want[10] = "    /app/lib.op6:";
  want[11] = "        main";
  want[13] = "PARAMETERS:  1) alpha  2) beta";
  // The prompt is 23 characters long and starts at column 53, so it ends before column 76. One
  // blank column follows, and the input stands at column 77.
  want[22] = padded("", 53) + "Enter Y to acknowledge:";
  EXPECT_EQ(cells.asked, want);
  EXPECT_EQ(error_log(), kHeader +
                             "***  SUBSCRIPTING ERROR  ***\n"
                             "FIELD: code\n"
                             "SUBSCRIPTED VALUE: 3\n" +
                             kTraceLog);
  EXPECT_EQ(cells.calls_of("input_at"), std::vector<std::string>{"input_at|22|77| "});
  EXPECT_EQ(cells.state().input_help_line, "You must enter 'Y' to acknowledge the error");
}

// Batch output has the window's lines and empty lines but keeps the tabs, and the time comes at
// the end instead of beside the title. The log is the same as with a window.
TEST_F(Reports, BatchModeWritesEveryLineToTheBatchOutputAndAsksNothing) {
  loaded();
  cells.state().batch_mode = true;
  Ended e = report([&] { kor::misc_error("Can't open %s", "/data/x"); });
  EXPECT_EQ(e.code, -1);
  EXPECT_EQ(batch_output(),
            "***  MISCELLANEOUS ERROR  ***\n"
            "Can't open /data/x\n"
            "\nUSER: tester\n"
            "CURRENT WORKING DIRECTORY: /app\n"
            "\n"
            "PROGRAM TRACE BACK OF /app/test.op6:\n"
            "\t\thelper\n"
            "\t/app/lib.op6:\n"
            "\t\tmain\n"
            "\n"
            "PARAMETERS:  1) alpha  2) beta\n" +
                std::string(kTime) + "\n");
  // No answer was queued either: the run must end without waiting for one.
  EXPECT_TRUE(cells.calls_of("input_at").empty());
  EXPECT_EQ(error_log(), kHeader + "***  MISCELLANEOUS ERROR  ***\nCan't open /data/x\n" + kTraceLog);
}

TEST_F(Reports, WithoutAWindowTheReportStandsInTheLogOnly) {
  loaded();
  // The fake screen gives no window for the report. The run still ends with -1 and the log is
  // still written in full.
  cells.refuse_report_window = true;
  Ended e = report([&] { kor::exec_error("Bad offset %d", 7); });
  EXPECT_EQ(e.code, -1);
  EXPECT_TRUE(cells.calls_of("input_at").empty());
  EXPECT_TRUE(cells.asked.empty());
  EXPECT_EQ(error_log(), kHeader + "***  PROGRAM EXECUTION ERROR  ***\nBad offset 7\n" + kTraceLog);
}

TEST_F(Reports, EveryKindHasItsTitleAndEndsWithMinusOne) {
  loaded();
  // Needed for the zero divide case: without strict numbers that report returns without ending the
  // run.
  kor::regional().strict_numbers = true;
  // A report's title, the call that raises it, and the log lines expected between the title and
  // the trace back.
  struct Kind {
    const char *title;
    std::function<void()> raise;
    std::string body;
  };
  // Object 0 leaves the object lines out of the I/O report. The argument "%d" must come out as it
  // is, so the finished message is not formatted a second time. The overflow value is written with
  // all its digits, not with an exponent.
  std::vector<Kind> kinds = {
      {"I/O ERROR", [] { kor::io_error_report("GET", 0, 111, 0); },
       "I/O OPERATION: GET\nERROR STATUS: File error 111 - Record not found\n"},
      {"SUBSCRIPTING ERROR", [&] { kor::subscript_error(code, -4); }, "FIELD: code\nSUBSCRIPTED VALUE: -4\n"},
      {"PROGRAM EXECUTION ERROR", [] { kor::exec_error("x%sy", "%d"); }, "x%dy\n"},
      {"MISCELLANEOUS ERROR", [] { kor::misc_error("Out of memory"); }, "Out of memory\n"},
      {"ZERO DIVIDE", [] { kor::zero_divide_report(); }, ""},
      {"NUMERIC OVERFLOW", [] { kor::numeric_overflow_report("total", 355687428096000.0); },
       "FIELD: total\nVALUE: 355687428096000\n"},
  };
  for (const Kind& k : kinds) {
    // The log grows by appending, so it is removed before each report to let the whole text be
    // compared.
    unlink(install().path("lib/error.log").c_str());
    // The capital letter acknowledges as well as the small one used elsewhere.
    cells.inputs = {"Y"};
    Ended e = report(k.raise);
    EXPECT_EQ(e.code, -1) << k.title;
    EXPECT_EQ(error_log(), kHeader + "***  " + k.title + "  ***\n" + k.body + kTraceLog) << k.title;
  }
  // In batch mode the interrupt goes straight to its report. With a screen the user is asked first
  // whether to abort, as the Interrupt tests show.
  cells.state().batch_mode = true;
  unlink(install().path("lib/error.log").c_str());
  Ended e = report([] { kor::abnormal_termination(2); });
  EXPECT_EQ(e.code, -1);
  EXPECT_EQ(error_log(), kHeader +
                             "***  PROGRAM ABNORMALLY TERMINATED  ***\n"
                             "TERMINATION SIGNAL: 2 (keyboard interrupt)\n" +
                             kTraceLog);
}

// The answer is read at most eleven times, and the run ends whether or not it was ever right.
TEST_F(Reports, TheAcknowledgementTakesElevenAnswersAtMost) {
  loaded();
  // With 10 wrong answers the eleventh is the right one. With 11 the tries run out and the queued
  // "y" is not read. Both give 11 reads and 10 beeps, so the last wrong answer does not beep.
  for (int wrong : {10, 11}) {
    cells.calls.clear();
    cells.inputs.assign(size_t(wrong), "n");
    cells.inputs.push_back("y");
    Ended e = report([&] { kor::misc_error("m"); });
    EXPECT_EQ(e.code, -1);
    EXPECT_EQ(cells.calls_of("input_at").size(), 11u) << wrong;
    EXPECT_EQ(cells.calls_of("beep").size(), 10u) << wrong;
  }
  // Escape is a wrong answer too.
  cells.calls.clear();
  // With nothing queued the fake screen answers with Escape.
  cells.inputs.clear();
  EXPECT_EQ(report([&] { kor::misc_error("m"); }).code, -1);
  EXPECT_EQ(cells.calls_of("input_at").size(), 11u);
}

// An abort asked for by the application is written to the log with its message but opens no report
// window and asks for no acknowledgement.
TEST_F(Reports, ApplicationAbortGoesToTheLogOnly) {
  loaded();
  Ended e = report([] { kor::abort_report("bye"); });
  EXPECT_EQ(e.code, -1);
  EXPECT_TRUE(cells.calls_of("input_at").empty());
  EXPECT_TRUE(cells.asked.empty());
  EXPECT_EQ(error_log(), kHeader + "***  APPLICATION ABORT  ***\nMESSAGE: bye\n" + kTraceLog);
}

// Kept outside the test because the hook is a plain function and cannot capture anything.
int debugger_entries = 0;
void count_debugger(const char *) { ++debugger_entries; }

TEST_F(Reports, ADebugCompiledTableEntersTheDebuggerInsteadOfAsking) {
  // Has to come before loaded(), so that the loaded table carries the mark.
  b.debug(true);
  loaded();
  // The hooks are global, so the former one is saved here and put back before the checks.
  auto saved = kor::run_hooks().debug_command_loop;
  kor::run_hooks().debug_command_loop = count_debugger;
  debugger_entries = 0;
  Ended e = report([] { kor::misc_error("m"); });
  kor::run_hooks().debug_command_loop = saved;
  EXPECT_EQ(e.code, -1);
  EXPECT_EQ(debugger_entries, 1);
  EXPECT_TRUE(cells.calls_of("input_at").empty());
  // The report counts as finished once the run has ended; a mark left behind would make the next
  // report look like a nested one.
  EXPECT_EQ(kor::fatal_state().fatal_report_active, 0);
}

// With the report state at -1 the trace back and parameters are replaced by the program's path
// alone, and the data layer is not called, even though a transaction is open.
TEST_F(Reports, ProgramThatCanNoLongerBeTrustedShowsOnlyItsPath) {
  loaded();
  data.transaction = true;
  kor::report_state() = -1;
  cells.inputs = {"y"};
  Ended e = report([] { kor::exec_error("Operations table different on reload for '%s'", "t"); });
  // The state is global and would otherwise shorten the reports of later tests.
  kor::report_state() = 0;
  EXPECT_EQ(e.code, -1);
  EXPECT_EQ(data.rollbacks, 0);
  EXPECT_EQ(data.closes, 0);
  EXPECT_EQ(error_log(), kHeader +
                             "***  PROGRAM EXECUTION ERROR  ***\n"
                             "Operations table different on reload for 't'\n"
                             "CURRENT WORKING DIRECTORY: /app\n"
                             "PROGRAM /app/test.op6:\n");
}

// Takes away both the current program and the run frame. One line then stands in place of the
// directory, the trace back and the parameters.
TEST_F(Reports, NoProgramMeansNoActiveProcedure) {
  kor::set_program(nullptr);
  kor::run_frame() = nullptr;
  cells.inputs = {"y"};
  Ended e = report([] { kor::misc_error("early"); });
  EXPECT_EQ(e.code, -1);
  EXPECT_EQ(error_log(), kHeader + "***  MISCELLANEOUS ERROR  ***\nearly\nNO ACTIVE PROCEDURE\n");
}

// Checks the order as the user sees it: a notice while rolling back, then the report with the
// roll-back named on its last line.
TEST_F(Reports, AnOpenTransactionIsRolledBackFirst) {
  loaded();
  data.transaction = true;
  cells.inputs = {"y"};
  Ended e = report([] { kor::io_error_report("COMMIT TRANS", 0, 122, 0); });
  EXPECT_EQ(e.code, -1);
  EXPECT_EQ(data.rollbacks, 1);
  EXPECT_EQ(data.closes, 1);
  ASSERT_FALSE(cells.refreshed.empty());
  // The first picture put on the screen, row 0: the notice comes before the report itself.
  EXPECT_EQ(cells.refreshed.front()[0], "*** Rolling back current transaction ***");
  // The parameters, an empty row, the roll-back line.
  EXPECT_EQ(cells.asked[13], "PARAMETERS:  1) alpha  2) beta");
  EXPECT_EQ(cells.asked[14], "");
  EXPECT_EQ(cells.asked[15], "Current transaction rolled back");
  std::string log = error_log();
  // The expected line has 31 characters and a newline, hence 32 from the end.
  EXPECT_EQ(log.substr(log.size() - 32), "Current transaction rolled back\n");
  // Without a transaction the roll-back is still asked for, quietly.
  data.rollbacks = 0;
  cells.refreshed.clear();
  cells.inputs = {"y"};
  report([] { kor::io_error_report("GET", 0, 111, 0); });
  EXPECT_EQ(data.rollbacks, 1);
  // The second report is appended to the same log, so the search starts where the first one ended.
  EXPECT_EQ(error_log().find("rolled back", log.size()), std::string::npos);
}

// Raises a second fatal error from within the data layer, while the first report is still being
// put together.
void nested_failure() { kor::exec_error("inner"); }

// The inner error ends the run without a report of its own. The outer one stays as far as it had
// got: its object lines are in the log, but no trace back follows and nothing is asked.
TEST_F(Reports, AReportInsideAReportEndsAtOnce) {
  // Added before loaded(), so that the report can find the object's name and file in the table.
  uint32_t obj = b.add_object("cust", 'I', 20, "custfile");
  (void)obj;
  loaded();
  data.during_body = nested_failure;
  Ended e = report([&] { kor::io_error_report("GET", obj, 111, 0); });
  EXPECT_EQ(e.code, -1);
  std::string log = error_log();
  EXPECT_EQ(log.find("PROGRAM EXECUTION ERROR"), std::string::npos);
  EXPECT_NE(log.find("OBJECT NAME: cust\nFILE NAME: custfile\nVERSION CHAR: ?\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("TRACE BACK"), std::string::npos);
  EXPECT_TRUE(cells.calls_of("input_at").empty());
}

// When the log in the network installation can't be opened, the user is told so and the report
// goes to the local installation's log.
TEST_F(Reports, TheLogFallsBackToTheLocalInstallation) {
  kor_test::TempDir net;
  // Writing this file also creates the lib directory that is blocked next.
  net.write("lib/koruser", "");
  std::string blocked = net.file("lib/error.log");
  // Root may write into a read-only directory, so for root a directory is put in the log file's
  // place and opening it fails with EISDIR. For other users the missing write permission gives
  // EACCES.
  if (geteuid() == 0) mkdir(blocked.c_str(), 0755);  // root passes permissions
  else chmod(net.file("lib").c_str(), 0555);
  setenv("NETKORVEL", net.path().c_str(), 1);
  // The directories are looked up afresh after the variable changes, here and again once it is
  // removed.
  kor::reset_install_dirs();
  loaded();
  cells.inputs = {"y"};
  Ended e = report([] { kor::misc_error("m"); });
  // Write permission has to be back before the temporary directory can be emptied. The rmdir
  // matters for root alone; otherwise there is no such directory and the call does nothing.
  chmod(net.file("lib").c_str(), 0755);
  rmdir(blocked.c_str());
  unsetenv("NETKORVEL");
  kor::reset_install_dirs();
  EXPECT_EQ(e.code, -1);
  int want_errno = geteuid() == 0 ? EISDIR : EACCES;
  // The complaint names the blocked path and is the first message shown.
  EXPECT_EQ(cells.calls_of("display_message").at(0),
            "display_message|Can't open error log file '" + blocked + "' (errno=" +
                std::to_string(want_errno) + ")");
  EXPECT_NE(error_log().find("***  MISCELLANEOUS ERROR  ***\nm\n"), std::string::npos);
}

// The same division runs three times: without strict numbers, with them but set aside, and with
// them in force. Just the last one ends the run.
TEST_F(Reports, ZeroDivideReportsOnlyWithStrictNumbers) {
  loaded();
  // The stack calls this function on a zero divisor; whether a report follows is decided inside
  // it.
  kor::eval_stack().on_divide_by_zero = kor::zero_divide_report;
  auto divide = [] {
    kor::push_number(1);
    kor::push_number(0);
    kor::op_div();
  };
  EXPECT_FALSE(report(divide).ended);
  // Without strict numbers the division goes on and leaves 1, the dividend, on the stack.
  EXPECT_EQ(kor::entry_number(kor::stack_top_item()), 1);
  EXPECT_EQ(error_log(), "");
  {
    // While this object lives a zero divisor sets a mark instead of raising the report, even with
    // strict numbers on.
    kor::ZeroDivideAside aside;
    kor::regional().strict_numbers = true;
    EXPECT_FALSE(report(divide).ended);
    EXPECT_TRUE(kor::divide_overflow_mark());
  }
  // The mark stays set after the object is gone, so it is cleared by hand. Strict numbers stay on
  // for the last division.
  kor::divide_overflow_mark() = false;
  cells.inputs = {"y"};
  EXPECT_EQ(report(divide).code, -1);
  EXPECT_NE(error_log().find("***  ZERO DIVIDE  ***\n"), std::string::npos);
  // The stack is shared with other tests and must not keep calling the report.
  kor::eval_stack().on_divide_by_zero = nullptr;
}

}  // namespace

}  // namespace report_test

namespace report_test {

namespace {

class Interrupt : public ReportTest {};

// Anything but a yes lets the program go on, Escape included. A yes leads to the termination
// report, which then wants its own acknowledgement.
TEST_F(Interrupt, TheAbortPromptDecidesWhetherTheProgramGoesOn) {
  load();
  struct Case {
    const char *what;
    std::vector<std::string> answers;
    bool ends;
  };
  // The "yes" case has two answers: the first for the abort question, the second for the report.
  // It has to stay last, because the log is not removed between cases and the others expect no
  // termination report in it.
  for (const Case& c : {Case{"no", {"n"}, false}, Case{"escape", {}, false},
                        Case{"other letter", {"x"}, false}, Case{"yes", {"Y", "y"}, true}}) {
    cells.calls.clear();
    cells.inputs.assign(c.answers.begin(), c.answers.end());
    Ended e = run([] { kor::abnormal_termination(SIGINT); });
    EXPECT_EQ(e.ended, c.ends) << c.what;
    std::vector<std::string> inputs = cells.calls_of("input_at");
    ASSERT_FALSE(inputs.empty()) << c.what;
    // The question is offered with N as the answer already filled in.
    EXPECT_EQ(inputs[0], "input_at|1|31|N") << c.what;  // one column right of the question
    // The mark must be cleared whichever way the question was answered.
    EXPECT_EQ(kor::fatal_state().abort_prompt_open, false) << c.what;
    EXPECT_EQ(error_log().find("TERMINATION SIGNAL: 2 (keyboard interrupt)\n") != std::string::npos,
              c.ends)
        << c.what;
  }
}

// While a break is allowed, the interrupt just leaves a request for the running operation and
// returns: no question and no end of the run.
TEST_F(Interrupt, AnInterruptibleOperationGetsABreakRequest) {
  load();
  cells.state().break_allowed = true;
  Ended e = run([] { kor::abnormal_termination(SIGINT); });
  EXPECT_FALSE(e.ended);
  EXPECT_TRUE(cells.state().break_request);
  EXPECT_TRUE(cells.calls_of("input_at").empty());
  // Put back so that the next test starts without a pending break.
  cells.state().break_allowed = cells.state().break_request = false;
}

TEST_F(Interrupt, ANarrowScreenIsNotAsked) {
  load();
  // At 40 columns the abort question is left out, and the interrupt counts as a yes.
  cells.state().screen_columns = 40;
  // A single answer, used up by the report's acknowledgement.
  cells.inputs = {"y"};
  Ended e = run([] { kor::abnormal_termination(SIGINT); });
  cells.state().screen_columns = 80;
  EXPECT_EQ(e.code, -1);
  EXPECT_EQ(cells.calls_of("input_at").size(), 1u);  // the acknowledgement only
}

// SIGTERM asks nothing and writes no report. The open transaction is still rolled back, and the
// run ends with the signal's number, 15, instead of the -1 of a report.
TEST_F(Interrupt, ASecondTerminationRollsBackAndEndsWith15WithoutAReport) {
  load();
  data.transaction = true;
  Ended e = run([] { kor::abnormal_termination(SIGTERM); });
  EXPECT_EQ(e.code, 15);
  EXPECT_EQ(data.rollbacks, 1);
  EXPECT_EQ(error_log(), "");
  EXPECT_TRUE(cells.calls_of("input_at").empty());
}

}  // namespace

}  // namespace report_test
