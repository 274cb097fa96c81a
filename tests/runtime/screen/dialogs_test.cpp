// The ready-made boxes and the generic dialogs: each box's window, texts
// and buttons as the model holds them while it waits, and the answers its
// keys give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runtime/screen/dialog_fixture.h"

using namespace kor;

namespace {

TEST_F(Dialogs, MessageBoxSizesSplitsAndPlaces) {
  // Both texts are 120 characters long and differ in where the blank is: at index 80 in the first,
  // at 95 in the second. Only the later one serves as a place to split.
  std::string no_blank_late = std::string(80, 'x') + " " + std::string(39, 'y');
  std::string blank_late = std::string(95, 'x') + " " + std::string(24, 'y');
  // The numbers follow from a 24 by 80 screen. A box is its text lines plus 3 high and centred:
  // for "Saved", (24 - 4) / 2 = 10 and (80 - 10) / 2 = 35. Of six lines only four are shown, hence
  // a height of 7. The button, 8 wide, is centred too, at (80 - 8) / 2 = 36 in the widest box.
  struct Case {
    std::string text;
    Strings shown;  // the window and its objects
  } cases[] = {
      {"Saved",
       {"window 4x10 at 10,35 0x800", "2 1,1 1x9 0x4010 Saved", "3 3,1 1x8 0x5000 &OK"}},
      {"a\nb\nc\nd\ne\nf",
       {"window 7x10 at 8,35 0x800", "2 1,1 1x9 0x4010 a", "2 2,1 1x9 0x4010 b",
        "2 3,1 1x9 0x4010 c", "2 4,1 1x9 0x4010 d", "3 6,1 1x8 0x5000 &OK"}},
      {no_blank_late,  // one line, the box as wide as the screen
       {"window 4x80 at 10,0 0x800", "2 1,1 1x79 0x4010 " + no_blank_late,
        "3 3,36 1x8 0x5000 &OK"}},
      {blank_late,
       {"window 5x80 at 9,0 0x800", "2 1,1 1x79 0x4010 " + std::string(95, 'x'),
        "2 2,1 1x79 0x4010 " + std::string(24, 'y'), "3 4,36 1x8 0x5000 &OK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 12));
    // Drops what the previous case recorded, or front() and the counts would still see it.
    waits.clear();
    bridge.calls.clear();
    bridge.keys = {KEY_ENTER};
    EXPECT_EQ(message_box("Note", c.text.c_str()), 0);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0], c.shown);
    EXPECT_EQ(bridge.calls.front(), "beep");
    EXPECT_EQ(bridge.count("show Note"), 1);
  }
  bridge.keys = {KEY_ESCAPE};
  // Enter on the only button gives 0, its index, and Escape gives -1.
  EXPECT_EQ(message_box("Note", "Gone"), -1);
  EXPECT_EQ(model().root->first_child, nullptr);  // every box frees its window
}

TEST_F(Dialogs, YesNoAndRetryCancelAnswers) {
  // The result is the index of the button, 0 or 1, or -1 for Escape. A button is chosen by its
  // letter, or by Enter, which takes the default button unless an arrow key has moved on.
  struct Case {
    bool retry;
    int default_button;
    std::vector<int> keys;
    int result;
  } cases[] = {
      {false, 0, {'y'}, 0},        {false, 0, {'n'}, 1},      {false, 0, {KEY_ESCAPE}, -1},
      {false, 1, {KEY_ENTER}, 1},  {false, 0, {KEY_ENTER}, 0}, {false, 0, {KEY_RIGHT, KEY_ENTER}, 1},
      {true, 0, {'r'}, 0},         {true, 0, {'c'}, 1},       {true, 0, {KEY_ESCAPE}, -1},
      {false, 0, {KEY_PAGE_UP, 'n'}, 1},  // other keys ask again
  };
  for (const Case& c : cases) {
    waits.clear();
    bridge.keys = c.keys;
    int r = c.retry ? retry_cancel_box("Q", c.default_button, "Delete it?")
                    : yes_no_box("Q", c.default_button, "Delete it?");
    EXPECT_EQ(r, c.result);
  }
  waits.clear();
  bridge.keys = {'y'};
  yes_no_box("Q", 0, "Delete it?");
  // The text is padded to the box's width of 19. The default button shows 0x5000 where the other
  // has 0x4000.
  EXPECT_EQ(waits[0], (Strings{"window 4x19 at 10,30 0x800", "2 1,0 1x19 0x4010 Delete it?         ",
                               "3 3,1 1x8 0x5000 &Yes", "3 3,10 1x8 0x4000 &No"}));
}

TEST_F(Dialogs, ConfirmationAnswersAndComesBackWithoutCancel) {
  bridge.keys = {'y'};
  // Yes is 1 and No is 0 here, the reverse of the indexes that yes_no_box returns.
  EXPECT_EQ(confirm_box("T", 0, "Go on?", false, false), 1);
  bridge.keys = {'n'};
  EXPECT_EQ(confirm_box("T", 0, "Go on?", false, false), 0);
  waits.clear();
  // Without a Cancel button Escape is no answer, so the box returns twice. Enter then takes the
  // default, button 1, which is No.
  bridge.keys = {KEY_ESCAPE, KEY_ESCAPE, KEY_ENTER};
  EXPECT_EQ(confirm_box("T", 1, "Go on?", false, false), 0);
  EXPECT_EQ(waits.size(), 3u);  // shown again after each Escape
  // Counts the whole test so far: one showing for each of the first two boxes and three for this
  // one.
  EXPECT_EQ(bridge.count("show T"), 5);
  bridge.keys = {KEY_ESCAPE};
  // With a Cancel button, Escape and the letter c mean the same, -1.
  EXPECT_EQ(confirm_box("T", 0, "Go on?", true, false), -1);
  bridge.keys = {'c'};
  EXPECT_EQ(confirm_box("T", 0, "Go on?", true, false), -1);
  // A user-asked escape is ended before each showing.
  screen_state().forced_escape = -1;
  bridge.keys = {'y'};
  EXPECT_EQ(confirm_box("T", 0, "Go on?", false, false), 1);
  EXPECT_EQ(screen_state().forced_escape, 0);
}

TEST_F(Dialogs, ConfirmationWithCancelAtTheBottomRight) {
  // The expected places depend on this size: the 6x36 box ends in the corner at 24 - 6 = 18 and 80
  // - 36 = 44.
  set_screen_size(24, 80);
  bridge.keys = {'n'};
  EXPECT_EQ(confirm_box("Retry Confirmation", 0, "Retry lock?", true, true), 0);
  // "Retry lock?" has 11 characters and is padded to the full width of 36.
  std::string blanks(36 - 11, ' ');
  EXPECT_EQ(waits[0],
            (Strings{"window 6x36 at 18,44 0x800", "2 1,0 1x36 0x4010 Retry lock?" + blanks,
                     "2 3,0 1x36 0x4010 (CANCEL returns to the last field)",
                     "3 5,5 1x8 0x5000 &Yes", "3 5,14 1x8 0x4000 &No",
                     "3 5,23 1x8 0x4000 &Cancel"}));
  waits.clear();
  bridge.keys = {'y'};
  EXPECT_EQ(confirm_box("Retry Confirmation", 0, "Retry lock?", false, true), 1);
  // Without Cancel the note and its button are gone, so the box is smaller, but it still touches
  // the corner: 24 - 4 = 20 and 80 - 21 = 59.
  EXPECT_EQ(waits[0][0], "window 4x21 at 20,59 0x800");
}

TEST_F(Dialogs, ConfirmationInBatchModeEndsAtThe51stRefusedInput) {
  screen_state().batch_mode = true;
  // Starts at a value other than -1, so the test fails if the program is not ended. No keys are
  // supplied: a box that cannot be cancelled would ask for ever, and the limit on refused input is
  // what stops it.
  int code = 0;
  try {
    confirm_box("T", 0, "Go on?", false, false);
  } catch (const kor_test::ProgramEnded& e) {
    code = e.code;
  }
  EXPECT_EQ(code, -1);
  // The count is back at 0 after the ending and does not carry over into another test.
  EXPECT_EQ(forced_input_count(), 0);
}

TEST_F(Dialogs, MenuBoxWindowAndChoice) {
  menu_item items[3];
  const char *labels[] = {"Add", "Change", "Delete"};
  for (int i = 0; i < 3; ++i) {
    items[i].label = labels[i];
    items[i].row = static_cast<int16_t>(i);
    items[i].column = 1;
  }
  // -1 is no valid index, so it would show that the callback never ran.
  int called_with = -1;
  // Adds 40 to make the callback's result different from the index, which proves that menu_box
  // hands back the former.
  menu_callback cb = [&](model_window *, int index) {
    called_with = index;
    return 40 + index;
  };
  // Down moves from item 0 to item 1, so Enter gives 40 + 1.
  bridge.keys = {KEY_DOWN, KEY_ENTER};
  EXPECT_EQ(menu_box(5, 12, 2, 2, "", nullptr, 0, items, 3, 10, cb, 0), 41);
  EXPECT_EQ(called_with, 1);
  EXPECT_EQ(waits[0][0], "window 5x12 at 2,2 0x0");
  waits.clear();
  bridge.keys = {KEY_PAGE_UP, KEY_ESCAPE};  // PgUp asks again, Escape gives up
  EXPECT_EQ(menu_box(5, 12, 2, 2, "Actions", nullptr, 0, items, 3, 10, cb, 0), -1);
  // The title makes the difference in the window's flags: 0x8 with one, 0x0 in the untitled box
  // above.
  EXPECT_EQ(waits[0][0], "window 5x12 at 2,2 0x8");
  EXPECT_EQ(waits.size(), 2u);
}

TEST_F(Dialogs, TextsFromTheCatalogueAreKept) {
  dialog_text t;
  // Only the message number is given. Drawing looks the text up and leaves it in t.text, where the
  // caller can read it afterwards. It is 34 characters long, the width of the object.
  t.message = kMsgCancelNote;
  t.flags = DF_WINDOWLESS;
  model_window *w = window();
  draw_text_items(w, &t, 1);
  EXPECT_STREQ(t.text, "(CANCEL returns to the last field)");
  EXPECT_EQ(objects(w), Strings{"2 0,0 1x34"});
}

TEST_F(Dialogs, FormWithButtonsAndTheCorrectionCallback) {
  model_window *w = window(8, 40);
  // The buffers are as long as the field width of 11 set below.
  char a[11] = "one", b[11] = "two";
  dialog_field fields[2];
  fields[0].row = 1, fields[0].column = 2, fields[0].value = a, fields[0].width = 11;
  fields[1].row = 2, fields[1].column = 2, fields[1].value = b, fields[1].width = 11;
  fields[0].check = fields[1].check = [](char *) { return 0; };
  menu_item buttons[2];
  buttons[0].label = "OK";
  buttons[1].label = "Change";
  buttons[0].row = buttons[1].row = 6;
  // Entry of both fields, then Change: the form again in correction mode,
  // where PgDn accepts it.
  bridge.keys = {KEY_ENTER, KEY_ENTER, 'c', KEY_PAGE_DOWN};
  // Mode 1 begins with entry: two Enters pass the fields, and c picks Change. The callback runs
  // the form again from the first field, where PgDn ends it, so field 1 is edited twice and field
  // 2 once. The callback's result is returned.
  EXPECT_EQ(run_form_buttons(w, fields, 2, buttons, 2, 8, correct_form_callback, 1),
            KEY_PAGE_DOWN);
  EXPECT_EQ(bridge.count("edit 1,2"), 2);
  EXPECT_EQ(bridge.count("edit 2,2"), 1);
  EXPECT_EQ(buttons[0].column, 11);  // centred: (40 - 17) / 2
  // Any other mode only draws the fields and goes to the buttons.
  bridge.calls.clear();
  bridge.keys = {'o'};
  // The letter o picks the first button, and no field is edited on the way.
  EXPECT_EQ(run_form_buttons(w, fields, 2, buttons, 2, 8, correct_form_callback, 0), 0);
  EXPECT_EQ(bridge.count("edit"), 0);
}

}  // namespace
