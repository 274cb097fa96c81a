// Boxes under the headless front end: each one a window of the dump that
// waits for the script's keys, its title and text on standard error, and
// what the end of the script does to it.
#include <gtest/gtest.h>

#include <string>

#include "runtime/screen/dialogs.h"
#include "runtime/screen/panes.h"
#include "runtime/screen/lists.h"
#include "tests/gui/headless/headless_fixture.h"

using namespace kor;
using namespace kor::headless;

namespace {

using Boxes = HeadlessRun;

// The message line comes out before the box waits; the dump then shows the open window and Enter
// closes it. The position fits a box centred on 24 rows by 80 columns: (24 - 4) / 2 = 10 and (80 -
// 10) / 2 = 35.
TEST_F(Boxes, MessageBoxInTheDump) {
  script("dump\nkey enter\n");
  testing::internal::CaptureStderr();
  screen->message_box("Note", "Saved");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "Note: Saved\n"
            "=== window 4x10 at 10,35: Note\n"
            "|\n"
            "|   Saved\n"
            "|\n"
            "|    OK\n"
            "- text 0 1 1 1 9 0x4010 Saved\n"
            "- button 1 3 1 1 8 0x5000 &OK\n"
            "===\n");
  EXPECT_EQ(bridge->beeps, 1);
  EXPECT_TRUE(shown_windows().empty());  // freed
}

TEST_F(Boxes, LabelsShowOneAmpersandAndAnswerToTheirLetter) {
  script("dump\ntext x\n");
  model_window *w = window(24, 80);
  menu_item items[2];
  items[0].label = "Open";
  // The doubled ampersand shows as one and marks no letter; the single one makes x the letter of
  // this item, so typing x returns its index, 1.
  items[1].label = "Save && e&xit";
  testing::internal::CaptureStderr();
  EXPECT_EQ(button_row_select(w, items, 2, 0, 1, 0), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\n| Open Save & exit\n"), std::string::npos) << err;
}

TEST_F(Boxes, QuestionsAnsweredByTheScript) {
  // One script feeds all seven calls in order, so a call that took a key too many would shift
  // every later answer. The fourth call's Enter takes the default, 1, and the last call uses up
  // both the final Escape and the y.
  script("text y\ntext n\nkey esc\nkey enter\ntext r\nkey esc\nkey esc\ntext y\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(yes_no_box("Q", 0, "Delete it?"), 0);
  EXPECT_EQ(yes_no_box("Q", 0, "Delete it?"), 1);
  EXPECT_EQ(yes_no_box("Q", 0, "Delete it?"), -1);
  EXPECT_EQ(yes_no_box("Q", 1, "Delete it?"), 1);
  EXPECT_EQ(retry_cancel_box("Lock", 0, "Record locked"), 0);
  // Yes is 1 from a confirmation but 0 from yes_no_box. With the fourth argument true Escape gives
  // -1; with it false the question is put again.
  EXPECT_EQ(screen->confirm_box("T", 0, "Go on?", true, false), -1);
  EXPECT_EQ(screen->confirm_box("T", 0, "Go on?", false, false), 1);  // Escape: again
  // The second confirmation was shown twice but wrote its text once, and the other boxes wrote
  // nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "T: Go on?\nT: Go on?\n");
}

TEST_F(Boxes, TheEndOfTheScriptClosesABoxAndEndsAConfirmation) {
  script("");
  testing::internal::CaptureStderr();
  EXPECT_EQ(yes_no_box("Q", 0, "Delete it?"), -1);  // the close key
  EXPECT_TRUE(bridge->closing());
  // The close key has already been given to the first box, so this wait ends the run instead of
  // returning.
  EXPECT_EQ(ended([&] { screen->confirm_box("T", 0, "Go on?", false, false); }),
            kClosedExitCode);
  // Ends the capture, since googletest allows only one at a time on a stream.
  testing::internal::GetCapturedStderr();
}

// A confirmation left unanswered comes back and its next wait ends the run.
TEST_F(Boxes, AnUnansweredConfirmationEndsTheRun) {
  script("");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ended([&] { screen->confirm_box("T", 0, "Go on?", false, false); }),
            kClosedExitCode);
  // The text is written once, although the box waits twice.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "T: Go on?\n");
}

TEST_F(Boxes, MessagesToConfirmAreBoxed) {
  // The first dump and Enter serve display_message, the second dump and Escape serve message_box.
  script("dump\nkey enter\ndump\nkey esc\n");
  testing::internal::CaptureStderr();
  screen->display_message("Record saved");
  std::string err = testing::internal::GetCapturedStderr();
  // The title, the colon and blank, the text and the newline make 9 + 2 + 12 + 1 = 24 characters.
  EXPECT_EQ(err.substr(0, 24), "KORVEL-Ru: Record saved\n");
  EXPECT_NE(err.find("=== window 4x14 at 10,33: KORVEL-Ru\n"), std::string::npos) << err;
  EXPECT_FALSE(bridge->closing());  // the Enter answered it
  testing::internal::CaptureStderr();
  EXPECT_EQ(message_box("Disk full"), -1);  // titled with the application title
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("=== window 4x11 at 10,34: KORVEL-Ru\n|\n| Disk full"), std::string::npos)
      << err;
}

TEST_F(Boxes, TwoPaneListWindowShowsItsFlagInTheDump) {
  script("dump\nkey esc\n");
  pane_set panes;
  panes.master.count = 2;
  panes.master.rows = 3;
  // A negative item draws nothing, which leaves a row without an entry blank; there are two items
  // for three rows.
  panes.master.draw = [](int, int item, int row, int column, model_window *w) {
    if (item >= 0) print_text_at(w, 0, row, column, item ? "Beta" : "Alpha", 6);
  };
  menu_item bar[1];
  bar[0].label = "Done";
  testing::internal::CaptureStderr();
  EXPECT_EQ(two_pane_box(6, 30, 2, 2, "Lists", nullptr, 0, bar, 1, 0, &panes, 0, nullptr, 0),
            -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("=== window 6x30 at 2,2 flags 0x500: Lists\n"), std::string::npos) << err;
  // The names are printed six wide, but the dump's lines end without the padding blanks.
  EXPECT_NE(err.find("|Alpha\n|Beta\n"), std::string::npos) << err;
}

}  // namespace
