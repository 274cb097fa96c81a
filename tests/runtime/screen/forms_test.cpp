// Entry forms: which fields are entered in entry and correction mode, the
// accept sweep of End, the checks' answers, the help-key routine and the
// moves by screen place.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "tests/runtime/screen/dialog_fixture.h"

using namespace kor;

namespace {

struct Forms : Dialogs {
  static constexpr int kFields = 4;
  std::array<dialog_field, kFields> fields{};
  std::array<std::array<char, 16>, kFields> values{};
  model_window *w = nullptr;
  // Fields of width 11 at these places.
  void make(std::initializer_list<std::pair<int, int>> places) {
    w = window(12, 60);
    int i = 0;
    for (auto [row, column] : places) {
      dialog_field& f = fields[i];
      f = dialog_field{};
      f.row = row;
      f.column = column;
      f.width = 11;
      f.value = values[i].data();
      std::snprintf(f.value, 16, "v%d", i);
      ++i;
    }
  }
  // The places of the fields entered, in order.
  Strings entered() const {
    Strings out;
    for (const std::string& c : bridge.calls)
      if (c.rfind("edit ", 0) == 0) out.push_back(c.substr(5));
    return out;
  }
};

TEST_F(Forms, AllFieldsDisabledGivesZeroWithoutInput) {
  make({{1, 1}, {2, 1}});
  int32_t off = 0, hidden = -1;
  fields[0].enable = &off;
  fields[1].enable = &hidden;
  EXPECT_EQ(dialog_form_entry(w, fields.data(), 2, 1), 0);
  EXPECT_TRUE(entered().empty());
  // Both are drawn; the hidden one without its text.
  EXPECT_EQ(snapshot(w), (Strings{"window 12x60 at 0,0 0x0", "1 1,1 1x10 0x0 v0",
                                  "1 2,1 1x10 0x0 "}));
}

TEST_F(Forms, EndAcceptsTheFormInCorrectionModeAndStopsAtMandatoryFieldsInEntryMode) {
  make({{1, 1}, {2, 1}, {3, 1}});
  bridge.keys = {KEY_PAGE_DOWN};
  EXPECT_EQ(dialog_form_entry(w, fields.data(), 3, 0), KEY_PAGE_DOWN);
  EXPECT_EQ(entered(), Strings{"1,1"});
  EXPECT_TRUE(form_accept_switch());
  // In entry mode a field without a check is mandatory and stops the sweep.
  bridge.calls.clear();
  bridge.keys = {KEY_PAGE_DOWN, KEY_ESCAPE};
  EXPECT_EQ(dialog_form_entry(w, fields.data(), 3, 1), KEY_ESCAPE);
  EXPECT_EQ(entered(), (Strings{"1,1", "2,1"}));
}

TEST_F(Forms, TypedValuesAreTrimmedAndAPendingEndAccepts) {
  make({{1, 1}, {2, 1}});
  fields[0].check = fields[1].check = [](char *) { return 0; };
  bridge.keys = {6};
  bridge.typed = {"abc \t  "};
  // The entry was ended by End after typing.
  bridge.on_edit = [](display_object *) { input().pending_flags = PK_END; };
  EXPECT_EQ(dialog_form_entry(w, fields.data(), 2, 0), KEY_PAGE_DOWN);
  EXPECT_STREQ(values[0].data(), "abc");
  EXPECT_EQ(entered(), Strings{"1,1"});
  EXPECT_EQ(input().pending_flags, 0);  // taken by the form
}

TEST_F(Forms, ChecksKeepAcceptOrRedraw) {
  make({{1, 1}, {2, 1}, {3, 1}});
  int asked = 0;
  // 1 the first time: "Data Mandatory" and the field again; then 3, which
  // redraws the form with a value the check changed.
  fields[0].check = [&](char *) {
    if (++asked == 1) return 1;
    std::snprintf(values[2].data(), 16, "changed");
    return 3;
  };
  fields[1].check = [](char *) { return 2; };  // accepts: the third is only checked
  int third_checked = 0;
  fields[2].check = [&](char *) { return ++third_checked, 0; };
  std::vector<Strings> at_edit;
  bridge.on_edit = [&](display_object *o) { at_edit.push_back(snapshot(o->window)); };
  bridge.keys = {KEY_ENTER, KEY_ENTER, KEY_ENTER};
  EXPECT_EQ(dialog_form_entry(w, fields.data(), 3, 0), KEY_PAGE_DOWN);
  EXPECT_EQ(entered(), (Strings{"1,1", "1,1", "2,1"}));
  EXPECT_EQ(third_checked, 1);
  EXPECT_EQ(bridge.count("status 1 Data Mandatory"), 1);
  ASSERT_EQ(at_edit.size(), 3u);
  // Redrawn before the second field is entered.
  EXPECT_NE(std::find(at_edit[2].begin(), at_edit[2].end(), "1 3,1 1x10 0x0 changed"),
            at_edit[2].end());
  // During a sweep a check answering 1 stops it without the message.
  bridge.calls.clear();
  bridge.on_edit = nullptr;
  fields[0].check = [](char *) { return 0; };
  fields[1].check = [](char *) { return 1; };
  bridge.keys = {KEY_PAGE_DOWN, KEY_ESCAPE};
  EXPECT_EQ(dialog_form_entry(w, fields.data(), 3, 0), KEY_ESCAPE);
  EXPECT_EQ(entered(), (Strings{"1,1", "2,1"}));
  EXPECT_EQ(bridge.count("status 1 Data Mandatory"), 0);
}

TEST_F(Forms, CorrectionModeMovesByScreenPlace) {
  make({{1, 10}, {3, 2}, {3, 20}, {5, 18}});
  EXPECT_EQ(dialog_field_above(fields.data(), 4, 3), 2);  // row 3, closest column
  EXPECT_EQ(dialog_field_above(fields.data(), 4, 0), 3);  // wraps to the lowest row
  EXPECT_EQ(dialog_field_below(fields.data(), 4, 0), 1);
  EXPECT_EQ(dialog_field_below(fields.data(), 4, 3), 0);  // wraps to the highest
  EXPECT_EQ(dialog_next_field(fields.data(), 4, 1), 2);
  EXPECT_EQ(dialog_next_field(fields.data(), 4, 3), 0);
  EXPECT_EQ(dialog_prev_field(fields.data(), 4, 0), 3);
  int32_t off = 0;
  fields[2].enable = &off;  // skipped by up and down
  EXPECT_EQ(dialog_field_above(fields.data(), 4, 3), 1);
  fields[2].enable = nullptr;
  bridge.keys = {KEY_UP, KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN, KEY_ESCAPE};
  EXPECT_EQ(dialog_form_entry(w, fields.data(), 4, 0), KEY_ESCAPE);
  EXPECT_EQ(entered(), (Strings{"1,10", "5,18", "3,20", "3,2", "3,20", "5,18"}));
}

TEST_F(Forms, EntryModeGoesBackInListOrder) {
  make({{1, 1}, {2, 1}});
  fields[0].check = fields[1].check = [](char *) { return 0; };
  bridge.keys = {KEY_UP, KEY_ENTER, KEY_BACK_TAB, KEY_ENTER, KEY_ENTER};
  EXPECT_EQ(dialog_form_entry(w, fields.data(), 2, 1), 0);
  // Up in the first field beeps and stays.
  EXPECT_EQ(entered(), (Strings{"1,1", "1,1", "2,1", "1,1", "2,1"}));
  EXPECT_EQ(bridge.count("beep"), 1);
}

TEST_F(Forms, ClicksMoveToTheFieldUnderTheMouse) {
  make({{1, 1}, {4, 30}});
  w->row = 2;
  w->column = 5;
  input().click_row = 2 + 4;
  input().click_column = 5 + 35;  // inside the second field
  bridge.keys = {KEY_CLICK, KEY_ESCAPE};
  EXPECT_EQ(dialog_form_entry(w, fields.data(), 2, 0), KEY_ESCAPE);
  EXPECT_EQ(entered(), (Strings{"1,1", "4,30"}));
  EXPECT_EQ(dialog_field_at_mouse(w, fields.data(), 2, 0), 1);
  input().click_column = 5 + 41;  // past its width
  EXPECT_EQ(dialog_field_at_mouse(w, fields.data(), 2, 0), 0);
}

TEST_F(Forms, HelpKeyRoutineAndOtherKeys) {
  make({{1, 1}});
  fields[0].check = [](char *) { return 0; };
  std::vector<int> helped;
  fields[0].help_key = [&](int index) {
    helped.push_back(index);
    return helped.size() == 2 ? 5 : 0;  // the second call leads to the check
  };
  // While the field waits, the help keys reach the program as -5.
  std::vector<int> passed;
  bridge.on_edit = [&](display_object *) { passed.push_back(hot_key_action(KEY_CTRL_HELP)); };
  bridge.keys = {KEY_HELP, KEY_RIGHT, KEY_DOUBLE_CLICK};
  EXPECT_EQ(dialog_form_entry(w, fields.data(), 1, 1), 0);
  EXPECT_EQ(helped, (std::vector<int>{0, 0}));
  EXPECT_EQ(bridge.count("beep"), 1);  // Right in entry mode
  EXPECT_EQ(passed, (std::vector<int>{KEY_HELP, KEY_HELP, KEY_HELP}));
  EXPECT_FALSE(input().help_pass);
  EXPECT_EQ(hot_key_action(KEY_CTRL_HELP), 0);  // the system's help, used up
  // Without a routine the help key only beeps.
  fields[0].help_key = nullptr;
  passed.clear();
  bridge.keys = {KEY_HELP, KEY_ENTER};
  EXPECT_EQ(dialog_form_entry(w, fields.data(), 1, 0), 0);
  EXPECT_EQ(bridge.count("beep"), 2);
  EXPECT_EQ(passed, (std::vector<int>{0, 0}));
}

TEST_F(Forms, EscapeInAMultiLineFieldKeepsWhatItsControlHolds) {
  make({{1, 1}});
  fields[0].lines = 3;
  fields[0].input_length = 15;
  draw_form_fields(w, fields.data(), 1);
  display_object *o = find_display_object(w, OBJ_FIELD, 0, 1, 1);
  ASSERT_NE(o, nullptr);
  *static_cast<std::string *>(o->control) = "two\nlines";
  bridge.keys = {KEY_ESCAPE};
  EXPECT_EQ(dialog_form_entry(w, fields.data(), 1, 0), KEY_ESCAPE);
  EXPECT_STREQ(values[0].data(), "two\nlines");
}

TEST_F(Forms, HelpLinesGoToTheirFields) {
  make({{1, 1}, {2, 1}});
  fields[0].help = "Customer number";
  fields[1].help_message = kMsgCancel;  // from the catalogue
  fields[0].check = fields[1].check = [](char *) { return 0; };
  bridge.keys = {KEY_ENTER, KEY_ENTER};
  EXPECT_EQ(dialog_form_entry(w, fields.data(), 2, 0), 0);
  EXPECT_EQ(find_display_object(w, OBJ_FIELD, 0, 1, 1)->help_line, "Customer number");
  EXPECT_EQ(find_display_object(w, OBJ_FIELD, 0, 2, 1)->help_line, "Cancel");
}

}  // namespace
