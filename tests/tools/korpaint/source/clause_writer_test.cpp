// The statement clause writer on a screen's lines: one clause set,
// replaced or removed, a position rewritten, a statement deleted, a block
// moved; every other byte of the text as it was.  And the undo copy.
#include "tests/tools/korpaint/loader_fixture.h"
#include "runtime/base/verb_codes.h"
#include "tools/korpaint/source/clause_texts.h"
#include "tools/korpaint/source/clause_writer.h"
#include "tools/korpaint/commands/paint_editor.h"
#include "tools/paintkit/scanner.h"

namespace {

using loader_test::LoaderTest;
namespace kp = kor::korpaint;

// The lines carry their own line ends, so joining them gives the text byte for byte, and one
// comparison covers the changed clause as well as everything around it.
std::string joined() {
  std::string out;
  for (const std::string& l : kp::line_store().lines) out += l;
  return out;
}

// Sets up a screen for the writer functions, which work on the shared line store. The line and
// statement numbers passed to them count from 0, so 1, 0 is the first statement on the line after
// SCREEN.
class ClauseWriter : public LoaderTest {
 protected:
  // The screen loaded, then its lines replaced by `text` for the writer.
  void lines(const std::string& text) {
    // A small screen is loaded first to bring the painter's state into order. The object tables
    // then describe this screen and not `text`, so a test that needs matching tables calls
    // parse_and_load with its own text instead.
    ASSERT_EQ(parse_and_load("SCREEN s\nDISPLAY \"x\" @ 1,1\nEND-SCREEN\n"), 1);
    set_lines(text);
  }
  // Cuts the text after each line feed and leaves the line end in the line. A CR stays in front of
  // its LF, and a last line without a line end is stored as it is: "a\nb" gives "a\n" and "b". An
  // empty text gives no lines.
  static void set_lines(const std::string& text) {
    std::vector<std::string>& ls = kp::line_store().lines;
    ls.clear();
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t nl = text.find('\n', at);
      std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
      ls.push_back(text.substr(at, end - at));
      at = end;
    }
  }
  void SetUp() override {
    LoaderTest::SetUp();
    // The editor state is shared between tests, so its changed flag and the undo state must start
    // afresh.
    kp::editor() = kp::EditorState{};
  }
  void TearDown() override {
    // One test lowers the limit to the present number of lines. Half of the largest size_t is in
    // effect no limit, so the next test can add lines again.
    kp::set_line_store_limit(static_cast<std::size_t>(-1) / 2);
    LoaderTest::TearDown();
  }
};

// The line store's text before and after one call. An empty value asks for the clause to be
// removed.
struct ClauseCase {
  const char *what;
  const char *before;
  uint32_t keyword;
  const char *value;
  const char *after;
};

class SetClause : public ClauseWriter, public ::testing::WithParamInterface<ClauseCase> {};

// The whole text is compared, so a call that sets the right clause but disturbs a blank or a line
// end elsewhere fails as well.
TEST_P(SetClause, WritesExactlyTheChangedClause) {
  const ClauseCase& c = GetParam();
  lines(c.before);
  EXPECT_EQ(kp::write_statement(1, 0, c.keyword, c.value), 1);
  EXPECT_EQ(joined(), c.after) << c.what;
}

// A missing clause goes on a new line after two tabs, and whatever followed the statement on its
// old line moves behind it. A picture is the exception and stays on the line, right after the
// position. A help text without quotes gets double ones. For a flag clause such as optional the
// value only says whether it is wanted and is not written.
const ClauseCase kClauseCases[] = {
    {"help on a statement that ends its line goes on a line of its own",
     "SCREEN s\nACCEPT cust-no @ 2,2\nACCEPT city @ 3,2\nEND-SCREEN\n", kor::VERB_HELP,
     "Customer number",
     "SCREEN s\nACCEPT cust-no @ 2,2\n\t\thelp \"Customer number\"\nACCEPT city @ 3,2\n"
     "END-SCREEN\n"},
    {"a next statement on the same line is split off after the clause",
     "SCREEN s\nACCEPT cust-no @ 2,2 ACCEPT city @ 3,2\nEND-SCREEN\n", kor::VERB_HELP, "Number",
     "SCREEN s\nACCEPT cust-no @ 2,2\n\t\thelp \"Number\" ACCEPT city @ 3,2\nEND-SCREEN\n"},
    {"a value in single quotes is written as given",
     "SCREEN s\nACCEPT cust-no @ 2,2\nEND-SCREEN\n", kor::VERB_HELP, "'Number'",
     "SCREEN s\nACCEPT cust-no @ 2,2\n\t\thelp 'Number'\nEND-SCREEN\n"},
    {"removing optional deletes the word and the blank after it",
     "SCREEN s\nACCEPT cust-no @ 2,2 optional help \"x\"\nEND-SCREEN\n", kor::VERB_OPTIONAL, "",
     "SCREEN s\nACCEPT cust-no @ 2,2 help \"x\"\nEND-SCREEN\n"},
    {"a help text is replaced between the other clauses",
     "SCREEN s\nACCEPT cust-no @ 2,2 help \"old\" optional\nEND-SCREEN\n", kor::VERB_HELP, "new",
     "SCREEN s\nACCEPT cust-no @ 2,2 help \"new\" optional\nEND-SCREEN\n"},
    {"a set flag clause stays as it is",
     "SCREEN s\nACCEPT cust-no @ 2,2 optional\nEND-SCREEN\n", kor::VERB_OPTIONAL, "Y",
     "SCREEN s\nACCEPT cust-no @ 2,2 optional\nEND-SCREEN\n"},
    {"an added flag clause takes no value",
     "SCREEN s\nACCEPT cust-no @ 2,2\nEND-SCREEN\n", kor::VERB_OPTIONAL, "Y",
     "SCREEN s\nACCEPT cust-no @ 2,2\n\t\toptional\nEND-SCREEN\n"},
    {"an empty value for a missing clause changes nothing",
     "SCREEN s\nACCEPT cust-no @ 2,2\nEND-SCREEN\n", kor::VERB_HELP, "",
     "SCREEN s\nACCEPT cust-no @ 2,2\nEND-SCREEN\n"},
    {"a picture goes right after the position",
     "SCREEN s\nACCEPT cust-no @ 2,2 optional\nEND-SCREEN\n", kor::VERB_PIC, "9(6)",
     "SCREEN s\nACCEPT cust-no @ 2,2 pic 9(6) optional\nEND-SCREEN\n"},
    {"a default expression is replaced, the CR LF line ends kept",
     "SCREEN s\r\nACCEPT cust-no @ 2,2 default 5 optional\r\nEND-SCREEN\r\n", kor::VERB_DEFAULT,
     "7", "SCREEN s\r\nACCEPT cust-no @ 2,2 default 7 optional\r\nEND-SCREEN\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Cases, SetClause, ::testing::ValuesIn(kClauseCases));

TEST_F(ClauseWriter, APositionMovedByTwoAndTwoIsWrittenAsSevenTwelve) {
  lines("SCREEN s\nDISPLAY \"A\" @ 5,10 bold\nEND-SCREEN\n");
  // Grid positions are one less than the statement's.
  EXPECT_EQ(kp::rewrite_statement_position(1, 0, 4 + 2, 9 + 2), 1);
  EXPECT_EQ(joined(), "SCREEN s\nDISPLAY \"A\" @ 7,12 bold\nEND-SCREEN\n");
}

TEST_F(ClauseWriter, AConstantOfSeveralTokensGetsTheNewValueInFront) {
  lines("SCREEN s\nDISPLAY \"A\" @ 2+3, 10\nEND-SCREEN\n");
  EXPECT_EQ(kp::rewrite_statement_position(1, 0, 4, 9), 1);
  EXPECT_EQ(joined(), "SCREEN s\nDISPLAY \"A\" @ 5 + 2+3, 10\nEND-SCREEN\n");
}

TEST_F(ClauseWriter, AStatementWithoutAPositionGivesErrorUpdatingText) {
  lines("SCREEN s\nDISPLAY \"A\" bold\nEND-SCREEN\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(kp::rewrite_statement_position(1, 0, 4, 9), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  // The failure is reported and returned as 0, and the line must not be left half rewritten.
  EXPECT_NE(err.find("Error updating text"), std::string::npos) << err;
  EXPECT_EQ(joined(), "SCREEN s\nDISPLAY \"A\" bold\nEND-SCREEN\n");
}

// The statement runs on until the next one starts, so its two clause lines go with it. The emptied
// lines are taken out of the store and do not remain as blank ones.
TEST_F(ClauseWriter, DeletingAStatementOverThreeLinesRemovesAllThree) {
  lines("SCREEN s\nACCEPT cust-no @ 2,2\n\t\thelp \"x\"\n\t\toptional\nACCEPT city @ 3,2\n"
        "END-SCREEN\n");
  EXPECT_EQ(kp::delete_statement_text(1, 0), 1);
  EXPECT_EQ(joined(), "SCREEN s\nACCEPT city @ 3,2\nEND-SCREEN\n");
}

// The line itself stays because ACCEPT city still needs it, and the blank between the two
// statements goes with the first.
TEST_F(ClauseWriter, DeletingOneStatementOfALineLeavesTheOther) {
  lines("SCREEN s\nACCEPT cust-no @ 2,2 ACCEPT city @ 3,2\nEND-SCREEN\n");
  EXPECT_EQ(kp::delete_statement_text(1, 0), 1);
  EXPECT_EQ(joined(), "SCREEN s\nACCEPT city @ 3,2\nEND-SCREEN\n");
}

// Both items share one DISPLAY. The first goes with its position and its bold, but the keyword
// must stay, or the second item would no longer be a statement.
TEST_F(ClauseWriter, TheFirstItemOfADisplayGoesAndTheKeywordStaysForTheNext) {
  lines("SCREEN s\nDISPLAY \"A\" @ 2,2 bold \"B\" @ 3,2\nEND-SCREEN\n");
  EXPECT_EQ(kp::delete_statement_text(1, 0), 1);
  EXPECT_EQ(joined(), "SCREEN s\nDISPLAY \"B\" @ 3,2\nEND-SCREEN\n");
}

TEST_F(ClauseWriter, ALineStoreThatCannotGrowRefusesTheClauseWhole) {
  const char *text = "SCREEN s\nACCEPT cust-no @ 2,2 ACCEPT city @ 3,2\nEND-SCREEN\n";
  lines(text);
  // The limit equals the three lines already stored, so there is no room for the line of its own
  // that the new help clause needs. It is set after lines(), which has to fill the store first.
  kp::set_line_store_limit(kp::line_store().lines.size());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(kp::write_statement(1, 0, kor::VERB_HELP, "Number"), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error: Memory is full"), std::string::npos) << err;
  // The statement must not have been split from its neighbour before the lack of room was noticed:
  // the text is unchanged as a whole.
  EXPECT_EQ(joined(), text);
}

// The old attribute words are removed and the new ones written in the same place, directly behind
// the position. The second statement has none to remove and gets its word there too.
TEST_F(ClauseWriter, AttributeWordsReplaceTheOldOnesAfterThePosition) {
  lines("SCREEN s\nDISPLAY \"A\" @ 5,10 dim underline\nDISPLAY \"B\" @ 6,10\nEND-SCREEN\n");
  EXPECT_EQ(kp::rewrite_attribute_clauses(1, 0, kp::ATTR_BOLD | kp::ATTR_INVERSE), 1);
  EXPECT_EQ(kp::rewrite_attribute_clauses(2, 0, kp::ATTR_BOLD), 1);
  EXPECT_EQ(joined(),
            "SCREEN s\nDISPLAY \"A\" @ 5,10 bold inverse\nDISPLAY \"B\" @ 6,10 bold\n"
            "END-SCREEN\n");
}

struct AttributeCase {
  const char *before;
  uint16_t flags;
  const char *after;
};

class AttributeWords : public ClauseWriter, public ::testing::WithParamInterface<AttributeCase> {};

// One blank between words, none left at a line's end.
TEST_P(AttributeWords, LeaveOneBlankBetweenWordsAndNoneAtTheLineEnd) {
  // In these cases a clause may follow the attributes, as prompt does, or the line may end there.
  // With flags 0 the old word goes and nothing replaces it, so the blank before it must go too.
  const AttributeCase& c = GetParam();
  lines(c.before);
  EXPECT_EQ(kp::rewrite_attribute_clauses(1, 0, c.flags), 1);
  EXPECT_EQ(joined(), c.after);
}

// The underline flag is written as "underlined", although the shorter word "underline" is also
// recognised when old attributes are removed.
const AttributeCase kAttributeCases[] = {
    {"SCREEN s\nACCEPT a @ 5,10 dim prompt \"A\"\nEND-SCREEN\n",
     kp::ATTR_BOLD | kp::ATTR_UNDERLINE,
     "SCREEN s\nACCEPT a @ 5,10 bold underlined prompt \"A\"\nEND-SCREEN\n"},
    {"SCREEN s\nACCEPT a @ 5,10 prompt \"A\"\nEND-SCREEN\n", kp::ATTR_BOLD | kp::ATTR_UNDERLINE,
     "SCREEN s\nACCEPT a @ 5,10 bold underlined prompt \"A\"\nEND-SCREEN\n"},
    {"SCREEN s\nDISPLAY \"A\" @ 5,10 dim inverse flash\nEND-SCREEN\n",
     kp::ATTR_BOLD | kp::ATTR_UNDERLINE,
     "SCREEN s\nDISPLAY \"A\" @ 5,10 bold underlined\nEND-SCREEN\n"},
    {"SCREEN s\nDISPLAY \"A\" @ 5,10 dim\nEND-SCREEN\n", 0,
     "SCREEN s\nDISPLAY \"A\" @ 5,10\nEND-SCREEN\n"},
};
INSTANTIATE_TEST_SUITE_P(Cases, AttributeWords, ::testing::ValuesIn(kAttributeCases));

// Between two clauses the blank after the removed word goes. Here nothing follows the word, so the
// blank in front of it has to go instead.
TEST_F(ClauseWriter, RemovingALinesLastClauseLeavesNoBlankBehind) {
  lines("SCREEN s\nACCEPT a @ 2,2 optional\nACCEPT b @ 3,2\nEND-SCREEN\n");
  EXPECT_EQ(kp::write_statement(1, 0, kor::VERB_OPTIONAL, ""), 1);
  EXPECT_EQ(joined(), "SCREEN s\nACCEPT a @ 2,2\nACCEPT b @ 3,2\nEND-SCREEN\n");
}

// A quoted text is replaced as it stands. For a repeated character only the length of the new text
// counts: "123456" has six characters, so 4'-' becomes 6'-'.
TEST_F(ClauseWriter, ADisplayTextAndARepeatedCharacterTakeANewText) {
  lines("SCREEN s\nDISPLAY \"Name\" @ 5,10\nDISPLAY 4'-' @ 6,10\nEND-SCREEN\n");
  kp::replace_statement_text(1, 0, "Customer");
  kp::replace_statement_text(2, 0, "123456");
  EXPECT_EQ(joined(), "SCREEN s\nDISPLAY \"Customer\" @ 5,10\nDISPLAY 6'-' @ 6,10\nEND-SCREEN\n");
}

TEST_F(ClauseWriter, ABoxStatementTakesItsCorners) {
  lines("SCREEN s\nBOX @ 2,2 TO @ 5,20\nEND-SCREEN\n");
  // The loaded screen has no box, so this entry gets index 0, the last argument of the call below.
  // Its first four numbers are the corners as the statement writes them, already counted from 1:
  // 3, 4 becomes @ 3,4 with nothing added.
  kp::tables().boxes.push_back({3, 4, 8, 30, 0, 1});
  EXPECT_EQ(kp::rewrite_box_statement(1, 0, 0), 1);
  EXPECT_EQ(joined(), "SCREEN s\nBOX @ 3,4 TO @ 8,30\nEND-SCREEN\n");
  EXPECT_EQ(kp::delete_box_statement(1, 0), 1);
  EXPECT_EQ(joined(), "SCREEN s\nEND-SCREEN\n");
}

TEST_F(ClauseWriter, ABlockMoveChangesOnlyConstantPositionsInsideTheBlock) {
  ASSERT_EQ(parse_and_load("SCREEN s\nDISPLAY \"A\" @ 3,10\nDISPLAY \"B\" @ 3 + 0,30\n"
                           "DISPLAY \"C\" @ cust-no, 10\nDISPLAY \"D\" @ 9,10\nEND-SCREEN\n"),
            1);
  // The block is grid row 2 from column 0 to 79, moved down by one and right by two. "A" stands at
  // 3,10, which is grid 2, 9, and so ends up at 4,12. "C" has a field name for its row, which is
  // no constant to change, and "D" on row 9 lies outside the block.
  EXPECT_EQ(kp::move_block(2, 0, 2, 79, 1, 2), 1);
  EXPECT_EQ(joined(),
            "SCREEN s\nDISPLAY \"A\" @ 4,12\nDISPLAY \"B\" @ 4 + 3 + 0,32\n"
            "DISPLAY \"C\" @ cust-no, 10\nDISPLAY \"D\" @ 9,10\nEND-SCREEN\n");
  EXPECT_TRUE(kp::editor().changed);
}

// Only the tokens in front of the position are exchanged; the position and the attribute behind it
// stay as written.
TEST_F(ClauseWriter, AnExpressionIsReplacedAndTheClausesStay) {
  lines("SCREEN s\nDISPLAY today() @ 3,5 bold\nEND-SCREEN\n");
  EXPECT_EQ(kp::replace_statement_expression(1, 0, "date()"), 1);
  EXPECT_EQ(joined(), "SCREEN s\nDISPLAY date() @ 3,5 bold\nEND-SCREEN\n");
}

TEST_F(ClauseWriter, ADisplayTextsStatementIsRemovedAndTheLaterOnesRenumbered) {
  ASSERT_EQ(parse_and_load("SCREEN s\nDISPLAY \"A\" @ 3,10\nDISPLAY \"B\" @ 4,10\n"
                           "DISPLAY \"C\" @ 5,10\nEND-SCREEN\n"),
            1);
  ASSERT_EQ(kp::tables().texts.size(), 3u);
  EXPECT_EQ(kp::remove_text_statement(0), 1);
  EXPECT_EQ(joined(), "SCREEN s\nDISPLAY \"B\" @ 4,10\nDISPLAY \"C\" @ 5,10\nEND-SCREEN\n");
  // The entry is marked free and not taken out of the table, so the indexes of the other texts
  // stay valid. Only their order numbers, which count from 1, move up to close the gap.
  EXPECT_TRUE(kp::tables().texts[0].flags & kp::OF_FREE);
  EXPECT_EQ(kp::tables().texts[1].order, 1);
  EXPECT_EQ(kp::tables().texts[2].order, 2);
}

TEST_F(ClauseWriter, ABeforeSectionIsAddedWhereTheScreenHasNone) {
  lines("SCREEN s\nDISPLAY \"A\" @ 3,10\nEND-SCREEN\n");
  EXPECT_EQ(kp::find_before_insert_point(), 1);
  EXPECT_EQ(joined(), "SCREEN s\nDISPLAY \"A\" @ 3,10\nbefore\nEND-SCREEN\n");
  EXPECT_EQ(kor::paint::scan_state().line, 3);
  set_lines("SCREEN s\nBEFORE\nDISPLAY \"A\" @ 1,1\nDETAIL\nDISPLAY \"B\" @ 3,10\nEND-SCREEN\n");
  EXPECT_EQ(kp::find_before_insert_point(), 1);
  EXPECT_EQ(kor::paint::scan_state().line, 3);
  EXPECT_EQ(kp::line_store().lines.size(), 6u);
}

TEST_F(ClauseWriter, UndoGivesBackTheLinesByteForByteAndReloadsTheObjects) {
  // CR LF line ends and a last line without any: an undo that rebuilt the lines instead of
  // restoring them would easily lose one or the other.
  const char *text = "SCREEN s\r\nDISPLAY \"A\" @ 3,10\r\nEND-SCREEN";
  ASSERT_EQ(parse_and_load(text), 1);
  ASSERT_EQ(kp::tables().texts.size(), 1u);
  // The copy has to be taken before the change, as undo can only bring back what was saved.
  EXPECT_EQ(kp::save_undo_copy(), 1);
  EXPECT_EQ(kp::delete_statement_text(1, 0), 1);
  // The tables do not follow a deletion in the text by themselves. Reloading empties them here, so
  // the text found after the undo must come from a reload done by undo_last_change.
  kp::reload_screen_objects();
  EXPECT_TRUE(kp::tables().texts.empty());
  EXPECT_EQ(kp::undo_last_change(), 1);
  EXPECT_EQ(joined(), text);
  EXPECT_EQ(kp::tables().texts.size(), 1u);
  // The mask drops the low nine bits of the code and leaves its kind. The statement's position
  // 3,10 is row 2, column 9 in the map.
  EXPECT_EQ(kp::top_codes().code[2][9] & 0xfe00, kp::KIND_TEXT);
  // One level only: a second undo does nothing.
  kp::delete_statement_text(1, 0);
  // The first undo used up the copy, so this one returns 0 and the second deletion stands.
  EXPECT_EQ(kp::undo_last_change(), 0);
  EXPECT_EQ(joined(), "SCREEN s\r\nEND-SCREEN");
}

}  // namespace
