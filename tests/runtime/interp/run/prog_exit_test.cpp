// The stages of the end of a run: a failure inside a stage goes on with
// the next one, a failure in the last one ends at once, an untrusted
// table is neither unwound nor freed; a CALLed run's fatal error resumes
// its restart point; a close request ends the process with 15.
#include <gtest/gtest.h>

#include "runtime/interp/run/exit_hooks.h"
#include "runtime/interp/run/termination.h"
#include "tests/runtime/interp/run/report_fixture.h"

namespace report_test {

namespace {

// Cleanup hooks that count their calls are registered for the exit stages, so a test can tell
// which stages ran and how often. end_by_exception turns the process end into a thrown
// ProgramEnded, whose status run() hands back; staged_end routes kor::end_program into
// kor::prog_exit, so a failure inside a stage enters prog_exit a second time. Tests of a CALLed
// run set frame.caller and arm a RestartPoint. The last test leaves the stages aside and checks
// what free_run_programs() undoes.
int program_frees = 0, database_stops = 0, file_stops = 0, statistics = 0;
void count_program() { ++program_frees; }
void count_database() { ++database_stops; }
void count_files() { ++file_stops; }
void count_statistics() { ++statistics; }
void fail_in_stage() { kor::end_program(-1); }
void end_by_exception(int status) { throw kor_test::ProgramEnded{status}; }
void staged_end(int code) { kor::prog_exit(code); }

// A screen whose root window fails to be freed: prog_exit once more.
class FailingRoot : public CellScreen {
 public:
  void free_root_window() override {
    ++attempts;
    kor::end_program(-9);
  }
  int attempts = 0;
};

class ProgExit : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    kor::reset_exit_state();
    old_end_ = kor::set_process_end(end_by_exception);
    old_hook_ = kor::set_end_program_hook(staged_end);
    program_frees = database_stops = file_stops = statistics = 0;
    kor::add_cleanup_hook(kor::cleanup_program, count_program);
    kor::add_cleanup_hook(kor::cleanup_database, count_database);
    kor::add_cleanup_hook(kor::cleanup_file_services, count_files);
    kor::add_cleanup_hook(kor::cleanup_statistics, count_statistics);
    cells.state().batch_mode = true;
  }
  void TearDown() override {
    // Each hook is removed from each stage, registered there or not, so a test may add
    // fail_in_stage without undoing it.
    for (auto stage : {kor::cleanup_program, kor::cleanup_database, kor::cleanup_file_services,
                       kor::cleanup_statistics})
      for (auto h : {count_program, count_database, count_files, count_statistics, fail_in_stage})
        kor::remove_cleanup_hook(stage, h);
    kor::set_end_program_hook(old_hook_);
    kor::set_process_end(old_end_);
    kor::reset_exit_state();
    kor::report_state() = 0;
    // The frames are locals of the test bodies and gone by now, so the top is just cleared, not
    // followed.
    kor::set_screen_top(nullptr);
    ReportTest::TearDown();
  }
  // A frame of the run, with a window of its own.
  void push_frame(kor::ScreenFrame& f) {
    f.previous = kor::screen_top();
    f.program = &frame;
    f.window = cells.new_window(nullptr, 0, 5, 20, 0, 0);
    f.own_window = true;
    kor::set_screen_top(&f);
  }

  kor::ScreenServices *old_screen_ = nullptr;

 private:
  kor::process_end old_end_ = nullptr;
  kor::end_program_hook old_hook_ = nullptr;
};

TEST_F(ProgExit, ANormalEndRunsEveryStageOnce) {
  load();
  kor::run_settings().stats_file = "stats";
  kor::ScreenFrame f;
  push_frame(f);
  Ended e = run([] { kor::prog_exit(0); });
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(statistics, 1);
  EXPECT_EQ(kor::screen_top(), nullptr);
  EXPECT_EQ(f.window, nullptr);
  EXPECT_EQ(program_frees, 1);
  EXPECT_EQ(database_stops, 1);
  EXPECT_EQ(file_stops, 1);
  EXPECT_EQ(cells.state().root_window, nullptr);
  EXPECT_EQ(kor::exit_state().exit_stage, 4);
}

TEST_F(ProgExit, AFailureInStageOneGoesOnWithTheNextStages) {
  load();
  kor::add_cleanup_hook(kor::cleanup_program, fail_in_stage);
  Ended e = run([] { kor::prog_exit(0); });
  EXPECT_EQ(e.code, -1);  // the failure's own ending
  // One call, not two: the second prog_exit takes up after the failed stage and does not repeat
  // it.
  EXPECT_EQ(program_frees, 1);
  EXPECT_EQ(database_stops, 1);
  EXPECT_EQ(file_stops, 1);
  EXPECT_EQ(cells.state().root_window, nullptr);
}

TEST_F(ProgExit, AFailureInTheLastStageEndsAtOnce) {
  load();
  FailingRoot failing;
  kor::ScreenServices *old = kor::set_screen(&failing);
  failing.state().batch_mode = true;
  Ended e = run([] { kor::prog_exit(3); });
  kor::set_screen(old);
  // -9 replaces the 3 asked for, since the failure enters prog_exit again; the single attempt
  // below shows that the last stage is not retried.
  EXPECT_EQ(e.code, -9);
  EXPECT_EQ(failing.attempts, 1);
  EXPECT_EQ(file_stops, 1);
}

TEST_F(ProgExit, AnUntrustedTableIsNeitherUnwoundNorFreed) {
  load();
  kor::ScreenFrame f;
  push_frame(f);
  // -1 marks the table as untrusted. The frames and the program hooks are then left alone, while
  // the file services still stop.
  kor::report_state() = -1;
  Ended e = run([] { kor::prog_exit(-1); });
  EXPECT_EQ(e.code, -1);
  EXPECT_EQ(kor::screen_top(), &f);
  EXPECT_NE(f.window, nullptr);
  EXPECT_EQ(program_frees, 0);
  EXPECT_EQ(file_stops, 1);
}

TEST_F(ProgExit, AFatalErrorInACalledRunResumesItsRestartPoint) {
  uint32_t code = b.add_field("code", 4, 'A', 2);
  Chain body, value, sub;
  b.add_alpha_literal(value, "A");
  b.add_number(sub, 3);
  // Subscript 3 on a field with 2 occurrences makes the assignment fatal when execute() reaches
  // it.
  b.add_assign(body, code, value.first, sub.first);
  load();
  kor::ProgFrame caller;
  caller.path = "/app/caller.op6";
  frame.caller = &caller;
  kor::ScreenFrame f;
  push_frame(f);
  kor::push_number(42);  // the caller's evaluation stack
  int depth = kor::stack_depth();
  bool resumed = false;
  try {
    // The point stands for the state at its construction, so the frame and the 42 are pushed
    // first; resume() has to bring back that stack depth and screen top.
    kor::RestartPoint point(&frame);
    // The inner try lies within the scope of point, which must still exist when the handler calls
    // owns() and resume(). The outer one catches ProgramEnded, thrown if the error ended the
    // process instead.
    try {
      kor::execute(body.first);
    } catch (const kor::RunRestart& r) {
      ASSERT_TRUE(point.owns(r));
      point.resume();
      resumed = true;
    }
  } catch (const kor_test::ProgramEnded& e) {
    FAIL() << "the run ended with " << e.code;
  }
  EXPECT_TRUE(resumed);
  EXPECT_EQ(kor::exit_status(), -2);
  EXPECT_EQ(kor::fatal_state().fatal_report_active, 0);
  // The exit state must be back at its start, or the caller's own later end would not begin with
  // the first stage.
  EXPECT_EQ(kor::exit_state().in_exit, 0);
  EXPECT_EQ(kor::exit_state().exit_stage, 0);
  EXPECT_EQ(kor::stack_depth(), depth);
  EXPECT_EQ(kor::screen_top(), &f);  // as it stood when the point was armed
  EXPECT_EQ(program_frees, 0);
  EXPECT_NE(error_log().find("CALLING PROGRAM: /app/caller.op6\n"), std::string::npos);
  kor::set_screen_top(nullptr);
  frame.caller = nullptr;
}

TEST_F(ProgExit, AfterACloseRequestTheCalledRunEndsTheProcessWith15) {
  load();
  kor::ProgFrame caller;
  frame.caller = &caller;
  Ended e;
  {
    // The point is armed as for a fatal error, but the close request clears restart_allowed, so
    // the run goes through the stages and ends instead of resuming.
    kor::RestartPoint point(&frame);
    e = run([] { kor::close_request(0); });
  }
  frame.caller = nullptr;
  EXPECT_EQ(e.code, 15);
  EXPECT_EQ(kor::exit_state().restart_allowed, 0);
  EXPECT_EQ(file_stops, 1);
  EXPECT_EQ(error_log(), "");  // a termination writes no report
}

}  // namespace

}  // namespace report_test

namespace report_test {

namespace {

class RunPrograms : public ReportTest {};

TEST_F(RunPrograms, TheRunPutsBackTheEnvironmentItStartedWith) {
  load();
  unsetenv("KOR_RUN_ADDED");
  setenv("KOR_RUN_CHANGED", "before", 1);
  // free_run_programs() goes back to what this call saw, so both variables are changed only after
  // it: the one absent here is removed again, the other regains its old value.
  kor::save_run_environment(frame);
  setenv("KOR_RUN_ADDED", "1", 1);
  setenv("KOR_RUN_CHANGED", "after", 1);
  kor::ProgFrame caller;
  frame.caller = &caller;
  frame.params = {"prog", "a"};
  frame.returned = {"x"};
  kor::free_run_programs();
  frame.caller = nullptr;
  EXPECT_EQ(getenv("KOR_RUN_ADDED"), nullptr);
  EXPECT_STREQ(getenv("KOR_RUN_CHANGED"), "before");
  EXPECT_TRUE(frame.params.empty());  // a CALL run's parameters go with it
  EXPECT_TRUE(frame.returned.empty());
  EXPECT_FALSE(frame.loaded());
  // The frame stays the current program although its table is gone.
  EXPECT_EQ(kor::current_program(), &frame);
  unsetenv("KOR_RUN_CHANGED");
}

}  // namespace

}  // namespace report_test
