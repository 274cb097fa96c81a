// Display texts typed on the grid (i, c, x, dd) and menu options added
// and changed (m, dd) as a user runs them: korpaint headless from the
// test installation, the source written back compared byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/korpaint/painter_run.h"

namespace {

// The runs here share one shape: paint plays the keys on a source and returns the source as it
// stands afterwards, and shows searches the output of that run. Clicks and dumps count rows and
// columns from 0, the source from 1, so grid 4,10 is written as @5,11.
class MenuOptions : public painter_test::PaintedSource {};

// No section line stands in this menu, which is why the first option added to it brings a detail
// line along.
const char *kBareMenu = "MENU m\nOPTION \"One\" @ 2,4\n  CALL \"one\"\nEND-MENU\n";

// m at grid row 4, column 10 of the bare menu, the answers typed, Accept.
std::string add_keys(const std::string& answers) {
  // The answers go in the box's order: text, help, when, security, log, then the actions. A line
  // fills a field and moves on, a bare Enter passes over one, and F4 accepts from the field the
  // answers stopped at.
  return "click 4 10\ntext m\n" + answers + "key f4\ntext ZZ\n";
}

TEST_F(MenuOptions, AnOptionWithItsTextAloneIsOneLineAfterANewDetailLine) {
  // The first dump comes before anything is typed and shows the box; the second comes after F4 and
  // shows the grid.
  std::string out = paint(kBareMenu, "click 4 10\ntext m\ndump\nline Customer enquiry\nkey f4\n"
                                     "key enter\ndump\ntext ZZ\n");
  EXPECT_TRUE(shows("=== window 15x80 at 4,0: OPTION ADDITION\n")) << last.err;
  EXPECT_TRUE(shows("- text 0 1 1 1 7 0x0 Option:\n- text 0 2 1 1 5 0x0 Help:\n")) << last.err;
  EXPECT_TRUE(shows("- text 0 8 1 1 9 0x0 Statment:\n")) << last.err;
  // The new option shows on the grid at the cursor.
  EXPECT_TRUE(shows("- text 0 4 10 1 16 0x40080 Customer enquiry\n")) << last.err;
  EXPECT_EQ(out, "MENU m\nOPTION \"One\" @ 2,4\n  CALL \"one\"\ndetail\n"
                 "\toption 'Customer enquiry' @5,11\nEND-MENU\n");
}

TEST_F(MenuOptions, HelpSecurityAndTwoActionsAreFiveLinesInThatOrder) {
  const char *menu = "MENU m\nDETAIL\nOPTION \"One\" @ 2,4\n  CALL \"one\"\nEND-MENU\n";
  // The Enter after the help skips the when, the one after 5 skips the log. The two lines left are
  // actions, written as typed. DETAIL is already there, so no second section line may appear.
  std::string out = paint(menu, add_keys("line Customer enquiry\nline Find a customer\nkey enter\n"
                                         "line 5\nkey enter\nline CALL \"custenq\" PARAMETERS 1\n"
                                         "line EXIT\n"));
  EXPECT_EQ(out, "MENU m\nDETAIL\nOPTION \"One\" @ 2,4\n  CALL \"one\"\n"
                 "\toption 'Customer enquiry' @5,11\n\t\thelp 'Find a customer'\n"
                 "\t\tsecurity 5\n\t\tCALL \"custenq\" PARAMETERS 1\n\t\tEXIT\n"
                 "END-MENU\n");
}

struct LogCase {
  const char *typed;
  const char *written;
};

class LogTexts : public MenuOptions, public ::testing::WithParamInterface<LogCase> {};

TEST_P(LogTexts, AreQuotedUnlessTypedInQuotes) {
  // Enter skips the help, a = 1 is the when, Enter skips the security, and the parameter lands in
  // the log.
  std::string out = paint(kBareMenu, add_keys(std::string("line Enquiry\nkey enter\nline a = 1\n"
                                                          "key enter\nline ") +
                                              GetParam().typed + "\n"));
  EXPECT_EQ(out, std::string("MENU m\nOPTION \"One\" @ 2,4\n  CALL \"one\"\ndetail\n"
                             "\toption 'Enquiry' @5,11\n\t\twhen a = 1\n\t\tlog ") +
                     GetParam().written + "\nEND-MENU\n");
}

// The first case is bare and gets double quotes; the other two are literals already and must not
// be quoted a second time.
const LogCase kLogs[] = {{"Enquiry started", "\"Enquiry started\""},
                         {"'Enquiry started'", "'Enquiry started'"},
                         {"\"Enquiry started\"", "\"Enquiry started\""}};
INSTANTIATE_TEST_SUITE_P(Cases, LogTexts, ::testing::ValuesIn(kLogs));

class SecurityLevels : public MenuOptions, public ::testing::WithParamInterface<const char *> {};

TEST_P(SecurityLevels, OutsideOneToNineAreRefused) {
  // Two Enters skip help and when, so the parameter lands in security. The Enter after the dump
  // answers the message, and the Escs leave the box without accepting it.
  std::string out = paint(kBareMenu, std::string("click 4 10\ntext m\nline Enquiry\nkey enter\n"
                                                 "key enter\nline ") +
                                         GetParam() + "\ndump\nkey enter\nkey esc\nkey esc\ntext ZZ\n");
  EXPECT_TRUE(shows("| Security must be between 1 and 9\n")) << last.err;
  EXPECT_EQ(out, kBareMenu);
}

// 0 and 10 lie just outside the range on either side; x is no number and gets the same message.
INSTANTIATE_TEST_SUITE_P(Cases, SecurityLevels, ::testing::Values("0", "10", "x"));

TEST_F(MenuOptions, AnEmptyOptionIsNotTaken) {
  // The dump follows the Enter on the empty text, so a box found in it was not closed by that
  // Enter.
  std::string out = paint(kBareMenu, "click 4 10\ntext m\nkey enter\ndump\nkey esc\nkey esc\n"
                                     "text ZZ\n");
  EXPECT_TRUE(shows("=== window 15x80 at 4,0: OPTION ADDITION\n")) << last.err;
  EXPECT_EQ(out, kBareMenu);
}

// With two options a test can change one and check that the other keeps its bytes. On the grid
// they cover columns 3 to 5 of rows 1 and 2.
const char *kClauseMenu =
    "MENU m\nOPTION \"One\" @ 2,4\n\t\twhen flag = 1\n\t\thelp \"The first\"\n  CALL \"one\"\n"
    "OPTION \"Two\" @ 3,4\n  CALL \"two\"\nEND-MENU\n";

TEST_F(MenuOptions, ChangingOnlyTheWhenRewritesOnlyTheWhenClause) {
  // Two Enters pass the text and the help unchanged, so flag = 2 replaces the when.
  std::string out = paint(kClauseMenu, "click 1 4\ntext m\ndump\nkey enter\nkey enter\n"
                                       "line flag = 2\nkey f4\ntext ZZ\n");
  EXPECT_TRUE(shows("=== window 10x80 at 7,0: OPTION MODIFY\n")) << last.err;
  EXPECT_TRUE(shows("- text 0 1 0 1 7 0x0 Option:\n")) << last.err;
  EXPECT_TRUE(shows("- field 0 5 0 1 78 0x0 flag = 1\n")) << last.err;
  // The field holds the literal with its quotes, so an answer typed here replaces the quotes as
  // well as the words.
  EXPECT_TRUE(shows("- field 0 1 12 1 59 0x0 \"One\"\n")) << last.err;
  EXPECT_EQ(out, painter_test::PaintedSource::replaced(kClauseMenu, "flag = 1", "flag = 2"));
}

struct OptionText {
  const char *typed;
  const char *written;
};

class OptionTexts : public MenuOptions, public ::testing::WithParamInterface<OptionText> {};

TEST_P(OptionTexts, KeepTheQuotesAsTyped) {
  std::string out = paint(kClauseMenu, std::string("click 2 5\ntext m\nline ") + GetParam().typed +
                                           "\nkey f4\ntext ZZ\n");
  EXPECT_EQ(out, painter_test::PaintedSource::replaced(kClauseMenu, "OPTION \"Two\"",
                                                       std::string("OPTION ") + GetParam().written));
}

const OptionText kOptionTexts[] = {{"'Second'", "'Second'"}, {"\"Second\"", "\"Second\""}};
INSTANTIATE_TEST_SUITE_P(Cases, OptionTexts, ::testing::ValuesIn(kOptionTexts));

TEST_F(MenuOptions, ANewSecurityAndLogOfAChangedOptionAreWrittenAsClauses) {
  // Three Enters pass text, help and when; 3 goes to security and the next line to the log. The
  // last Enter accepts the box, so no F4 is needed.
  std::string out = paint(kClauseMenu, "click 2 5\ntext m\nkey enter\nkey enter\nkey enter\n"
                                       "line 3\nline Two chosen\nkey enter\ntext ZZ\n");
  std::size_t two = out.find("OPTION \"Two\" @ 3,4");
  ASSERT_NE(two, std::string::npos) << out;
  // Cutting at the CALL makes the position part of the check: a clause written after the action,
  // or on the first option, is not found here.
  std::string rest = out.substr(two, out.find("CALL \"two\"") - two);
  EXPECT_NE(rest.find("security 3"), std::string::npos) << out;
  EXPECT_NE(rest.find("log \"Two chosen\""), std::string::npos) << out;
  EXPECT_EQ(out.substr(0, two), std::string(kClauseMenu).substr(0, two));
}

TEST_F(MenuOptions, DdOnAnOptionRemovesItsClausesAndActionsUpToTheNextOption) {
  // Four lines go: the OPTION, its when, its help and its CALL.
  std::string out = paint(kClauseMenu, "click 1 5\ntext dd\ntext ZZ\n");
  EXPECT_EQ(out, "MENU m\nOPTION \"Two\" @ 3,4\n  CALL \"two\"\nEND-MENU\n");
}

TEST_F(MenuOptions, IOnAnOptionIsRefusedAndOpensItsChangeBox) {
  // The first Esc clears the message, the dump then shows the change box already open, and the
  // other Escs leave it with nothing changed.
  std::string out = paint(kClauseMenu, "click 2 5\ntext i\nkey esc\ndump\nkey esc\nkey esc\ntext ZZ\n");
  EXPECT_TRUE(shows(": Invalid for menu options, use the 'm' or 't' instead\n")) << last.err;
  EXPECT_TRUE(shows("=== window 10x80 at 7,0: OPTION MODIFY\n")) << last.err;
  EXPECT_EQ(out, kClauseMenu);
}

class DisplayTexts : public painter_test::PaintedSource {};

TEST_F(DisplayTexts, AColonTextAtARightCoordinateEndsAtTheCursor) {
  const char *source = "SCREEN s\nDISPLAY \"A\" @ 3,10\nEND-SCREEN\n";
  // Enter accepts the box, and as the text ends in a colon a question follows, which the next
  // Enter answers with yes. The dumps show the box, the question and the grid in turn.
  std::string out = paint(source, "click 5 30\ntext i\ndump\nline Name:\nkey enter\ndump\n"
                                  "key enter\ndump\ntext ZZ\n");
  EXPECT_TRUE(shows("=== window 7x80 at 8,0: Insert text\n|\n| Text :\n")) << last.err;
  EXPECT_TRUE(shows("=== window 4x43 at 10,18: yes_no_box\n|\n|Is current coordinate a right "
                    "coordinate?\n"))
      << last.err;
  // Grid columns 26 to 30.
  EXPECT_TRUE(shows("- text 0 5 26 1 5 0x20000 Name:\n")) << last.err;
  // Five characters ending at column 30 start at 30 - 5 + 1 = 26, written as 27. The source has no
  // BEFORE section, so a before line is added ahead of END-SCREEN.
  EXPECT_EQ(out, "SCREEN s\nDISPLAY \"A\" @ 3,10\nbefore\n\tdisplay \"Name:\" @6,27\nEND-SCREEN\n");
}

TEST_F(DisplayTexts, NoToTheRightCoordinateQuestionStartsTheTextAtTheCursor) {
  const char *source = "SCREEN s\nBEFORE\nDISPLAY \"b\" @ 1,1\nDETAIL\nDISPLAY \"A\" @ 3,10\nEND-SCREEN\n";
  // After n the text starts at grid column 30, written as 31. It goes to the end of the existing
  // BEFORE section, ahead of DETAIL.
  std::string out = paint(source, "click 5 30\ntext i\nline Name:\nkey enter\ntext n\ntext ZZ\n");
  EXPECT_EQ(out, "SCREEN s\nBEFORE\nDISPLAY \"b\" @ 1,1\n\tdisplay \"Name:\" @6,31\nDETAIL\n"
                 "DISPLAY \"A\" @ 3,10\nEND-SCREEN\n");
}

TEST_F(DisplayTexts, ARightCoordinateBeforeTheFirstColumnIsTakenAsLeft) {
  const char *source = "SCREEN s\nBEFORE\nEND-SCREEN\n";
  // Ending at column 2 would mean starting at 2 - 5 + 1 = -2. The three Enters accept the box, say
  // yes and clear the message; the text then starts at column 2, written as 3.
  std::string out = paint(source, "click 5 2\ntext i\nline Name:\nkey enter\nkey enter\n"
                                  "key enter\ntext ZZ\n");
  EXPECT_TRUE(shows("String length exceeded, change current coordinate as left coordinate.")) << last.err;
  EXPECT_EQ(out, "SCREEN s\nBEFORE\n\tdisplay \"Name:\" @6,3\nEND-SCREEN\n");
}

TEST_F(DisplayTexts, ATextLongerThanTheFreeSpaceIsCutOnYes) {
  const char *source = "SCREEN s\nBEFORE\nDISPLAY \"Total\" @ 6,41\nEND-SCREEN\n";
  // Total starts at grid column 40, so a text at 30 has 10 columns, 30 to 39, and "A long heading"
  // needs 14. The question comes as soon as the line is entered; after the cut, one more Enter
  // accepts the box.
  std::string out = paint(source, "click 5 30\ntext i\nline A long heading\ndump\nkey enter\n"
                                  "dump\nkey enter\ntext ZZ\n");
  EXPECT_TRUE(shows("=== window 4x80 at 10,0: yes_no_box\n|\n|The length of the text exceeds the "
                    "avaible space, do you want to cut the length?\n"))
      << last.err;
  // The box shows the cut text.
  EXPECT_TRUE(shows("- field 0 2 0 1 79 0x0 A long hea\n")) << last.err;
  EXPECT_EQ(out, "SCREEN s\nBEFORE\nDISPLAY \"Total\" @ 6,41\n\tdisplay \"A long hea\" @6,31\n"
                 "END-SCREEN\n");
}

TEST_F(DisplayTexts, NoToTheCutQuestionTakesTheTextWhole) {
  const char *source = "SCREEN s\nBEFORE\nDISPLAY \"Total\" @ 6,41\nEND-SCREEN\n";
  // All 14 characters are kept, columns 30 to 43, although Total starts at 40.
  std::string out = paint(source, "click 5 30\ntext i\nline A long heading\ntext n\nkey enter\n"
                                  "text ZZ\n");
  EXPECT_EQ(out, "SCREEN s\nBEFORE\nDISPLAY \"Total\" @ 6,41\n\tdisplay \"A long heading\" @6,31\n"
                 "END-SCREEN\n");
}

// One case: a source, the keys without the closing ZZ, which the test adds, and the source
// expected afterwards. The what text names the case when a check fails.
struct TextChange {
  const char *what;
  const char *source;
  const char *keys;
  const char *written;
  const char *message;  // shown, or null
};

class TextChanges : public DisplayTexts, public ::testing::WithParamInterface<TextChange> {};

TEST_P(TextChanges, AreWrittenIntoTheStatement) {
  const TextChange& c = GetParam();
  std::string out = paint(c.source, std::string(c.keys) + "text ZZ\n");
  EXPECT_EQ(out, c.written) << c.what;
  if (c.message) {
    EXPECT_TRUE(shows(c.message)) << c.what << last.err;
  }
}

const TextChange kTextChanges[] = {
    {"a colon text 9 shorter keeps its last column",
     "SCREEN s\nDISPLAY \"Customer name:\" @ 4,11\nEND-SCREEN\n",
     "click 3 12\ntext c\nline Name:\nkey enter\n",
     "SCREEN s\nDISPLAY \"Name:\" @ 4,20\nEND-SCREEN\n", nullptr},
    {"a colon text that would start before column 0 keeps its first column",
     "SCREEN s\nDISPLAY \"No:\" @ 4,2\nEND-SCREEN\n",
     "click 3 2\ntext r\nline Number of items:\nkey enter\nkey enter\n",
     "SCREEN s\nDISPLAY \"Number of items:\" @ 4,2\nEND-SCREEN\n",
     "String length exceeded, using same start coordinate."},
    {"a text without a colon keeps its first column",
     "SCREEN s\nDISPLAY \"Customer\" @ 4,11\nEND-SCREEN\n",
     "click 3 14\ntext x\nline Client\nkey enter\n",
     "SCREEN s\nDISPLAY \"Client\" @ 4,11\nEND-SCREEN\n", nullptr},
    {"a text in single quotes keeps them",
     "SCREEN s\nDISPLAY 'Customer' @ 4,11\nEND-SCREEN\n",
     "click 3 14\ntext I\nline Client\nkey enter\n",
     "SCREEN s\nDISPLAY 'Client' @ 4,11\nEND-SCREEN\n", nullptr},
    {"a cleared answer deletes the text and its statement",
     "SCREEN s\nDISPLAY \"A\" @ 3,10\nDISPLAY \"Gone\" @ 5,10\nEND-SCREEN\n",
     "click 4 11\ntext c\nkey backspace\nkey enter\nkey enter\n",
     "SCREEN s\nDISPLAY \"A\" @ 3,10\nEND-SCREEN\n", nullptr},
    {"dd deletes the text and its statement",
     "SCREEN s\nDISPLAY \"A\" @ 3,10\nDISPLAY \"Gone\" @ 5,10\nEND-SCREEN\n",
     "click 4 12\ntext dd\n", "SCREEN s\nDISPLAY \"A\" @ 3,10\nEND-SCREEN\n", nullptr},
    {"a text holding its literal's quote is refused",
     "SCREEN s\nDISPLAY \"Hello\" @ 5,10\nEND-SCREEN\n",
     "click 4 11\ntext c\nline Say \"hi\"\nkey enter\nkey enter\n",
     "SCREEN s\nDISPLAY \"Hello\" @ 5,10\nEND-SCREEN\n", ": Error updating text\n"},
    {"a new text holding a double quote goes into single quotes",
     "SCREEN s\nBEFORE\nEND-SCREEN\n", "click 4 9\ntext i\nline Say \"hi\"\nkey enter\n",
     "SCREEN s\nBEFORE\n\tdisplay 'Say \"hi\"' @5,10\nEND-SCREEN\n", nullptr},
    {"an unchanged answer writes nothing",
     "SCREEN s\nDISPLAY \"Same\" @ 5,10\nEND-SCREEN\n",
     "click 4 11\ntext c\nkey enter\nkey enter\n",
     "SCREEN s\nDISPLAY \"Same\" @ 5,10\nEND-SCREEN\n", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Cases, TextChanges, ::testing::ValuesIn(kTextChanges));

TEST_F(DisplayTexts, ADoubleClickOnATextOpensItsTextBox) {
  const char *source = "SCREEN s\nDISPLAY \"Name\" @ 5,10\nEND-SCREEN\n";
  // The text starts at grid column 9, so the double click hits its second letter. The box comes up
  // filled with the present text.
  std::string out = paint(source, "dclick 4 10\ndump\nkey esc\nkey esc\ntext ZZ\n");
  EXPECT_TRUE(shows("=== window 7x80 at 8,0: Insert text\n")) << last.err;
  EXPECT_TRUE(shows("- field 0 2 0 1 79 0x0 Name\n")) << last.err;
  EXPECT_EQ(out, source);
}

}  // namespace
