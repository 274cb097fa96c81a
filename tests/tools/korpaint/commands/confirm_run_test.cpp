// The confirm prompt as a user changes it: C opens PAINT CONFIRM on the
// screen's CONFIRM statement, or on a new one; the source written back
// is compared byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/install.h"
#include "tests/tools/korpaint/painter_run.h"

namespace {

using painter_test::demo_source;

class Confirm : public painter_test::PaintedSource {};

// No DETAIL and no CONFIRM in this one, so a block added to it has to bring its own section
// heading. kWithConfirm has both, with the prompt at row 23, column 62.
const char *kPlain = "SCREEN s\nDISPLAY \"A\" @ 3,10\nEND-SCREEN\n";
const char *kWithConfirm = "SCREEN s\nDETAIL\nDISPLAY \"A\" @ 3,10\nCONFIRM\n\t@ 23, 62\n"
                           "\tPROMPT \"Sure?\"\nEND-CONFIRM\nEND-SCREEN\n";

TEST_F(Confirm, TheDemosCustomerScreenShowsItsPromptOnTheLastGridRow) {
  std::string source = demo_source("custmaint.spl");
  std::string out = paint(source, "key down\nkey enter\ndump\ntext ZZ\n");
  // Dumps count cells from 0 and the source from 1, so row 22, column 61 is @ 23,62. The width 15
  // is the prompt's 14 characters and the blank after them.
  EXPECT_TRUE(shows("- text 0 22 61 1 15 0x40000 Confirm (Y/N)? \n")) << last.err;
  EXPECT_EQ(out, source);
}

TEST_F(Confirm, AScreenWithoutOneGetsANewBlockAtTheEndOfItsDetailSection) {
  // F4 takes the box as it opens. Only the position and the prompt are written; Auto and No Prompt
  // at N and the empty When and Default leave no clause.
  std::string out = paint(kPlain, "text C\ndump\nkey f4\ntext ZZ\n");
  EXPECT_TRUE(shows("=== window 10x57 at 7,11: PAINT CONFIRM\n|\n| Prompt:          Confirm (Y/N)?\n"
                    "| Row:             23\n| Col:             62\n| Auto:            N\n"
                    "| When:\n| Default:\n| No Prompt:       N\n"))
      << last.err;
  EXPECT_EQ(out, "SCREEN s\nDISPLAY \"A\" @ 3,10\ndetail\n\tconfirm\n\t\t@23,62\n"
                 "\t\tprompt \"Confirm (Y/N)?\"\n\tend_confirm\nEND-SCREEN\n");
}

TEST_F(Confirm, ADoubleClickOnThePromptOpensTheBox) {
  // Row 22, column 63 lies inside the prompt, whose cells start at column 61. The typed text lands
  // in Prompt, the first answer of the box.
  std::string out = paint(kWithConfirm, "dclick 22 63\ndump\nline Really?\nkey f4\ntext ZZ\n");
  EXPECT_TRUE(shows(": PAINT CONFIRM\n|\n| Prompt:          Sure?\n| Row:             23\n"))
      << last.err;
  EXPECT_EQ(out, replaced(kWithConfirm, "\"Sure?\"", "\"Really?\""));
}

TEST_F(Confirm, EHandsTheConfirmBlockToTheEditor) {
  const char *block = "CONFIRM\n\t@ 21, 40\n\tPROMPT \"Sure?\"\nEND-CONFIRM\n";
  dir.write("new", block);
  // The recorder stands in for the editor and overwrites the file it is handed with the text of
  // "new". The variables have to be set before paint runs.
  extra_env = {{"EDIT", kor_test::build_bin() + "/standin-recorder"},
               {"RECORDER_COPY_ARG", "1"},
               {"RECORDER_WRITE_FROM", dir.file("new")}};
  std::string out = paint(kWithConfirm, "click 22 63\ntext E\ndump\ntext ZZ\n");
  // The edited position @ 21, 40 comes out as 20 39, so the editor's text was read in again and
  // the prompt redrawn.
  EXPECT_TRUE(shows("- text 0 20 39 1 6 0x40000 Sure? \n")) << last.err;
  EXPECT_EQ(out, replaced(kWithConfirm, "CONFIRM\n\t@ 23, 62\n\tPROMPT \"Sure?\"\nEND-CONFIRM\n",
                          block));
}

TEST_F(Confirm, CancellingTheBoxLeavesTheTextAsItWas) {
  // kPlain has no CONFIRM, so a block inserted before the box is accepted would stay behind here.
  EXPECT_EQ(paint(kPlain, "text C\nkey esc\nkey esc\ntext ZZ\n"), kPlain);
  EXPECT_FALSE(shows("Save changes")) << last.err;
}

struct ConfirmCase {
  const char *what;
  const char *source;
  const char *keys;  // in the box
  const char *from;  // what of the source changes
  const char *to;
};

class ConfirmAnswers : public Confirm, public ::testing::WithParamInterface<ConfirmCase> {};

// The keys of a case start on Prompt and must end in a newline, since "key f4" is appended
// directly. The what text goes into the failure message because the generated test names carry
// only an index.
TEST_P(ConfirmAnswers, WriteOnlyTheClausesThatChanged) {
  const ConfirmCase& c = GetParam();
  std::string out = paint(c.source, std::string("text C\n") + c.keys + "key f4\ntext ZZ\n");
  EXPECT_EQ(out, replaced(c.source, c.from, c.to)) << c.what;
}

// Each Enter moves one answer on: one reaches Row, three Auto, four When, five Default and six No
// Prompt. A new clause gets its own line right below CONFIRM. A clause alone on its line takes the
// line with it when removed, while AUTO beside the keyword leaves the line break. CONFIRM with its
// newline also occurs inside END-CONFIRM, so the expected texts count on the first match being
// replaced.
const ConfirmCase kConfirmCases[] = {
    {"only the row", kWithConfirm, "key enter\nline 20\n", "@ 23, 62", "@ 20, 62"},
    {"auto switched on", kWithConfirm, "key enter\nkey enter\nkey enter\nline Y\n", "CONFIRM\n",
     "CONFIRM\n\t\tauto\n"},
    {"auto alone on its line switched off",
     "SCREEN s\nCONFIRM\n\t\tauto\n\t@ 23,62 PROMPT \"Sure?\"\nEND-CONFIRM\nEND-SCREEN\n",
     "key enter\nkey enter\nkey enter\nline N\n", "\t\tauto\n", ""},
    {"auto beside the keyword switched off",
     "SCREEN s\nCONFIRM AUTO\n\t@ 23,62 PROMPT \"Sure?\"\nEND-CONFIRM\nEND-SCREEN\n",
     "key enter\nkey enter\nkey enter\nline N\n", "CONFIRM AUTO\n", "CONFIRM\n"},
    {"default Y", kWithConfirm, "key enter\nkey enter\nkey enter\nkey enter\nkey enter\nline Y\n",
     "CONFIRM\n", "CONFIRM\n\t\tdefault YES\n"},
    {"an emptied default keeps the letter it had",
     "SCREEN s\nCONFIRM\n\t@ 23,62 PROMPT \"Sure?\"\n\tDEFAULT \"N\"\nEND-CONFIRM\nEND-SCREEN\n",
     "key enter\nkey enter\nkey enter\nkey enter\nkey enter\nkey backspace\nkey enter\n",
     "DEFAULT \"N\"", "DEFAULT NO"},
    {"a new prompt", kWithConfirm, "line Really?\n", "\"Sure?\"", "\"Really?\""},
    {"a when text added", kWithConfirm, "key enter\nkey enter\nkey enter\nkey enter\nline x > 1\n",
     "CONFIRM\n", "CONFIRM\n\t\twhen x > 1\n"},
    {"a when text changed",
     "SCREEN s\nCONFIRM\n\t@ 23,62 PROMPT \"Sure?\"\n\tWHEN a = 1\nEND-CONFIRM\nEND-SCREEN\n",
     "key enter\nkey enter\nkey enter\nkey enter\nline b = 2\n", "\tWHEN a = 1\n",
     "\t\twhen b = 2\n"},
    {"a when text cleared",
     "SCREEN s\nCONFIRM\n\t@ 23,62 PROMPT \"Sure?\"\n\tWHEN a = 1\nEND-CONFIRM\nEND-SCREEN\n",
     "key enter\nkey enter\nkey enter\nkey enter\nkey backspace\nkey enter\n", "\tWHEN a = 1\n", ""},
    {"no prompt switched on in a block", kWithConfirm,
     "key enter\nkey enter\nkey enter\nkey enter\nkey enter\nkey enter\nline Y\n", "CONFIRM\n",
     "CONFIRM\n\t\tno-prompt\n"},
};
INSTANTIATE_TEST_SUITE_P(Cases, ConfirmAnswers, ::testing::ValuesIn(kConfirmCases));

TEST_F(Confirm, RowsOutsideOneToTwentyThreeAreRefused) {
  // 0 and 24 are the nearest values outside the range. The Enter after the dump dismisses the
  // message, then the escapes leave the box.
  for (const char *row : {"0", "24"}) {
    std::string out = paint(kWithConfirm, std::string("text C\nkey enter\nline ") + row +
                                              "\ndump\nkey enter\nkey esc\nkey esc\ntext ZZ\n");
    EXPECT_TRUE(shows("| Row number must be between 1 and 23\n")) << row << last.err;
    EXPECT_EQ(out, kWithConfirm) << row;
  }
}

TEST_F(Confirm, WideModeTakesColumn120AndKeepsTheEightyColumnText) {
  // Wide mode takes 120 but refuses 140, and the message goes on naming 80. Two Enters reach Col,
  // where the second value is typed after the message is dismissed.
  std::string out = paint(kWithConfirm, "text W\ntext C\nkey enter\nkey enter\nline 140\ndump\n"
                                        "key enter\nline 120\nkey f4\ntext ZZ\n");
  EXPECT_TRUE(shows("| Column must be between 1 and 80\n")) << last.err;
  EXPECT_EQ(out, replaced(kWithConfirm, "@ 23, 62", "@ 23, 120"));
}

}  // namespace
