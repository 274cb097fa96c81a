// The headless front end: key scripts read whole, field entry by the edit
// rules, named keys through the key translation, the escape-all key and
// the time-out, the end of the script, questions and the clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "runtime/screen/dialogs.h"
#include "tests/gui/headless/headless_fixture.h"
#include "tests/support/install.h"

using namespace kor;
using namespace kor::headless;

// The events come back in script order. The loop stops at the first result other than EVENT, so a
// test sees the whole of a text script in one vector.
static std::vector<script_event> events_of(const std::string& text,
                                           std::vector<std::string> *errors = nullptr) {
  KeyScript s = KeyScript::from_text(text, "keys");
  // The errors are copied before any event is asked for, which works because from_text has already
  // gone through the whole text by then.
  if (errors) *errors = s.errors();
  std::vector<script_event> out;
  script_event e;
  while (s.next(e) == KeyScript::EVENT) out.push_back(e);
  return out;
}

// The script gives 17 events: the comment and the empty line give none, "text ab" gives two, and
// "line  x" gives three. One space ends the word "line", so the second space is typed, then x,
// then 13 for Enter; the carriage return before the line end is dropped.
TEST(KeyScriptTest, TokensAndTheirEvents) {
  std::vector<std::string> errors;
  auto ev = events_of(
      "text ab\n# note\n\nline  x\r\nkey shift+tab\nkey F12\ncode -43\nclock 2\n"
      "clock 250ms\ndump\ndump out.txt\nclick 3 4\ndclick 1 2\npress 7\nfocus 9\nscroll 4\n",
      &errors);
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(ev.size(), 17u);
  std::vector<int> chars;
  for (int i = 0; i < 6; ++i) chars.push_back(ev[i].code);
  EXPECT_EQ(chars, (std::vector<int>{'a', 'b', ' ', 'x', 13, 9}));
  EXPECT_TRUE(ev[5].shift);
  EXPECT_EQ(ev[6].kind, script_event::NAMED);
  // The function keys are numbered in a row from KN_F1, so F12 is 11 past it.
  EXPECT_EQ(ev[6].key, KN_F1 + 11);
  EXPECT_EQ(ev[7].code, -43);
  // A bare clock number is in seconds, so 2 becomes 2000 ms; with the suffix "ms" the number is
  // taken as it stands, 250.
  EXPECT_EQ(ev[8].ms, 2000);
  EXPECT_EQ(ev[9].ms, 250);
  EXPECT_EQ(ev[10].kind, script_event::DUMP);
  EXPECT_EQ(ev[11].file, "out.txt");
  EXPECT_EQ(ev[12].kind, script_event::CLICK);
  // Row and column are folded into one number so that one check covers both: 3 * 100 + 4 = 304.
  EXPECT_EQ(ev[12].row * 100 + ev[12].col, 304);
  EXPECT_EQ(ev[13].kind, script_event::DCLICK);
  EXPECT_EQ(ev[14].id, 7u);
  EXPECT_EQ(ev[15].kind, script_event::FOCUS);
  EXPECT_EQ(ev[16].action, 4);
}

// Both "code 65" and "text A" carry the code 65. The raw mark is what tells them apart, so it must
// be set for the code line and clear for typed text.
TEST(KeyScriptTest, AGrabNamesItsPictureAndACodeIsNoKeystroke) {
  std::vector<script_event> ev = events_of("grab shots/a.png\ncode 65\ntext A\n");
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].kind, script_event::GRAB);
  EXPECT_EQ(ev[0].file, "shots/a.png");
  EXPECT_TRUE(ev[1].raw);
  EXPECT_FALSE(ev[2].raw);
  EXPECT_EQ(ev[1].code, ev[2].code);
}

// Reading goes on after a bad line, and line numbers count from 1 with the good first line
// included. The cases mark the limits: scroll takes 4 but not 5, click needs both numbers, a clock
// cannot go back, and grab needs a file name although dump can do without one.
TEST(KeyScriptTest, LinesThatAreNoTokenAreAllReported) {
  std::vector<std::string> errors;
  events_of("text ok\nbogus\ncode 99999\nkey nosuch\nclick 1\nscroll 5\nclock -1\ngrab\n", &errors);
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "keys line 2: unknown key script line: bogus",
                        "keys line 3: unknown key script line: code 99999",
                        "keys line 4: unknown key script line: key nosuch",
                        "keys line 5: unknown key script line: click 1",
                        "keys line 6: unknown key script line: scroll 5",
                        "keys line 7: unknown key script line: clock -1",
                        "keys line 8: unknown key script line: grab",
                    }));
}

using Headless = HeadlessRun;

// A result of 0 or more is the length of the text, with 0 also standing for an unchanged field; a
// negative one is the key that left the field. In the last case two Lefts go back before "ab", X
// is put in there, End goes behind the b and Y follows: "XabY", length 4.
TEST_F(Headless, FieldEntryResults) {
  struct Case {
    const char *keys;
    const char *start;
    int options_length;
    int result;
    const char *text;
  } cases[] = {
      {"text ABC\nkey enter\n", "", 10, 3, "ABC"},
      {"text OLD\nkey enter\n", "", 10, 3, "OLD"},
      {"key backspace\nkey enter\n", "OLD", 10, 1, " "},     // emptied: one blank
      {"key enter\n", "OLD", 10, 0, "OLD"},                   // unchanged
      {"text NEW\nkey enter\n", "OLD", 10, 3, "NEW"},         // the selected text replaced
      {"text abcdef\nkey tab\n", "", 4, 4, "abcd"},           // cut at the length
      {"text helx\nkey backspace\nline lo\n", "", 10, 5, "hello"},
      {"text xy\nkey esc\n", "", 10, KEY_ESCAPE, ""},
      {"text xy\nkey pgup\n", "", 10, KEY_PAGE_UP, ""},
      {"key home\n", "", 10, KEY_ESCAPE, ""},                 // Home is Escape in a field
      {"text ab\nkey left\nkey left\ntext X\nkey end\ntext Y\nkey enter\n", "", 10, 4, "XabY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    script(c.keys);
    model_window *w = window(5, 30);
    char buf[32];
    std::strcpy(buf, c.start);
    EXPECT_EQ(input_at(w, 0, 1, 1, buf, c.options_length), c.result);
    // When a key code comes back the buffer is not compared, so the text column of those cases has
    // no effect.
    if (c.result >= 0) {
      EXPECT_STREQ(buf, c.text);
    }
    // The windows go after each case, so the next one starts on an empty model instead of piling
    // its window on this one.
    free_root_window();
  }
}

// One Down key serves two inputs. The first input ends with the length of its text and leaves the
// key behind as PK_DOWN in pending_flags; the second returns KEY_DOWN from that flag. Had it gone
// to the script instead, it would have met the end and set the bridge closing.
TEST_F(Headless, DownAfterAChangeGivesTheTextThenDownAtOnce) {
  script("text X\nkey down\n");
  model_window *w = window(5, 30);
  char buf[8] = "";
  EXPECT_EQ(input_at(w, 0, 1, 1, buf, 5), 1);
  EXPECT_STREQ(buf, "X");
  EXPECT_EQ(input().pending_flags, PK_DOWN);
  EXPECT_EQ(input_at(w, 0, 2, 1, buf, 5), KEY_DOWN);  // no key left in the script is read
  EXPECT_FALSE(bridge->closing());
}

// F4 means End where the window has WIN_END_PASSES and Page Down where it has not. Field entry and
// a plain key read must agree on this, so each case goes through both.
TEST_F(Headless, EndAndF4ByWindowFlag) {
  struct Case {
    uint32_t flags;
    const char *keys;
    int result;
  } cases[] = {
      {WIN_END_PASSES, "key f4\n", KEY_END},
      {0, "key f4\n", KEY_PAGE_DOWN},
      {0, "key pgdn\n", KEY_PAGE_DOWN},
  };
  for (const Case& c : cases) {
    script(c.keys);
    model_window *w = window(5, 30, 0, 0, c.flags);
    char buf[8] = "";
    EXPECT_EQ(input_at(w, 0, 1, 1, buf, 5), c.result) << c.keys;
    // The field entry has used up the one key, so the script is started again for the key read.
    script(c.keys);
    EXPECT_EQ(get_window_key(w), c.result) << c.keys;
    free_root_window();
  }
}

// Enter on the empty field does not return to the caller: the message goes out and the same call
// goes on waiting, until 7 and the second Enter give a length of 1.
TEST_F(Headless, MandatoryFieldShowsTheMessageAndWaitsAgain) {
  script("key enter\ntext 7\nkey enter\n");
  model_window *w = window(5, 30);
  char buf[8] = "";
  testing::internal::CaptureStderr();
  EXPECT_EQ(input_field(w, 0, 1, 1, buf, 5, IN_MANDATORY, 1, 5), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Data mandatory\n");
  EXPECT_STREQ(buf, "7");
  EXPECT_FALSE(screen_state().status_message_shown);  // cleared after the input
}

// One text line puts its characters into the ring together, before the program takes the first.
// There is room for 99, so the 100th is dropped with the single beep, and the read after the 99th
// finds the script at its end.
TEST_F(Headless, HundredCharactersFillTheRingWith99AndBeep) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('A' + i % 26);
  script("text " + hundred + "\n");
  model_window *w = window(5, 30);
  std::string got;
  for (int i = 0; i < 99; ++i) got += static_cast<char>(get_window_key(w));
  EXPECT_EQ(got, hundred.substr(0, 99));
  EXPECT_EQ(bridge->beeps, 1);
  EXPECT_EQ(get_window_key(w), KEY_ESCAPE);  // the script's end: -27 read as -1
}

// F8 sets forced_escape to -1, and inputs are then refused with KEY_ESCAPE. A refused input still
// runs the clock lines that are next in the script but leaves key lines in place, which is why "a"
// and "b" can still be read once the state has ended.
TEST_F(Headless, EscapeAllRefusesInputsUntilTenSecondsOrAShownWindow) {
  script("key f8\nclock 10\ntext a\nkey f8\ntext b\n");
  model_window *w = window(5, 30);
  char buf[8] = "";
  EXPECT_EQ(get_window_key(w), KEY_ESCAPE);
  EXPECT_EQ(screen_state().forced_escape, -1);
  EXPECT_TRUE(screen_state().quiet);
  EXPECT_EQ(input_at(w, 0, 1, 1, buf, 5), KEY_ESCAPE);  // drains: runs clock 10
  EXPECT_EQ(forced_input_count(), 0);                    // not counted
  EXPECT_EQ(screen_state().forced_escape, 0);
  EXPECT_EQ(get_window_key(w), 'a');
  EXPECT_EQ(get_window_key(w), KEY_ESCAPE);  // F8 again
  EXPECT_EQ(get_window_key(w), KEY_ESCAPE);
  window(3, 10, 10, 10);                      // a window shown ends it
  EXPECT_EQ(screen_state().forced_escape, 0);
  EXPECT_EQ(get_window_key(w), 'b');
}

// The limit of one minute is reached by 59 + 1 seconds of script clock, with no real waiting. The
// time-out sets forced_escape to 1, where the escape-all key sets -1, and the next ten seconds end
// the program.
TEST_F(Headless, InactivityTimeOutWindsTheRunDown) {
  regional().timeout_minutes = 1;
  script("clock 59\nclock 1\nclock 10\n");
  model_window *w = window(5, 30);
  char buf[8] = "";
  EXPECT_EQ(input_at(w, 0, 1, 1, buf, 5), KEY_TIMEOUT);
  EXPECT_EQ(screen_state().forced_escape, 1);
  // A result of 0 shows that the end-of-program hook threw from inside the key read; had the read
  // returned, ended() would give -1000.
  EXPECT_EQ(ended([&] {
              EXPECT_EQ(get_window_key(w), KEY_ESCAPE);  // refused; drains clock 10
            }),
            0);
}

// In batch mode an input is refused without touching the script. Fifty refusals are let through,
// so a program that loops on Escape is stopped at the next one.
TEST_F(Headless, BatchModeEndsAtThe51stInput) {
  script("text never read\n");
  screen->state().batch_mode = true;
  char buf[8] = "";
  for (int i = 0; i < 50; ++i) ASSERT_EQ(input_at(nullptr, 0, 0, 0, buf, 5), KEY_ESCAPE);
  // The last check accepts a model with no root, no window or no window on the screen: refused
  // inputs must not have put one up.
  EXPECT_EQ(ended([&] { input_at(nullptr, 0, 0, 0, buf, 5); }), -1);  // 255 as an exit code
  EXPECT_TRUE(model().root == nullptr || model().root->first_child == nullptr ||
              model().root->first_child->gui_window == nullptr);
}

// The same F2 is read twice. The first time help_pass makes it come back as KEY_HELP; the second
// time help_pass is off, so it is the mask that hands the key to the program, as 0x8000 + 2.
TEST_F(Headless, FunctionKeyMaskGivesTheCodeAndNoHelp) {
  script("key f2\nkey f2\n");
  model_window *w = window(5, 30);
  input().help_pass = true;  // the program gives the help itself
  EXPECT_EQ(get_window_key(w), KEY_HELP);  // no mask: the help key comes back
  input().help_pass = false;
  set_fkey_mask(w, 0x2);
  EXPECT_EQ(get_window_key(w), 0x8002);
}

// The end of the script comes in two steps. The first input after the last key gets the close key
// and sets the bridge closing, which gives a program the chance to leave by itself; the next input
// ends it with kClosedExitCode.
TEST_F(Headless, ScriptEndGivesEscapeThenTheNextInputEndsWith15) {
  script("code -9\n");
  model_window *w = window(5, 30);
  EXPECT_EQ(get_window_key(w), KEY_RIGHT);
  EXPECT_FALSE(bridge->closing());
  EXPECT_EQ(yes_no_box("Q", 0, "Sure?"), -1);  // the close key
  EXPECT_TRUE(bridge->closing());
  EXPECT_EQ(screen_state().forced_escape, -1);  // the escape-all action ran
  EXPECT_EQ(ended([&] { get_window_key(w); }), kClosedExitCode);
}

// Objects are made with height, width, row and column in that order. The button covers columns 18
// to 23 of row 2, so a click at 2,20 hits it; the field covers columns 1 to 5 of row 3; the grid
// starts at row 4 and takes in 4,3. Nothing lies at 0,28.
TEST_F(Headless, ClicksByWhatIsUnderTheCell) {
  struct Case {
    const char *keys;
    bool field_entry;
    uint32_t window_flags;
    int result;
    uint32_t id;
  } cases[] = {
      {"click 2 20\n", true, 0, KEY_BUTTON, 5},         // a button
      {"click 3 1\n", true, 0, KEY_CLICK, 0},           // another field
      {"click 3 1\n", false, 0, KEY_BUTTON, 0},         // a field during a key read
      {"click 3 1\n", false, WIN_CLICK_CORRECT, KEY_CLICK_CORRECT, 0},
      {"click 4 3\n", false, 0, KEY_GRID_ROW, 30},      // a grid row
      {"dclick 4 3\n", false, 0, KEY_GRID_DOUBLE, 30},
      {"click 0 28\n", true, 0, KEY_CLICK, 0},          // an empty cell
      {"press 5\n", false, 0, KEY_BUTTON, 5},
      {"focus 5\n", false, 0, KEY_FOCUS_MOVED, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    script(c.keys);
    model_window *w = window(6, 30, 0, 0, c.window_flags);
    set_display_text(new_display_object(OBJ_BUTTON, w, 5, 0, 1, 6, 2, 18), "Save", 0);
    set_display_text(new_display_object(OBJ_FIELD, w, 0, 0, 1, 5, 3, 1), "", 0);
    display_object *grid = new_display_object(OBJ_GRID, w, 30, 0, 2, 10, 4, 0);
    set_display_text(grid, nullptr, 0);
    char buf[8] = "ab";
    int r = c.field_entry ? input_at(w, 0, 1, 1, buf, 5) : get_window_key(w);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(input().click_id, c.id);
    if (c.field_entry) {
      EXPECT_STREQ(buf, "ab");  // a click drops the typed text
    }
    free_root_window();
  }
}

// Moving the focus ends the wait just as a press does, so the program must call again, now with
// the button that got the focus. The press names an id and no cell, yet the click position is
// filled in from the button: row 4, column 1, hence 401.
TEST_F(Headless, ButtonWaitFocusesByIdAndReportsAFocusMove) {
  script("focus 2\npress 1\n");
  model_window *w = window(5, 30);
  set_display_text(new_display_object(OBJ_BUTTON, w, 1, 0, 1, 6, 4, 1), "One", 0);
  set_display_text(new_display_object(OBJ_BUTTON, w, 2, 0, 1, 6, 4, 9), "Two", 0);
  EXPECT_EQ(input_button(w, 1), KEY_FOCUS_MOVED);
  EXPECT_EQ(input().click_id, 2u);
  EXPECT_EQ(input_button(w, 2), KEY_BUTTON);
  EXPECT_EQ(input().click_id, 1u);
  EXPECT_EQ(input().click_row * 100 + input().click_column, 401);
}

// With two panes a scroll comes back as KEY_SCROLL, with its action and the id of the region, 44.
// Once the flag is taken off the window, scroll action 2 is turned into a plain Down key.
TEST_F(Headless, ScrollInATwoPaneWindowComesAs29) {
  script("scroll 3\nscroll 2\n");
  model_window *w = window(10, 30, 0, 0, WIN_TWO_PANE);
  new_display_object(OBJ_REGION, w, 44, 0, 5, 30, 2, 0);
  EXPECT_EQ(get_window_key(w), KEY_SCROLL);
  EXPECT_EQ(input().scroll_action, 3);
  EXPECT_EQ(input().click_id, 44u);
  set_window_flags(w, 2, WIN_TWO_PANE);
  EXPECT_EQ(get_window_key(w), KEY_DOWN);
}

// The button exists just while the wait runs, so the dump line comes first in the script to catch
// it. Its 8 columns start at 21 in a window of 30, and the two letters of OK leave 3 blanks on
// each side, which puts the label at column 24.
TEST_F(Headless, AcknowledgeButtonAndItsKeys) {
  script("dump\nkey enter\nkey f2\n");
  model_window *w = window(5, 30, 2, 4, 0, "Orders");
  testing::internal::CaptureStderr();
  EXPECT_EQ(wait_acknowledge(w), 0);
  std::string err = testing::internal::GetCapturedStderr();
  // Eight columns from column 21 of the last row, the label centred.
  EXPECT_NE(err.find("|\n|                        OK\n- button"), std::string::npos) << err;
  EXPECT_NE(err.find("- button 2130706448 4 21 1 8 0xd000 OK\n"), std::string::npos) << err;
  input().help_pass = true;  // as under the help's own window
  EXPECT_EQ(wait_acknowledge(w), KEY_HELP);
  input().help_pass = false;
  EXPECT_EQ(find_display_object(w, OBJ_BUTTON, kAcknowledgeButtonId, -1, -1), nullptr);
}

// Escape and Page Up both give -1, Enter gives 0. The second window has 3 columns, too few for a
// button of 8, so the request goes out as a message instead, and the fourth key answers that.
TEST_F(Headless, AcknowledgeResults) {
  script("key esc\nkey pgup\nkey enter\nkey enter\n");
  model_window *w = window(5, 30);
  EXPECT_EQ(wait_acknowledge(w), -1);
  EXPECT_EQ(wait_acknowledge(w), -1);
  EXPECT_EQ(wait_acknowledge(w), 0);
  model_window *narrow = window(3, 3, 10, 10);
  testing::internal::CaptureStderr();
  EXPECT_EQ(wait_acknowledge(narrow), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "KORVEL-Ru: Press OK to continue\n");
}

// Eight keys answer six boxes. The first three take one key each; the fourth passes over Escape
// and q and takes the capital Y; the last two take Enter and Escape. Results are 1 for Yes, 0 for
// No and -1 for leaving the box.
TEST_F(Headless, ConfirmAnswers) {
  script("text y\ntext n\nkey enter\nkey esc\ntext q\ntext Y\nkey enter\nkey esc\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(screen->confirm_box("T", 0, "One?", false, false), 1);
  EXPECT_EQ(screen->confirm_box("T", 0, "Two?", false, false), 0);
  EXPECT_EQ(screen->confirm_box("T", 0, "Three?", false, false), 1);  // Enter: Yes first
  // Escape without a Cancel button leaves the box up; q is no answer.
  EXPECT_EQ(screen->confirm_box("T", 1, "Four?", false, false), 1);
  EXPECT_EQ(screen->confirm_box("T", 1, "Five?", true, false), 0);  // Enter: No first
  EXPECT_EQ(screen->confirm_box("T", 0, "Six?", true, false), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "T: One?\nT: Two?\nT: Three?\nT: Four?\nT: Five?\nT: Six?\n");
}

// The count is shared by the whole file, so a test that uses it sets it to 0 first.
static int alarms = 0;
static void on_alarm() { ++alarms; }

// The timer is due at 4000 ms. The first clock line brings the time to 3000, so no alarm has run
// when the first Enter arrives; the second brings it to 5000, and the alarm has run once before
// the second Enter is handed over.
TEST_F(Headless, ClockLinesRunTimersBeforeTheNextKey) {
  script("clock 3\nkey enter\nclock 2\nkey enter\n");
  model_window *w = window(5, 30);
  alarms = 0;
  set_alarm_procedure(on_alarm);
  clock.set_timer(0, 4000);
  EXPECT_EQ(get_window_key(w), 0);
  EXPECT_EQ(alarms, 0);
  EXPECT_EQ(get_window_key(w), 0);
  EXPECT_EQ(alarms, 1);
  EXPECT_EQ(clock.clock_ms(), 5000);
  clock.kill_timer(0);
  set_alarm_procedure(nullptr);
}

// A dump is a picture of the window followed by a list of its objects in the order they were made.
// A list line holds kind, id, row, column, height, width, flags and text. Blanks at the end of a
// picture row are left out, and the hidden text on row 5 appears in neither part.
TEST_F(Headless, DumpDrawsEveryKindOfObject) {
  script("dump\nkey esc\n");
  model_window *w = window(6, 24, 1, 1, 0, "Orders");
  print_at(w, 0, 0, 2, "Hi");
  set_display_text(new_display_object(OBJ_FIELD, w, 0, DF_RIGHT, 1, 6, 1, 0), "42", 0);
  set_display_text(new_display_object(OBJ_FIELD, w, 0, DF_PASSWORD, 1, 6, 1, 8), "abc", 0);
  set_display_text(new_display_object(OBJ_BUTTON, w, 9, 0, 1, 4, 1, 16), "Go", 0);
  draw_box_titled(w, "Box", 0, 2, 0, 3, 10);
  set_display_text(new_display_object(OBJ_CHECK, w, 3, DF_CHECKED, 1, 8, 2, 12), "On", 0);
  set_display_text(new_display_object(OBJ_RADIO, w, 4, 0, 1, 8, 3, 12), "Off", 0);
  set_display_text(new_display_object(OBJ_TEXT, w, 0, DF_HIDDEN, 1, 6, 5, 12), "secret", 0);
  testing::internal::CaptureStderr();
  get_window_key(w);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "=== window 6x24 at 1,1: Orders\n"
            "|  Hi\n"
            "|    42  ***     Go\n"
            "|+Box-----+  [x] On\n"
            "||        |  ( ) Off\n"
            "|+--------+\n"
            "|\n"
            "- text 0 0 2 1 2 0x0 Hi\n"
            "- field 0 1 0 1 6 0x20000 42\n"
            "- field 0 1 8 1 6 0x4000000 abc\n"
            "- button 9 1 16 1 4 0x0 Go\n"
            "- box 0 2 0 3 10 0x0 Box\n"
            "- check 3 2 12 1 8 0x800 On\n"
            "- radio 4 3 12 1 8 0x0 Off\n"
            "===\n");
}

TEST_F(Headless, GridColumnsShowTitlesOverCells) {
  script("text 7\nkey enter\ndump\nkey esc\n");
  model_window *w = window(4, 20);
  display_object *grid = new_display_object(OBJ_GRID, w, 30, 0, 3, 20, 0, 0);
  set_display_text(grid, nullptr, 0);
  display_object *col = new_display_object(OBJ_GRID_COLUMN, w, 31, 0, 1, 6, 0, 2);
  // The column is tied to its grid by the grid's id, 30.
  col->owner_id = 30;
  set_display_text(col, "Qty", 0);
  char buf[8] = "";
  EXPECT_EQ(input_grid_cell(col, 0, 1, buf, 5), 1);
  EXPECT_STREQ(buf, "7");
  // A text shown in the cell of grid row 2 goes there; the column stays.
  change_display_object(col, 0, 0, 2, -1, "9");
  testing::internal::CaptureStderr();
  get_window_key(w);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("|  Qty\n|  7\n|  9\n"), std::string::npos) << err;
  EXPECT_NE(err.find("- column 31 0 2 1 6 0x0 Qty"), std::string::npos) << err;
}

// No input is waited for here, so the dump line is still unread when the windows go. Freeing the
// root has to write it first, while there is still a window to draw.
TEST_F(Headless, DumpsPendingAtTheEndAreWrittenWhenTheRootGoes) {
  kor_test::TempDir dir;
  script("dump " + dir.file("screen.txt") + "\n");
  model_window *w = window(2, 10, 0, 0, 0, "Last");
  print_at(w, 0, 0, 0, "Bye");
  screen->free_root_window();
  EXPECT_EQ(kor_test::read_file(dir.file("screen.txt")),
            "=== window 2x10 at 0,0: Last\n|Bye\n|\n- text 0 0 0 1 3 0x0 Bye\n===\n");
}

// The root grows to hold the far corner of the window: 20 + 10 rows and 5 + 100 columns.
TEST_F(Headless, ShownWindowsEnlargeTheRoot) {
  script("");
  window(10, 100, 20, 5);
  EXPECT_EQ(model().root->height, 30);
  EXPECT_EQ(model().root->width, 105);
  EXPECT_EQ(bridge->gui_screen_metric(5), 105 * kCellWidth);
  EXPECT_EQ(bridge->gui_screen_metric(7), 0);
}

// Three calls must make three wake-ups: one when the second runs out, one for the written line and
// one for the closed pipe. A higher count would mean polling. This one waits in real time, not on
// the script clock.
TEST(HeadlessWait, IdleStandardInputBlocksUntilTheNextTimer) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  KeyScript s = KeyScript::from_fd(fds[0]);
  script_event e;
  EXPECT_EQ(s.next(e, 1000), KeyScript::IDLE);  // an idle second
  EXPECT_EQ(s.wakeups(), 1);
  ASSERT_EQ(write(fds[1], "text z\n", 7), 7);
  EXPECT_EQ(s.next(e, -1), KeyScript::EVENT);
  EXPECT_EQ(e.code, 'z');
  // The writing end has to be closed before the last call, since -1 sets no time limit and the
  // call would otherwise wait for ever.
  close(fds[1]);
  EXPECT_EQ(s.next(e, -1), KeyScript::END);
  EXPECT_EQ(s.wakeups(), 3);
  close(fds[0]);
}

// The body runs in a child process, so neither the environment nor the installed front end reaches
// other tests. Two good lines stand before the bad one, and still the run stops inside install().
TEST(HeadlessInstall, AScriptLineThatIsNoTokenStopsTheRunBeforeItStarts) {
  kor_test::TempDir dir;
  dir.write("keys", "line 42\nkey enter\nfrobnicate\n");
  std::string expected = dir.file("keys") + " line 3: unknown key script line: frobnicate";
  EXPECT_EXIT(
      {
        setenv("KORVEL_KEYS", dir.file("keys").c_str(), 1);
        install();
        std::fprintf(stderr, "started\n");
      },
      testing::ExitedWithCode(255), expected);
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
      testing::ExitedWithCode(15), "got 2 42\nthen -1\n");
}

// Standard input is replaced before install(), so that the front end finds the file there. Exit
// code 3 sets a failed reopening apart from the expected 15, and the question mark is escaped
// because the expected output is a regular expression.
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
        screen().get_window_key(nullptr);  // -1: standard input has ended
        screen().get_window_key(nullptr);
      },
      testing::ExitedWithCode(15), "T: Go on\\?\nanswers 1 3 abc\n");
}

// The refused help line must not reach standard error either, so the captured text holds two lines
// for three calls.
TEST_F(Headless, HelpLinesNeverReplaceAMessageOnTheStatusLine) {
  script("");
  testing::internal::CaptureStderr();
  message_line("Record saved");
  EXPECT_EQ(bridge->status_width, 512);
  screen->gui_status_text("Enter the customer");  // a help line
  EXPECT_EQ(bridge->status, "Record saved");
  clear_message_line();
  EXPECT_EQ(bridge->status_width, 256);
  screen->gui_status_text("Enter the customer");
  EXPECT_EQ(bridge->status, "Enter the customer");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Record saved\nEnter the customer\n");
}

// A change of the serial before a wait starts does not end that wait, so the first read still
// returns the waiting q. Only when the alarm changes it during the second wait, at clock 1, does
// KEY_INTERRUPTED come back.
TEST_F(Headless, ANewerWaitInterruptsTheRunningOne) {
  script("text a\n");
  model_window *w = window(5, 30);
  interrupt_input();
  input().input_mode = kModeKeyRead;
  // A wait that finds the serial changed while it pumped ends with -28.
  EXPECT_EQ(put_key('q', 0), 1);
  EXPECT_EQ(get_window_key(w), 'q');
  set_alarm_procedure([] { interrupt_input(); });
  clock.set_timer(0, 1000);
  script("clock 1\n");
  EXPECT_EQ(get_window_key(w), KEY_INTERRUPTED);
  clock.kill_timer(0);
  set_alarm_procedure(nullptr);
}

TEST_F(Headless, CheckBoxesAndReEnteringAField) {
  script("text  \nkey enter\nkey esc\ntext Z\nkey enter\n");
  model_window *w = window(5, 30);
  display_object *box = new_display_object(OBJ_CHECK, w, 12, 0, 1, 8, 1, 1);
  set_display_text(box, "Paid", 0);
  // A blank comes back to the program, which sets the mark; the box
  // leaves its own mark alone.  Enter ends.
  EXPECT_EQ(input_check_button(w, 12, 0), ' ');
  EXPECT_EQ(box->flags & DF_CHECKED, 0u);
  EXPECT_EQ(input_check_button(w, 12, 0), KEY_ENTER);
  // The Escape that follows in the script is still there for the next call, which shows that the
  // unknown id took no key.
  EXPECT_EQ(input_check_button(w, 99, 0), KEY_ESCAPE);  // no such box: nothing read
  EXPECT_EQ(input_check_button(w, 12, 0), KEY_ESCAPE);
  display_object *f = new_display_object(OBJ_FIELD, w, 0, 0, 1, 6, 2, 1);
  set_display_text(f, "abc", 0);
  char buf[8] = "abc";
  // The typed Z replaces the whole of "abc", as it does for selected text in a field, so the
  // length is 1.
  EXPECT_EQ(input_object_text(f, buf, 0), 1);  // the length from the text
  EXPECT_STREQ(buf, "Z");
}

namespace {

// F3 asks for a hot key in a window of its own (here after the box that
// says the command file is missing; Escape leaves it), F12 says there is
// no mail program; both keys are used up, and the wait they ran in knows
// that other waits ran inside it.
TEST_F(Headless, HotKeyPromptAndMailMessage) {
  // F3 uses up the first Enter for the missing command file, then the dump and Escape in the
  // prompt. F12 takes the next Enter for its message, and the last Enter is the one the program
  // gets.
  script("key f3\nkey enter\ndump\nkey esc\nkey f12\nkey enter\nkey enter\n");
  model_window *w = window(5, 30);
  testing::internal::CaptureStderr();
  std::vector<int> keys;
  // The loop calls again for as long as a wait reports that others ran inside it. The bound of 5
  // keeps a wait that reports nothing else from looping for ever.
  for (int k = KEY_INTERRUPTED; k == KEY_INTERRUPTED && keys.size() < 5;) keys.push_back(k = get_window_key(w));
  EXPECT_EQ(keys, (std::vector<int>{KEY_INTERRUPTED, KEY_INTERRUPTED, KEY_ENTER}));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("=== window 3x40 at 18,9: Hot key:\n|\n|Hot key:\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Sorry, KORVEL mail/desk is not available for Windows\n"), std::string::npos)
      << err;
}

}  // namespace
