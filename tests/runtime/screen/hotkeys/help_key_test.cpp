// The help keys in stages: the help line, the field's documentation from
// the dictionary (paged in its window, or a manual reference), the
// program's manual; the documentation found through KORDICT; and what a
// user sees when there is no help.
#include "tests/runtime/screen/hotkeys/help_fixture.h"

using namespace kor;

namespace help_test {
namespace {

// Each test sets up a field, a program and files on disk, then presses a help key through
// hot_key_action. What the user would see is read back from the pending message, the bridge's
// calls, the message boxes or the recording opener.
struct HelpKey : HelpTest {
  std::string dict;
  void SetUp() override {
    // Must come first: the base SetUp resets test_program and creates the directory that dict
    // points into.
    HelpTest::SetUp();
    dict = dir.file("dict/sales");
    test_program.present = true;
    test_program.dict_paths[0] = dict;
  }
  // The field being entered: cust_code, id 10 of the first dictionary,
  // with its help line pending, as field entry leaves them.
  void enter_field(const char *help_line = "Customer code") {
    // Passing nullptr leaves no help line pending, so the first help key goes straight on to the
    // dictionary. The field names dictionary 0, which is dict_paths[0], and id 10, the id that
    // help_text writes.
    help_state_t& h = help_state();
    h.new_context = true;
    h.pending = help_line ? help_line : "";
    h.has_field = true;
    h.field = help_field{"cust_code", 0, 10, "", 0};
  }
  // 13 lines of help text for field 10.
  std::vector<Line> help_text(int count) {
    std::vector<Line> lines;
    for (int i = 1; i <= count; ++i) lines.push_back({2, 10, i, "Line " + std::to_string(i)});
    return lines;
  }
};

TEST_F(HelpKey, FirstTheHelpLineThenTheDictionaryHelpPaged) {
  documentation(dict, help_text(13));
  enter_field();
  // The first press is used up by the pending help line; no window is shown until the second.
  EXPECT_EQ(hot_key_action(KEY_HELP), 0);
  EXPECT_EQ(screen_state().pending_message, "Customer code");
  EXPECT_EQ(bridge.count("show Help for field"), 0);

  std::vector<std::vector<std::string>> pages;
  // The hook runs at each wait for a key, so every page is captured while it is on screen.
  bridge.on_wait = [&](model_window *w, uint32_t) { pages.push_back(texts(w)); };
  bridge.keys = {KEY_ENTER, KEY_ENTER};
  EXPECT_EQ(hot_key_action(KEY_HELP), 0);
  EXPECT_EQ(bridge.count("show Help for field: cust_code"), 1);
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(pages[0].size(), 11u);  // rows 1 to 11 of the 14-row window
  EXPECT_EQ(pages[0].front(), "1,2 Line 1");
  EXPECT_EQ(pages[0].back(), "11,2 Line 11");
  EXPECT_EQ(pages[1], (std::vector<std::string>{"1,2 Line 12", "2,2 Line 13"}));
  EXPECT_TRUE(nothing_opened());
}

TEST_F(HelpKey, TheHelpWindowSitsAtRowEightAcrossTheScreen) {
  documentation(dict, help_text(1));
  enter_field(nullptr);
  std::string place;
  bridge.on_wait = [&](model_window *w, uint32_t) {
    place = std::to_string(w->height) + "x" + std::to_string(w->width) + " at " +
            std::to_string(w->row) + "," + std::to_string(w->column) + " flags " +
            std::to_string(w->flags & 8);
  };
  bridge.keys = {KEY_ENTER};
  EXPECT_EQ(hot_key_action(KEY_HELP), 0);
  EXPECT_EQ(place, "14x80 at 8,0 flags 8");
}

TEST_F(HelpKey, HelpKeyUnderTheWindowOpensTheManual) {
  manual("korvel");
  documentation(dict, help_text(2));
  enter_field(nullptr);
  // The window is left with the help key instead of Enter, and that leads on to the manual.
  bridge.keys = {KEY_HELP};
  EXPECT_EQ(hot_key_action(KEY_HELP), 0);
  EXPECT_EQ(opened(), manuals + "/korvel.chm|\n");
}

TEST_F(HelpKey, CtrlF1NeverOpensAManual) {
  manual("korvel");
  enter_field(nullptr);
  help_state().field.dict_index = -1;  // a program field: no dictionary help
  EXPECT_EQ(hot_key_action(KEY_CTRL_HELP), 0);
  EXPECT_EQ(screen_state().pending_message, "Sorry, no help found on this topic");
  // The manual is installed, so an opener run here would be recorded.
  EXPECT_TRUE(nothing_opened());
  // F1 on the same field goes on to the manual.
  EXPECT_EQ(hot_key_action(KEY_F1_HELP), 0);
  EXPECT_EQ(opened(), manuals + "/korvel.chm|\n");
}

TEST_F(HelpKey, AManualReferenceOpensThatManualAndListsNothing) {
  manual("sales");
  // The type 7 record names the manual after its comma. The type 2 line for the same id would be
  // listed in a window if the reference did not win.
  documentation(dict, {{7, 10, 0, " 120, sales"}, {2, 10, 1, "Not shown"}});
  enter_field(nullptr);
  EXPECT_EQ(hot_key_action(KEY_HELP), 0);
  EXPECT_EQ(opened(), manuals + "/sales.chm|\n");
  EXPECT_EQ(bridge.count("show Help for field"), 0);
}

TEST_F(HelpKey, AMissingDocumentationFileSaysSoThenTheManual) {
  manual("korvel");
  enter_field(nullptr);
  EXPECT_EQ(hot_key_action(KEY_HELP), 0);
  // No documentation was written for dict, so opening it fails; the box comes first and the manual
  // still follows.
  ASSERT_EQ(screen.boxes.size(), 1u);
  EXPECT_EQ(screen.boxes[0].substr(screen.boxes[0].find('|')),
            "|Sorry, can't open dictionary documentation file");
  EXPECT_EQ(opened(), manuals + "/korvel.chm|\n");
}

TEST_F(HelpKey, TheProgramsOwnManualAtItsTopic) {
  manual("orders");
  test_program.manual = "orders";
  test_program.topic = 7;
  EXPECT_EQ(hot_key_action(KEY_HELP), 0);
  EXPECT_EQ(opened(), manuals + "/orders.chm|\n");
}

TEST_F(HelpKey, KordictFindsADictionaryCompiledElsewhere) {
  documentation(dict, help_text(1));
  // Only the last component counts, and SALES matches the sales of KORDICT despite the case.
  test_program.dict_paths[0] = "/compiled/on/another/machine/SALES";
  ScopedEnv env("KORDICT", dict);
  enter_field(nullptr);
  bridge.keys = {KEY_ENTER};
  EXPECT_EQ(hot_key_action(KEY_HELP), 0);
  EXPECT_EQ(bridge.count("show Help for field: cust_code"), 1);
}

TEST_F(HelpKey, DictEnvNameTakesTheVariableWhoseLastComponentMatches) {
  // KORDICT or KORUSRDICT is returned whole when its last component matches. Otherwise the result
  // is the path's own last component, cut to 19 characters as in the fourth case.
  struct Case {
    const char *kordict, *korusrdict, *path, *expected;
  } cases[] = {
      {"/opt/dict/sales", "", "/old/Sales", "/opt/dict/sales"},
      {"/opt/dict/main", "/home/u/sales", "/old/sales", "/home/u/sales"},
      {"/opt/dict/main", "", "/old/sales", "sales"},
      {"", "", "/x/a_dictionary_name_too_long", "a_dictionary_name_t"},
      {"", "", "plain", "plain"},
  };
  for (const Case& c : cases) {
    ScopedEnv a("KORDICT", c.kordict), b("KORUSRDICT", c.korusrdict);
    EXPECT_EQ(dict_env_name(c.path), c.expected) << c.path;
  }
}

TEST_F(HelpKey, NoHelpAnywhere) {
  test_program.present = false;
  EXPECT_EQ(hot_key_action(KEY_HELP), 0);
  EXPECT_EQ(screen_state().pending_message, "Sorry, no help found on this topic");
}

TEST_F(HelpKey, TheLastHelpLineComesBackWhenNothingElseHelps) {
  test_program.present = false;
  enter_field();
  help_state().field.dict_index = -1;
  EXPECT_EQ(hot_key_action(KEY_HELP), 0);
  // Without clearing both, the last check could pass on the message left by the first press.
  clear_message_line();
  screen_state().pending_message.clear();
  EXPECT_EQ(hot_key_action(KEY_HELP), 0);
  EXPECT_EQ(screen_state().pending_message, "Customer code");
}

}  // namespace
}  // namespace help_test
