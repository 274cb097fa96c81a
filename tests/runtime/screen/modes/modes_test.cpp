// Screen modes over built tables: which modes a screen offers, the mode
// list with its customisation, the mode line in the screen model, the
// ways a mode becomes current, keys of the mode loop, and the texts at
// the ends of the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/install/user.h"
#include "runtime/data/objects/objects.h"
#include "runtime/interp/frames/procedure.h"
#include "runtime/screen/modes/modes.h"
#include "tests/runtime/screen/entry/entry_fixture.h"

namespace {

namespace ot = kor::optab;
namespace mf = kor::optab::mode_flag;
namespace pr = kor::optab::proc;
using Chain = kor_test::OptabBuilder::Chain;

// Fixture for tests that build a screen's tables and then ask the mode code about them. The order
// matters: records go in through the builder first, built() then makes them ready and fills
// top.modes, and only after that can layout_mode_line draw buttons and set_mode_states enable,
// disable or hide them.
struct ModesTest : entry_test::EntryTest {
  void SetUp() override {
    EntryTest::SetUp();
    // The read-only flag and the user profile live outside the fixture, so a value set by one
    // test, or by one case of a loop, would still hold in the next unless it is put back here.
    kor::object_state().server_read_only = false;
    kor::user_profile() = kor::UserProfile{};
  }
  // Several tests call this by hand, followed by a new builder and SetUp, to give every case of a
  // loop a fresh screen. It must therefore leave the fixture ready to be set up again.
  void TearDown() override {
    kor::object_state().server_read_only = false;
    kor::user_profile() = kor::UserProfile{};
    EntryTest::TearDown();
  }
  // A mode record with its prompt, put on the screen's list unless asked.
  uint32_t mode(const std::string& name, uint16_t flags, const std::string& prompt = "",
                bool listed = true) {
    // An empty prompt falls back to the name, so a test that only looks at names can leave it out.
    // With listed false the record exists in the tables but not on the screen's list, as the
    // ~-custom template needs.
    uint32_t m = b.add_mode(name, flags);
    b.set(m, ot::mode::prompt, literal(prompt.empty() ? name : prompt));
    if (listed) b.add_unit_mode(proc, m);
    return m;
  }
  // The setup functions in the table of offered modes get only a ModesTest reference and reach the
  // table builder through this.
  kor_test::OptabBuilder& builder() { return b; }
  // The standard data modes of a record screen.
  void standard_modes() {
    // Tests index top.modes by this order when nothing is dropped: 0 find, 1 next, 2 prev, 3
    // entry, 4 correct, 5 remove. Changing the order here breaks those indexes.
    mode("find", 0x4010, "Find");
    mode("next", 0x4020, "Next");
    mode("prev", 0x4040, "Prev");
    mode("entry", 0x4002, "Entry");
    mode("correct", 0x4005, "Correct");
    mode("remove", 0x4009, "Remove");
  }
  // Set by primary() and kept so that a test can later change the PRIMARY's run-time flags through
  // object_info(cust). It is 0 until primary() has run.
  uint32_t cust = 0;
  // Makes the screen a record screen over a new object of the given type, with one key. A case
  // that wants no keys has to overwrite the count after this call.
  uint32_t primary(char type = 'I') {
    uint32_t o = b.add_object("cust", type, 20);
    b.set(proc, pr::primary, o);
    b.set(proc, pr::primary_keys, 1);
    return cust = o;
  }
  // A chain that yields the number 0, which counts as false when it stands as a WHEN.
  uint32_t false_condition() { return number_chain(0); }
  // Every record and flag the list depends on must be set before this call, because the list is
  // built here once. The custom text is the screen's customisation, empty for none.
  kor::ScreenFrame& built(const std::string& custom = "") {
    ready(custom);
    kor::build_screen_modes(proc, 0, 0);
    return top;
  }
  // Lists what is in the mode list, whether or not it has a button: hidden and disabled modes are
  // included, modes that are not offered are not.
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const kor::mode_entry& e : top.modes) n.push_back(e.name);
    return n;
  }
  // The texts of the message boxes shown.
  std::vector<std::string> box_texts() const {
    // What stands up to the first bar is cut off. A box without a bar is kept whole, since npos +
    // 1 wraps round to 0.
    std::vector<std::string> t;
    for (const std::string& b : model_screen.boxes) t.push_back(b.substr(b.find('|') + 1));
    return t;
  }
  std::string current() const {
    // A negative current_entry means that no mode is current. It has to be tested before the cast,
    // which would turn it into a huge index.
    return top.current_entry < 0 ? "" : top.modes[static_cast<size_t>(top.current_entry)].name;
  }
  // The mode buttons in the window: "label row,col" with the selected one starred.
  std::vector<std::string> buttons() {
    // Walks the window's objects from the oldest on, so buttons come out in the order they were
    // made. Hidden buttons are not filtered out here, unlike in the visible() helper of the
    // own-buttons test.
    std::vector<std::string> out;
    for (kor::display_object *o = kor::as_model(top.window)->oldest; o; o = o->newer) {
      if (o->type != kor::OBJ_BUTTON) continue;
      char text[100] = {};
      kor::get_display_text(o, text, sizeof text);
      out.push_back(std::string(text) + " " + std::to_string(o->row) + "," +
                    std::to_string(o->column) + ((o->flags & kor::DF_CURRENT) ? "*" : ""));
    }
    return out;
  }
};

using Strings = std::vector<std::string>;

// --- Offered modes -------------------------------------------------------------

TEST_F(ModesTest, WithoutPrimaryOrSelectNoModeThatNeedsRecords) {
  // There is no primary() call, so find, next, prev and remove have no records to work on and drop
  // out. Entry is then the first in the list and becomes current.
  standard_modes();
  built();
  EXPECT_EQ(names(), (Strings{"entry", "correct"}));
  EXPECT_EQ(current(), "entry");
}

// Each case puts a single mode on a fresh screen and checks the answer of mode_offered: 1 for
// offered, 0 for not. The third answer, -1 for a false WHEN, is covered by the next test.
TEST_F(ModesTest, OfferedModesByScreen) {
  struct Case {
    const char *what;
    uint16_t flags;
    std::function<void(ModesTest&)> setup;
    int offered;
  };
  // Some cases are meant to be read in pairs. On a plain SELECT 0x4002 is refused but 0x0002 is
  // offered, so the 0x4000 bit makes the difference; on a read-only database find stays while
  // entry and duplicate go.
  const std::vector<Case> cases = {
      {"next-scr on a record screen", 0x4080, [](ModesTest& t) { t.primary(); }, 0},
      {"prev-scr on a record screen", 0x4100, [](ModesTest& t) { t.primary(); }, 0},
      {"next-scr on REVIEW", 0x4080,
       [](ModesTest& t) { t.primary(); t.builder().set(t.proc, pr::review_flags, pr::review); }, 1},
      {"find on I", 0x4010, [](ModesTest& t) { t.primary('I'); }, 1},
      {"find on M", 0x4010, [](ModesTest& t) { t.primary('M'); }, 1},
      {"find on S", 0x4010, [](ModesTest& t) { t.primary('S'); }, 0},
      {"find dropped", 0x4010,
       [](ModesTest& t) { t.primary(); t.builder().set(t.proc, pr::proc_flags, pr::SCREEN | 0x0008); }, 0},
      {"find on SAME without keys", 0x4010,
       [](ModesTest& t) {
         // primary() writes a key count of 1, so the 0 must come after it.
         t.primary();
         t.builder().set(t.proc, pr::primary_keys, 0);
         t.builder().set(t.proc, pr::proc_flags, pr::SCREEN | pr::primary_same);
       }, 0},
      {"find with GROUP BY", 0x4010,
       [](ModesTest& t) {
         uint32_t s = t.builder().add_select();
         t.builder().set(s, ot::select_rec::group, t.literal("x"));
         t.builder().set(t.proc, pr::select, s);
       }, 0},
      {"find with HAVING", 0x4010,
       [](ModesTest& t) {
         uint32_t s = t.builder().add_select();
         t.builder().set(s, ot::select_rec::having, t.literal("x"));
         t.builder().set(t.proc, pr::select, s);
       }, 0},
      {"find on a SELECT", 0x4010, [](ModesTest& t) { t.builder().set(t.proc, pr::select, t.builder().add_select()); }, 1},
      {"remove on S", 0x4009, [](ModesTest& t) { t.primary('S'); }, 0},
      {"remove on M", 0x4009, [](ModesTest& t) { t.primary('M'); }, 1},
      {"remove on a SELECT", 0x4009, [](ModesTest& t) { t.builder().set(t.proc, pr::select, t.builder().add_select()); }, 0},
      {"entry on a SELECT", 0x4002, [](ModesTest& t) { t.builder().set(t.proc, pr::select, t.builder().add_select()); }, 0},
      {"entry on a FOR UPDATE SELECT", 0x4002,
       [](ModesTest& t) { t.builder().set(t.proc, pr::select, t.builder().add_select(ot::select_rec::for_update)); }, 1},
      {"a plain mode on a SELECT", 0x0002,
       [](ModesTest& t) { t.builder().set(t.proc, pr::select, t.builder().add_select()); }, 1},
      {"entry on a read-only database", 0x4002,
       [](ModesTest& t) { t.primary(); kor::object_state().server_read_only = true; }, 0},
      {"duplicate on a read-only database", 0xC005,
       [](ModesTest& t) { t.primary(); kor::object_state().server_read_only = true; }, 0},
      {"find on a read-only database", 0x4010,
       [](ModesTest& t) { t.primary(); kor::object_state().server_read_only = true; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old screen is taken down before its builder is replaced, and SetUp then works on the new
    // tables. The case's setup and the mode record follow, and ready() comes last, once the tables
    // are complete.
    TearDown();
    b = kor_test::OptabBuilder();
    SetUp();
    c.setup(*this);
    uint32_t m = mode("m", c.flags);
    ready();
    EXPECT_EQ(kor::mode_offered(proc, m), c.offered);
  }
}

TEST_F(ModesTest, SecurityAndWhen) {
  primary();
  uint32_t high = mode("high", 0x4005);
  // The user's level must reach the mode's: 4 against 5 gives 0, and 5 against 5 is enough and
  // gives 1.
  b.set(high, ot::mode::security, 5);
  uint32_t off = mode("off", 0x4005);
  b.set(off, ot::mode::when, false_condition());
  uint32_t plain = mode("plain", 0x4005);
  built();
  // The level is changed after the list was built, which works because mode_offered is asked
  // directly and looks at the profile at each call.
  kor::user_profile().security_level = 4;
  EXPECT_EQ(kor::mode_offered(proc, high), 0);
  kor::user_profile().security_level = 5;
  EXPECT_EQ(kor::mode_offered(proc, high), 1);
  // A false WHEN gives -1 and not 0, so a caller can tell a mode that is switched off for now from
  // one the screen does not offer.
  EXPECT_EQ(kor::mode_offered(proc, off), -1);
  EXPECT_EQ(kor::mode_offered(proc, plain), 1);
}

TEST_F(ModesTest, AllWhensFalseGiveNoList) {
  primary();
  // One false WHEN among usable modes leaves the mode listed, as the next test shows. When they
  // are all false the whole list is empty and no mode is current.
  b.set(mode("a", 0x4005), ot::mode::when, false_condition());
  b.set(mode("b", 0x4009), ot::mode::when, false_condition());
  built();
  EXPECT_TRUE(top.modes.empty());
  EXPECT_EQ(top.current_mode, 0u);
}

TEST_F(ModesTest, FalseWhenIsListedButDrawnDisabled) {
  primary();
  standard_modes();
  // Both modes have a false WHEN and both are listed, but only the ALWAYS-SHOW one gets a button.
  // Audit appears in names() and not in buttons().
  b.set(mode("audit", 0x0000, "Audit"), ot::mode::when, false_condition());
  uint32_t shown = mode("show", 0x0200, "Show");  // ALWAYS-SHOW
  b.set(shown, ot::mode::when, false_condition());
  built();
  EXPECT_EQ(names(), (Strings{"find", "next", "prev", "entry", "correct", "remove", "audit", "show"}));
  kor::layout_mode_line(proc, false);
  kor::set_mode_states(0);
  // Each label starts one column after the end of the one before: Find at 1 is 4 wide, so Entry is
  // at 6, then 6+5+1 = 12, 12+7+1 = 20 and 20+6+1 = 27. Next and prev take no room.
  EXPECT_EQ(buttons(), (Strings{"Find 19,1*", "Entry 19,6", "Correct 19,12", "Remove 19,20", "Show 19,27"}));
  EXPECT_TRUE(kor::mode_disabled(top.modes.back()));
  EXPECT_FALSE(kor::mode_disabled(top.modes[3]));
  EXPECT_FALSE(kor::mode_disabled(top.modes[4]));
  // Correct and Remove need a current record: none once the PRIMARY is at its start.
  kor::object_info(cust).obj_flags |= kor::of_at_start;
  // The states are worked out again after the flag changes. Entry needs no current record and
  // stays enabled.
  kor::set_mode_states(0);
  EXPECT_TRUE(kor::mode_disabled(top.modes[4]));
  EXPECT_TRUE(kor::mode_disabled(top.modes[5]));
  EXPECT_FALSE(kor::mode_disabled(top.modes[3]));
}

// --- The mode list ---------------------------------------------------------------

TEST_F(ModesTest, FirstCurrentModeSkipsShowAndSteps) {
  primary();
  // The first three modes are all passed over when the current one is picked, so the choice falls
  // on the fourth. With no find on the list SF_HAS_FIND stays off, while correct is enough for
  // SF_ENTERS.
  mode("~-show", 0x1000, "Show");
  mode("next", 0x4020);
  mode("prev", 0x4040);
  mode("correct", 0x4005);
  built();
  EXPECT_EQ(current(), "correct");
  EXPECT_TRUE(top.flags & kor::SF_ENTERS);
  EXPECT_FALSE(top.flags & kor::SF_HAS_FIND);
}

TEST_F(ModesTest, PromptForSearchStartsOnTheFirst) {
  primary();
  // With this flag next and prev get buttons too, which moves the later ones: Entry stands at 16
  // here and not at 6.
  b.set(proc, pr::proc_flags, pr::SCREEN | 0x0800);
  standard_modes();
  built();
  EXPECT_EQ(current(), "find");
  EXPECT_TRUE(top.flags & kor::SF_HAS_FIND);
  kor::layout_mode_line(proc, false);
  EXPECT_EQ(buttons(), (Strings{"Find 19,1*", "Next 19,6", "Prev 19,11", "Entry 19,16",
                                "Correct 19,22", "Remove 19,30"}));
}

TEST_F(ModesTest, InheritedModeIsTheCallersCurrentOne) {
  primary();
  standard_modes();
  built();
  // A copy of the frame plays the calling screen. Its own previous link is cut so that the chain
  // of frames ends there.
  kor::ScreenFrame caller = top;
  caller.previous = nullptr;
  top.previous = &caller;
  kor::set_current_mode(caller, 4);  // correct
  // With DP_CALLER_MODE the list shrinks to the one mode current in the caller, although this
  // screen has six of its own. DP_NO_MODES below leaves it empty.
  kor::build_screen_modes(proc, kor::DP_CALLER_MODE, 0);
  EXPECT_EQ(names(), (Strings{"correct"}));
  EXPECT_EQ(current(), "correct");
  kor::build_screen_modes(proc, kor::DP_NO_MODES, 0);
  EXPECT_TRUE(top.modes.empty());
  // The caller is a local variable, so the link to it must be gone before the test returns and
  // TearDown runs.
  top.previous = nullptr;
}

TEST_F(ModesTest, CustomisationAddsSuppressesRelabelsAndPicksTheDefault) {
  primary();
  standard_modes();
  // Added modes need this record as their template, so it is made but kept off the list; the next
  // test shows what happens without it.
  mode("~-custom", 0, "Custom", false);
  // The customisation drops remove, relabels entry, adds two modes and names the default. The
  // second added mode has no name and is known by its text, Audit. The default wins over find,
  // which would otherwise be current as the first in the list.
  built("mode\n{\nname = remove\nsuppress = true\n}\n"
        "mode\n{\nname = entry\ntext = \"New &entry\"\nhelpline = \"Add one\"\n}\n"
        "mode\n{\nname = xray\ntext = X-ray\nadd = true\ncurrency = true\n}\n"
        "mode\n{\ntext = Audit\nadd = true\n}\n"
        "window\n{\ndefault = correct\n}\n");
  EXPECT_EQ(names(), (Strings{"find", "next", "prev", "entry", "correct", "xray", "Audit"}));
  EXPECT_EQ(current(), "correct");
  const kor::mode_entry& xray = top.modes[5];
  EXPECT_TRUE(xray.custom);
  EXPECT_EQ(xray.flags, uint32_t{mf::currency});
  // Added modes get button ids one after the other, in the order they are written.
  EXPECT_EQ(top.modes[6].button_id, xray.button_id + 1);
  EXPECT_EQ(kor::mode_label(top.modes[3]), "New &entry");
  EXPECT_EQ(kor::mode_help(top.modes[3]), "Add one");
  kor::layout_mode_line(proc, false);
  // The ampersand that marks a letter takes no column: "New &entry" is 9 wide, so Correct starts
  // at 6+9+1 = 16.
  EXPECT_EQ(buttons(), (Strings{"Find 19,1", "New &entry 19,6", "Correct 19,16*", "X-ray 19,24",
                                "Audit 19,30"}));
}

TEST_F(ModesTest, CustomModesWithoutTheirTemplate) {
  primary();
  standard_modes();
  built("mode\n{\nname = xray\ntext = X-ray\nadd = true\n}\n");
  // The message comes once and the standard modes are left as they were; only the added mode is
  // dropped.
  EXPECT_EQ(box_texts(), (Strings{"Could not find ~-custom definition - custom modes not shown"}));
  EXPECT_EQ(names(), (Strings{"find", "next", "prev", "entry", "correct", "remove"}));
}

// --- The mode line ---------------------------------------------------------------

TEST_F(ModesTest, LabelWidths) {
  EXPECT_EQ(kor::mode_label_width("Find"), 4);
  EXPECT_EQ(kor::mode_label_width("&Find"), 4);
  // A doubled ampersand is drawn as one, giving R&D with 3 columns. One followed by a blank marks
  // no letter and is drawn, so "a & b" keeps its 5.
  EXPECT_EQ(kor::mode_label_width("R&&D"), 3);
  EXPECT_EQ(kor::mode_label_width("a & b"), 5);
}

TEST_F(ModesTest, LabelsWrapAtTheRightEdge) {
  primary();
  // These positions count from 1 and the buttons' from 0, so 17,60 becomes 16,59. Amendment starts
  // at 59+10+1 = 70 and ends at column 78; Review would start at 80, so it goes to the next row,
  // at the column where the line began.
  b.set(proc, pr::prompts_row, 17);
  b.set(proc, pr::prompts_col, 60);
  mode("one", 0x4005, "Correction");
  mode("two", 0x4005, "Amendment");
  mode("three", 0x4005, "Review");
  built();
  kor::layout_mode_line(proc, false);
  EXPECT_EQ(buttons(), (Strings{"Correction 16,59*", "Amendment 16,70", "Review 17,59"}));
}

TEST_F(ModesTest, EveryModeHiddenLaysOutAgainWithAllShown) {
  primary();
  // Next and prev normally get no button. Here that would leave the mode line empty, so both are
  // drawn after all.
  mode("next", 0x4020, "Next");
  mode("prev", 0x4040, "Prev");
  built();
  kor::layout_mode_line(proc, false);
  EXPECT_EQ(buttons(), (Strings{"Next 19,1*", "Prev 19,6"}));
}

// A screen with its own OK and Cancel: while a mode enters, the mode
// buttons are put aside and the OK and Cancel usable; afterwards the
// other way round.
TEST_F(ModesTest, OwnButtonsTakeTheModeLinesPlaceDuringEntry) {
  primary();
  standard_modes();
  built();
  // Set before the layout and the first show_ok_cancel, so that both work on a screen that has its
  // own buttons.
  top.flags |= kor::SF_OWN_BUTTONS;
  kor::layout_mode_line(proc, false);
  kor::show_ok_cancel(0);
  kor::show_ok_cancel(1);  // left disabled by an earlier CONFIRM
  // Unlike buttons(), this leaves out hidden objects and marks disabled ones, since the test is
  // about which of the two sets can be seen and used.
  auto visible = [&] {
    Strings out;
    for (kor::display_object *o = kor::as_model(top.window)->oldest; o; o = o->newer) {
      if (o->type != kor::OBJ_BUTTON || (o->flags & kor::DF_HIDDEN)) continue;
      char text[100] = {};
      kor::get_display_text(o, text, sizeof text);
      out.push_back(std::string(text) + ((o->flags & kor::DF_DISABLED) ? " off" : ""));
    }
    return out;
  };
  kor::set_mode_states(-1);
  EXPECT_EQ(visible(), (Strings{"OK", "Cancel"}));
  // A mode whose button is put aside cannot be used either, until the states are set back with 0.
  EXPECT_FALSE(kor::mode_usable(top.modes[0]));
  kor::set_mode_states(0);
  EXPECT_EQ(visible(), (Strings{"Find", "Entry", "Correct", "Remove"}));
  EXPECT_TRUE(kor::mode_usable(top.modes[0]));
  kor::set_mode_states(1);  // a find: the mode line greyed, no OK or Cancel
  EXPECT_EQ(visible(), (Strings{"Find off", "Entry off", "Correct off", "Remove off"}));
}

// --- Choosing the current mode -------------------------------------------------

TEST_F(ModesTest, LeftOnTheFirstUsableModeGoesToTheLast) {
  primary();
  standard_modes();
  built();
  kor::layout_mode_line(proc, false);
  kor::set_mode_states(0);
  EXPECT_EQ(current(), "find");
  // Moving goes round in both directions: back from the first button reaches the last, and on from
  // the last returns to the first.
  kor::previous_mode();
  EXPECT_EQ(current(), "remove");
  kor::next_mode();  // past the hidden next and prev
  EXPECT_EQ(current(), "find");
  kor::next_mode();
  EXPECT_EQ(current(), "entry");
  // A disabled mode is passed over.
  kor::object_info(cust).obj_flags |= kor::of_at_end;
  // With the PRIMARY at its end there is no current record, so correct and remove are disabled.
  // The step on from entry passes both and comes round to find.
  kor::set_mode_states(0);
  kor::next_mode();
  EXPECT_EQ(current(), "find");
}

TEST_F(ModesTest, LettersChooseAndRunModes) {
  primary();
  b.set(proc, pr::proc_flags, pr::SCREEN | 0x0800);
  mode("a", 0x0000, "&Alpha");
  mode("b", 0x0000, "Apple");
  mode("c", 0x0000, "Be&ta");
  mode("d", 0x0000, "R&&D");
  built();
  kor::layout_mode_line(proc, false);
  // A result of 1 means that the letter fits one mode, which is made current and is to be run; 0
  // means move only, or no match at all.
  EXPECT_EQ(kor::select_mode_by_letter('t'), 1);
  EXPECT_EQ(current(), "c");
  // Case does not matter, and a label without a mark answers to its first letter, so both Alpha
  // and Apple fit. The search goes on from the current mode and round, so a second press moves
  // from one to the other.
  EXPECT_EQ(kor::select_mode_by_letter('A'), 0);  // two modes: move only
  EXPECT_EQ(current(), "a");
  EXPECT_EQ(kor::select_mode_by_letter('a'), 0);
  EXPECT_EQ(current(), "b");
  EXPECT_EQ(kor::select_mode_by_letter('r'), 1);  // "&&" marks nothing
  EXPECT_EQ(current(), "d");
  // No match also returns 0, so the beep is what tells it apart. Earlier calls are cleared to
  // count only this one.
  bridge.calls.clear();
  EXPECT_EQ(kor::select_mode_by_letter('z'), 0);
  EXPECT_EQ(current(), "d");
  EXPECT_EQ(bridge.count("beep"), 1);
}

TEST_F(ModesTest, SelectByFlagsAndByClick) {
  primary();
  standard_modes();
  built();
  kor::layout_mode_line(proc, false);
  kor::set_mode_states(0);
  EXPECT_EQ(kor::select_mode_by_flags(mf::next, true), 0);
  EXPECT_EQ(current(), "next");  // hidden, yet current
  EXPECT_EQ(kor::select_mode_by_flags(mf::next_scr, true), -1);
  // Entry has one of these two bits and correct the other, but no mode has both, so nothing is
  // found.
  EXPECT_EQ(kor::select_mode_by_flags(0x0006, true), -1);
  kor::input().click_id = 0;
  kor::input().click_row = 19;
  kor::input().click_column = 7;  // inside "Entry" at 19,6
  // Starts as true so that the check below proves the call itself cleared it: this click selects
  // the mode without running it.
  bool ran = true;
  EXPECT_EQ(kor::select_mode_by_click(0, &ran), 0);
  EXPECT_FALSE(ran);
  EXPECT_EQ(current(), "entry");
}

// --- The mode loop's keys --------------------------------------------------------

TEST_F(ModesTest, KeysWithoutMeaningAndRefusedGridCommands) {
  primary();
  standard_modes();
  built();
  kor::user_profile().rights = 0x10;
  // The loop takes its keys from this script, and the -1 at the end makes it return 0. The six
  // keys before it must give exactly one beep and four message boxes.
  bridge.keys = {-60, -34, -35, -43, -46, -28, -1};
  EXPECT_EQ(kor::mode_loop(proc, true), 0);
  EXPECT_EQ(bridge.count("beep"), 1);
  EXPECT_EQ(box_texts(),
            (Strings{"Sorry, you do not have Column Sort/Filter privilege - see Administrator",
                     "Sorry, you do not have Column Sort/Filter privilege - see Administrator",
                     "Sorry, you do not have Column Sort/Filter/Aggregate privilege",
                     "Sorry, column highlights are not supported in this version"}));
}

TEST_F(ModesTest, ArrowKeysMoveBetweenButtonsOnly) {
  primary();
  standard_modes();
  built();
  // From Find the three keys come to one step forward in all, to Entry, without a stop on the
  // hidden next and prev. The loop lays out the mode line itself, so no layout call is needed
  // before it.
  bridge.keys = {-9, ' ', 8, -1};
  EXPECT_EQ(kor::mode_loop(proc, true), 0);
  EXPECT_EQ(current(), "entry");
  EXPECT_EQ(buttons(), (Strings{"Find 19,1", "Entry 19,6*", "Correct 19,12", "Remove 19,20"}));
}

// A FORM-ENTRY screen brings its fields' enabled states up to date by their
// WHEN at every turn of the loop; another screen leaves them alone.
TEST_F(ModesTest, FormEntryFieldStatesFollowTheirWhenInTheLoop) {
  for (bool form : {true, false}) {
    SCOPED_TRACE(form ? "FORM-ENTRY" : "plain");
    TearDown();
    b = kor_test::OptabBuilder();
    SetUp();
    primary();
    standard_modes();
    uint32_t sent = b.add_field("sent", 1, 'A');
    uint32_t rec = 0;
    uint32_t box = check_box(sent, 3, 5, &rec);
    // The WHEN is put on the check box's own record, which check_box hands back through rec, and
    // must be there before built().
    b.set(rec, kor::oprec::check_box_record::when, false_condition());
    if (form) b.set(proc, pr::entry_flags, 0x0004);
    built();
    kor::model_window *w = kor::as_model(top.window);
    kor::display_accept_field(decode(box), false, kor::kNoExtraAttributes, kor::AV_CURRENT, false);
    // The field was placed at 3,5 counted from 1; the model counts from 0, so it is found at 2,4.
    kor::display_object *o = at(w, kor::OBJ_CHECK, 2, 4);
    ASSERT_TRUE(o);
    // The field starts out enabled in both cases, so if it is disabled afterwards, the loop did
    // it. The key before -1 gives the loop a further turn.
    if (o->flags & kor::DF_DISABLED) kor::change_display_object(o, 2, kor::DF_DISABLED, -1, -1, nullptr);
    bridge.keys = {-28, -1};
    EXPECT_EQ(kor::mode_loop(proc, true), 0);
    EXPECT_EQ(static_cast<bool>(at(w, kor::OBJ_CHECK, 2, 4)->flags & kor::DF_DISABLED), form);
  }
}

// A PRIMARY that reads through a scroll log, on a screen without a query,
// is given a log of its own at the first turn of the loop: 18-byte
// positions, restarted, no repositioning pending, and no entry while the
// PRIMARY has no current record.  Other objects get none.
TEST_F(ModesTest, ScrollLogForAPrimaryWithoutAQuery) {
  for (bool held : {true, false}) {
    SCOPED_TRACE(held ? "server-held" : "local");
    TearDown();
    b = kor_test::OptabBuilder();
    SetUp();
    primary();
    standard_modes();
    built();
    // A reference, so the checks below see what the loop changed in the object.
    kor::ObjectInfo& info = kor::object_info(cust);
    info.obj_flags |= kor::of_at_start;  // no current record
    if (held) info.obj_flags |= kor::of_server_held | kor::of_reposition;
    bridge.keys = {-28, -1};
    // Run through the helper so that a program that ends inside the loop is reported as a failure
    // with its messages.
    exec_test::Ended e = run([&] { EXPECT_EQ(kor::mode_loop(proc, true), 0); });
    ASSERT_FALSE(e.ended) << said();
    auto *log = static_cast<kor::scroll_log *>(info.scroll_log);
    if (!held) {
      // A local PRIMARY reads without a scroll log, so the remaining checks do not apply to it.
      EXPECT_EQ(log, nullptr);
      continue;
    }
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->entry_size, 18);
    EXPECT_EQ(log->count, 0);
    EXPECT_TRUE(info.obj_flags & kor::of_log_restarted);
    EXPECT_FALSE(info.obj_flags & kor::of_reposition);
    // Kept at the next turns.
    bridge.keys = {-28, -28, -1};
    // More turns must keep the same log: a new one at each turn would lose the positions gathered
    // so far.
    EXPECT_EQ(kor::mode_loop(proc, true), 0);
    EXPECT_EQ(info.scroll_log, log);
  }
}

// --- End-of-list texts -------------------------------------------------------------

TEST(EndOfList, StatusTexts) {
  // Three outcomes are covered: most statuses leave the caller's text as it is, 10000 and 10002
  // replace it, and 107 adds its reason in brackets after it.
  struct Case {
    int status;
    const char *text;
  } cases[] = {
      {0, "At end"},
      {110, "At end"},
      {111, "At end"},
      {-1, "At end"},
      {10000, "Index changed - lost currency"},
      {10002, "Current record changed since last FETCH"},
      {107, "At end (Record or file is locked)"},
  };
  for (const Case& c : cases) EXPECT_EQ(kor::end_of_list_text(c.status, "At end"), c.text) << c.status;
}

}  // namespace
