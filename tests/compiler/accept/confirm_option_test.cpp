// CONFIRM and OPTION: their records, sections and placement, and the
// SECURITY level kept to 0..9.
#include "tests/compiler/accept/accept_fixture.h"

namespace kor_test {
namespace {

namespace C = R::confirm_record;
namespace O = R::option_record;

// Wraps the body in a menu named m, the unit that option_rec() reads by default, after the shared
// field declarations.
std::string menu(const std::string& body) {
  return std::string(kFlowFields) + "MENU m\n" + body + "\nEND-MENU\n";
}

class ConfirmTest : public AcceptTest {
 protected:
  // A CONFIRM is reached through the unit's own confirm entry and not by a search of the DETAIL,
  // as an OPTION is.
  std::uint32_t confirm_rec(const std::string& unit = "s") const {
    std::uint32_t op = field(unit, L::proc::confirm);
    // EXPECT is used because an ASSERT cannot stand in a function that returns a value. The
    // failure is recorded and the reader gives 0.
    EXPECT_NE(op, 0u) << messages;
    return op ? get(op, R::op_confirm::record) : 0;
  }
  std::uint32_t option_rec(const std::string& unit = "m") const {
    std::uint32_t op = find_op(detail(unit), R::OPTION);
    EXPECT_NE(op, 0u) << messages;
    if (op) {
      // Checked at every read, whatever the clauses: an option record has one fixed length, where
      // an ACCEPT record grows with its clauses.
      EXPECT_EQ(get(op, R::op_option::length), O::size);
    }
    return op ? get(op, R::op_option::record) : 0;
  }
};

TEST_F(ConfirmTest, ConfirmRecord) {
  in_screen("", "ACCEPT s @ 5,1\nCONFIRM DEFAULT YES WINDOW\nSET n = 1\nEND-CONFIRM");
  EXPECT_TRUE(clean()) << messages;
  std::uint32_t op = field("s", L::proc::confirm);
  EXPECT_EQ(opcode(op), R::CONFIRM);
  std::uint32_t rec = confirm_rec();
  // 0x59 is the ASCII code of Y, the answer that DEFAULT YES asks for.
  EXPECT_EQ(get(rec, C::default_answer), 0x0059u);
  EXPECT_EQ(get(rec, C::flags), C::WINDOW);
  // The link is to the ACCEPT op itself and not to its record. The screen has a single ACCEPT, so
  // the last entry is the first op found.
  EXPECT_EQ(get(rec, C::last_entry), screen_ops(R::ACCEPT)[0]);
  // Statements without a section word are the CONFIRMED section.
  EXPECT_EQ(opcode(get(rec, C::confirmed)), R::ASSIGN);
  // A section that was not written stays 0.
  EXPECT_EQ(get(rec, C::before), 0u);
}

// The sections are given in a mixed order and without an ACCEPT in the screen, neither of which is
// an error. Each must end up with a statement chain of its own.
TEST_F(ConfirmTest, Sections) {
  in_screen("",
            "CONFIRM\nBEFORE\nSET n = 1\nNOT-CONFIRMED\nSET n = 2\nAFTER\nSET n = 3\n"
            "CONFIRMED\nSET n = 4\nEND-CONFIRM");
  EXPECT_TRUE(clean()) << messages;
  std::uint32_t rec = confirm_rec();
  for (L::Field f : {C::before, C::confirmed, C::not_confirmed, C::after})
    EXPECT_EQ(opcode(get(rec, f)), R::ASSIGN);
}

// AUTOMATIC excludes both PROMPT and a position. The PROMPT pair is tried in both orders, since
// the conflict must be noticed whichever clause comes second.
TEST_F(ConfirmTest, Diagnostics) {
  const Diagnosed cases[] = {
      {"CONFIRM\nEND-CONFIRM\nCONFIRM\nEND-CONFIRM", "Multiple CONFIRM statements are not allowed"},
      {"CONFIRM AUTOMATIC PROMPT 'x'\nEND-CONFIRM", "Duplicate or incompatible clause"},
      {"CONFIRM PROMPT 'x' AUTOMATIC\nEND-CONFIRM", "Duplicate or incompatible clause"},
      {"CONFIRM AUTOMATIC @ 5,1\nEND-CONFIRM", "Duplicate or incompatible clause"},
      {"CONFIRM PROMPT 5\nEND-CONFIRM", "Alpha-literal expected"},
      {"CONFIRM DEFAULT MAYBE\nEND-CONFIRM", "Syntax error"},
      {"CONFIRM HIDDEN\nEND-CONFIRM", "Invalid clause"},
      {"CONFIRM\nBEFORE\nSET n = 1\nBEFORE\nSET n = 2\nEND-CONFIRM", "Duplicate or incompatible clause"},
  };
  for (const Diagnosed& c : cases) {
    in_screen("", c.body);
    EXPECT_EQ(count(c.message), 1) << c.body << "\n" << messages;
  }
}

// When a new SCREEN begins inside an unfinished CONFIRM, the message depends on where it was cut
// off: within a section it is "END missing", before any section it names END-CONFIRM.
TEST_F(ConfirmTest, EndedByTheNextUnit) {
  compile_source(std::string(kFlowFields) +
                 "SCREEN s\nCONFIRM\nBEFORE\nSET n = 1\nSCREEN t\nSET n = 2\nEND-SCREEN\n");
  EXPECT_EQ(count("END missing"), 1) << messages;
  compile_source(std::string(kFlowFields) + "SCREEN s\nCONFIRM\nSCREEN t\nSET n = 2\nEND-SCREEN\n");
  EXPECT_EQ(count("END-CONFIRM missing from CONFIRM"), 1) << messages;
  // The second source must give the END-CONFIRM message alone, not both.
  EXPECT_EQ(count("END missing"), 0) << messages;
}

// SECURITY 9 is the highest level accepted.
TEST_F(ConfirmTest, MenuOption) {
  compile_source(menu("OPTION 'Go' @ 5,10 SECURITY 9 HELP 'h' LOG\nSET n = 1"));
  EXPECT_TRUE(clean()) << messages;
  std::uint32_t rec = option_rec();
  EXPECT_EQ(get(rec, O::row), 5u);
  EXPECT_EQ(get(rec, O::column), 10u);
  EXPECT_EQ(get(rec, O::security), 9u);
  EXPECT_NE(get(rec, O::title), 0u);
  // LOG without a text of its own shares the title: both fields hold the same reference.
  EXPECT_EQ(get(rec, O::log_text), get(rec, O::title));
}

TEST_F(ConfirmTest, SecurityOutsideTheLevels) {
  // 10 is the first level too high, 65536 would turn into 0 if cut to 16 bits before the check, -1
  // lies below the range and 1.5 is not whole.
  for (const char *level : {"10", "65536", "-1", "1.5"}) {
    compile_source(menu(std::string("OPTION 'Go' @ 5,10 SECURITY ") + level + "\nSET n = 1"));
    EXPECT_EQ(count("Numeric value invalid or out of range"), 1) << level << "\n" << messages;
  }
}

TEST_F(ConfirmTest, OptionClauses) {
  compile_source(menu("OPTION 'Go' @ 5,10 HOT-KEY 30\nSET n = 1"));
  EXPECT_EQ(count("Unsupported hot key value"), 1) << messages;
  // The header's version is 7 even though the key value itself was reported.
  EXPECT_EQ(version(), 7u);
  // A fraction is refused as a number, with a different message from that for a whole value that
  // is no supported key.
  compile_source(menu("OPTION 'Go' @ 5,10 HOT-KEY 0.5\nSET n = 1"));
  EXPECT_EQ(count("Numeric value invalid or out of range"), 1) << messages;
  // HIDDEN does for an OPTION what SUPPRESS does for an ACCEPT: no coordinates are needed and the
  // record gets 1,1. The same option without it is an error.
  compile_source(menu("OPTION 'Go' HIDDEN\nSET n = 1"));
  EXPECT_TRUE(clean()) << messages;
  EXPECT_EQ(get(option_rec(), O::row), 1u);
  EXPECT_EQ(get(option_rec(), O::column), 1u);
  compile_source(menu("OPTION 'Go'\nSET n = 1"));
  EXPECT_EQ(count("Row/Column coordinates are mandatory"), 1) << messages;
  compile_source(menu("OPTION 'Go' @ 5,10 BITMAP 'a.bmp' COLOUR RED ON BLUE\nSET n = 1"));
  EXPECT_TRUE(clean()) << messages;
  std::uint32_t rec = option_rec();
  // With a bitmap the colours are kept in the bitmap's own fields, so of the two look bits only
  // LOOK_BITMAP is set.
  EXPECT_EQ(get(rec, O::look) & (O::LOOK_BITMAP | O::LOOK_COLOURS), O::LOOK_BITMAP);
  EXPECT_NE(get(rec, O::bitmap), 0u);
  EXPECT_NE(get(rec, O::bitmap_foreground), 0u);
}

// An OPTION in a screen's BEFORE is refused. In the DETAIL of a FORM-ENTRY screen it must be
// closed by END-OPTION, which the menu options above do without.
TEST_F(ConfirmTest, OptionPlacement) {
  compile_source(std::string(kFlowFields) +
                 "SCREEN s\nBEFORE\nOPTION 'Go' @ 5,1\nSET n = 1\nEND-OPTION\nEND-SCREEN\n");
  EXPECT_EQ(count("Statement only valid within the DETAIL of a MENU/SCREEN"), 1) << messages;
  in_screen("FORM-ENTRY", "OPTION 'Go' @ 5,1\nSET n = 1\n");
  EXPECT_EQ(count("END-OPTION missing"), 1) << messages;
  in_screen("FORM-ENTRY", "OPTION 'Go' @ 5,1\nSET n = 1\nEND-OPTION");
  EXPECT_TRUE(clean()) << messages;
  std::uint32_t op = find_op(detail("s"), R::OPTION);
  ASSERT_NE(op, 0u);
  // Two steps lead to the statements: the op gives the record, and the record's body gives the
  // first op of the chain.
  EXPECT_EQ(opcode(get(get(op, R::op_option::record), O::body)), R::ASSIGN);
  // A lower bound only, so the test holds if another feature in the source raises the version
  // further.
  EXPECT_GE(version(), 5u);
}

}  // namespace
}  // namespace kor_test
