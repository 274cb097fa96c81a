// The MODE statement (standard modes changed, new modes, the clauses and
// their conflicts), ALLOWED lists, the default modes, and mode names in
// expressions.
#include <string>

#include "tests/compiler/fields/fields_fixture.h"

namespace {

using kor_test::count_of;
using kor_test::has;
namespace L = kor::optab;

// Compiles small programs with MODE statements or ALLOWED lists and reads the results back from
// the compiled table. The program() helper puts a statement in front of an empty main procedure.
// The getters then look a mode up by name and follow the offsets in its record, so they must run
// after a compile. Expected prompt texts begin with N: and help texts with H:. Tables of bad
// statements go through one loop that compiles a new program for each row, while the remaining
// tests check flags, list order and default modes directly.
class Modes : public kor_test::ProgramTest {
 protected:
  // The newline ends the statement under test, so an unfinished one such as a bare MODE cannot
  // take PROCEDURE as its operand on the same line. The main unit also gives tests something to
  // look for after an error.
  std::string program(const std::string& before) {
    return compile(before + "\nPROCEDURE main\nEND-PROCEDURE\n");
  }
  std::uint32_t flags(const std::string& name) { return mode_rec(name).get(L::mode::flags); }
  std::string prompt(const std::string& name) { return chain_text(mode_rec(name).get(L::mode::prompt)); }
  std::string help(const std::string& name) { return chain_text(mode_rec(name).get(L::mode::help)); }
};

TEST_F(Modes, PromptOfAStandardModeChangesForTheWholeProgram) {
  program("MODE find PROMPT \"Search\"");
  ASSERT_EQ(errors(), 0) << messages;
  EXPECT_EQ(prompt("find"), "N:Search");
  // The help is a separate field of the record, so a new PROMPT must leave it alone.
  EXPECT_EQ(help("find"), "H:Find record by key");  // unchanged
  // The standard bits must survive a statement that names no kind; a record rebuilt from the
  // clauses alone would lose 0x4010.
  EXPECT_EQ(flags("find"), 0x4010u);
  // Changed in place: still the third mode of fourteen.
  std::vector<std::string> names = mode_names();
  ASSERT_EQ(names.size(), 14u);
  EXPECT_EQ(names[2], "find");
}

TEST_F(Modes, NewModeIsAppendedWithItsClauses) {
  program(
      "MODES post PROCESS ENTRY-ONCE LOCK ALWAYS-SHOW CURRENT PROMPT IS \"Post\" TOOL-TIP \"Post it\"\n"
      "  PERFORM poster WHEN today > 0 COLOUR 32784 ON 65535 ICON IS 7 SECURITY 3\n"
      "PROCEDURE poster\nEND-PROCEDURE");
  ASSERT_EQ(errors(), 0) << messages;
  std::vector<std::string> names = mode_names();
  // Fourteen standard modes plus this one. A name not met before goes to the end of the list.
  ASSERT_EQ(names.size(), 15u);
  EXPECT_EQ(names.back(), "post");
  L::Rec m = mode_rec("post");
  // The terms follow the order of the first five clauses and add up to 0x6603. ENTRY-ONCE brings
  // two bits, 0x2000 and the 0x0002 that plain ENTRY also sets.
  EXPECT_EQ(m.get(L::mode::flags), 0x4000u | 0x2002 | 0x0400 | 0x0200 | 0x0001);
  EXPECT_EQ(prompt("post"), "N:Post");
  EXPECT_EQ(help("post"), "H:Post it");
  // The procedure is defined after the MODE statement, so this also proves that PERFORM accepts a
  // forward reference and ends up with the unit's own offset.
  EXPECT_EQ(m.get(L::mode::perform), unit("poster"));
  // WHEN holds the offset of a compiled condition, so only its presence is tested here; 0 would
  // mean no condition.
  EXPECT_NE(m.get(L::mode::when), 0u);
  EXPECT_EQ(m.get(L::mode::foreground), 32784u);
  // Both colour values have the top bit of a 16-bit word set. Reading them as signed would give
  // other 32-bit numbers and fail these two checks.
  EXPECT_EQ(m.get(L::mode::background), 65535u);
  EXPECT_EQ(m.get(L::mode::icon), 7u);
  EXPECT_EQ(m.get(L::mode::security), 3u);
}

TEST_F(Modes, ModeWithoutPromptShowsItsOwnName) {
  program("MODE Zap-It REMOVE");
  ASSERT_EQ(errors(), 0) << messages;
  // Names are folded to lower case before the prompt is taken from them, so Zap-It shows as
  // zap-it.
  EXPECT_EQ(prompt("zap-it"), "N:zap-it");
  EXPECT_EQ(flags("zap-it"), 0x0008u);
}

TEST_F(Modes, PromptMayBeAnAlphaExpression) {
  program("DEFINE t PIC x(8)\nMODE m PROMPT t");
  ASSERT_EQ(errors(), 0) << messages;
  // With an expression, the prompt offset leads to an operation record and not to a text. The
  // opcode of the first record tells the two apart, and a lone field compiles to FIELD.
  L::Rec op = table().op(mode_rec("m").get(L::mode::prompt));
  EXPECT_EQ(op.get(L::op::opcode), static_cast<std::uint32_t>(L::op::FIELD));
}

// The order of the clauses decides which one is blamed: the later one, which meets a kind already
// set. REMOVE FIND is reported at find, and FIND REMOVE at remove. The word is in lower case
// because the message shows the folded form.
struct Conflict {
  const char *statement;
  const char *at;  // the clause the error is shown with
};

// DUPLICATE carries 0x8000, which each of ENTRY, ENTRY-ONCE and CORRECT
// refuses: MODE dup DUPLICATE CORRECT is refused like DUPLICATE ENTRY.
const Conflict kConflicts[] = {
    {"MODE post REMOVE FIND", "find"},
    {"MODE post FIND REMOVE", "remove"},
    {"MODE dup DUPLICATE CORRECT", "correct"},
    {"MODE dup2 DUPLICATE ENTRY", "entry"},
    {"MODE dup3 ENTRY DUPLICATE", "duplicate"},
    {"MODE scr NEXT-SCR PREV-SCR", "prev-scr"},
    {"MODE eo ENTRY-ONCE REMOVE", "remove"},
    {"MODE find REMOVE", "remove"},  // the standard find mode already finds
    {"MODE w WHEN today > 0 WHEN today > 1", "when"},
    {"MODE c COLOUR 32784 COLOUR 65535", "colour"},
    {"MODE i ICON 3 ICON 4", "icon"},
};

TEST_F(Modes, IncompatibleClausesGiveError41) {
  for (const Conflict& c : kConflicts) {
    SCOPED_TRACE(c.statement);
    program(c.statement);
    // Exactly one error: the refused clause must not set off further messages in the rest of the
    // statement or in main.
    EXPECT_EQ(errors(), 1) << messages;
    EXPECT_TRUE(has(messages, std::string("ERROR  Duplicate or incompatible clause - '") + c.at + "'"))
        << messages;
  }
}

TEST_F(Modes, CompatibleKindsAreAccepted) {
  program("MODE a ENTRY CORRECT\nMODE b DUPLICATE PROCESS\nMODE c FIND LOCK\nMODE correct ENTRY");
  EXPECT_EQ(errors(), 0) << messages;
  // ENTRY is 0x0002 and CORRECT is 0x0004, and accepted kinds are simply joined.
  EXPECT_EQ(flags("a"), 0x0006u);
  EXPECT_EQ(flags("b"), 0xC004u);
  EXPECT_EQ(flags("c"), 0x0410u);
  // The standard correct mode keeps its bits and gains 0x0002 from ENTRY. A newly made mode would
  // have 0x0002 alone.
  EXPECT_EQ(flags("correct"), 0x4007u);
}

struct Bad {
  const char *statement;
  // Searched for as a part of the output, so a row may stop before the quoted word.
  const char *message;
};

// A number literal with a bad value (300, 2.5) and an operand that is no number literal (big, or
// the quoted "9") get different messages. Keep both sorts of row when changing the number check.
const Bad kBad[] = {
    {"MODE m ICON 300", "ERROR  Numeric value invalid or out of range - '300'"},
    {"MODE m ICON 2.5", "ERROR  Numeric value invalid or out of range - '2.5'"},
    {"MODE m ICON big", "ERROR  Numeric-literal expected - 'big'"},
    {"MODE m SECURITY 12", "ERROR  Numeric value invalid or out of range - '12'"},
    {"MODE m SECURITY IS \"9\"", "ERROR  Numeric-literal expected"},
    {"MODE m PROMPT 12", "ERROR  Alphanumeric expression required"},
    {"MODE m HELP 1 + 2", "ERROR  Alphanumeric expression required"},
    {"MODE m PERFORM 12", "ERROR  Screen name expected - '12'"},
    {"MODE m BOGUS", "ERROR  Invalid clause - 'bogus'"},
    {"MODE \"m\" ENTRY", "ERROR  Name invalid or reserved word"},
    {"MODE", "ERROR  Name invalid or reserved word"},
    {"MODE a.b ENTRY", "ERROR  Name invalid or reserved word - 'a.b'"},
};

TEST_F(Modes, BadClausesGiveTheirDiagnostics) {
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.statement);
    program(b.statement);
    EXPECT_FALSE(aborted);
    // Only the presence of the message is required here; the number of errors is left open, unlike
    // in the conflict test.
    EXPECT_TRUE(has(messages, b.message)) << messages;
    EXPECT_NE(unit("main"), 0u);  // compilation went on
  }
}

TEST_F(Modes, FieldOfTheSameNameWarns) {
  program("DEFINE zap PIC x\nMODE zap");
  // A shared name is legal, so it must raise a warning without adding to the error count.
  EXPECT_EQ(errors(), 0) << messages;
  EXPECT_TRUE(has(messages, "WARNING  Potential conflict between field and mode of same name - 'zap'"))
      << messages;
}

TEST_F(Modes, AllowedListKeepsItsOrder) {
  compile(
      "SCREEN s ALLOWED correct entry find\nEND-SCREEN\n"
      "SCREEN t ALLOWED ARE SHOW PREVIOUS remove\nEND-SCREEN\n");
  ASSERT_EQ(errors(), 0) << messages;
  EXPECT_EQ(unit_modes("s"), (std::vector<std::string>{"correct", "entry", "find"}));
  // ARE is an optional word and leaves no entry. SHOW and PREVIOUS are stored under the names
  // ~-show and prev, so a lookup by the source word would not match these lists.
  EXPECT_EQ(unit_modes("t"), (std::vector<std::string>{"~-show", "prev", "remove"}));
}

TEST_F(Modes, UnknownAllowedModeIsReportedOnce) {
  compile(
      "SCREEN s ALLOWED zap entry\nEND-SCREEN\n"
      "SCREEN t ALLOWED zap\nEND-SCREEN\n");
  EXPECT_EQ(errors(), 1) << messages;
  // The first use reports zap and also makes a mode for it, so the second screen finds the name
  // and stays silent. Both lists still hold it.
  EXPECT_EQ(count_of(messages, "ERROR  Mode not defined/known - 'zap'"), 1) << messages;
  EXPECT_EQ(unit_modes("s"), (std::vector<std::string>{"zap", "entry"}));
  EXPECT_EQ(unit_modes("t"), (std::vector<std::string>{"zap"}));
}

TEST_F(Modes, ModeDefinedByMODEIsKnownToALLOWED) {
  // Here MODE comes first, so ALLOWED finds the name and has nothing to report.
  compile("MODE zap PROCESS CORRECT\nSCREEN s ALLOWED zap\nEND-SCREEN\n");
  EXPECT_EQ(errors(), 0) << messages;
  EXPECT_EQ(unit_modes("s"), std::vector<std::string>{"zap"});
}

TEST_F(Modes, ModeMetFirstInALLOWEDIsChangedInPlaceByMODE) {
  compile("SCREEN s ALLOWED zap\nEND-SCREEN\nMODE zap ENTRY PROMPT \"Zap\"\n");
  EXPECT_EQ(errors(), 1) << messages;  // the 88 of ALLOWED only
  EXPECT_EQ(mode_names()[0], "zap");  // made at the head of the list by ALLOWED
  // MODE fills in the record ALLOWED made and adds no second one, so the screen's list and the
  // statement share one mode.
  EXPECT_EQ(flags("zap"), 0x0002u);
  EXPECT_EQ(prompt("zap"), "N:Zap");
}

TEST_F(Modes, UnitsWithoutModesGetTheDefaults) {
  compile("SCREEN s\nEND-SCREEN\nPROCEDURE p\nEND-PROCEDURE\nMENU m\nEND-MENU\n");
  // A screen without ALLOWED gets two modes; the procedure and the menu below get entry alone.
  EXPECT_EQ(unit_modes("s"), (std::vector<std::string>{"entry", "correct"}));
  EXPECT_EQ(unit_modes("p"), std::vector<std::string>{"entry"});
  EXPECT_EQ(unit_modes("m"), std::vector<std::string>{"entry"});
}

TEST_F(Modes, ModeNameInAnExpressionIsAModeValue) {
  program("MODE zap\nMODE chk WHEN screen_mode = zap OR screen_mode = show");
  ASSERT_EQ(errors(), 0) << messages;
  L::Table t = table();
  std::vector<std::int32_t> values;
  // Walks the condition's operations by their next offsets until 0 and picks out the mode values,
  // so the fields and comparisons around them do not matter to the test.
  for (std::uint32_t op = mode_rec("chk").get(L::mode::when); op; op = t.op(op).get(L::op::next)) {
    L::Rec r = t.op(op);
    if (r.get(L::op::opcode) != static_cast<std::uint32_t>(L::op::MODE_VALUE)) continue;
    // The literal's value is itself an offset. The four bytes found there are read raw, then made
    // signed because a standard mode can be negative.
    values.push_back(static_cast<std::int32_t>(L::get_raw(kor::op_at(r.get(L::op_literal::value)),
                                                          L::Field{0, 4})));
  }
  // The order is that of the source: zap gives the value of its own mode, and show gives -1.
  EXPECT_EQ(values, (std::vector<std::int32_t>{static_cast<std::int32_t>(mode("zap")), -1}));
}

}  // namespace
