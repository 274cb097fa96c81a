// BOX, BOX-CHARACTER, DISPLAY BITMAP, CLEAR, REFRESH, MESSAGE, ABORT and
// ACKNOWLEDGE: their operations and records, and their diagnostics.
#include "compiler/fields/fields.h"
#include "compiler/flow/do_statement.h"
#include "compiler/output/emit.h"
#include "tests/compiler/display/output_fixture.h"

namespace kor_test {
namespace {

namespace B = R::box_record;
namespace C = R::op_clear;
namespace CP = R::coord_pair;
namespace M = R::op_message;
namespace MI = R::message_item;

// Compiles screen and message statements and compares the operations, records and messages they
// produce. Tests find an operation by opcode, follow its offsets to coordinate pairs, box records
// or item lists, and compare the fields; statements inside a SCREEN are looked up in that screen's
// own chain. The tests of REFRESH with a field also depend on a process-wide hook that finds the
// field's entry operation. Offsets and messages hold only for the latest compile.
class ScreenStatementTest : public OutputTest {
 protected:
  void TearDown() override {
    // A test may have installed a callback that refers to its own local variables; left in place,
    // a later test would call it after those are gone.
    kor::find_accept = nullptr;
    OutputTest::TearDown();
  }
  // A chain limits the search to one list of operations, such as a screen's detail part; the
  // default leaves the choice to all_ops. The result is 0 when nothing was found.
  std::uint32_t only(int opcode, std::uint32_t chain = 0) const {
    std::vector<std::uint32_t> v = all_ops(opcode, chain);
    EXPECT_EQ(v.size(), 1u) << messages;
    return v.empty() ? 0 : v[0];
  }
  std::vector<std::uint32_t> items(std::uint32_t first) const {
    std::vector<std::uint32_t> v;
    // Items are linked in source order, and offset 0 ends the list.
    for (std::uint32_t i = first; i; i = get(i, MI::next)) v.push_back(i);
    return v;
  }
  char item_kind(std::uint32_t chain) const {
    // An offset of 0 means the chain holds no text item, and the kind is then 0 as well.
    std::uint32_t item = text_item_of(chain);
    return item ? static_cast<char>(L::get_raw(kor::text_item_entry(static_cast<int>(item)),
                                               L::text_item::kind))
                : 0;
  }
};

TEST_F(ScreenStatementTest, Diagnostics) {
  // Several rows hold a near miss of a valid form. CLEAR 7 TO 5 runs backwards and gets the same
  // message as row 0, and MESSAGE s PICTURE 9(4) puts a numeric picture on an alpha field.
  const Diagnosed cases[] = {
      {"BOX-CHARACTER 300 @ 1,1", "Numeric value invalid or out of range"},
      {"BOX-CHARACTER 65", "Row/Column coordinates expected"},
      {"ACKNOWLEDGE 'x' NO-BELL", "Duplicate or incompatible clause"},
      {"CLEAR 7 TO 5", "Numeric value invalid or out of range"},
      {"CLEAR 0", "Numeric value invalid or out of range"},
      {"CLEAR 5 TO x", "Numeric value invalid or out of range"},
      {"CLEAR DATA PROMPT", "Duplicate or incompatible clause"},
      {"CLEAR @ 1,1 TO @ 2,2 @ 3,3 TO @ 4,4", "Duplicate or incompatible clause"},
      {"CLEAR @ 1,1", "Syntax error"},
      {"CLEAR HIDDEN", "Syntax error"},
      {"BOX @ 1,1", "Syntax error"},
      {"BOX @ 1,1 TO @ 5,5 TITLE 5", "Alpha-literal expected"},
      {"BOX @ 1,1 TO @ 5,5 HIDDEN", "Syntax error"},
      {"BOX @ 1,1 TO @ 5,5 COLOUR 3", "Not a valid color"},
      {"DISPLAY BITMAP 'a.bmp'", "Syntax error"},
      {"DISPLAY BITMAP 'a.bmp' @ 1,1 BACKGROUND FOREGROUND", "Duplicate or incompatible clause"},
      {"DISPLAY BITMAP 5 @ 1,1", "Alphanumeric expression required"},
      {"MESSAGE 'x' HIDDEN", "Invalid clause"},
      {"MESSAGE s PICTURE 9(4)", "PICTURE not compatible with field/expression"},
      {"MESSAGE 'x' NO WAY", "Syntax error"},
      {"REFRESH 5", "Syntax error"},
      {"ACKNOWLEDGE 'x' PROMPT 5", "Alphanumeric expression required"},
  };
  for (const Diagnosed& c : cases) {
    compile(std::string(c.body) + "\nSET n = 1");
    EXPECT_EQ(count(c.message), 1) << c.body << "\n" << messages;
    EXPECT_EQ(all_ops(R::ASSIGN).size(), 1u) << c.body << "\n" << messages;
  }
}

TEST_F(ScreenStatementTest, MessageModes) {
  // PAUSE changes the mode only together with NO-BELL; alone it leaves PLAIN. NO BELL as two words
  // equals NO-BELL, and the number of items makes no difference.
  struct Case {
    const char *statement;
    std::uint32_t mode;
  } cases[] = {
      {"MESSAGE 'x'", M::PLAIN},
      {"MESSAGE 'x' PAUSE", M::PLAIN},
      {"MESSAGE 'x' NO-BELL", M::NO_BELL},
      {"MESSAGE 'x' NO BELL", M::NO_BELL},
      {"MESSAGE 'x' NO-BELL PAUSE", M::NO_BELL_PAUSE},
      {"MESSAGE 'x' 'y' NO-BELL PAUSE", M::NO_BELL_PAUSE},
  };
  for (const Case& c : cases) {
    compile(c.statement);
    ASSERT_TRUE(clean()) << c.statement << messages;
    EXPECT_EQ(get(only(R::MESSAGE), M::mode), c.mode) << c.statement;
    // A PAUSE operation here would mean the word had been compiled as a statement of its own.
    EXPECT_TRUE(all_ops(R::PAUSE).empty()) << c.statement << ": PAUSE is taken by the message";
  }
}

TEST_F(ScreenStatementTest, MessageItems) {
  // Four items are expected, because i + 1 is one expression and the PICTURE belongs to amount.
  compile("MESSAGE 'Total' amount PICTURE zzzz9.99 i + 1 s");
  ASSERT_TRUE(clean()) << messages;
  std::vector<std::uint32_t> v = items(get(only(R::MESSAGE), M::items));
  ASSERT_EQ(v.size(), 4u);
  // Message literals have text kind M, unlike the prompts and box titles checked below, which have
  // D.
  EXPECT_EQ(item_kind(get(v[0], MI::value)), 'M');
  EXPECT_EQ(get(v[0], MI::type), 0u);
  EXPECT_EQ(saved(get(v[1], MI::picture)), "zzzz9.99");
  EXPECT_TRUE(get(v[1], MI::type) & 0x7800);
  // The expected value works out to 0x44A0, since 5 shifted left by 5 is 0xA0.
  EXPECT_EQ(get(v[2], MI::type), 0x4400u | (5 << 5));
  EXPECT_EQ(get(v[2], MI::letter), static_cast<std::uint32_t>('N'));
  // A bare field passes on its declared type unchanged, unlike the expression before it.
  EXPECT_EQ(get(v[3], MI::type), static_cast<std::uint32_t>(kor::field_type(field_desc("s"))));
  EXPECT_EQ(get(v[3], MI::letter), static_cast<std::uint32_t>('A'));
}

TEST_F(ScreenStatementTest, AbortEndsThePath) {
  // Nothing after an ABORT can be reached, so the SET draws a warning. The MESSAGE below is the
  // counter-check: the path goes on.
  compile("ABORT 'stop'\nSET n = 1");
  EXPECT_EQ(count("WARNING  No path to statement"), 1) << messages;
  // ABORT is read through the MESSAGE layout, so both keep their mode in the same field.
  EXPECT_EQ(get(only(R::ABORT), M::mode), M::PLAIN);
  compile("MESSAGE 'go on'\nSET n = 1");
  EXPECT_EQ(count("No path to statement"), 0) << messages;
}

TEST_F(ScreenStatementTest, AcknowledgeItemsAndPrompt) {
  compile("ACKNOWLEDGE 'Done' i PROMPT 'Press a key'");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t op = only(R::ACKNOWLEDGE);
  // The prompt is held apart from the items, so only the literal and i are counted.
  EXPECT_EQ(items(get(op, R::op_acknowledge::items)).size(), 2u);
  EXPECT_EQ(item_kind(get(op, R::op_acknowledge::prompt)), 'D');
}

TEST_F(ScreenStatementTest, ClearForms) {
  compile("CLEAR DATA");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t op = only(R::CLEAR);
  EXPECT_EQ(get(op, C::flags), C::DATA);
  // Without an area both offsets are 0, which differs from an area whose coordinates are 0.
  EXPECT_EQ(get(op, C::start), 0u);
  EXPECT_EQ(get(op, C::end), 0u);

  // A single row is stored as a range that starts and ends on it: CLEAR 5 gives rows 5 to 5, with
  // column 0 for forms that name no column. DATA may stand before or after the area with the same
  // result.
  struct Case {
    const char *statement;
    std::uint32_t start_row, start_column, end_row, end_column, flags;
  } cases[] = {
      {"CLEAR 5", 5, 0, 5, 0, 0},
      {"CLEAR LINE 5", 5, 0, 5, 0, 0},
      {"CLEAR ROWS 5 TO 9 PROMPT", 5, 0, 9, 0, C::PROMPT},
      {"CLEAR @ 2,3 TO @ 8,40 DATA", 2, 3, 8, 40, C::DATA},
      {"CLEAR DATA @ 2,3 TO @ 8,40", 2, 3, 8, 40, C::DATA},
      {"CLEAR ABSOLUTE-COORDINATES LINE", 0, 0, 0, 0, C::ABSOLUTE},
  };
  for (const Case& c : cases) {
    compile(c.statement);
    ASSERT_TRUE(clean()) << c.statement << messages;
    op = only(R::CLEAR);
    std::uint32_t s = get(op, C::start), e = get(op, C::end);
    // Even LINE without a number must have both pairs, filled with zeros; CLEAR DATA above has
    // none.
    ASSERT_NE(s, 0u);
    ASSERT_NE(e, 0u);
    EXPECT_EQ(get(s, CP::row), c.start_row) << c.statement;
    EXPECT_EQ(get(s, CP::column), c.start_column) << c.statement;
    EXPECT_EQ(get(e, CP::row), c.end_row) << c.statement;
    EXPECT_EQ(get(e, CP::column), c.end_column) << c.statement;
    EXPECT_EQ(get(op, C::flags), c.flags) << c.statement;
  }
  compile("CLEAR ABSOLUTE-COORDINATES");
  // The header is expected to hold version 7 after this clause, as it is after DISPLAY BITMAP.
  EXPECT_EQ(head(L::header::version), 7u);
}

TEST_F(ScreenStatementTest, BoxCorners) {
  // A BOX without corners takes those of the screen's window, here 2,4 to 20,70.
  compile_source(screen("WINDOW @ 2,4 TO @ 20,70", "BOX"));
  ASSERT_TRUE(clean()) << messages;
  // The BOX belongs to the screen, so it is searched for in the detail chain of s.
  std::uint32_t rec = get(only(R::BOX, detail("s")), R::op_box::record);
  EXPECT_EQ(get(rec, B::top_row), 2u);
  EXPECT_EQ(get(rec, B::top_column), 4u);
  EXPECT_EQ(get(rec, B::bottom_row), 20u);
  EXPECT_EQ(get(rec, B::bottom_column), 70u);
  // With no window there is nothing to take over, and all four coordinates stay 0.
  compile_source(screen("", "BOX"));
  ASSERT_TRUE(clean()) << messages;
  rec = get(only(R::BOX, detail("s")), R::op_box::record);
  for (L::Field f : {B::top_row, B::top_column, B::bottom_row, B::bottom_column})
    EXPECT_EQ(get(rec, f), 0u);
}

TEST_F(ScreenStatementTest, BoxClauses) {
  // Both spellings must give the same operation and record.
  for (const char *word : {"BOX", "DISPLAY BOX"}) {
    compile(std::string(word) + " @ 3,4 TO @ 9,50 COLOUR red ON blue DOUBLE NO-CROSS TITLE 'Sum'");
    ASSERT_TRUE(clean()) << word << messages;
    std::uint32_t op = only(R::BOX);
    EXPECT_EQ(get(op, R::op_box::flags),
              R::op_box::DOUBLE | R::op_box::NO_CROSS | R::op_box::HAS_BACKGROUND);
    std::uint32_t rec = get(op, R::op_box::record);
    EXPECT_EQ(get(rec, B::top_row), 3u);
    EXPECT_EQ(get(rec, B::bottom_column), 50u);
    EXPECT_NE(get(rec, B::foreground), 0u);
    EXPECT_NE(get(rec, B::background), 0u);
    EXPECT_EQ(item_kind(get(rec, B::title)), 'D');
  }
  // The same colour twice is allowed for a box; a background 0 is still
  // a background given.
  compile("BOX @ 3,4 TO @ 9,50 COLOUR red ON red");
  EXPECT_TRUE(clean()) << messages;
  compile("BOX @ 3,4 TO @ 9,50 COLOUR red ON 0");
  EXPECT_EQ(get(only(R::BOX), R::op_box::flags), R::op_box::HAS_BACKGROUND);
  compile("BOX @ 3,4 TO @ 9,50 COLOUR red");
  std::uint32_t op = only(R::BOX);
  EXPECT_EQ(get(op, R::op_box::flags), 0u);
  // The background is 0 here too, so only the HAS_BACKGROUND flag separates a box without ON from
  // one with ON 0.
  EXPECT_EQ(get(get(op, R::op_box::record), B::background), 0u);
}

TEST_F(ScreenStatementTest, BoxCharacter) {
  compile("BOX-CHARACTER 201 @ 4,7");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t op = only(R::BOX_CHAR);
  // The character number and position sit in the operation itself; there is no separate record as
  // for BOX.
  EXPECT_EQ(get(op, R::op_box_char::kind), 201u);
  EXPECT_EQ(get(op, R::op_box_char::row), 4u);
  EXPECT_EQ(get(op, R::op_box_char::column), 7u);
}

TEST_F(ScreenStatementTest, DisplayBitmap) {
  compile("DISPLAY BITMAP 'logo.bmp' @ 2,3 TO @ 10,30 FOREGROUND NO-ASPECT-RATIO");
  ASSERT_TRUE(clean()) << messages;
  namespace BM = R::op_bitmap;
  std::uint32_t op = only(R::DISPLAY_PICTURE);
  EXPECT_EQ(get(op, BM::flags), BM::FOREGROUND | BM::NO_ASPECT_RATIO);
  // The corners are coordinate pairs reached through the operation, in the layout that CLEAR uses.
  EXPECT_EQ(get(get(op, BM::top_left), CP::row), 2u);
  EXPECT_EQ(get(get(op, BM::bottom_right), CP::column), 30u);
  EXPECT_NE(get(op, BM::picture), 0u);
  EXPECT_EQ(head(L::header::version), 7u);
}

TEST_F(ScreenStatementTest, RefreshKinds) {
  namespace F = R::op_refresh;
  struct Case {
    const char *statement;
    std::uint32_t kind;
  } cases[] = {{"REFRESH", F::FIELD}, {"REFRESH DATA", F::DATA}, {"REFRESH PROMPT", F::PROMPT}};
  for (const Case& c : cases) {
    compile(c.statement);
    ASSERT_TRUE(clean()) << c.statement << messages;
    std::uint32_t op = only(R::REFRESH);
    EXPECT_EQ(get(op, F::kind), c.kind);
    // None of these forms names a field, so there is no entry to point to, even though plain
    // REFRESH has the kind FIELD.
    EXPECT_EQ(get(op, F::entry), 0u);
  }
  // Outside a REVIEW screen this is only a warning, and the operation is still produced.
  compile("REFRESH REVIEW");
  EXPECT_EQ(count("WARNING  Not in a REVIEW screen"), 1) << messages;
  EXPECT_EQ(get(only(R::REFRESH), F::kind), F::REVIEW);
  compile_source(screen("REVIEW OCCURS 3", "REFRESH REVIEW"));
  EXPECT_EQ(count("Not in a REVIEW screen"), 0) << messages;
}

TEST_F(ScreenStatementTest, RefreshOfAFieldBindsAtTheEndOfTheBody) {
  // A stand-in for the field-entry list: n's entry is the PAUSE that
  // follows the REFRESH, found once it has been compiled.
  int asked = 0;
  // Answers only refresh requests for n. On the first call the PAUSE is not compiled yet, so the
  // result is 0 and the compiler has to ask again.
  kor::find_accept = [&](std::uint32_t field, std::uint32_t, bool refresh) -> std::uint32_t {
    asked++;
    if (!refresh || field != field_desc("n")) return 0;
    // Reads from the first operation of emit level 0, since the body is still being compiled when
    // the hook is called.
    std::vector<std::uint32_t> pauses = all_ops(R::PAUSE, kor::emit.levels[0].first);
    return pauses.empty() ? 0 : pauses[0];
  };
  compile("REFRESH n\nPAUSE");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t op = only(R::REFRESH);
  // The entry was unknown when the REFRESH was compiled, so this offset can only have been filled
  // in later.
  EXPECT_EQ(get(op, R::op_refresh::entry), only(R::PAUSE));
  EXPECT_EQ(asked, 2);  // at the REFRESH, and at the end of the body
}

TEST_F(ScreenStatementTest, RefreshOfAFieldNeverEntered) {
  // No hook is installed at this point, and the field counts as never entered. A hook that finds
  // nothing must lead to the same single error.
  compile("REFRESH n");
  EXPECT_EQ(count("ERROR  REFRESHed field not ACCEPTed - 'n'"), 1) << messages;
  kor::find_accept = [](std::uint32_t, std::uint32_t, bool) -> std::uint32_t { return 0; };
  compile("REFRESH n");
  EXPECT_EQ(count("REFRESHed field not ACCEPTed - 'n'"), 1) << messages;
}

}  // namespace
}  // namespace kor_test
