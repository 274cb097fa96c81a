// Screen modes: the fourteen standard modes with their texts, the mode
// lists that ALLOWED and the end of the program give each unit, and the
// operation mask the modes add to.
#include <string>
#include <vector>

#include "compiler/dispatch/compile.h"
#include "compiler/units/modes.h"
#include "tests/compiler/units/unit_fixture.h"

namespace {

using kor_test::at_line;
namespace L = kor::optab;
namespace P = kor::optab::proc;
using Names = std::vector<std::string>;

// Each test compiles a short source in process and then reads the mode records, their text chains
// and the units' mode lists back from the operations area. The next compile replaces that state,
// so a test reads what it needs before it compiles again.
class Modes : public kor_test::UnitTest {
 protected:
  // The text and kind of the one-operation text chain at `chain`.
  std::pair<char, std::string> chain_text(std::uint32_t chain) {
    // A failed check here does not stop the helper, so the item lookup below still runs on
    // whatever operation the chain starts with.
    EXPECT_EQ(ops(chain), (std::vector<int>{87}));
    const unsigned char *op = kor::op_at(chain);
    int item = static_cast<int>(L::get_raw(op, L::op_text::item));
    const unsigned char *e = kor::text_item_entry(item);
    // An item number without an entry gives kind 0 and an empty text, which matches no expected
    // pair and so shows up as a mismatch in the caller.
    if (!e) return {0, ""};
    std::string t = text(L::get_raw(e, L::text_item::text));
    EXPECT_EQ(L::get_raw(op, L::op_text::length), t.size());
    // The length is held twice, in the operation and in the second byte of the entry, and both
    // must agree with the stored text. The first byte is the kind, N for a prompt and H for a help
    // text here.
    EXPECT_EQ(e[1], t.size());
    return {static_cast<char>(e[0]), t};
  }
};

// The source names no mode, so every record found was made by the compiler itself. The list order
// matters as well as the contents, because the records are compared with the table by position.
TEST_F(Modes, EveryProgramStartsWithTheStandardModes) {
  struct Standard {
    const char *name, *prompt, *help;
    std::uint32_t flags;
  } expected[] = {
      {"next-scr", "Next-scr", "Get next screen of records", 0x4080},
      {"prev-scr", "Prev-scr", "Get previous screen of records", 0x4100},
      {"find", "Find", "Find record by key", 0x4010},
      {"next", "Next", "Get next record", 0x4020},
      {"prev", "Prev", "Get previous record", 0x4040},
      {"entry", "Entry", "Enter values on the screen", 0x4002},
      {"correct", "Correct", "Correct values on the screen", 0x4005},
      {"remove", "Remove", "Remove current record", 0x4009},
      {"entry-once", "Entry", "Enter values on the screen", 0x6002},
      {"entry_once", "Entry", "Enter values on the screen", 0x6002},
      {"duplicate", "Duplicate", "Duplicate/copy current record", 0xC005},
      {"~-show", "Show", "Show current values", 0x1000},
      {"~-select", "Select", "Select this entry", 0x0001},
      {"~-custom", "Custom", "User defined mode", 0x0000},
  };
  compile("PROCEDURE main\n");
  std::vector<L::Rec> modes;
  table().walk(head(L::header::first_mode), L::mode::size, L::mode::next,
               [&](const L::Rec& m) { modes.push_back(m); });
  // Fatal on purpose: the loop below indexes the table with the position in the list, and a longer
  // list would read past its end.
  ASSERT_EQ(modes.size(), std::size(expected));
  // Two texts for each of the fourteen modes. Modes with equal wording, such as entry and
  // entry-once, still get items of their own.
  EXPECT_EQ(kor::text_count(), 28);
  int item = 1;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    const Standard& s = expected[i];
    EXPECT_EQ(text(modes[i].get(L::mode::name)), s.name);
    EXPECT_EQ(modes[i].get(L::mode::flags), s.flags) << s.name;
    EXPECT_EQ(chain_text(modes[i].get(L::mode::prompt)), std::make_pair('N', std::string(s.prompt)));
    EXPECT_EQ(chain_text(modes[i].get(L::mode::help)), std::make_pair('H', std::string(s.help)));
    // Items in creation order: each mode's prompt, then its help.
    EXPECT_EQ(L::get_raw(kor::op_at(modes[i].get(L::mode::prompt)), L::op_text::item), item++);
    // With items counted from 1, the mode at position i has prompt 2i+1 and help 2i+2. For remove,
    // at position 7, these are 15 and 16, and the last mode ends at 28.
    EXPECT_EQ(L::get_raw(kor::op_at(modes[i].get(L::mode::help)), L::op_text::item), item++);
    // Looking the name up must lead to the very record in the list, not to a copy made by the
    // lookup.
    EXPECT_EQ(kor::find_mode(s.name), modes[i].offset());
  }
}

// Without ALLOWED a screen gets entry and correct, and the other kinds get entry alone. The unit t
// shows that the default replaces nothing: its single mode stays single although it is a screen.
TEST_F(Modes, DefaultModesByKindOfUnit) {
  compile("PROCEDURE main\nMENU m\nSCREEN s\nAPI a\nSCREEN t ALLOWED next\n");
  EXPECT_EQ(modes("main"), Names{"entry"});
  EXPECT_EQ(modes("m"), Names{"entry"});
  EXPECT_EQ(modes("s"), (Names{"entry", "correct"}));
  EXPECT_EQ(modes("a"), Names{"entry"});
  EXPECT_EQ(modes("t"), Names{"next"});  // a unit with a list keeps it
}

// A repeated mode is entered once, at its first place, and previous counts as prev, so five words
// give three modes. SEARCH stands for five modes, and REVIEW-FROM-END turns round its first two.
TEST_F(Modes, AllowedKeepsTheOrderOfItsWords) {
  struct Case {
    const char *header;
    Names modes;
  } cases[] = {
      {"SCREEN s ALLOWED correct find", {"correct", "find"}},
      {"SCREEN s ALLOWED ARE entry-once entry_once show", {"entry-once", "entry_once", "~-show"}},
      {"SCREEN s ALLOW find find prev previous duplicate", {"find", "prev", "duplicate"}},
      // Without REVIEW a screen drops the screen-of-records modes at its end.
      {"SCREEN s ALLOWED SEARCH entry", {"find", "next", "prev", "entry"}},
      {"SCREEN s REVIEW OCCURS 3 ALLOWED SEARCH entry",
       {"next-scr", "prev-scr", "find", "next", "prev", "entry"}},
      {"SCREEN s ALLOWED SEARCH entry REVIEW OCCURS 3 REVIEW-FROM-END",
       {"prev-scr", "next-scr", "find", "next", "prev", "entry"}},
      {"SCREEN s ALLOWED prev-scr next-scr REVIEW OCCURS 3 REVIEW-BOTTOM-TO-TOP",
       {"prev-scr", "next-scr"}},
  };
  for (const Case& c : cases) {
    // The returned messages are left unchecked, since only the mode list counts here.
    compile(std::string(c.header) + "\nPAUSE\n");
    EXPECT_EQ(modes("s"), c.modes) << c.header;
  }
}

TEST_F(Modes, AnUnknownModeIsReportedOnceAndMadeAtTheHead) {
  EXPECT_EQ(compile("SCREEN main ALLOWED zap\nSCREEN b ALLOWED zap find\n"),
            at_line(1, "ERROR  Mode not defined/known - 'zap'"));
  EXPECT_EQ(text(L::get_raw(kor::op_at(head(L::header::first_mode)), L::mode::name)), "zap");
  EXPECT_EQ(modes("b"), (Names{"zap", "find"}));
  EXPECT_EQ(compile("PROCEDURE main ALLOWED find\n"), at_line(1, "ERROR  Invalid clause - 'allowed'"));
}

// Each mask is 0x0010 plus the bits of the listed modes. Entry adds 0x0100 and correct adds
// 0x2400, so duplicate with entry-once gives 0x2510. The first case shows that the default modes
// of a screen add nothing.
TEST_F(Modes, ProcessModesAddToTheOperationMask) {
  struct Case {
    const char *header;
    std::uint32_t mask;
  } cases[] = {
      {"SCREEN s", 0x0010},
      {"SCREEN s ALLOWED entry", 0x0110},
      {"SCREEN s ALLOWED correct", 0x2410},
      {"SCREEN s ALLOWED remove find", 0x2210},
      {"SCREEN s ALLOWED duplicate entry-once show", 0x2510},
  };
  for (const Case& c : cases) {
    compile(std::string(c.header) + "\n");
    EXPECT_EQ(kor::compile_state.op_mask, c.mask) << c.header;
  }
}

}  // namespace
