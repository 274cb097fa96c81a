// The program-information window: its place, rows and notes, the
// program's version text, the parameter list, and the debugger question
// of a level-9 user.
#include <ctime>

#include "runtime/base/text/param_list.h"
#include "runtime/interp/run/run_hooks.h"
#include "tests/runtime/screen/hotkeys/help_fixture.h"

using namespace kor;

namespace help_test {
namespace {

// At file scope because the hook is a plain function pointer, whose target cannot capture the
// fixture. A null argument is logged as (none), which keeps a call without a command apart from no
// call at all.
std::vector<std::string> debugger_calls;
void record_debugger(const char *first) { debugger_calls.push_back(first ? first : "(none)"); }

// Each test alters the filled-in info, queues the keys that end the window and calls
// show_program_info_of. The texts are copied while the window waits or edits its answer, so the
// checks after the call need no live window.
struct ProgramInfo : HelpTest {
  program_info info;
  std::vector<std::string> shown;  // the window's texts while it waits
  std::string place;
  void (*saved_debugger)(const char *) = nullptr;

  void SetUp() override {
    HelpTest::SetUp();
    info.user = "jo";
    info.program = info.screen = true;
    info.cwd = "/work/app";
    info.program_path = "/work/app/so.op6";
    info.params = {"so", "a", "b", "c"};
    info.screen_name = "orders";
    info.primary = "order_head";
    info.file = "/data/sales/orders";
    info.field = "cust_code";
    info.version = "1.12 - Unknown Source of Release";
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 mean December 2026. mktime reads
    // the fields as local time, and a tm_isdst of -1 leaves it to work out daylight saving.
    tm.tm_year = 126, tm.tm_mon = 11, tm.tm_mday = 7, tm.tm_hour = 9, tm.tm_min = 5;
    tm.tm_isdst = -1;
    info.now = std::mktime(&tm);
    bridge.on_wait = [&](model_window *w, uint32_t) { seen(w); };
    bridge.on_edit = [&](display_object *o) { seen(o->window); };
    saved_debugger = run_hooks().debug_command_loop;
    run_hooks().debug_command_loop = record_debugger;
    debugger_calls.clear();
  }
  void TearDown() override {
    run_hooks().debug_command_loop = saved_debugger;
    HelpTest::TearDown();
  }
  void seen(model_window *w) {
    shown = texts(w);
    place = std::to_string(w->height) + "x" + std::to_string(w->width) + " at " +
            std::to_string(w->row) + "," + std::to_string(w->column);
  }
  bool has(const std::string& text) const {
    return std::find(shown.begin(), shown.end(), text) != shown.end();
  }
};

TEST_F(ProgramInfo, TheWindowAndItsRows) {
  bridge.keys = {KEY_ENTER};
  show_program_info_of(info);
  EXPECT_EQ(bridge.count("show Program/Session Information"), 1);
  EXPECT_EQ(place, "17x78 at 5,1");
  // Compared as a whole, so the order of the texts counts as well as their places. The first
  // parameter, so, is left out of the row and the rest are numbered from 1; that text begins with
  // a blank, hence the two blanks after 5,12.
  const std::vector<std::string> expected = {
      "0,1 KORVEL-4GL Business Application Platform",
      "2,2 USER    :",  "2,12 jo",
      "3,2 CWD     :",  "3,12 /work/app",
      "4,2 PROGRAM :",  "4,12 /work/app/so.op6",
      "5,2 PARAMS  :",  "5,12  1) a  2) b  3) c",
      "6,2 SCREEN  :",  "6,12 orders",
      "7,2 PRIMARY :",  "7,12 order_head",
      "8,2 FILE    :",  "8,12 /data/sales/orders",
      "9,2 FIELD   :",  "9,12 cust_code",
      "10,2 VERSION :", "10,12 1.12 - Unknown Source of Release",
      "11,2 4GL     :", "11,12 KORVEL-4GL Release 6.5 v1.5  (BTRIEVE Version)",
      "12,2 TIME    :", "12,12 Mon Dec  7 09:05:00 2026",
  };
  EXPECT_EQ(shown, expected);
  EXPECT_TRUE(debugger_calls.empty());
}

TEST_F(ProgramInfo, WithoutAProgramOnlyTheUserTheReleaseAndTheTime) {
  info.program = info.screen = false;
  bridge.keys = {KEY_ENTER};
  show_program_info_of(info);
  // The heading and three pairs of label and value make 7 texts, so the labels sit at 1, 3 and 5.
  // The rows close up: 4GL moves from row 11 to row 3.
  ASSERT_EQ(shown.size(), 7u);
  EXPECT_EQ(shown[1], "2,2 USER    :");
  EXPECT_EQ(shown[3], "3,2 4GL     :");
  EXPECT_EQ(shown[5], "4,2 TIME    :");
}

TEST_F(ProgramInfo, NotesBesideTheScreenAndThePrimary) {
  // A note stands in column 40 unless the name reaches that far: the 30 characters of the long
  // name fill columns 12 to 41, and its note moves to 44.
  struct Case {
    bool customised, filter, user_sort;
    std::string name;
    std::vector<std::string> notes;
  } cases[] = {
      {true, false, false, "orders", {"6,40 (Customised Screen!)"}},
      {true, true, false, "orders", {"6,40 (Customised & Filtered Screen!)"}},
      {false, false, true, "orders", {"7,40 (User Sort/Filter)"}},
      {true, false, false, "a_screen_with_a_long_name_here",
       {"6,44 (Customised Screen!)"}},
  };
  for (const Case& c : cases) {
    info.customised = c.customised;
    info.custom_filter = c.filter;
    info.user_sort = c.user_sort;
    info.screen_name = c.name;
    bridge.keys = {KEY_ENTER};
    show_program_info_of(info);
    std::vector<std::string> notes;
    // Leaves out the 4GL row, whose (BTRIEVE Version) is no note. The PARAMS row has closing
    // parentheses only and so does not match.
    for (const std::string& t : shown)
      if (t.find("(") != std::string::npos && t.find("BTRIEVE") == std::string::npos)
        notes.push_back(t);
    EXPECT_EQ(notes, c.notes) << c.name;
  }
}

TEST_F(ProgramInfo, TheCustomisationFileRow) {
  info.custom_file = "/work/app/so.qvd";
  bridge.keys = {KEY_ENTER};
  show_program_info_of(info);
  EXPECT_TRUE(has("12,2 QVD FILE:"));
  EXPECT_TRUE(has("12,12 /work/app/so.qvd"));
}

TEST_F(ProgramInfo, VersionTexts) {
  const char *none[3] = {"", "", ""};
  const char *dicts[3] = {"D1", "", "D3"};
  // The texts are joined with slashes and an empty one keeps its place, as in D1//D3. When all
  // three are empty the parentheses go too.
  EXPECT_EQ(program_version_text("$Header: so.spl,v 1.12 2001/06/21 10:00:00 jo Exp $", none, 0),
            "1.12 - Unknown Source of Release");
  EXPECT_EQ(program_version_text(nullptr, none, 0), "Unknown - Unknown Source of Release");
  EXPECT_EQ(program_version_text("Release 3", none, 0x4000),
            "Release 3 - Customer Local Version");
  EXPECT_EQ(program_version_text("2.0", dicts, 0), "2.0 (D1//D3) - Unknown Source of Release");
}

TEST_F(ProgramInfo, ParameterListsThatDoNotFitEndWithDots) {
  EXPECT_EQ(format_param_list({"so", "a", "b", "c"}, 299), " 1) a  2) b  3) c");
  EXPECT_EQ(format_param_list({"so"}, 60), "");
  std::vector<std::string> many = {"so"};
  for (int i = 0; i < 10; ++i) many.push_back("parameter" + std::to_string(i));
  // Three entries take 14 + 15 + 15 = 44 characters and the dots with their two blanks 5 more, 49
  // in all. A fourth entry would reach 59 and leave no room for the dots.
  std::string line = format_param_list(many, 60);
  EXPECT_EQ(line, " 1) parameter0  2) parameter1  3) parameter2  ...");
  EXPECT_LT(line.size(), 60u);
}

TEST_F(ProgramInfo, ALevelNineUserIsAskedAboutTheDebugger) {
  info.security_level = 9;
  // The key of a typed answer equals the length of its text, 9 for ;la sales. A semicolon with
  // text after it reaches the debugger whole; yes or a semicolon alone calls it with a null
  // pointer.
  struct Case {
    std::vector<int> keys;
    std::vector<std::string> typed;
    std::vector<std::string> calls;
  } cases[] = {
      {{9}, {";la sales"}, {";la sales"}},
      {{3}, {"yes"}, {"(none)"}},
      {{1}, {";"}, {"(none)"}},
      {{0}, {}, {}},              // the preset N
      {{KEY_ESCAPE}, {}, {}},
  };
  for (const Case& c : cases) {
    debugger_calls.clear();
    bridge.keys = c.keys;
    bridge.typed = c.typed;
    show_program_info_of(info);
    EXPECT_TRUE(has("16,29 Enter debugger (or debugger command) [Y/N]?"));
    EXPECT_TRUE(has("16,73 N"));
    EXPECT_EQ(debugger_calls, c.calls) << (c.typed.empty() ? "N" : c.typed[0]);
  }
}

TEST_F(ProgramInfo, ALevelEightUserOnlyAcknowledges) {
  info.security_level = 8;
  bridge.keys = {KEY_ENTER};
  show_program_info_of(info);
  EXPECT_EQ(bridge.count("edit"), 0);
  EXPECT_FALSE(has("16,29 Enter debugger (or debugger command) [Y/N]?"));
  EXPECT_TRUE(debugger_calls.empty());
}

}  // namespace
}  // namespace help_test
