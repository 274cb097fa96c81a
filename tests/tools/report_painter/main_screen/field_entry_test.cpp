// The painter's dialog field entry driven by key scripts on the headless
// front end: a preset text kept by Enter, a blank that empties a form
// field, End accepting the rest of a dialog, Up and Down, and the Y/N
// field's refusal of other letters.
#include "tests/gui/headless/headless_fixture.h"
#include "tools/report_painter/main_screen/main_screen.h"
#include "tools/report_painter/run/messages.h"

namespace {

namespace rp = kor::rpaint;

struct FieldEntry : HeadlessRun {
  void SetUp() override {
    HeadlessRun::SetUp();
    rp::set_painter_messages();
    rp::field_entry() = rp::FieldEntry{};
  }
  void TearDown() override {
    rp::field_entry() = rp::FieldEntry{};
    HeadlessRun::TearDown();
  }
};

struct EntryCase {
  const char *keys;
  bool form;
  const char *text;
  int result;
  const char *answer;
};

TEST_F(FieldEntry, TheGeneralFieldAnswersByItsConventions) {
  const EntryCase cases[] = {
      {"key enter\n", false, "abc", 3, "abc"},          // Enter keeps the preset
      {"key enter\nline xy\n", false, "", 2, "xy"},     // an empty field waits for text
      {"line  \n", true, "abc", 0, ""},                 // a blank empties a form field
      {"line  \n", false, "abc", 1, " "},
      {"key f4\n", true, "abc", -3, ""},                // End accepts the form
      {"key up\n", false, "abc", -7, ""},
      {"key down\n", true, "abc", -8, ""},
      {"key down\nkey enter\n", false, "abc", 3, "abc"},  // outside a form Down stays
      {"key home\n", false, "abc", -1, ""},
      {"key pgup\n", true, "abc", -2, ""},
  };
  for (const EntryCase& c : cases) {
    SetUp();
    script(c.keys);
    kor::model_window *w = window(5, 40);
    rp::field_entry().dialog_as_form = c.form;
    rp::field_entry().answer.clear();
    EXPECT_EQ(rp::dialog_field_input(w, 1, 1, 6, c.text), c.result) << c.keys;
    if (c.result >= 0) {
      EXPECT_EQ(rp::field_entry().answer, c.answer) << c.keys;
    }
    TearDown();
  }
}

TEST_F(FieldEntry, EndInTheFirstFieldAcceptsTheOthersUnchanged) {
  script("key f4\nline never\n");
  kor::model_window *w = window(5, 40);
  EXPECT_EQ(rp::dialog_field_input(w, 1, 1, 6, "one"), 3);
  EXPECT_EQ(rp::field_entry().answer, "one");
  EXPECT_EQ(rp::dialog_field_input(w, 2, 1, 6, "two"), 3);
  EXPECT_EQ(rp::field_entry().answer, "two");
  EXPECT_EQ(rp::dialog_field_input(w, 3, 1, 6, "three"), 5);
  EXPECT_EQ(rp::field_entry().answer, "three");
  EXPECT_TRUE(rp::field_entry().accept_rest);
}

TEST_F(FieldEntry, ThePlainFieldTakesItsTextOnEnterAndDropsBlanks) {
  script("key enter\nline   \nkey down\n");
  kor::model_window *w = window(5, 40);
  EXPECT_EQ(rp::plain_field_input(w, 1, 1, 6, "abc"), 3);
  EXPECT_EQ(rp::field_entry().answer, "abc");
  EXPECT_EQ(rp::plain_field_input(w, 1, 1, 6, "abc"), 0);
  EXPECT_EQ(rp::field_entry().answer, "");
  EXPECT_EQ(rp::plain_field_input(w, 1, 1, 6, "abc"), -8);
}

TEST_F(FieldEntry, TheYesNoFieldRefusesOtherLettersAndWaitsAgain) {
  script("line q\nline n\nkey enter\n");
  kor::model_window *w = window(5, 40);
  testing::internal::CaptureStderr();
  EXPECT_EQ(rp::yes_no_field(w, 1, 1, true), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(" Enter Y or N only"), std::string::npos) << err;
  EXPECT_EQ(rp::yes_no_field(w, 1, 1, true), 1);  // Enter takes the default
}

}  // namespace
