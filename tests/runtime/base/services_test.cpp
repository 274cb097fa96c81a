// The plain screen and main-window services, the current-instance
// switches, the recording double and the fatal ending.
#include <gtest/gtest.h>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/services/plain.h"
#include "tests/support/install.h"
#include "tests/support/recording_services.h"

using namespace kor;

// EXPECT_EXIT runs each call in a child process, so the ending does not stop the tests, and
// matches the text against the child's stderr. An exit code of -1 is seen as 255 because only its
// low eight bits are kept.
TEST(Fatal, OverflowTextGoesToStderrAndExitsMinusOne) {
  EXPECT_EXIT(stack_overflow_abort(), testing::ExitedWithCode(255),
              "Internal operations stack overflow - aborting");
  EXPECT_EXIT(optab_error_abort(), testing::ExitedWithCode(255),
              "Internal error in operations table - aborting");
}

// While a RecordingServices exists, the ending throws ProgramEnded instead of leaving the process,
// which lets the test see the code and the calls made before it. The message line comes first,
// then the box.
TEST(Fatal, GoesThroughTheCurrentScreenAndTheHook) {
  kor_test::RecordingServices rec;
  try {
    fatal_error(kOptabErrorText);
    FAIL() << "fatal_error returned";
  } catch (const kor_test::ProgramEnded& e) {
    EXPECT_EQ(e.code, -1);
  }
  ASSERT_EQ(rec.screen.calls.size(), 2u);
  EXPECT_EQ(rec.screen.calls[0], std::string("display_message|") + kOptabErrorText);
  EXPECT_EQ(rec.screen.calls[1], std::string("message_box|KORVEL-Ru|") + kOptabErrorText);
}

// In batch mode nobody can answer a box, so the text goes once to the message line and the program
// still ends.
TEST(Fatal, BatchModeUsesTheMessageLine) {
  kor_test::RecordingServices rec;
  rec.screen.state().batch_mode = true;
  EXPECT_THROW(fatal_error("Disk full"), kor_test::ProgramEnded);
  EXPECT_EQ(rec.screen.calls_of("message_box").size(), 0u);
  ASSERT_EQ(rec.screen.calls_of("message_line").size(), 1u);
  EXPECT_EQ(rec.screen.calls_of("message_line")[0], "message_line|Disk full");
}

TEST(Services, CurrentInstancesSwitchAndRestore) {
  // Taken before the double exists, as its constructor makes its own screen and gui current and
  // its destructor puts the earlier ones back.
  ScreenServices *plain = &screen();
  {
    kor_test::RecordingServices rec;
    EXPECT_EQ(&screen(), &rec.screen);
    EXPECT_EQ(&gui(), &rec.gui);
  }
  EXPECT_EQ(&screen(), plain);
}

// With no user to ask, each question gets the answer that changes nothing: 0 for a confirmation,
// -1 for an input whose buffer keeps its "abc", and escape for a key.
TEST(Services, PlainScreenWritesMessagesAndAnswersNo) {
  PlainScreen s;
  testing::internal::CaptureStderr();
  s.message_box("T", "Hello there");
  int answer = s.confirm_box("Compile", 0, "Compile it now?", false, false);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Hello there\nCompile it now?\n");
  EXPECT_EQ(answer, 0);
  char buf[8] = "abc";
  EXPECT_EQ(s.input_at(nullptr, 0, 0, 0, buf, 7), -1);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(s.get_window_key(nullptr), KEY_ESCAPE);
}

TEST(Services, FormattedTextsAreCutAt512Bytes) {
  kor_test::RecordingServices rec;
  // The formatted text would be 601 characters. The 512 bytes include the ending zero, so 511
  // remain and the "!" is lost.
  std::string big(600, 'x');
  rec.screen.state().batch_mode = true;
  rec.screen.display_message_fmt("%s!", big.c_str());
  ASSERT_EQ(rec.screen.calls.size(), 2u);
  EXPECT_EQ(rec.screen.calls[0], "display_message|" + std::string(511, 'x'));
}

// Flushing shows the pending message in a box and clears it, so a second acknowledgement without a
// new message falls back to the standard text. In batch mode the flush returns -1.
TEST(Services, FlushShowsAPendingAcknowledgement) {
  kor_test::RecordingServices rec;
  auto& st = rec.screen.state();
  rec.screen.message_line("Query failed");
  st.pending_acknowledge = true;
  EXPECT_EQ(rec.screen.flush_message_line(), 0);
  EXPECT_EQ(rec.screen.calls.back(), "message_box|KORVEL-Ru|Query failed");
  EXPECT_TRUE(st.pending_message.empty());
  st.pending_acknowledge = true;
  rec.screen.flush_message_line();
  EXPECT_EQ(rec.screen.calls.back(), "message_box|KORVEL-Ru|Press OK to continue");
  st.batch_mode = true;
  EXPECT_EQ(rec.screen.flush_message_line(), -1);
}

TEST(Windows, PrintAtWritesCellsWithNewlineAndTab) {
  PlainScreen s;
  screen_window *w = s.new_window(nullptr, 0, 3, 10, 2, 5);
  ASSERT_NE(w, nullptr);
  s.print_at(w, 0, 0, 1, "ab\ncd");
  s.print_at(w, 0, 2, 0, "\tXY");
  // Row and column -1 go on from the cursor, here on row 2 behind "XY". The newline leads back to
  // row 0, column 0, so Z lands in front of "ab" and the cursor ends in column 1.
  s.print_at(w, 0, -1, -1, "\nZ");
  // The newline after the last row went back to row 0.
  EXPECT_EQ(s.window_text(w), "Zab       \n"
                              "cd        \n"
                              "    XY    \n");
  EXPECT_EQ(w->cursor_row, 0);
  EXPECT_EQ(w->cursor_column, 1);
  // The last argument gives the direction: 1 moves rows 0 to 2 up, 0 moves them down. The row that
  // becomes free is blanked, so "Zab" does not return on the way back.
  s.scroll_window_lines(w, 0, 2, 1);
  EXPECT_EQ(s.window_text(w), "cd        \n    XY    \n          \n");
  s.scroll_window_lines(w, 0, 2, 0);
  EXPECT_EQ(s.window_text(w), "          \ncd        \n    XY    \n");
  // Clears columns 0 to 4 of rows 1 and 2, which takes the X in column 4 and leaves the Y in
  // column 5.
  s.clear_window_area(w, 1, 0, 2, 5, 1);
  EXPECT_EQ(s.window_text(w), "          \n          \n     Y    \n");
}

// Sizes are capped at 255, and a position of -1 centres the window on 24 by 80: (80 - 20) / 2 =
// 30. A full-screen window ignores the size and place it is given.
TEST(Windows, NewWindowCapsCentresAndNests) {
  PlainScreen s;
  screen_window *big = s.new_window(nullptr, 0, 300, 400, -1, -1);
  EXPECT_EQ(big->height, 255);
  EXPECT_EQ(big->width, 255);
  screen_window *c = s.new_window(nullptr, 0, 5, 20, -1, -1);
  EXPECT_EQ(c->row, 9);  // (24 - 5) / 2
  EXPECT_EQ(c->column, 30);
  screen_window *d = s.new_window(big, WF_DEFAULT, 2, 2, 0, 0);
  EXPECT_EQ(s.state().default_window, d);
  // d is freed here too and must not be used afterwards, which is why the default window has to
  // become null.
  s.free_window(big);  // takes its child with it
  EXPECT_EQ(s.state().default_window, nullptr);
  screen_window *full = s.new_window(nullptr, WF_FULL_SCREEN, 3, 3, 4, 4);
  EXPECT_EQ(full->height, 255);
  EXPECT_EQ(full->row, 0);
}

// The topic is made of the last directory, the file name without its extension and the given name.
// Both kinds of slash separate directories, and a path without an extension works as well.
TEST(Windows, HelpTopicFromTheProgramPath) {
  PlainScreen s;
  auto *w = static_cast<cell_window *>(s.new_window(nullptr, 0, 2, 2, 0, 0));
  s.set_window_help_topic(w, "/apps/sales/orders.op6", "ENTRY");
  EXPECT_EQ(w->help_topic, "sales/orders/ENTRY");
  s.set_window_help_topic(w, "/x/y/z.op6", "OTHER");  // kept once set
  EXPECT_EQ(w->help_topic, "sales/orders/ENTRY");
  auto *v = static_cast<cell_window *>(s.new_window(nullptr, 0, 2, 2, 0, 0));
  s.set_window_help_topic(v, "C:\\apps\\stock\\items", "S");
  EXPECT_EQ(v->help_topic, "stock/items/S");
}

// A counter at file level, because the alarm procedure is a plain function that takes no context.
static int alarms_run = 0;
static void count_alarm() { ++alarms_run; }

// Timer 0 repeats every 5000 ms. It first fires at 5000; the sleep of 10 seconds moves the clock
// to 15000 and fires it at 10000 and 15000, which makes three. Once killed, it stays silent for
// the next 20000 ms.
TEST(MainWindow, TimerZeroRunsTheAlarmOnTheManualClock) {
  kor_test::RecordingServices rec;
  alarms_run = 0;
  set_alarm_procedure(count_alarm);
  gui().set_timer(0, 5000);
  gui().set_timer(3, 1000);  // other timers run no alarm
  rec.gui.advance(4999);
  EXPECT_EQ(alarms_run, 0);
  rec.gui.advance(1);
  EXPECT_EQ(alarms_run, 1);
  EXPECT_EQ(gui().gui_sleep(10), 0);  // returns at once on a manual clock
  EXPECT_EQ(alarms_run, 3);
  EXPECT_EQ(gui().clock_ms(), 15000);
  gui().kill_timer(0);
  rec.gui.advance(20000);
  EXPECT_EQ(alarms_run, 3);
  set_alarm_procedure(nullptr);
  // With no procedure set, the handler must simply return.
  main_timer_handler(0);
}

TEST(MainWindow, TitlesCodesAndKeyStore) {
  PlainGui g;
  EXPECT_STREQ(g.app_title(), "KORVEL-Ru");
  g.set_app_title("Accounts receivable and more than 29");
  // Cut to 29 characters, of which the last is the blank after "more".
  EXPECT_STREQ(g.app_title(), "Accounts receivable and more ");
  g.set_app_title("");
  EXPECT_STREQ(g.app_title(), "KORVEL-Ru");
  kor_test::TempDir dir;
  const char *old_config = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer from getenv; old_config serves afterwards
  // only to tell set from unset. The temporary directory keeps the key store away from the user's
  // own settings.
  std::string kept = old_config ? old_config : "";
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  char buf[8];
  const char *x = "/HKEY_CURRENT_USER/Software/KORVEL/Settings/x";
  EXPECT_EQ(g.reg_get_value(x, buf, 8), 0);
  EXPECT_EQ(g.reg_set_value(x, "value-long"), 1);
  EXPECT_EQ(g.reg_get_value(x, buf, 8), 8);  // cut to the buffer, counting the zero
  EXPECT_STREQ(buf, "value-l");
  EXPECT_EQ(g.reg_delete_value(x), 1);
  EXPECT_EQ(g.reg_delete_value(x), 0);
  if (old_config) setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(g.screen_metric(1), 8);
  EXPECT_EQ(g.screen_metric(7), 0);
  EXPECT_EQ(g.ask_colour(0x8000 | 12), 0x8000 | 12);
}

// After a timeout each input fails at once, so a program that keeps asking would never stop. Fifty
// failures are allowed and the next one ends it. The double is there for its hook, although the
// inputs go to a separate PlainScreen, so that the ending can be caught.
TEST(Services, InputsWhileTimedOutEndTheProgramAtThe51st) {
  kor_test::RecordingServices rec;
  PlainScreen s;
  s.state().forced_escape = 1;
  char buf[4] = "";
  for (int i = 0; i < 50; ++i) ASSERT_EQ(s.input_at(nullptr, 0, 0, 0, buf, 3), -1);
  try {
    s.input_at(nullptr, 0, 0, 0, buf, 3);
    FAIL() << "the 51st input returned";
  } catch (const kor_test::ProgramEnded& e) {
    EXPECT_EQ(e.code, -1);
  }
}
