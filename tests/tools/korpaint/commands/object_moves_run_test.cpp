// Boxes, transfers, swaps and rows as a user makes them with key
// commands on the paint grid; the source written back is compared byte
// for byte, and the screen dump shows the grid in step.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/korpaint/painter_run.h"

namespace {

// Adds nothing to PaintedSource but a suite name of its own. The TEST_F cases below run on it
// directly, and Commands derives from it to add a parameter.
class Moves : public painter_test::PaintedSource {};

// Keys, then ZZ.
std::string then_save(const std::string& keys) { return keys + "text ZZ\n"; }

// One row of the table: the source to paint, the keys without the closing ZZ, and the exact text
// expected back. The members are filled by position, so their order must match the rows of
// kCommands.
struct MoveCase {
  const char *what;
  const char *source;
  // Clicks count rows and columns from 0 while the source counts from 1, so "click 2 4" is the
  // position written as @ 3,5.
  const char *keys;
  // Statements the painter adds itself are expected in lower case after a tab, as in "\tbox @3,5
  // to @10,40"; statements that were there keep their own case and spacing.
  const char *result;
};

class Commands : public Moves, public ::testing::WithParamInterface<MoveCase> {};

// ZZ is appended here, so a row must end with no command or question pending, or the ZZ would go
// to that instead.
TEST_P(Commands, WriteTheSourceTheyShould) {
  const MoveCase& c = GetParam();
  // The comparison runs the painter before the message is put together, so last.err is the output
  // of this row's run. The strings are compared by content because paint returns a std::string.
  EXPECT_EQ(paint(c.source, then_save(c.keys)), c.result) << c.what << last.err;
}

// In the rows that confirm R, "key left" moves from No, which has the focus, to Yes before Enter.
// In the swap on one row, "abcd" covers columns 10 to 13 and the digits 17 to 25, with 14 to 16
// blank; the digits go to 10 to 18, and "abcd" starts at 22, again after three blanks. In the row
// with three boxes, the second click is on row 9, where the third box starts, since by then it is
// the second one left.
const MoveCase kCommands[] = {
    {"a box on a screen goes to the end of its before section",
     "SCREEN s\nBEFORE\nDISPLAY \"b\" @ 1,1\nDETAIL\nDISPLAY \"A\" @ 12,1\nEND-SCREEN\n",
     "click 2 4\ntext b\nclick 9 39\ntext b\n",
     "SCREEN s\nBEFORE\nDISPLAY \"b\" @ 1,1\n\tbox @3,5 to @10,40\nDETAIL\n"
     "DISPLAY \"A\" @ 12,1\nEND-SCREEN\n"},
    {"a screen without a before line gets one",
     "SCREEN s\nDISPLAY \"A\" @ 1,1\nEND-SCREEN\n", "click 2 4\ntext b\nclick 9 39\ntext b\n",
     "SCREEN s\nDISPLAY \"A\" @ 1,1\nbefore\n\tbox @3,5 to @10,40\nEND-SCREEN\n"},
    {"on a procedure the box goes to the end of the detail section",
     "PROCEDURE p\nDISPLAY \"A\" @ 1,1\nEND-PROCEDURE\n",
     "click 2 4\ntext b\nclick 9 39\ntext b\n",
     "PROCEDURE p\nDISPLAY \"A\" @ 1,1\n\tbox @3,5 to @10,40\nEND-PROCEDURE\n"},
    {"corners picked right to left are written as picked",
     "SCREEN s\nBEFORE\nEND-SCREEN\n", "click 9 39\ntext b\nclick 2 4\ntext b\n",
     "SCREEN s\nBEFORE\n\tbox @10,40 to @3,5\nEND-SCREEN\n"},
    {"t on the first corner's row moves the first corner",
     "SCREEN s\nBEFORE\nBOX @ 3,5 TO @ 10,40\nEND-SCREEN\n", "click 2 20\ntext t\nkey up\ntext t\n",
     "SCREEN s\nBEFORE\nBOX @ 2,5 TO @ 10,40\nEND-SCREEN\n"},
    {"t elsewhere on the box moves the second corner",
     "SCREEN s\nBEFORE\nBOX @ 3,5 TO @ 10,40\nEND-SCREEN\n", "click 9 20\ntext t\nkey right\ntext t\n",
     "SCREEN s\nBEFORE\nBOX @ 3,5 TO @ 10,41\nEND-SCREEN\n"},
    {"deleting the second of three boxes, then the new second, leaves the first",
     "SCREEN s\nBEFORE\nBOX @ 1,1 TO @ 3,10\nBOX @ 5,1 TO @ 7,10\nBOX @ 9,1 TO @ 11,10\n"
     "END-SCREEN\n",
     "click 4 3\ntext dd\nclick 8 3\ntext dd\n",
     "SCREEN s\nBEFORE\nBOX @ 1,1 TO @ 3,10\nEND-SCREEN\n"},
    {"t moves a text to the cursor",
     "SCREEN s\nDISPLAY \"Name\" @ 5,10\nEND-SCREEN\n", "click 4 10\ntext t\nclick 7 20\ntext t\n",
     "SCREEN s\nDISPLAY \"Name\" @ 8,21\nEND-SCREEN\n"},
    {"t moves a field's prompt alone",
     "SCREEN s\nACCEPT a @ 5,20 PROMPT \"Amount\" @ 5,5\nEND-SCREEN\n",
     "click 4 6\ntext t\nclick 6 4\ntext t\n",
     "SCREEN s\nACCEPT a @ 5,20 PROMPT \"Amount\" @ 7,5\nEND-SCREEN\n"},
    {"the confirm is carried with its statement",
     "SCREEN s\nCONFIRM\n\t@ 23,62 PROMPT \"Sure?\"\nEND-CONFIRM\nEND-SCREEN\n",
     "click 22 63\ntext t\nclick 20 10\ntext t\n",
     "SCREEN s\nCONFIRM\n\t@ 21,11 PROMPT \"Sure?\"\nEND-CONFIRM\nEND-SCREEN\n"},
    {"a swap of a 4 and a 9 character text three blanks apart keeps the gap",
     "SCREEN s\nDISPLAY \"abcd\" @ 5,10\nDISPLAY \"123456789\" @ 5,17\nEND-SCREEN\n",
     "click 4 10\ntext s\nclick 4 20\ntext s\n",
     "SCREEN s\nDISPLAY \"abcd\" @ 5,22\nDISPLAY \"123456789\" @ 5,10\nEND-SCREEN\n"},
    {"a swap across rows exchanges the first positions",
     "SCREEN s\nDISPLAY \"abcd\" @ 5,10\nDISPLAY \"123456789\" @ 9,30\nEND-SCREEN\n",
     "click 4 12\ntext s\nclick 8 35\ntext s\n",
     "SCREEN s\nDISPLAY \"abcd\" @ 9,30\nDISPLAY \"123456789\" @ 5,10\nEND-SCREEN\n"},
    {"2O on row 0 moves every object down two rows",
     "SCREEN s\nDISPLAY \"A\" @ 1,1\nDISPLAY \"B\" @ 7,3\nBOX @ 2,2 TO @ 4,9\nEND-SCREEN\n",
     "click 0 0\ntext 2O\n",
     "SCREEN s\nDISPLAY \"A\" @ 3,1\nDISPLAY \"B\" @ 9,3\nBOX @ 4,2 TO @ 6,9\nEND-SCREEN\n"},
    {"o opens a row below the cursor",
     "SCREEN s\nDISPLAY \"A\" @ 1,1\nDISPLAY \"B\" @ 2,1\nEND-SCREEN\n", "click 0 0\ntext o\n",
     "SCREEN s\nDISPLAY \"A\" @ 1,1\nDISPLAY \"B\" @ 3,1\nEND-SCREEN\n"},
    {"R on an empty row asks nothing and moves the rows below up",
     "SCREEN s\nDISPLAY \"A\" @ 1,1\nDISPLAY \"B\" @ 5,1\nEND-SCREEN\n", "click 2 0\ntext R\n",
     "SCREEN s\nDISPLAY \"A\" @ 1,1\nDISPLAY \"B\" @ 4,1\nEND-SCREEN\n"},
    {"R on a row with objects, confirmed, deletes them and closes the row",
     "SCREEN s\nDISPLAY \"A\" @ 1,1\nDISPLAY \"B\" @ 2,1\nACCEPT x @ 2,10\nDISPLAY \"C\" @ 3,1\n"
     "END-SCREEN\n",
     "click 1 0\ntext R\nkey left\nkey enter\n",
     "SCREEN s\nDISPLAY \"A\" @ 1,1\nDISPLAY \"C\" @ 2,1\nEND-SCREEN\n"},
    {"R on a menu row removes its option's statement",
     "MENU m\nOPTION \"One\" @ 2,4\n  CALL \"one\"\nOPTION \"Two\" @ 3,4\n  CALL \"two\"\n"
     "OPTION \"Three\" @ 4,4\nEND-MENU\n",
     "click 2 4\ntext R\nkey left\nkey enter\n",
     "MENU m\nOPTION \"One\" @ 2,4\n  CALL \"one\"\nOPTION \"Three\" @ 3,4\nEND-MENU\n"},
    {"R on the last option of a menu keeps the menu's end",
     "MENU m\nOPTION \"One\" @ 2,4\n  CALL \"one\"\nOPTION \"Two\" @ 3,4\n  CALL \"two\"\n"
     "END-MENU\n",
     "click 2 4\ntext R\nkey left\nkey enter\n",
     "MENU m\nOPTION \"One\" @ 2,4\n  CALL \"one\"\nEND-MENU\n"},
    {"U after R gives the text back",
     "SCREEN s\nDISPLAY \"A\" @ 1,1\nDISPLAY \"B\" @ 2,1\nDISPLAY \"C\" @ 3,1\nEND-SCREEN\n",
     "click 1 0\ntext R\nkey left\nkey enter\ntext U\ntext U\n",
     "SCREEN s\nDISPLAY \"A\" @ 1,1\nDISPLAY \"B\" @ 2,1\nDISPLAY \"C\" @ 3,1\nEND-SCREEN\n"},
    {"U after a swap gives the text back",
     "SCREEN s\nDISPLAY \"abcd\" @ 5,10\nDISPLAY \"123456789\" @ 9,30\nEND-SCREEN\n",
     "click 4 12\ntext s\nclick 8 35\ntext s\ntext U\n",
     "SCREEN s\nDISPLAY \"abcd\" @ 5,10\nDISPLAY \"123456789\" @ 9,30\nEND-SCREEN\n"},
    {"U after a new box takes it away again", "SCREEN s\nBEFORE\nEND-SCREEN\n",
     "click 2 4\ntext b\nclick 9 39\ntext b\ntext U\n", "SCREEN s\nBEFORE\nEND-SCREEN\n"},
    {"an invalid attribute letter is asked again",
     "SCREEN s\nDISPLAY \"Name\" @ 5,10\nEND-SCREEN\n", "click 4 10\ntext a\nline x\nline i\n",
     "SCREEN s\nDISPLAY \"Name\" @ 5,10 inverse\nEND-SCREEN\n"},
    {"an emptied attribute answer removes the attribute words",
     "SCREEN s\nDISPLAY \"Name\" @ 5,10 BOLD\nEND-SCREEN\n",
     "click 4 10\ntext a\nkey backspace\nkey enter\n",
     "SCREEN s\nDISPLAY \"Name\" @ 5,10\nEND-SCREEN\n"},
    {"End in the attribute answer changes nothing",
     "SCREEN s\nDISPLAY \"Name\" @ 5,10 BOLD\nEND-SCREEN\n", "click 4 10\ntext a\ntext u\nkey f4\n",
     "SCREEN s\nDISPLAY \"Name\" @ 5,10 BOLD\nEND-SCREEN\n"},
    {"Up in the attribute answer changes nothing",
     "SCREEN s\nDISPLAY \"Name\" @ 5,10 BOLD\nEND-SCREEN\n", "click 4 10\ntext a\ntext u\nkey up\n",
     "SCREEN s\nDISPLAY \"Name\" @ 5,10 BOLD\nEND-SCREEN\n"},
    {"a with BU puts bold underlined in place of the old words",
     "SCREEN s\nDISPLAY \"Name\" @ 5,10 DIM INVERSE\nEND-SCREEN\n", "click 4 10\ntext a\nline BU\n",
     "SCREEN s\nDISPLAY \"Name\" @ 5,10 bold underlined\nEND-SCREEN\n"},
};
// gtest numbers the cases by their place in the table, from 0, so a row put in the middle
// renumbers the ones after it. The what text is what identifies a row in a failure.
INSTANTIATE_TEST_SUITE_P(Cases, Commands, ::testing::ValuesIn(kCommands));

// Row 1 holds "A", so R has an object to delete and must ask. Enter is pressed without moving the
// focus and so answers with the default.
TEST_F(Moves, RAsksInAYesNoBoxWithNoAsTheDefaultAndNoChangesNothing) {
  const char *source = "SCREEN s\nDISPLAY \"A\" @ 1,1\nDISPLAY \"B\" @ 2,1\nEND-SCREEN\n";
  // The dump is taken while the box is still open; after the Enter there would be no box to look
  // at.
  EXPECT_EQ(paint(source, "click 0 0\ntext R\ndump\nkey enter\ntext ZZ\n"), source);
  EXPECT_TRUE(shows(": yes_no_box\n|\n|Confirm?\n|\n|   Yes       No\n")) << last.err;
  // No has the focus.
  EXPECT_TRUE(shows("- button 2 3 10 1 8 0x5000 &No\n")) << last.err;
  EXPECT_FALSE(shows("Save changes")) << last.err;
}

// "Name" covers columns 40 to 43 of row 10. The click at 9 40 is column 41, on its second letter,
// and is refused; the one at 9 45 is column 46, past its end, and is accepted.
TEST_F(Moves, ASecondCornerOnAnotherObjectIsRefused) {
  const char *source = "SCREEN s\nBEFORE\nDISPLAY \"Name\" @ 10,40\nEND-SCREEN\n";
  // The "key enter" puts the message away. No second first corner is picked after it, so the
  // refusal has to leave the box pending with @3,5 kept.
  std::string out = paint(source, then_save("click 2 4\ntext b\nclick 9 40\ntext b\nkey enter\n"
                                            "click 9 45\ntext b\n"));
  EXPECT_TRUE(shows("Position already occupied - reposition and try again")) << last.err;
  // The bottom edge from column 5 to 46 runs across "Name" on row 10 and is still accepted: an
  // occupied cell matters for the corner, not for the cells between corners.
  EXPECT_EQ(out, "SCREEN s\nBEFORE\nDISPLAY \"Name\" @ 10,40\n\tbox @3,5 to @10,46\nEND-SCREEN\n");
}

// The source gives the lower right corner first, so the drawing has to put the corners in order
// itself. No key changes anything here; the dump shows the screen as it was loaded.
TEST_F(Moves, ABoxPickedRightToLeftIsDrawnLikeTheOrderedOne) {
  paint("SCREEN s\nBEFORE\nBOX @ 10,40 TO @ 3,5\nEND-SCREEN\n", "dump\ntext ZZ\n");
  // Two empty rows and four blanks put the upper left corner at @ 3,5. The edge is 36 cells wide,
  // columns 5 to 40.
  EXPECT_TRUE(shows("|\n|\n|    +----------------------------------+\n|    |")) << last.err;
  EXPECT_TRUE(shows("|    +----------------------------------+\n|\n")) << last.err;
}

// The box comes first in the source and its top edge on row 3 crosses columns 10 to 13, where
// "Name" stands.
TEST_F(Moves, ABoxNeverTakesAnotherObjectsCellsAndItsRemovalLeavesThem) {
  const char *source = "SCREEN s\nBEFORE\nBOX @ 3,5 TO @ 10,40\nDISPLAY \"Name\" @ 3,10\nEND-SCREEN\n";
  // The first click is on the text, column 12. The second is on column 6, a cell of the edge
  // alone, so that dd takes the box and not the text.
  std::string out = paint(source, then_save("click 2 11\ndump\nclick 2 5\ntext dd\nclick 2 11\n"
                                            "dump\n"));
  // From the corner in column 5 there are four dashes, columns 6 to 9, and then the text in place
  // of the edge.
  EXPECT_TRUE(shows("|    +----Name--------------------------+\n")) << last.err;
  // With the box gone, nine blanks stand before the text, which is still in column 10.
  EXPECT_TRUE(shows("|         Name\n")) << last.err;
  // The text stays under the cursor both times.
  EXPECT_FALSE(shows("|  Box                                                     (003:012)"))
      << last.err;
  EXPECT_EQ(out, "SCREEN s\nBEFORE\nDISPLAY \"Name\" @ 3,10\nEND-SCREEN\n");
}

// "Town" is taken up and dropped on row 5, then taken up there again and carried back to row 8.
// The third t has no click before it, so it must find "Town" and not "Name" under the cursor.
TEST_F(Moves, ATransferOntoPartOfAnotherHighlightsBothAndAwayAgainShowsItWhole) {
  const char *source = "SCREEN s\nDISPLAY \"Name\" @ 5,10\nDISPLAY \"Town\" @ 8,10\nEND-SCREEN\n";
  // Each dump follows a drop, so the first shows the overlap and the second the state after it is
  // undone.
  paint(source, then_save("click 7 10\ntext t\nclick 4 11\ntext t\ndump\ntext t\nclick 7 10\n"
                          "text t\ndump\n"));
  // On top of Name, Town is drawn highlighted; carried away, Name shows
  // whole and plain again.
  EXPECT_TRUE(shows("- text 0 4 11 1 4 0x40020 Town\n")) << last.err;
  // "Town" started in column 10 but comes back in column 11: its first letter goes to the cursor,
  // wherever in the text it was taken up.
  EXPECT_TRUE(shows("|         Name\n|\n|\n|          Town\n")) << last.err;
  EXPECT_TRUE(shows("- text 0 4 9 1 4 0x40000 Name\n")) << last.err;
}

// "Name" has the earlier statement, so drawing strictly in source order would put "Town" over it.
// The object carried last has to win instead.
TEST_F(Moves, AnObjectCarriedOntoALaterStatementsObjectLiesOnTop) {
  const char *source = "SCREEN s\nDISPLAY \"Name\" @ 5,10\nDISPLAY \"Town\" @ 8,10\nEND-SCREEN\n";
  std::string out = paint(source, then_save("click 4 10\ntext t\nclick 7 11\ntext t\ndump\n"));
  // Dropped with the cursor at 7 11, the text starts at that cell, which the source gives as @
  // 8,12.
  EXPECT_TRUE(shows("- text 0 7 11 1 4 0x40020 Name\n")) << last.err;
  // The seven empty rows show that row 5 was cleared. "Town" starts two columns before "Name", yet
  // those two cells are blank: a covered text is left out whole.
  EXPECT_TRUE(shows("|\n|\n|\n|\n|\n|\n|\n|           Name\n")) << last.err;
  EXPECT_EQ(out, "SCREEN s\nDISPLAY \"Name\" @ 8,12\nDISPLAY \"Town\" @ 8,10\nEND-SCREEN\n");
}

// For the swap, the box and the transfer in turn, x is refused, Enter puts the message away and
// the command is still pending afterwards.
TEST_F(Moves, PendingCommandsRefuseOtherKeysAndNameTheirMode) {
  const char *source = "SCREEN s\nDISPLAY \"Name\" @ 5,10\nDISPLAY \"Town\" @ 8,10\nEND-SCREEN\n";
  // Esc ends the swap and the box. The transfer is ended by a second t in the same place, with the
  // cursor on the second letter of "Town", column 11.
  std::string out = paint(source, "click 4 10\ntext s\ntext x\nkey enter\nkey esc\n"
                                  "click 2 2\ntext b\ntext x\nkey enter\nkey esc\n"
                                  "click 7 10\ntext t\ndump\ntext x\nkey enter\ntext t\ntext ZZ\n");
  EXPECT_TRUE(shows("Command invalid during a swap")) << last.err;
  EXPECT_TRUE(shows("Command invalid while adding a box")) << last.err;
  EXPECT_TRUE(shows("Command invalid during a transfer")) << last.err;
  EXPECT_TRUE(shows("Transfering\n")) << last.err;
  // The second t therefore must not move "Town" to the cursor's column 11: a drop without a cursor
  // move leaves it at @ 8,10.
  EXPECT_EQ(out, source);
}

TEST_F(Moves, WithTheVerboseRowsTheHelpRowHoldsTheHintWhileTheCommandWaits) {
  const char *source = "SCREEN s\nDISPLAY \"A\" @ 1,1\nEND-SCREEN\n";
  // Two Enters pass over the first two answers of the P box, so that Y goes to the third, Verbose.
  // The "key down" after b shows that the hint outlasts a cursor move.
  paint(source, "text P\nkey enter\nkey enter\nline Y\nkey f4\nclick 3 3\ntext b\nkey down\n"
                "dump\nkey esc\ntext ZZ\n");
  EXPECT_TRUE(shows("- text 0 23 2 1 45 0x0 Position cursor then press B for other corner\n"))
      << last.err;
  // With the help text on row 23 the status parts stand one row higher, on row 22.
  EXPECT_TRUE(shows("- text 0 22 68 1 12 0x20 Box addition\n")) << last.err;
}

// The script leaves with Esc and not with ZZ, because Esc is the way out that asks about saving
// once something has changed.
TEST_F(Moves, AWithTheLettersUnchangedWritesNothingAndAsksNothing) {
  const char *source = "SCREEN s\nDISPLAY \"Name\" @ 5,10 BOLD\nEND-SCREEN\n";
  EXPECT_EQ(paint(source, "click 4 10\ntext a\ndump\nkey enter\nkey esc\n"), source);
  EXPECT_TRUE(shows("- field 0 23 13 ")) << last.err;
  EXPECT_FALSE(shows("Save changes")) << last.err;
}

// The PROMPT has no @ of its own, so the statement holds no position that could be rewritten when
// its text is dropped elsewhere.
TEST_F(Moves, ATransferOfAStatementWithoutAPositionPutsTheObjectBack) {
  const char *source = "SCREEN s\nACCEPT a @ 5,20 PROMPT \"Amount\"\nEND-SCREEN\n";
  // The prompt is taken up at 4 19, where it is drawn, and dropped at 8 4. The dump after the
  // refused drop has to show it at 4 19 again.
  std::string out = paint(source, "click 4 19\ntext t\nclick 8 4\ntext t\ndump\ntext ZZ\n");
  EXPECT_TRUE(shows("Error updating text")) << last.err;
  EXPECT_TRUE(shows("- text 0 4 19 1 6 0x0 Amount\n")) << last.err;
  EXPECT_EQ(out, source);
}

}  // namespace
