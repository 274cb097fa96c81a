// The message line, message boxes, the application title and the batch
// output log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/runtime/screen/screen_fixture.h"
#include "tests/support/install.h"

using namespace kor;
using Strings = std::vector<std::string>;

// Follows user-facing texts to where they end up: bridge calls in order, boxes written as
// "title|text", or a batch log file. Which way a text goes depends on flags in the shared
// screen_state(), so forced_escape, batch_mode and quiet are put back after use. The BatchLog
// tests point KORBATCHLOG into a temporary directory before their first print, and those that read
// the log back call free_root_window() first.
TEST_F(ScreenModel, AMessageWaitingForConfirmationIsBoxedBeforeTheNext) {
  message_line("PRINTING");
  EXPECT_EQ(screen_state().pending_message, "PRINTING");
  screen_state().pending_acknowledge = true;
  message_line("Report finished");
  EXPECT_EQ(screen.boxes, Strings{"KORVEL-Ru|PRINTING"});
  EXPECT_EQ(bridge.calls, (Strings{"status 1 PRINTING", "status 0 ", "status 1 Report finished"}));
  EXPECT_EQ(flush_message_line(), 0);
  EXPECT_TRUE(screen_state().pending_message.empty());
}

TEST_F(ScreenModel, PendingMessageKeeps99Characters) {
  std::string long_text(150, 'm');
  message_line(long_text.c_str());
  // 150 characters go in and 99 stay: a long text is cut, not refused.
  EXPECT_EQ(screen_state().pending_message.size(), 99u);
}

TEST_F(ScreenModel, DisplayMessageBoxesUnlessTheProgramWindsDown) {
  display_message("Saved");
  EXPECT_EQ(screen.boxes, Strings{"KORVEL-Ru|Saved"});
  // With the escape forced, the box count stays at 1, the text goes to the status line alone and
  // flush_message_line() passes the -1 on.
  screen_state().forced_escape = -1;
  display_message("Bye");
  EXPECT_EQ(screen.boxes.size(), 1u);
  EXPECT_EQ(bridge.calls.back(), "status 1 Bye");
  EXPECT_EQ(flush_message_line(), -1);
  screen_state().forced_escape = 0;
}

TEST_F(ScreenModel, HelpLinesGoToTheMessageLineOnlyWhenNoMessageShows) {
  model_window *w = window();
  bridge.keys = {0, 0};
  screen_state().input_help_line = "Choose a customer";
  EXPECT_EQ(get_window_key(w), 0);
  message_line("Record locked");
  // Drops the calls made so far, so that the comparison below sees the second key alone.
  bridge.calls.clear();
  screen_state().input_help_line = "Choose a customer";
  EXPECT_EQ(get_window_key(w), 0);
  EXPECT_EQ(bridge.calls, Strings{"status 0 "});  // the message is cleared after the key
  EXPECT_EQ(screen_state().input_help_line, "Choose a customer");  // still pending
}

TEST_F(ScreenModel, AppTitle) {
  // The result tells whether the title changed. The 34 characters are cut to 29 before the
  // comparison, so giving the cut form next returns 0 and sends no bridge call.
  EXPECT_EQ(set_app_title("Sales and Stock Control Centre Ltd"), 1);
  EXPECT_STREQ(app_title(), "Sales and Stock Control Centr");  // 29 characters
  EXPECT_EQ(set_app_title("Sales and Stock Control Centr"), 0);
  EXPECT_EQ(set_app_title(""), 1);
  EXPECT_STREQ(app_title(), "KORVEL-Ru");
  EXPECT_EQ(bridge.calls, (Strings{"title Sales and Stock Control Centr", "title KORVEL-Ru"}));
}

struct BatchLog : ScreenModel {
  kor_test::TempDir dir;
  std::string old;
  void SetUp() override {
    ScreenModel::SetUp();
    // An unset variable and an empty one both leave old empty, and TearDown() then unsets it.
    if (const char *v = std::getenv("KORBATCHLOG")) old = v;
    screen_state().batch_mode = true;
  }
  void TearDown() override {
    ScreenModel::TearDown();
    screen_state().batch_mode = false;
    // A log that cannot be opened sets quiet; cleared here, it does not reach a later test.
    screen_state().quiet = false;
    if (old.empty()) unsetenv("KORBATCHLOG"); else setenv("KORBATCHLOG", old.c_str(), 1);
  }
  std::string log_of(const std::string& name) {
    setenv("KORBATCHLOG", dir.file(name).c_str(), 1);
    return dir.file(name);
  }
};

TEST_F(BatchLog, TextsOfOneRowShareALineByColumn) {
  std::string file = log_of("log");
  // A row change gives one line break however many rows are skipped. "A" ends at column 10, so "B"
  // at 30 needs 19 blanks; "D" at column 1 of a window at column 4 stands at 5.
  model_window *w = new_window(nullptr, 0, 10, 60, 0, 0);
  print_at(w, 0, 3, 10, "A");
  print_at(w, 0, 3, 30, "B");
  print_at(w, 0, 3, 20, "C");  // left of the log's column: a new line
  model_window *moved = new_window(nullptr, 0, 5, 20, 6, 4);
  print_at(moved, 0, 0, 1, "D");  // at its window's place on the screen
  free_root_window();
  EXPECT_EQ(kor_test::read_file(file), "\n" + std::string(10, ' ') + "A" +
                                           std::string(19, ' ') + "B\n" +
                                           std::string(20, ' ') + "C\n" +
                                           std::string(5, ' ') + "D\n");
  EXPECT_TRUE(bridge.calls.empty());
}

TEST_F(BatchLog, DisplayMessageWritesALogLineAndOpensNoBox) {
  std::string file = log_of("log");
  print_at(nullptr, 0, 0, 0, "Start");
  display_message("Report finished");
  free_root_window();
  EXPECT_EQ(kor_test::read_file(file), "Start\nReport finished\n");
  EXPECT_TRUE(screen.boxes.empty());
}

TEST_F(BatchLog, AnUnwritableLogWarnsOnceAndIsSilenced) {
  std::string file = log_of("no/such/dir/log");
  print_at(nullptr, 0, 1, 1, "one");
  print_at(nullptr, 0, 2, 1, "two");
  EXPECT_EQ(screen.boxes,
            Strings{"KORVEL Batch|Can't open/create batch output file: " + file});
  EXPECT_TRUE(screen_state().quiet);
}

TEST_F(BatchLog, ALongNameIsOpenedWhole) {
  // The path is to be 300 long: a directory of 20 characters leaves 279 for the name. The slash
  // below replaces character 200 instead of being added, so the length holds. The directory must
  // stay under 98 characters, or nothing follows that slash.
  std::string name(300 - dir.path().size() - 1, 'n');
  // Long names take several directory levels.
  std::string rel = name.substr(0, 200) + "/" + name.substr(201);
  // The directory has to exist first: as the test before shows, a log in a missing one is not
  // opened.
  ASSERT_EQ(mkdir(dir.file(name.substr(0, 200)).c_str(), 0700), 0);
  std::string file = log_of(rel);
  ASSERT_EQ(file.size(), 300u);
  print_at(nullptr, 0, 0, 0, "x");
  free_root_window();
  EXPECT_EQ(kor_test::read_file(file), "x\n");  // row 0 starts no new line
  EXPECT_TRUE(screen.boxes.empty());
}
