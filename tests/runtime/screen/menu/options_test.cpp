// Options over built tables, seen in the screen model: the buttons of a
// SCREEN's and a MENU's options (labels, states, the function-key mask),
// options run from inside a field by their hot key or a click, and the
// menu log's line at a fixed clock.
#include <cstdlib>
#include <filesystem>

#include "runtime/base/dates/clock.h"
#include "runtime/base/dates/dates.h"
#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/menu/menu.h"
#include "tests/runtime/screen/entry/entry_fixture.h"

namespace {

using namespace entry_test;
namespace O = rc::option_record;

// The tests append options to a DETAIL, draw them through display_menu_screen and read the
// resulting buttons back from the window, or run an option's body and look at what it changed. An
// option's record ties the steps together: it holds label, style, hot key, body and log text, and
// its offset is also the id of the drawn button. Bodies add to one numeric field, so its value
// shows whether an option ran. Each test builds its options first, then makes the window ready,
// then draws, runs or logs.
struct LabelCase {
  const char *label;
  const char *shown;  // the button's text, trailing blanks cut
  int width;
};

struct Options : EntryTest {
  uint32_t mode = 0;
  uint32_t counter = 0;
  void SetUp() override {
    EntryTest::SetUp();
    mode = b.add_mode("entry", 0x4002);
    counter = b.add_field("counter", exec_test::kNum, 'N');
  }
  // An OPTION appended to the DETAIL: its record through rec.
  uint32_t option(uint32_t row, uint32_t column, const std::string& label, uint16_t style = 0,
                  uint32_t hot_key = 0, uint32_t *rec = nullptr) {
    uint32_t r = b.op_alloc(O::size);
    b.set(r, O::row, row);
    b.set(r, O::column, column);
    b.set(r, O::title, literal(label));
    // Zero means no hot key. Any other number also needs the HOT_KEY style bit, and a nonzero
    // style is marked in look as present.
    if (hot_key) style |= O::HOT_KEY;
    if (style) b.set(r, O::look, O::LOOK_STYLE);
    b.set(r, O::style, style);
    b.set(r, O::hot_key, hot_key);
    uint32_t op = b.add_op(detail, rc::OPTION);
    b.set(op, rc::op_option::record, r);
    b.set(op, rc::op_option::length, O::size);
    if (rec) *rec = r;
    return op;
  }
  // An out-of-line body that adds add to counter.
  void body_adding(uint32_t rec, double add) {
    // Builds counter = counter + add as two chains: the sum pushes the field and the number and
    // adds them, and the assignment takes that sum. The record keeps only the start of the
    // assignment.
    Chain sum, body;
    b.add_field_push(sum, counter);
    b.add_number(sum, add);
    b.add_op(sum, rc::ADD);
    b.add_assign(body, counter, sum.first);
    b.set(rec, O::body, body.first);
  }
  // The mode list gets exactly one entry, which is also the current one, so a test can tell
  // whether running an option put both back.
  kor::model_window *ready_with_modes() {
    kor::model_window *w = ready();
    top.modes.push_back(mode);
    top.current_mode = mode;
    return w;
  }
  kor::display_object *button(kor::model_window *w, uint32_t id) {
    return kor::find_display_object(w, kor::OBJ_BUTTON, id, -1, -1);
  }
  // Draws the unit's options as kind (SCREEN or MENU) and checks each button.
  void check_labels(int kind, const std::vector<LabelCase>& cases) {
    std::vector<uint32_t> recs;
    for (const LabelCase& c : cases) {
      uint32_t rec = 0;
      // Each option gets its own row, from 5 down, and its record is kept because the button is
      // looked up by it.
      option(5 + static_cast<uint32_t>(recs.size()), 10, c.label, 0, 0, &rec);
      recs.push_back(rec);
    }
    b.set(proc, ot::proc::proc_flags, static_cast<uint32_t>(kind));
    kor::model_window *w = ready_with_modes();
    kor::display_menu_screen(proc);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      kor::display_object *o = button(w, recs[i]);
      ASSERT_NE(o, nullptr) << cases[i].label;
      EXPECT_EQ(text_of(o), cases[i].shown) << cases[i].label;
      EXPECT_EQ(o->width, cases[i].width) << cases[i].label;
      // The lookup flag is expected on a SCREEN's buttons and must be absent from a MENU's.
      EXPECT_EQ((o->flags & kor::DF_LOOKUP) != 0, kind == ot::proc::SCREEN) << cases[i].label;
    }
  }
};

TEST_F(Options, AScreenButtonLosesItsSingleMarkers) {
  // A doubled & stays doubled in the text but counts as one column: "&Save && exit" becomes "Save
  // && exit", shown as "Save & exit", which is 4+1+1+1+4 = 11 wide.
  check_labels(ot::proc::SCREEN,
               {{"&Save && exit", "Save && exit", 11}, {"plain", "plain", 5}, {"&Go", "Go", 2}});
}

TEST_F(Options, AMenuButtonGetsAMarkerAndTheWidestLabelsWidth) {
  // "  go on" is the widest at 7, leading blanks included, so all three buttons are 7 wide; the
  // marker takes no column. An unmarked label gets its marker before the first letter, which is
  // also capitalised, while "E&xit" keeps its own.
  check_labels(ot::proc::MENU,
               {{"quit", "&Quit", 7}, {"  go on", "  &Go on", 7}, {"E&xit", "E&xit", 7}});
  EXPECT_EQ(kor::label_mnemonic("&Quit"), 'Q');
  // The doubled & is passed over, so G is the mnemonic. Without any marker it is the first
  // nonblank letter, in its own case.
  EXPECT_EQ(kor::label_mnemonic("A&&B &Go"), 'G');
  EXPECT_EQ(kor::label_mnemonic("  plain"), 'p');
}

TEST_F(Options, HotKeysFillTheFunctionKeyMaskUpTo24) {
  option(5, 10, "Five", O::HIDDEN, 5);
  option(6, 10, "Far", 0, 25);
  option(7, 10, "Two", 0, 2);
  kor::model_window *w = ready_with_modes();
  kor::display_menu_screen(proc);
  // Hot key n sets bit n-1: 5 gives bit 4 and 2 gives bit 1. Key 25 sets nothing, and a hidden
  // option still counts.
  EXPECT_EQ(w->fkey_mask, (1u << 4) | (1u << 1));
  EXPECT_TRUE(w->flags & kor::WIN_FKEY_MASK);
  EXPECT_EQ(count(w, kor::OBJ_BUTTON), 2);  // the hidden option has none
}

TEST_F(Options, AClickOnAButtonRunsItsOptionFromTheField) {
  uint32_t name = b.add_field("name", 10, 'A');
  uint32_t field = accept(name, 4, 20);
  uint32_t clicked = 0;
  option(6, 30, "Add ten", 0, 0, &clicked);
  body_adding(clicked, 10);
  ready_with_modes();
  kor::display_menu_screen(proc);
  // A click on the button, then Esc.
  bridge.keys = {-26, -1};
  int edits = 0;
  bridge.on_edit = [&](kor::display_object *) {
    // Only the first edit names a clicked button; the second one ends on Esc, which accept_loop
    // returns as -1.
    if (++edits == 1) kor::input().click_id = clicked;
  };
  EXPECT_EQ(kor::accept_loop(proc, field, 2, nullptr, false, false), -1);
  EXPECT_EQ(number(counter), 10);
  EXPECT_EQ(edits, 2);  // the field again after the option
  // The mode list is back, and the option-run flags are gone.
  ASSERT_EQ(top.modes.size(), 1u);
  EXPECT_EQ(top.current_mode, mode);
  EXPECT_EQ(top.flags & 0x900u, 0u);
}

// A function key from a field (0x8000 | n) runs the option with that hot key.
TEST_F(Options, RunOptionAtRunsTheOptionOfAHotKey) {
  uint32_t rec = 0;
  option(6, 10, "Add one", 0, 5, &rec);
  body_adding(rec, 1);
  ready_with_modes();
  // Starts true so that the false below proves the call writes it.
  bool moved = true;
  // No option has hot key 6. Both calls return 0, so the counter is what shows whether a body ran.
  EXPECT_EQ(kor::run_option_at(0x8006, false, &moved), 0);
  EXPECT_FALSE(moved);
  EXPECT_EQ(number(counter), 0);
  EXPECT_EQ(kor::run_option_at(0x8005, true, &moved), 0);
  EXPECT_TRUE(moved);
  EXPECT_EQ(number(counter), 1);
  EXPECT_EQ(top.current_mode, mode);
}

struct MenuLog : Options {
  kor_test::TempDir home;
  std::string old_korvel;
  void SetUp() override {
    Options::SetUp();
    if (const char *k = std::getenv("KORVEL")) old_korvel = k;
    std::filesystem::create_directories(home.file("lib"));
    // KORVEL must change before the install directories are reset, here and in TearDown, so that
    // paths found under the previous value are not used again.
    setenv("KORVEL", (home.path() + "/").c_str(), 1);
    kor::reset_install_dirs();
    kor::user_profile().login = "tester";
  }
  void TearDown() override {
    // The fixed clock is process-wide and would otherwise reach later tests.
    kor::clear_clock();
    if (old_korvel.empty()) unsetenv("KORVEL");
    else setenv("KORVEL", old_korvel.c_str(), 1);
    kor::reset_install_dirs();
    Options::TearDown();
  }
  std::string log() const { return kor_test::read_file(home.file("lib/menu.log")); }
};

TEST_F(MenuLog, OneLineWithTheStartAndEndTimes) {
  uint32_t sales = 0, quit = 0;
  uint32_t sales_op = option(5, 10, "Sales", 0, 0, &sales);
  b.set(sales, O::log_text, b.savetext("Sales"));
  uint32_t quit_op = option(6, 10, "&Quit", 0, 0, &quit);
  // The log text is the title itself, marker included, yet the line must say "Quit".
  b.set(quit, O::log_text, b.get(quit, O::title));
  ready_with_modes();
  // The line's first field is this path without directory and extension: so_menu.
  frame.path = "/apps/orders/so_menu.op6";
  top.layout_word = 8;  // labels padded: the log takes the label without them
  // 21 June 2001 10:00:00 UTC (TZ=UTC in the tests' environment).
  kor::set_clock((static_cast<int64_t>(kor::date_make(21, 6, 2001)) - kor::kDayOf1970) * 86400 + 36000);
  // Taken before the clock moves on 7 seconds, which gives 10:00:00 as the start and 10:00:07 as
  // the end.
  int64_t start = kor::now_local();
  kor::advance_clock(7);
  kor::log_menu_option(sales_op, start);
  EXPECT_EQ(log(), "so_menu|Sales|tester|0|21-JUN-2001|10:00:00|21-JUN-2001|10:00:07|\n");
  kor::log_menu_option(quit_op, start);
  // The second call must append, so its line is read from after the first newline.
  EXPECT_EQ(log().substr(log().find('\n') + 1),
            "so_menu|Quit|tester|0|21-JUN-2001|10:00:00|21-JUN-2001|10:00:07|\n");
}

TEST_F(MenuLog, ALogThatCannotBeOpenedIsReported) {
  uint32_t sales = 0;
  uint32_t op = option(5, 10, "Sales", 0, 0, &sales);
  b.set(sales, O::log_text, b.savetext("Sales"));
  ready_with_modes();
  // A directory in the log's place makes the open fail whatever the user's permissions, even for
  // root.
  std::filesystem::create_directories(home.file("lib/menu.log"));
  kor::log_menu_option(op, kor::now_local());
  EXPECT_NE(said().find("Can't open menu logging file (Is a directory)"), std::string::npos) << said();
}

}  // namespace

namespace {

TEST_F(Options, APictureButtonKeepsThePathFoundAlongKorpath) {
  kor_test::TempDir pictures;
  kor_test::write_file(pictures.file("go.bmp"), "BM");
  const char *old = std::getenv("KORPATH");
  // Copied because setenv may invalidate the pointer getenv returned.
  std::string saved = old ? old : "";
  // The first directory does not hold the picture, so the search has to go on to the second.
  setenv("KORPATH", ("/nowhere:" + pictures.path()).c_str(), 1);
  uint32_t rec = 0;
  option(5, 10, "Go", 0, 0, &rec);
  b.set(rec, O::look, O::LOOK_BITMAP);
  b.set(rec, O::bitmap, literal("go.bmp"));
  b.set(rec, O::bitmap_pushed, literal("missing.bmp"));
  kor::model_window *w = ready_with_modes();
  kor::display_menu_screen(proc);
  // Restored before the assertions, since a failing ASSERT leaves the test at once.
  if (old) setenv("KORPATH", saved.c_str(), 1);
  else unsetenv("KORPATH");
  kor::display_object *o = button(w, rec);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->height, 1);
  // The size comes from the record, not the label: "Go" alone would be 2 wide.
  EXPECT_EQ(o->width, 1);
  // Checked first because the next line reads the path, a zero-terminated string at offset 2,
  // straight from this buffer.
  ASSERT_GE(o->aux.size(), 262u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(o->aux.data() + 2)), pictures.file("go.bmp"));
  EXPECT_EQ(text_of(o), "Go");
}

}  // namespace
