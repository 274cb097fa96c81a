// The field and expression commands as a user runs them: e on a blank
// cell and on an expression, f on a field, dd on either; korpaint
// headless from the test installation, the source compared byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/install.h"
#include "tests/support/run.h"
#include "tests/tools/korpaint/painter_run.h"

namespace {

using kor_test::read_file;
using painter_test::demo_source;
using painter_test::installed_painter;

class ObjectDialogs : public painter_test::PaintedSource {};

// The customer screen from the demo file's list, then the keys, then ZZ
// and Y to the save question.
std::string on_customer(const std::string& keys) {
  // The keys passed in must end in a newline, as ZZ follows directly. Sources with a single screen
  // do without this wrapper: their runs begin on the painting and end with ZZ alone.
  return "key down\nkey enter\n" + keys + "text ZZ\nkey esc\ntext Y\n";
}

TEST_F(ObjectDialogs, AnExpressionOnABlankCellGoesIntoANewDetailSectionBeforeConfirm) {
  std::string source = demo_source("custmaint.spl");
  // Clicks count from 0, so row 10, column 23 becomes @11,24 in the statement. The line command
  // enters the text as well as typing it, which moves the cursor on to the next answer.
  std::string out = paint(source, on_customer("click 10 23\ntext e\nline credit-limit - balance\n"
                                              "dump\nkey f4\nkey enter\n"));
  EXPECT_TRUE(shows("=== window 10x77 at 7,1: EXPRESSION ADDITION\n|\n| Expression:"
                    "                credit-limit - balance\n| Attributes:\n| Picture:\n"
                    "| Blank When Zero:           N\n| Blank When Decimal Zero:   N\n"
                    "| Section:                   D\n"))
      << last.err;
  // The customer screen has no DETAIL heading, so one is written along with the statement. A
  // second expression on the same screen would need none.
  EXPECT_EQ(out, replaced(source, "CONFIRM\n",
                          "detail\n\tdisplay credit-limit - balance @11,24\nCONFIRM\n"));
}

TEST_F(ObjectDialogs, SectionBPutsTheExpressionAtTheEndOfTheBeforeSection) {
  const char *source =
      "SCREEN s\nBEFORE\nDISPLAY \"b\" @ 1,1\nDETAIL\nDISPLAY \"A\" @ 3,10\nEND-SCREEN\n";
  // After the expression the cursor is on Attributes, and four Enters pass Picture and the two
  // blank-when answers to reach Section. B puts the statement behind the last one of BEFORE;
  // DETAIL is there already, so no heading is written.
  std::string out = paint(source, "click 5 4\ntext e\nline today()\nkey enter\nkey enter\n"
                                  "key enter\nkey enter\nline B\nkey enter\ntext ZZ\n");
  EXPECT_EQ(out, "SCREEN s\nBEFORE\nDISPLAY \"b\" @ 1,1\n\tdisplay today() @6,5\nDETAIL\n"
                 "DISPLAY \"A\" @ 3,10\nEND-SCREEN\n");
}

TEST_F(ObjectDialogs, OnAProcedureNoDetailLineIsWritten) {
  const char *source = "PROCEDURE p\nDISPLAY \"A\" @ 3,10\nEND-PROCEDURE\n";
  std::string out = paint(source, "click 5 4\ntext e\nline today()\nkey f4\nkey enter\ntext ZZ\n");
  // The statement goes directly before END-PROCEDURE, without the detail heading that a screen
  // lacking the section would get.
  EXPECT_EQ(out, "PROCEDURE p\nDISPLAY \"A\" @ 3,10\n\tdisplay today() @6,5\nEND-PROCEDURE\n");
}

TEST_F(ObjectDialogs, ALoneLiteralIsNoExpression) {
  const char *source = "SCREEN s\nDISPLAY \"A\" @ 3,10\nEND-SCREEN\n";
  // 42 is refused as soon as it is entered. Enter dismisses the message, and the escapes leave the
  // box with nothing written.
  std::string out = paint(source, "click 5 4\ntext e\nline 42\ndump\nkey enter\nkey esc\nkey esc\n"
                                  "text ZZ\n");
  EXPECT_TRUE(shows("| Must be an expression\n")) << last.err;
  EXPECT_EQ(out, source);
}

struct Refusal {
  const char *what;
  const char *keys;     // after f on the city field
  const char *message;
  // Differs with the message: the Y/N and timeout cases send an Enter to dismiss theirs first, the
  // attribute case goes straight to the escapes.
  const char *close;    // what ends the box afterwards
};

class FieldAnswers : public ObjectDialogs, public ::testing::WithParamInterface<Refusal> {};

TEST_P(FieldAnswers, AreRefusedWithTheirMessage) {
  const Refusal& c = GetParam();
  std::string source = demo_source("custmaint.spl");
  // The city field starts at @ 7,24, which is cell 6 23 counted from 0. A click at column 28,
  // further inside the field, selects it just the same.
  std::string out = paint(source, on_customer(std::string("click 6 28\ntext f\n") + c.keys +
                                              "dump\n" + c.close));
  EXPECT_TRUE(shows(c.message)) << c.what << last.err;
  EXPECT_EQ(out, source);
}

// The box starts on Help, so the number of Enters is the place of the answer counted from 0: two
// reach Attributes, nine Optional and thirteen the timeout. For the timeout, -1 is the nearest
// whole number below the allowed range.
const Refusal kRefusals[] = {
    {"attribute letter x", "key enter\nkey enter\nline x\n", "Invalid display attribute specified",
     "key esc\nkey esc\n"},
    {"a Y/N answer of Q", "key enter\nkey enter\nkey enter\nkey enter\nkey enter\nkey enter\n"
                          "key enter\nkey enter\nkey enter\nline Q\n", "| Enter Y or N only\n",
     "key enter\nkey esc\nkey esc\n"},
    {"a timeout of -1", "key enter\nkey enter\nkey enter\nkey enter\nkey enter\nkey enter\n"
                        "key enter\nkey enter\nkey enter\nkey enter\nkey enter\nkey enter\n"
                        "key enter\nline -1\n", "| Timeout value be zero or greater\n",
     "key enter\nkey esc\nkey esc\n"},
};
INSTANTIATE_TEST_SUITE_P(Cases, FieldAnswers, ::testing::ValuesIn(kRefusals));

TEST_F(ObjectDialogs, AYesNoAnswerOfQBecomesY) {
  std::string source = demo_source("custmaint.spl");
  // Optional answered Q: refused, set to Y, then taken as it stands.
  std::string keys = "click 6 28\ntext f\n";
  for (int i = 0; i < 9; ++i) keys += "key enter\n";
  // The first Enter dismisses the message, the second accepts the Y that has taken the place of
  // the Q. Had the answer gone back to its old value, no optional clause would be written.
  keys += "line Q\nkey enter\nkey enter\nkey f4\nkey enter\n";
  std::string out = paint(source, on_customer(keys));
  EXPECT_EQ(out, replaced(source, "LOOK-UP cities\n", "LOOK-UP cities\n\t\toptional\n"));
}

TEST_F(ObjectDialogs, ChangingOnlyTheHelpRewritesOnlyTheHelpClause) {
  std::string source = demo_source("custmaint.spl");
  std::string out = paint(source, on_customer("click 6 28\ntext f\ndump\nkey enter\n"
                                              "line Where the customer lives\nkey f4\nkey enter\n"));
  EXPECT_TRUE(shows("=== window 21x80 at 1,0: FIELD MODIFY\n| Field name :               city\n"
                    "| Help:\n"))
      << last.err;
  // The new clause gets a line of its own below the ACCEPT statement, which keeps its capitals and
  // spacing because position, prompt and look-up are not written anew.
  EXPECT_EQ(out, replaced(source, "LOOK-UP cities\n",
                          "LOOK-UP cities\n\t\thelp 'Where the customer lives'\n"));
}

TEST_F(ObjectDialogs, ClearingTheLookupObjectRemovesTheLookUpClause) {
  std::string source = demo_source("custmaint.spl");
  std::string keys = "click 6 28\ntext f\n";
  // Eight Enters lead from Help to the look-up object; a single backspace then empties the whole
  // answer, not just its last letter.
  for (int i = 0; i < 8; ++i) keys += "key enter\n";
  keys += "key backspace\nkey enter\nkey f4\nkey enter\n";
  std::string out = paint(source, on_customer(keys));
  // LOOK-UP must be gone from the whole output, while the ACCEPT is compared only up to its
  // prompt, which leaves open what follows on that line.
  EXPECT_EQ(out.find("LOOK-UP"), std::string::npos) << out;
  EXPECT_NE(out.find("ACCEPT city @ 7,24 PROMPT \"City\""), std::string::npos) << out;
}

TEST_F(ObjectDialogs, AttributesBUAreWrittenAsBoldAndUnderlined) {
  std::string source = demo_source("custmaint.spl");
  std::string out = paint(source, on_customer("click 6 28\ntext f\nkey enter\nkey enter\n"
                                              "line bu\ndump\nkey f4\nkey enter\n"));
  EXPECT_TRUE(shows("| Attributes:                BU\n")) << last.err;
  // The search is narrowed to the ACCEPT line, so that the same words elsewhere in the source
  // cannot satisfy it. Their order and spacing are left open.
  std::size_t city = out.find("ACCEPT city @ 7,24 ");
  ASSERT_NE(city, std::string::npos) << out;
  std::string line = out.substr(city, out.find('\n', city) - city);
  EXPECT_NE(line.find("bold"), std::string::npos) << line;
  EXPECT_NE(line.find("underlined"), std::string::npos) << line;
}

TEST_F(ObjectDialogs, DdDeletesTheFieldUnderTheCursorAndNothingElse) {
  std::string source = demo_source("custmaint.spl");
  std::string out = paint(source, on_customer("click 6 28\ntext dd\n"));
  // The statement goes together with its line break, so no blank line stays in its place.
  EXPECT_EQ(out, replaced(source, "ACCEPT city @ 7,24 PROMPT \"City\" LOOK-UP cities\n", ""));
}

TEST_F(ObjectDialogs, DdDeletesAnExpressionAndTheOthersStay) {
  const char *source = "SCREEN s\nDISPLAY a @ 3,10\nDISPLAY b @ 4,10\nDISPLAY c @ 5,10\n"
                       "END-SCREEN\n";
  // Row 3, column 9 is the b at @ 4,10, the middle one of three, so a cut reaching too far in
  // either direction would show.
  std::string out = paint(source, "click 3 9\ntext dd\ntext ZZ\n");
  EXPECT_EQ(out, "SCREEN s\nDISPLAY a @ 3,10\nDISPLAY c @ 5,10\nEND-SCREEN\n");
}

TEST_F(ObjectDialogs, EOnAnExpressionChangesItsText) {
  const char *source = "SCREEN s\nDISPLAY a @ 3,10\nEND-SCREEN\n";
  std::string out = paint(source, "click 2 9\ntext e\nline a + 1\nkey f4\nkey enter\ntext ZZ\n");
  // Only the expression is exchanged: DISPLAY and the position keep their spelling, whereas a new
  // statement is written in lower case and without a blank after the @.
  EXPECT_EQ(out, "SCREEN s\nDISPLAY a + 1 @ 3,10\nEND-SCREEN\n");
}

TEST_F(ObjectDialogs, EscapeInTheBoxChangesNothing) {
  std::string source = demo_source("custmaint.spl");
  // The first click is on a blank cell and the second on an existing field, so one run cancels
  // both an addition and a change.
  std::string out = paint(source, on_customer("click 10 23\ntext e\nkey esc\nclick 6 28\ntext f\n"
                                              "key esc\n"));
  EXPECT_EQ(out, source);
}


// The field picker of the customer screen: f on a blank cell of row 11.
std::string pick_on_customer(const std::string& keys) {
  // The dump comes right after the picker opens, before the keys can move its cursor. A test that
  // looks for a later field list has to allow for this first one in the output.
  return on_customer("click 10 23\ntext f\ndump\n" + keys);
}

TEST_F(ObjectDialogs, FOnABlankCellListsTheObjectsFieldsWithKeysAndPlacedOnesMarked) {
  std::string source = demo_source("custmaint.spl");
  std::string out = paint(source, pick_on_customer("key esc\n"));
  // The star marks fields that are already on the screen. Only balance, the fifth, is without one,
  // and the tests that follow choose it.
  EXPECT_TRUE(shows("| FIELDS IN OBJECT - customers\n|\n|* cust-no\n|* cust-name\n|* city\n"
                    "|* credit-limit\n|  balance\n"))
      << last.err;
  // The key fields: cust-no (key 1), city and cust-name (key 2).
  EXPECT_TRUE(shows("- text 0 3 2 1 9 0x40040 cust-name\n")) << last.err;
  EXPECT_TRUE(shows("- text 0 4 2 1 4 0x40040 city\n")) << last.err;
  EXPECT_FALSE(shows("0x40040 balance\n")) << last.err;
  EXPECT_TRUE(shows("- text 0 2 2 1 7 0x40020 cust-no\n")) << last.err;
  EXPECT_EQ(out, source);
}

TEST_F(ObjectDialogs, BalanceChosenAndNotDisplayOnlyBecomesAnAcceptInANewDetailSection) {
  std::string source = demo_source("custmaint.spl");
  // Four steps down lead from cust-no to balance. N to the display-only question opens the field
  // box, whose result is an ACCEPT.
  std::string out = paint(source, pick_on_customer("key down\nkey down\nkey down\nkey down\n"
                                                   "key enter\ndump\ntext N\ndump\nkey f4\n"
                                                   "key enter\n"));
  EXPECT_TRUE(shows(": Option:\n|\n|Is this field display only (Y/N)?\n")) << last.err;
  EXPECT_TRUE(shows(": FIELD ADDITION\n| Field name :               balance\n")) << last.err;
  EXPECT_EQ(out, replaced(source, "CONFIRM\n", "detail\n\taccept balance @11,24\nCONFIRM\n"));
}

TEST_F(ObjectDialogs, AFieldChosenAsDisplayOnlyBecomesADisplayedExpression) {
  std::string source = demo_source("custmaint.spl");
  // Y opens the expression box instead, with the name of the field already filled in, so the
  // result is a DISPLAY.
  std::string out = paint(source, pick_on_customer("key down\nkey down\nkey down\nkey down\n"
                                                   "key enter\ntext Y\ndump\nkey f4\nkey enter\n"));
  EXPECT_TRUE(shows("| Expression:                balance\n")) << last.err;
  EXPECT_EQ(out, replaced(source, "CONFIRM\n", "detail\n\tdisplay balance @11,24\nCONFIRM\n"));
}

TEST_F(ObjectDialogs, CancellingFieldAdditionLeavesNoStatement) {
  std::string source = demo_source("custmaint.spl");
  // The field is chosen and the box open when the escapes come, so a statement put into the text
  // before the box is accepted would be caught here.
  std::string out = paint(source, pick_on_customer("key down\nkey down\nkey down\nkey down\n"
                                                   "key enter\ntext N\nkey esc\nkey esc\n"));
  EXPECT_EQ(out, source);
}

TEST_F(ObjectDialogs, AfterACancelledFieldAdditionTheNextOneAddsExactlyOneStatement) {
  std::string source = demo_source("custmaint.spl");
  // One complete round from the click to the N, played twice: the first is given up in the field
  // box, the second accepted. A statement left over from the first would show as a second accept.
  const std::string choose = "click 10 23\ntext f\nkey down\nkey down\nkey down\nkey down\n"
                             "key enter\ntext N\n";
  std::string out = paint(source, on_customer(choose + "key esc\nkey esc\n" + choose +
                                              "key f4\nkey enter\n"));
  EXPECT_EQ(out, replaced(source, "CONFIRM\n", "detail\n\taccept balance @11,24\nCONFIRM\n"));
}

TEST_F(ObjectDialogs, AScreenWithoutObjectsListsTheFieldsDefinedInCode) {
  // OCCURS 3 gives the picker one entry for each element, with subscripts from 1. The star goes to
  // amount[2] alone, since that is the element the ACCEPT uses.
  const char *source = "FIELD amount PIC 9(5) OCCURS 3\nSCREEN s\nDISPLAY \"A\" @ 3,10\n"
                       "ACCEPT amount[2] @ 5,10\nEND-SCREEN\n";
  std::string out = paint(source, "click 8 4\ntext f\ndump\nkey esc\ntext ZZ\n");
  EXPECT_TRUE(shows("| FIELDS DEFINED IN CODE\n|\n|  amount[1]\n|* amount[2]\n|  amount[3]\n"))
      << last.err;
  EXPECT_EQ(out, source);
}


TEST_F(ObjectDialogs, OtherFieldDefinesANewProgramFieldAtTheTopOfTheEntryAndPlacesIt) {
  std::string source = demo_source("custmaint.spl");
  // The definition is typed without its beginning; the painter puts the word field and the name in
  // front of "pic x(10)".
  std::string out = paint(source, pick_on_customer("text O\nline newfld\ntext Y\ntext N\n"
                                                   "line pic x(10)\ntext N\nkey f4\nkey enter\n"));
  // Two places change in one run, so the expected text is built in two steps: first the definition
  // above SCREEN customer, then the statement before CONFIRM.
  std::string want = replaced(source, "SCREEN customer\n", "field newfld pic x(10)\nSCREEN customer\n");
  EXPECT_EQ(out, replaced(want, "CONFIRM\n", "detail\n\taccept newfld @11,24\nCONFIRM\n"));
}

TEST_F(ObjectDialogs, OtherFieldRefusesABadNameAndABadDefinition) {
  std::string source = demo_source("custmaint.spl");
  // The Enter after each dump dismisses the message so that the question can be answered again.
  // The name has been taken by the time "pic pic" is refused, so the unchanged source also shows
  // that no half-made field line stays behind.
  std::string out = paint(source, pick_on_customer("text O\nline 99\ndump\nkey enter\n"
                                                   "line newfld\ntext Y\ntext N\nline pic pic\n"
                                                   "dump\nkey enter\nkey esc\nkey esc\nkey esc\n"
                                                   "key esc\n"));
  EXPECT_TRUE(shows("| Invalid field name\n")) << last.err;
  EXPECT_TRUE(shows("| Errors found in field definition\n")) << last.err;
  EXPECT_EQ(out, source);
}


TEST_F(ObjectDialogs, FindWithTheStartOfANameMovesAndWithAWholeNameChooses) {
  std::string source = demo_source("custmaint.spl");
  // The first F goes from the fields to the objects of the dictionary; the later ones ask for a
  // name to find. "ord" begins both order-lines and orders, and the cursor stops on the first.
  // "customers" is a complete name and is chosen at once.
  std::string out = paint(source, pick_on_customer("text F\ndump\ntext F\nline ord\ndump\n"
                                                   "text F\nline customers\ndump\nkey esc\n"));
  EXPECT_TRUE(shows("| OBJECTS IN DICTIONARY - " + dict.file("orders") +
                    "\n|\n|  cities\n|  customers\n|  order-lines\n|  orders\n|  products\n"))
      << last.err;
  std::size_t moved = last.err.find("- text 0 4 2 1 11 0x40020 order-lines\n");
  EXPECT_NE(moved, std::string::npos) << last.err;
  // The search starts at the moved cursor because the picker's opening dump already contains the
  // same heading; from the beginning it would be found without any choice made.
  EXPECT_NE(last.err.find("| FIELDS IN OBJECT - customers\n", moved), std::string::npos) << last.err;
  EXPECT_EQ(out, source);
}


TEST_F(ObjectDialogs, UppercaseOnANumericDictionaryFieldIsDroppedWhenAddingAndWrittenWhenChanging) {
  std::string source = demo_source("custmaint.spl");
  // Four steps choose balance, N asks for an ACCEPT, and fourteen Enters reach the upper-case
  // answer.
  std::string keys = "key down\nkey down\nkey down\nkey down\nkey enter\ntext N\n";
  for (int i = 0; i < 14; ++i) keys += "key enter\n";
  keys += "line Y\nkey f4\nkey enter\n";
  // Serves twice: as the text the first run has to give, with the Y dropped, and as the source the
  // second run starts from.
  std::string added = replaced(source, "CONFIRM\n", "detail\n\taccept balance @11,24\nCONFIRM\n");
  EXPECT_EQ(paint(source, pick_on_customer(keys)), added);
  // The same answer while changing the field writes the clause.
  std::string change = "click 10 23\ntext f\n";
  for (int i = 0; i < 14; ++i) change += "key enter\n";
  change += "line Y\nkey f4\nkey enter\n";
  std::string out = paint(added, on_customer(change));
  EXPECT_EQ(out, replaced(added, "\taccept balance @11,24\n",
                          "\taccept balance @11,24\n\t\tupper_case\n"));
}


TEST_F(ObjectDialogs, AnObjectAboveTheUsersLevelIsNotListed) {
  // The test user is at level 9; "vault" needs 10, "ledger" 9.
  std::string text = demo_source("orders.dict") +
                     "object vault type I file \"vault\" doc \"Vault\" security 10\n"
                     "  record region\n  key unique region\n"
                     "object ledger type I file \"ledger\" doc \"Ledger\" security 9\n"
                     "  record region\n  key unique region\n";
  dict.write("guarded.dict", text);
  // The extended text has to be built into a dictionary before KORDICT can point to it, and
  // extra_env has to be set before paint.
  kor_test::RunResult built = kor_test::run(
      {"kordict-standin", "build", dict.file("guarded.dict"), dict.file("guarded")});
  ASSERT_EQ(built.exit_code, 0) << built.err;
  extra_env = {{"KORDICT", dict.file("guarded")}};
  std::string source = demo_source("custmaint.spl");
  std::string out = paint(source, pick_on_customer("text F\ndump\nkey esc\n"));
  // ledger needs exactly the user's level and is listed, so the comparison includes the equal
  // case. The empty row after products shows that the list ends there.
  EXPECT_TRUE(shows("|  customers\n|  ledger\n|  order-lines\n|  orders\n|  products\n|\n"))
      << last.err;
  EXPECT_FALSE(shows("vault")) << last.err;
  EXPECT_EQ(out, source);
}


TEST_F(ObjectDialogs, AfterDeletingTheThirdOfFiveExpressionsTheLaterOnesAreFoundByTheirNewNumbers) {
  const char *source = "SCREEN s\nDISPLAY a @ 3,10\nDISPLAY b @ 4,10\nDISPLAY c @ 5,10\n"
                       "DISPLAY d @ 6,10\nDISPLAY e @ 7,10\nEND-SCREEN\n";
  // Deleting c leaves d and e in their rows 5 and 6 but makes them the third and fourth expression
  // instead of the fourth and fifth. A number kept from before would reach the wrong statement or
  // none at all. e is changed before d, so the edits also run against the order of the text.
  std::string out = paint(source, "click 4 9\ntext dd\nclick 6 9\ntext e\nline e + 1\nkey f4\n"
                                  "key enter\nclick 5 9\ntext e\nline d + 1\nkey f4\nkey enter\n"
                                  "text ZZ\n");
  EXPECT_EQ(out, "SCREEN s\nDISPLAY a @ 3,10\nDISPLAY b @ 4,10\nDISPLAY d + 1 @ 6,10\n"
                 "DISPLAY e + 1 @ 7,10\nEND-SCREEN\n");
}

// The help keys of the boxes: the strip under the painting with its line.
struct HelpCase {
  const char *what;
  const char *keys;    // on the screen of kSums
  // The complete text of the strip's first row: the test puts a newline behind it, so a row with
  // more text would not pass.
  const char *shown;
};

// Row 5 and those below it are free for new expressions. b is defined but not placed, which does
// not keep an expression from using it.
const char *kSums = "FIELD a PIC 9\nFIELD b PIC 9\nSCREEN s\nDISPLAY \"A\" @ 3,10\n"
                    "ACCEPT a @ 4,10\nEND-SCREEN\n";

class HelpKeys : public ObjectDialogs, public ::testing::WithParamInterface<HelpCase> {};

// The strip takes rows 21 to 23. Enter closes it and the escapes then leave the box, so asking for
// help must not count as a change.
TEST_P(HelpKeys, ShowTheirLineAndCloseWithEnter) {
  const HelpCase& c = GetParam();
  std::string out = paint(kSums, std::string(c.keys) + "key f2\ndump\nkey enter\nkey esc\n"
                                                       "key esc\ntext ZZ\n");
  EXPECT_TRUE(shows(std::string("=== window 3x80 at 21,0\n| ") + c.shown + "\n|")) << c.what
                                                                                  << last.err;
  EXPECT_EQ(out, kSums);
}

// In the expression box the cursor is on Attributes once the text is entered, so one Enter reaches
// Picture and four reach Section. The field box starts on Help and needs two for Attributes and
// three for Picture. 9 + 9 = 18 takes a second digit, and the pictures of computed values carry a
// sign.
const HelpCase kHelpCases[] = {
    {"attributes of an expression", "click 5 4\ntext e\nline a\n",
     "(B)old, (D)im, (U)nderline, (I)nverse, F(L)ash, (F)oreground, Bac(K)ground"},
    {"the section", "click 5 4\ntext e\nline a\nkey enter\nkey enter\nkey enter\nkey enter\n",
     "Place in (D)etail or (B)efore section of code"},
    {"the sum of two one-digit fields is a signed two-digit number",
     "click 5 4\ntext e\nline a + b\nkey enter\n", "Actual picture is: S9(2)"},
    {"a single field keeps its own digits", "click 5 4\ntext e\nline a\nkey enter\n",
     "Actual picture is: 9(1)"},
    {"a minus before a field is signed with a digit more", "click 5 4\ntext e\nline - a\n"
                                                           "key enter\n",
     "Actual picture is: S9(2)"},
    {"attributes of a field", "click 3 9\ntext f\nkey enter\nkey enter\n",
     "(B)old, (D)im, (U)nderline, (I)nverse, F(L)ash, (F)oreground, Bac(K)ground"},
    {"a field's picture", "click 3 9\ntext f\nkey enter\nkey enter\nkey enter\n",
     "Actual picture is: 9(1)"},
};
INSTANTIATE_TEST_SUITE_P(Cases, HelpKeys, ::testing::ValuesIn(kHelpCases));

TEST_F(ObjectDialogs, TheSumOfTwoOneDigitFieldsTakesThreeCellsAndASingleFieldOne) {
  std::string out = paint(kSums, "click 5 4\ntext e\nline a + b\nkey f4\nkey enter\n"
                                 "click 6 4\ntext e\nline b\nkey f4\nkey enter\ndump\ntext ZZ\n");
  // The picture S9(2) of a + b takes three cells, one for the sign and two for the digits; b alone
  // keeps 9(1) and takes one.
  EXPECT_TRUE(shows("- text 0 5 4 1 3 0x1 a + b\n")) << last.err;
  EXPECT_TRUE(shows("- text 0 6 4 1 1 0x1 b\n")) << last.err;
  // The second expression joins the section made for the first, so the detail heading is written
  // once.
  EXPECT_EQ(out, replaced(kSums, "END-SCREEN\n",
                          "detail\n\tdisplay a + b @6,5\n\tdisplay b @7,5\nEND-SCREEN\n"));
}

TEST_F(ObjectDialogs, TheStatusRowNamesTheFieldOrExpressionUnderTheCursor) {
  const char *source = "FIELD a PIC 9\nSCREEN s\nACCEPT a @ 4,10\nDISPLAY a * 2 @ 5,10\n"
                       "END-SCREEN\n";
  // The status row counts from 1 and the clicks from 0, so 3 9 is shown as 004:010. The returned
  // source is not looked at; the dumps are all that matters here.
  paint(source, "click 3 9\ndump\nclick 4 9\ndump\ntext ZZ\n");
  EXPECT_TRUE(shows("|  Field a                                                 (004:010) Command\n"))
      << last.err;
  EXPECT_TRUE(shows("|  Expression:a * 2                                        (005:010) Command\n"))
      << last.err;
}

TEST_F(ObjectDialogs, TheDetailsViewShowsTheFieldUnderTheCursor) {
  std::string source = demo_source("custmaint.spl");
  // The view is opened on cust-no and shows cust-name after one step down, so it follows the
  // cursor instead of staying with the field it was opened on.
  std::string out = paint(source, pick_on_customer("key f2\nkey down\ndump\nkey esc\n"));
  EXPECT_TRUE(shows("|| Description :Customer name                                                   |\n"
                    "|| Picture:  x(24)                                        Type : Alpha numeric  |\n"))
      << last.err;
  EXPECT_EQ(out, source);
}

TEST_F(ObjectDialogs, TheDetailsViewOfAnObjectListShowsItsDescription) {
  std::string source = demo_source("custmaint.spl");
  // F leads from the fields to the list of objects, where one step down goes from cities to
  // customers.
  std::string out = paint(source, pick_on_customer("text F\nkey f2\nkey down\ndump\nkey esc\n"
                                                   "key esc\n"));
  EXPECT_TRUE(shows("|| Description :Customers ")) << last.err;
  EXPECT_EQ(out, source);
}

TEST_F(ObjectDialogs, ABoxUnderADeletedExpressionIsDrawnAgain) {
  // Counted from 0, c stands at row 4, column 4, exactly on the left edge of the box, which runs
  // through rows 1 to 7 in that column. With c drawn over it, the edge has to be painted anew
  // after the deletion, or a gap would stay between the rows of b and d.
  const char *source = "SCREEN s\nBOX @ 2,5 TO @ 8,30\nDISPLAY a @ 3,10\nDISPLAY b @ 4,10\n"
                       "DISPLAY c @ 5,5\nDISPLAY d @ 6,10\nDISPLAY e @ 7,10\nEND-SCREEN\n";
  std::string out = paint(source, "click 4 4\ntext dd\ndump\ntext ZZ\n");
  // The box's edge shows where c stood, and the cursor is on the box.
  EXPECT_TRUE(shows("|    |    b                   |\n|    |                        |\n"
                    "|    |    d                   |\n"))
      << last.err;
  EXPECT_TRUE(shows("|  Box ")) << last.err;
  EXPECT_EQ(out, replaced(source, "DISPLAY c @ 5,5\n", ""));
}

}  // namespace

