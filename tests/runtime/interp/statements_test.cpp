// The statements the executor hands on: the database statements' error
// rule with ON ERROR status lists (against a fake file layer), the
// screen-output refresh flag, the report setting, the small statements
// (mode test, RE_ENTER, LOCKING_METHOD, DO's stop check, the statement
// header), and the internal error of every operation no layer supplies.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "exec_fixture.h"
#include "runtime/base/os/signals.h"

namespace exec_test {

namespace {

// A file layer that answers every database statement with one status and
// one error word, and records what it was asked.
struct FakeFiles : kor::ExecServices {
  // The three values are what answer() hands back, set by a test before it runs a chain; they stay
  // in force until changed, so two calls in one statement get the same answer.
  int status = 0;
  int error_word = 0;
  int system_errno = 0;
  std::vector<std::string> calls;

  // Stands in for a file operation that has finished: the call is recorded first and errno is set
  // last, because adding to the vector may allocate and disturb errno. The error word is written
  // even when status is 0.
  int answer(const std::string& what) {
    calls.push_back(what);
    kor::file_error_word() = error_word;
    errno = system_errno;
    return status;
  }
  int open_object(uint32_t, uint32_t, int, uint32_t) override { return answer("open"); }
  int close_object(uint32_t) override { return answer("close"); }
  int remove_object(uint32_t) override { return answer("remove"); }
  int lookup(uint32_t) override { return answer("lookup"); }
  int get_statement(uint32_t, uint32_t, uint32_t) override { return answer("get"); }
  int insert_in_select(uint32_t) override { return answer("insert"); }
  // The mode goes into the recorded text, so a test can check the value the executor worked out
  // and not just that the call came.
  int update_in_select(uint32_t, uint32_t, uint32_t mode) override {
    return answer("update " + std::to_string(mode));
  }
  int delete_in_select(uint32_t) override { return answer("delete"); }
  int begin_transaction(uint32_t, int) override { return answer("begin"); }
  int commit_transaction() override { return answer("commit"); }
};

// Fixture for the statement tests. It builds short chains in the table builder, loads them and
// runs them against FakeFiles; two number fields, r and n, show afterwards which statements ran. A
// test that needs another layer installs its own double over the one set here.
class Statements : public ExecTest {
 protected:
  void SetUp() override {
    ExecTest::SetUp();
    kor::set_exec_services(&files);
    r = b.add_field("r", kNum, 'N');
    n = b.add_field("n", kNum, 'N');
    object = b.add_object("cust", 'I', 20, "cust");
  }
  // Builds the value as a chain of its own and hangs it on an assignment appended to chain. The
  // result is the assignment's offset, which SmallStatements uses as a starting and a resuming
  // point.
  uint32_t set_to(Chain& chain, uint32_t field, double v) {
    Chain value;
    b.add_number(value, v);
    return b.add_assign(chain, field, value.first);
  }
  // A status list of literal codes, as the compiler builds it.
  uint32_t codes(std::vector<int> list) {
    // Each entry is put in front of the last, so {110, 111} is stored as 111, then 110, then 0. An
    // empty list gives 0, the same as having no list.
    uint32_t head = 0;
    for (int c : list) {
      uint32_t e = b.op_alloc(rc::error_code::size);
      b.set(e, rc::error_code::code, uint32_t(c));
      b.set(e, rc::error_code::next, head);
      head = e;
    }
    return head;
  }
  // opcode [ON ERROR r = 1 END-ON]; n = 2.  record is bytes 4-6.
  uint32_t statement(int opcode, uint32_t record, bool on_error, std::vector<int> list) {
    // The order of the appends is the layout under test: the statement, then its branch r = 1,
    // then n = 2. n is 2 only if the run got past the statement, and r is 1 only if it went
    // through the branch.
    Chain main;
    uint32_t op = b.add_op(main, opcode);
    b.set(op, rc::op_first, record);
    if (on_error) {
      set_to(main, r, 1);
      // main.last is the assignment to r here, so this must come before n = 2 is appended. A
      // successful statement goes on after that assignment: r stays 0 and n still becomes 2.
      b.set(op, rc::op_owner::success, main.last);
      // UPDATE keeps its list in a different place of the operation from the other statements; a
      // list stored in the wrong one would not be found.
      b.set(op, opcode == rc::UPDATE ? rc::op_owner::list2 : rc::op_owner::list1, codes(list));
    }
    set_to(main, n, 2);
    return main.first;
  }

  FakeFiles files;
  uint32_t r = 0, n = 0, object = 0;
};

// One row of the error rule: the statement and its list, the answer of the file layer, and the
// outcome. When report is set the run ends, and r_after is not looked at.
struct ErrorCase {
  const char *what;
  int opcode;
  bool on_error;
  std::vector<int> list;
  int status, error_word, system_errno;
  bool lists_off;        // header flag 0x0002 cleared
  bool lookup;           // a GET whose access has the LOOKUP bit
  const char *report;    // the I/O report's operation, nullptr: none
  double r_after;        // 1 when the ON ERROR branch ran
};

// Each row runs one statement. With status -1 and error 110, the list {111} misses, so INSERT is
// reported and the run ends; the list {110, 111} with error 111 hits, so the branch runs and
// nothing is shown. With the lists switched off, the branch takes 110 in spite of {111}. Error 121
// is reported even when it is listed or the lists are off. A GET without LOOKUP goes into its
// branch even when the list misses.
TEST_F(Statements, DatabaseErrorRuleWithOnErrorStatusLists) {
  const ErrorCase cases[] = {
      {"success skips the branch", rc::INSERT, true, {111}, 0, 0, 0, false, false, nullptr, 0},
      {"status in the list", rc::INSERT, true, {110, 111}, -1, 111, 0, false, false, nullptr, 1},
      {"status not in the list", rc::INSERT, true, {111}, -1, 110, 0, false, false, "INSERT", 0},
      {"lists not honoured", rc::INSERT, true, {111}, -1, 110, 0, true, false, nullptr, 1},
      {"an empty list takes all", rc::DELETE, true, {}, -1, 112, 0, false, false, nullptr, 1},
      {"121 is always reported", rc::INSERT, true, {121}, -1, 121, 0, false, false, "INSERT", 0},
      {"121 on UPDATE", rc::UPDATE, true, {121}, -1, 121, 0, true, false, "UPDATE", 0},
      {"UPDATE's list at 15-17", rc::UPDATE, true, {105}, -1, 105, 0, false, false, nullptr, 1},
      {"no branch", rc::DELETE, false, {}, -1, 111, 0, false, false, "DELETE", 0},
      {"errno when the word is 0", rc::INSERT, true, {2}, -1, 0, 2, false, false, nullptr, 1},
      {"OPEN fails", rc::OPEN, false, {}, -1, 2, 0, false, false, "OPEN", 0},
      {"OPEN with ON ERROR", rc::OPEN, true, {2}, -1, 2, 0, false, false, nullptr, 1},
      {"BEGIN TRANS fails", rc::BEGIN_TRANS, false, {}, -1, 103, 0, false, false, "BEGIN TRANS", 0},
      {"COMMIT with ON ERROR", rc::COMMIT_TRANS, true, {}, -1, 103, 0, false, false, nullptr, 1},
      {"LOOKUP fails silently without a branch", rc::GET, false, {}, -1, 111, 0, false, true, nullptr, 0},
      {"LOOKUP with a list that misses", rc::GET, true, {110}, -1, 111, 0, false, true, "LOOKUP", 0},
      {"LOOKUP with a list that takes it", rc::GET, true, {111}, -1, 111, 0, false, true, nullptr, 1},
      {"GET reports its own errors", rc::GET, true, {110}, -1, 111, 0, false, false, nullptr, 1},
      {"GET success", rc::GET, true, {110}, 0, 0, 0, false, false, nullptr, 0},
  };
  for (const ErrorCase& c : cases) {
    // Every row starts from an empty builder, so the fields and the object made in SetUp no longer
    // exist in it. They must be added again before statement() uses their offsets.
    kor_test::OptabBuilder fresh;
    b = fresh;
    r = b.add_field("r", kNum, 'N');
    n = b.add_field("n", kNum, 'N');
    object = b.add_object("cust", 'I', 20, "cust");
    uint32_t record = object;
    // What the statement points at depends on the opcode: OPEN and GET go through a descriptor
    // that names the object, the transaction statements have none, and the rest point at the
    // object itself.
    if (c.opcode == rc::OPEN) {
      record = b.op_alloc(ot::open_desc::size);
      b.set(record, ot::open_desc::object, object);
    } else if (c.opcode == rc::GET) {
      record = b.op_alloc(ot::access_desc::size);
      b.set(record, ot::access_desc::object, object);
      b.set(record, ot::access_desc::mode, c.lookup ? ot::access_desc::LOOKUP : 0);
    } else if (c.opcode >= rc::BEGIN_TRANS) {
      record = 0;
    }
    uint32_t chain = statement(c.opcode, record, c.on_error, c.list);
    // The argument is the header flag to clear; 0 leaves the status lists honoured.
    load(c.lists_off ? ot::header::flag_on_error : 0);
    files.status = c.status;
    files.error_word = c.error_word;
    files.system_errno = c.system_errno;
    files.calls.clear();
    services.screen.calls.clear();
    Ended e = execute(chain);
    // One call for each row: a failed statement is not tried again, whether it is reported or
    // handed to its branch.
    EXPECT_EQ(files.calls.size(), 1u) << c.what;
    // A reported error ends the run with -1, so r and n say nothing then. Without a report the run
    // must reach n = 2, and r tells whether the branch was taken.
    if (c.report) {
      EXPECT_TRUE(e.ended) << c.what;
      EXPECT_EQ(e.code, -1) << c.what;
      std::string m = last_shown();
      EXPECT_NE(m.find("***  I/O ERROR  ***"), std::string::npos) << c.what;
      EXPECT_NE(m.find(std::string("I/O OPERATION: ") + c.report), std::string::npos) << c.what << ": " << m;
      EXPECT_NE(m.find(std::string("ERROR STATUS: ") + kor::io_error_text(c.error_word)), std::string::npos) << c.what;
      // Of the rows that expect a report, only BEGIN TRANS has no object to name.
      bool with_object = c.opcode != rc::BEGIN_TRANS;
      EXPECT_EQ(m.find("OBJECT NAME: cust") != std::string::npos, with_object) << c.what;
    } else {
      EXPECT_FALSE(e.ended) << c.what << ": " << last_shown();
      EXPECT_EQ(number(r), c.r_after) << c.what;
      EXPECT_EQ(number(n), 2) << c.what;
    }
  }
}

TEST_F(Statements, UpdatePassesItsModeAndCloseWithRemoveReportsTheRemoval) {
  Chain update, close;
  uint32_t op = b.add_op(update, rc::UPDATE);
  b.set(op, rc::op_first, object);
  b.set(op, rc::op_flags, 3);
  uint32_t c = b.add_op(close, rc::CLOSE);
  b.set(c, rc::op_first, object);
  b.set(c, rc::op_flags, 1);
  load();
  EXPECT_FALSE(execute(update.first).ended);
  // The mode is not the bare flags value: 65539 is 0x10003, the 3 set above with 0x10000 added.
  EXPECT_EQ(files.calls, std::vector<std::string>{"update 65539"});
  files.calls.clear();
  // Both the close and the removal fail now. The removal is still tried after the failed close,
  // and the text shown last names REMOVE, while the statement on record stays CLOSE.
  files.status = -1;
  files.error_word = 2;
  Ended e = execute(close.first);
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(files.calls, (std::vector<std::string>{"close", "remove"}));
  EXPECT_NE(last_shown().find("I/O OPERATION: REMOVE"), std::string::npos);
  EXPECT_STREQ(kor::exec_state().io_statement, "CLOSE");
}

// A statement services double that records the refresh flag of DISPLAY.
struct Displays : kor::BlockRunner {
  std::vector<int> refresh;
  void display_field(kor::op_bytes, kor::op_bytes, int flag, int) override { refresh.push_back(flag); }
};

TEST_F(Statements, ScreenOutputRefreshesOnlyAfterTheLastOfARun) {
  Displays displays;
  kor::set_screen_statements(&displays);
  Chain main;
  // Three DISPLAYs in a row give 0, 0, 1, as only the last of them refreshes. The assignment and
  // the NOP each break the run, so the two single DISPLAYs after them refresh as well.
  for (int k = 0; k < 3; ++k) b.set(b.add_op(main, rc::DISPLAY), rc::op_first, object);
  set_to(main, r, 1);
  b.set(b.add_op(main, rc::DISPLAY), rc::op_first, object);
  b.add_op(main, rc::NOP);
  b.set(b.add_op(main, rc::DISPLAY), rc::op_first, object);
  uint32_t grid = b.add_proc("grid", ot::proc::SCREEN);
  b.set(grid, ot::proc::review_flags, ot::proc::data_grid);
  load();
  EXPECT_FALSE(execute(main.first).ended);
  EXPECT_EQ(displays.refresh, (std::vector<int>{0, 0, 1, 1, 1}));
  // A data-grid screen walking its own list without modes: no refresh.
  displays.refresh.clear();
  // The executor is given the address of this frame, so it has to outlive the execute call below.
  kor::ScreenFrame top;
  top.proc = grid;
  top.flags = kor::SF_OWN_LIST;
  kor::set_screen_top(&top);
  EXPECT_FALSE(execute(main.first).ended);
  EXPECT_EQ(displays.refresh, (std::vector<int>{0, 0, 0, 0, 0}));
}

// A report layer that has started every report and records the settings.
struct Reports : kor::ExecServices {
  // Started unless a test says otherwise; the value is read at each statement, so it can be
  // switched between two runs of the same chain.
  bool started = true;
  std::vector<std::pair<int, double>> set;
  bool report_started(uint32_t) override { return started; }
  void set_report_property(uint32_t, int code, double value) override { set.push_back({code, value}); }
};

TEST_F(Statements, ReportSettingsOfAStartedReport) {
  Reports reports;
  kor::set_exec_services(&reports);
  uint32_t report = b.add_report("");
  // Appends one setting statement whose value is an expression chain, so the executor has to
  // evaluate it before it can hand on the number.
  auto setting = [&](Chain& main, int code, double v) {
    Chain value;
    b.add_number(value, v);
    uint32_t op = b.add_op(main, rc::REPORT_SETTING);
    b.set(op, rc::op_report_setting::value, value.first);
    b.set(op, rc::op_report_setting::setting, uint32_t(code));
    b.set(op, rc::op_report_setting::report, report);
  };
  Chain main;
  setting(main, 1, 20);
  setting(main, 1, 7);
  setting(main, 1, -1);
  setting(main, 2, 1.5);
  setting(main, 4, 3.6);
  setting(main, 5, 9);
  load();
  EXPECT_FALSE(execute(main.first).ended);
  // Setting 1 passes 7 on but turns 20 and -1 into 0; setting 2 keeps its fraction; setting 4
  // rounds 3.6 to 4; setting 5 does not reach the layer at all.
  EXPECT_EQ(reports.set, (std::vector<std::pair<int, double>>{{1, 0}, {1, 7}, {1, 0}, {2, 1.5}, {4, 4}}));
  // Every value pushed must be popped again, also for the setting that is not handed on.
  EXPECT_EQ(kor::stack_depth(), 0);
  reports.set.clear();
  // With a report that has not started, the same chain runs to its end and sets nothing.
  reports.started = false;
  EXPECT_FALSE(execute(main.first).ended);
  EXPECT_TRUE(reports.set.empty());
}

TEST_F(Statements, SmallStatements) {
  uint32_t stop_mode = b.add_mode("stop", 0x0002), go_mode = b.add_mode("go", 0x0004);
  Chain test_mode, locking, re_enter;
  uint32_t mt = b.add_op(test_mode, rc::MODE_TEST);
  set_to(test_mode, r, 5);
  b.set(b.add_op(locking, rc::LOCKING_METHOD), rc::op_flags, 2);
  // SET n = 3; ACCEPT; SET r = 7; RE_ENTER (back to the ACCEPT)
  uint32_t before = set_to(re_enter, n, 3);
  uint32_t accept = b.add_op(re_enter, rc::ACCEPT);
  uint32_t later = set_to(re_enter, r, 7);
  uint32_t re = b.add_op(re_enter, rc::RE_ENTER);
  b.set(re, rc::op_flags, 1);
  // resume holds the statement before the ACCEPT, not the ACCEPT itself; the executor goes on with
  // the one that follows it.
  b.set(re, rc::op_re_enter::resume, before);
  load();
  kor::ScreenFrame top;
  top.modes = {stop_mode, go_mode};
  top.current_mode = stop_mode;
  top.flags = kor::SF_FINISH;
  kor::set_screen_top(&top);
  // execute returns the offset of the operation that stopped the chain, or 0 when it ran to the
  // end. In the first mode the test stops it and r stays 0; in the second the assignment runs.
  EXPECT_EQ(kor::execute(test_mode.first), static_cast<int32_t>(mt));
  EXPECT_EQ(number(r), 0);
  top.current_mode = go_mode;
  EXPECT_EQ(kor::execute(test_mode.first), 0);
  EXPECT_EQ(number(r), 5);
  EXPECT_EQ(kor::execute(locking.first), 0);
  EXPECT_EQ(frame.locking_method, 2);
  // RE_ENTER goes back after the statement before the field entry.
  services.screen.state().field_exit_code = 9;
  // Starting at later skips n = 3 and the ACCEPT, so the offset returned can only come from
  // RE_ENTER. The exit code 9 and SF_FINISH are set beforehand to show that it clears both.
  EXPECT_EQ(kor::execute(later), static_cast<int32_t>(accept));
  EXPECT_EQ(number(r), 7);
  EXPECT_EQ(services.screen.state().reentry_request, -1);
  EXPECT_EQ(services.screen.state().field_exit_code, 0);
  EXPECT_EQ(top.flags & kor::SF_FINISH, 0u);
}

TEST_F(Statements, StatementHeadersHandTheDebuggerItsStepOver) {
  b.debug(true);
  Chain main;
  uint32_t header = b.add_op(main, rc::STMT_HEADER);
  set_to(main, r, 1);
  load();
  EXPECT_FALSE(execute(main.first).ended);
  // Without a screen frame the header only notes its own offset and the chain goes on.
  EXPECT_EQ(kor::exec_state().debug_statement, header);
  kor::ScreenFrame top;
  // A step_over of 1 in the top frame makes the same header enter the debugger. No layer supplies
  // one here, so the run ends with the internal error.
  top.step_over = 1;
  kor::set_screen_top(&top);
  EXPECT_TRUE(execute(main.first).ended);
  EXPECT_EQ(last_shown(), "Internal error - can't run the debugger yet (debug_command_loop)");
}

// A built-in that raises SIGUSR1 once and counts its calls.
struct Raiser : kor::ExecServices {
  // The signal is sent on the first call only. A number is pushed each time because the assignment
  // in the loop body takes its value from the stack.
  int calls = 0;
  void call_builtin(int, int) override {
    if (++calls == 1) kill(getpid(), SIGUSR1);
    kor::push_number(calls);
  }
};
struct Interrupted {};
// The exception is the way out of a loop whose condition stays true; it passes through execute and
// is caught in the test.
void interrupt(int) { throw Interrupted{}; }

TEST_F(Statements, ASignalIsActedOnInsideARunningLoop) {
  // WHILE 1 = 1: r = raise()  (the loop never ends by itself)
  Raiser raiser;
  kor::set_exec_services(&raiser);
  Chain main, cond, body, v;
  // Operands come before their operator: two numbers are pushed, then COMPARE takes both.
  b.add_number(cond, 1);
  b.add_number(cond, 1);
  b.set(b.add_op(cond, rc::COMPARE), rc::op_flags, ot::op_compare::EQ);
  b.add_op(v, rc::CALL_BUILTIN);
  b.add_assign(body, r, v.first);
  uint32_t loop = b.add_op(main, rc::LOOP);
  b.set(loop, rc::op_loop::condition, cond.first);
  b.set(loop, rc::op_loop::body, body.first);
  load();
  kor::reset_signal_state();
  kor::catch_signal(SIGUSR1, interrupt);
  bool stopped = false;
  try {
    kor::execute(main.first);
  } catch (const Interrupted&) {
    stopped = true;
  }
  // Done before the checks, so the handler is gone whether or not the exception came.
  kor::uncatch_signal(SIGUSR1);
  EXPECT_TRUE(stopped);
  EXPECT_GE(raiser.calls, 1);
  // The signal need not be acted on at the call that raised it, so the count is given a range and
  // not an exact value.
  EXPECT_LE(raiser.calls, 4100);  // within one round of statements
  // The exception leaves execute halfway; the nesting count must be back at 0 all the same, or
  // later runs would start too deep.
  EXPECT_EQ(kor::exec_state().depth, 0);
}

// Every operation that a later layer supplies says so when none does.
struct Missing {
  // The message holds the statement's name and, in brackets, the service that was wanted. The two
  // need not match the opcode: AGGREGATE reports SELECT, and OBJECT_COPY reports SET.
  int opcode;
  const char *message;
};

TEST_F(Statements, OperationsNoLayerSuppliesEndTheRunNamingThem) {
  // Takes away the FakeFiles that SetUp installed; with it in place GET, INSERT, OPEN and COMMIT
  // would be answered.
  kor::set_exec_services(nullptr);
  const Missing cases[] = {
      {rc::GET, "can't run GET yet (get_statement)"},
      {rc::INSERT, "can't run INSERT yet (insert_in_select)"},
      {rc::OPEN, "can't run OPEN yet (open_object_quiet)"},
      {rc::POSITION, "can't run POSITION yet (position_statement)"},
      {rc::EXTRACT, "can't run EXTRACT yet (extract_statement)"},
      {rc::SELECT, "can't run SELECT yet (select_statement)"},
      {rc::AGGREGATE, "can't run SELECT yet (push_aggr)"},
      {rc::REPORT, "can't run REPORT yet (report_start)"},
      {rc::PRINT, "can't run PRINT yet (print_item)"},
      {rc::COMMIT_TRANS, "can't run COMMIT TRANSACTION yet (commit_transaction)"},
      {rc::OBJECT_COPY, "can't run SET yet (copy_fields)"},
      {rc::DISPLAY, "can't run DISPLAY yet (display_field)"},
      {rc::MESSAGE, "can't run MESSAGE yet (message_statement)"},
      {rc::CLEAR, "can't run CLEAR yet (clear_screen_data)"},
  };
  // All chains are built into one table and loaded once; their first offsets are kept in the order
  // of cases, so the same index finds the message.
  std::vector<uint32_t> chains;
  for (const Missing& m : cases) {
    Chain c;
    uint32_t op = b.add_op(c, m.opcode);
    // GET and OPEN need a descriptor with an object to get as far as the service call; the other
    // operations are left without operands.
    if (m.opcode == rc::GET) {
      uint32_t access = b.op_alloc(ot::access_desc::size);
      b.set(access, ot::access_desc::object, object);
      b.set(op, rc::op_first, access);
    } else if (m.opcode == rc::OPEN) {
      uint32_t d = b.op_alloc(ot::open_desc::size);
      b.set(d, ot::open_desc::object, object);
      b.set(op, rc::op_first, d);
    }
    chains.push_back(c.first);
  }
  load();
  for (size_t k = 0; k < chains.size(); ++k) {
    Ended e = execute(chains[k]);
    EXPECT_TRUE(e.ended) << cases[k].message;
    EXPECT_EQ(last_shown(), std::string("Internal error - ") + cases[k].message);
  }
}

}  // namespace

}  // namespace exec_test
