// The headless front end: key scripts, inputs, questions, the clock and
// the ending at the end of the script.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/headless/headless.h"
#include "tests/support/install.h"
#include "tests/support/recording_services.h"

using namespace kor;
using namespace kor::headless;

static std::vector<script_event> events_of(const std::string& text) {
  KeyScript s = KeyScript::from_text(text);
  std::vector<script_event> out;
  script_event e;
  while (s.next(e)) out.push_back(e);
  return out;
}

TEST(KeyScriptTest, Tokens) {
  testing::internal::CaptureStderr();
  auto ev = events_of("text ab\n# note\n\nline  x\r\nkey PgDn\ncode -43\nclock 2\n"
                      "clock 250ms\ndump\nclick 3 4\nbogus\ncode 99999\nkey nosuch\n");
  std::string err = testing::internal::GetCapturedStderr();
  std::vector<int> keys;
  for (auto& e : ev)
    if (e.kind == script_event::KEY) keys.push_back(e.code);
  EXPECT_EQ(keys, (std::vector<int>{'a', 'b', ' ', 'x', 0, -4, -43}));
  ASSERT_EQ(ev.size(), 11u);
  EXPECT_EQ(ev[7].kind, script_event::CLOCK);
  EXPECT_EQ(ev[7].ms, 2000);
  EXPECT_EQ(ev[8].ms, 250);
  EXPECT_EQ(ev[9].kind, script_event::DUMP);
  EXPECT_EQ(ev[10].kind, script_event::CLICK);
  EXPECT_EQ(ev[10].row, 3);
  EXPECT_EQ(ev[10].col, 4);
  EXPECT_NE(err.find("line 11: unknown key script line: bogus"), std::string::npos);
  EXPECT_NE(err.find("line 12: unknown key script line: code 99999"), std::string::npos);
  EXPECT_NE(err.find("line 13: unknown key script line: key nosuch"), std::string::npos);
}

struct Headless : testing::Test {
  kor_test::RecordingServices rec;  // the end-of-program hook throws
  HeadlessGui clock;
  std::unique_ptr<HeadlessScreen> s;
  void script(const std::string& text) {
    s = std::make_unique<HeadlessScreen>(KeyScript::from_text(text), &clock);
  }
};

TEST_F(Headless, InputTakesALineWithBackspace) {
  script("text helx\nkey backspace\nline lo\n");
  char buf[11] = "old";
  EXPECT_EQ(s->input_at(nullptr, 0, 0, 0, buf, 10), 5);
  EXPECT_STREQ(buf, "hello");
}

TEST_F(Headless, InputEnterAloneKeepsTheBuffer) {
  script("key enter\ntext abcdef\nkey tab\nkey end\nkey esc\n");
  char buf[5] = "old";
  EXPECT_EQ(s->input_at(nullptr, 0, 0, 0, buf, 4), 0);
  EXPECT_STREQ(buf, "old");
  EXPECT_EQ(s->input_at(nullptr, 0, 0, 0, buf, 4), 4);  // cut at the length
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(s->input_at(nullptr, 0, 0, 0, buf, 4), KEY_PAGE_DOWN);  // End
  EXPECT_EQ(s->input_at(nullptr, 0, 0, 0, buf, 4), KEY_ESCAPE);
}

TEST_F(Headless, EndOfScriptGivesCloseKeyThenEnds15) {
  script("code -9\n");
  EXPECT_EQ(s->get_window_key(nullptr), KEY_RIGHT);
  EXPECT_EQ(s->confirm_box("Q", 0, "Sure?", false, false), 0);  // No, and no wait counted
  EXPECT_FALSE(s->closing());
  char buf[4] = "";
  EXPECT_EQ(s->input_at(nullptr, 0, 0, 0, buf, 3), KEY_ESCAPE_ALL);
  EXPECT_TRUE(s->closing());
  try {
    s->get_window_key(nullptr);
    FAIL() << "the second wait returned";
  } catch (const kor_test::ProgramEnded& e) {
    EXPECT_EQ(e.code, 15);
  }
}

TEST_F(Headless, ConfirmAnswers) {
  script("text y\ntext n\nkey enter\nkey esc\ntext q\ntext Y\nkey enter\nkey esc\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(s->confirm_box("T", 0, "One?", false, false), 1);
  EXPECT_EQ(s->confirm_box("T", 0, "Two?", false, false), 0);
  EXPECT_EQ(s->confirm_box("T", 0, "Three?", false, false), 1);  // Enter: first button Yes
  // Escape without a Cancel button leaves the box up; q is no answer.
  EXPECT_EQ(s->confirm_box("T", 1, "Four?", false, false), 1);
  EXPECT_EQ(s->confirm_box("T", 1, "Five?", true, false), 0);  // Enter: first button No
  EXPECT_EQ(s->confirm_box("T", 0, "Six?", true, false), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "One?\nTwo?\nThree?\nFour?\nFive?\nSix?\n");
}

TEST_F(Headless, MessageBoxesDoNotTakeKeys) {
  script("code 65\n");
  testing::internal::CaptureStderr();
  s->message_box("T", "Saved");
  s->display_message_fmt("%d records", 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Saved\n3 records\n");
  EXPECT_EQ(s->get_window_key(nullptr), 'A');
}

TEST_F(Headless, BatchModeDoesNotReadTheScript) {
  script("text y\n");
  s->state().batch_mode = true;
  char buf[4] = "";
  EXPECT_EQ(s->input_at(nullptr, 0, 0, 0, buf, 3), -1);
  EXPECT_EQ(s->confirm_box("T", 0, "Go?", false, false), 0);
  s->state().batch_mode = false;
  EXPECT_EQ(s->confirm_box("T", 0, "Go?", false, false), 1);
}

static int alarms = 0;
static void on_alarm() { ++alarms; }

TEST_F(Headless, ClockLinesRunTimersBeforeTheNextKey) {
  script("clock 3\nkey enter\nclock 2\nkey enter\n");
  alarms = 0;
  set_alarm_procedure(on_alarm);
  clock.set_timer(0, 4000);
  EXPECT_EQ(s->get_window_key(nullptr), 0);
  EXPECT_EQ(alarms, 0);
  EXPECT_EQ(s->get_window_key(nullptr), 0);
  EXPECT_EQ(alarms, 1);
  EXPECT_EQ(clock.clock_ms(), 5000);
  set_alarm_procedure(nullptr);
}

TEST_F(Headless, DumpShowsTheCells) {
  script("dump\nkey esc\n");
  screen_window *w = s->new_window(nullptr, 0, 2, 6, 1, 1);
  s->show_window(w, "Orders");
  s->print_at(w, 0, 1, 2, "Hi");
  testing::internal::CaptureStderr();
  EXPECT_EQ(s->get_window_key(w), KEY_ESCAPE);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("=== window 2x6 at 1,1: Orders\n|\n|  Hi\n===\n"), std::string::npos) << err;
}

TEST(HeadlessInstall, ScriptFromEnvironmentEndsWith15) {
  kor_test::TempDir dir;
  dir.write("keys", "line 42\n");
  EXPECT_EXIT(
      {
        setenv("KORVEL_KEYS", dir.file("keys").c_str(), 1);
        install();
        char buf[8] = "";
        int n = screen().input_at(nullptr, 0, 0, 0, buf, 7);
        std::fprintf(stderr, "got %d %s\n", n, buf);
        std::fprintf(stderr, "then %d\n", screen().get_window_key(nullptr));
        screen().get_window_key(nullptr);
      },
      testing::ExitedWithCode(15), "got 2 42\nthen -27\n");
}

TEST(HeadlessInstall, MissingScriptIsReportedAndEnds) {
  EXPECT_EXIT(
      {
        setenv("KORVEL_KEYS", "/nonexistent/keys", 1);
        install();
        screen().get_window_key(nullptr);
        screen().get_window_key(nullptr);
      },
      testing::ExitedWithCode(15), "Cannot read the key script /nonexistent/keys");
}

TEST(HeadlessInstall, StandardInputWithoutAScript) {
  kor_test::TempDir dir;
  dir.write("in", "text y\nline abc\n");
  EXPECT_EXIT(
      {
        unsetenv("KORVEL_KEYS");
        if (!std::freopen(dir.file("in").c_str(), "r", stdin)) std::exit(3);
        install();
        int yes = screen().confirm_box("T", 1, "Go on?", false, false);
        char buf[8] = "";
        int n = screen().input_at(nullptr, 0, 0, 0, buf, 7);
        std::fprintf(stderr, "answers %d %d %s\n", yes, n, buf);
        screen().get_window_key(nullptr);  // -27: standard input has ended
        screen().get_window_key(nullptr);
      },
      testing::ExitedWithCode(15), "Go on\\?\nanswers 1 3 abc\n");
}
