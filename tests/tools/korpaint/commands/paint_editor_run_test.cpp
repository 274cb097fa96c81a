// The paint editor as a user runs it: korpaint headless from the test
// installation on one-entry files, driven by key scripts; the source
// written back is compared byte for byte, the screens by their dumps.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "tests/support/install.h"
#include "tests/support/run.h"
#include "tests/tools/korpaint/painter_fixture.h"
#include "tests/tools/korpaint/painter_run.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;
using painter_test::names_in;

// The tests start this path and also find the help file by it, with ".hlp" added.
std::string painter() { return painter_test::installed_painter(); }

std::string demo_menu() { return painter_test::demo_source("menu.spl"); }

// A source with CR LF lines and no newline at its end: the bytes the
// painter does not change must come back as they were.
const char *kNameScreen =
    "// customer names\r\nSCREEN names\r\nDISPLAY \"Name\" @ 5,10\r\n"
    "DISPLAY \"City\" @ 6,10\r\nEND-SCREEN";

// Runs the painter on prog.spl in the test's directory and keeps the result for the checks.
// Changes to extra_env have to come before paint or options is called, since the run is started
// with what they hold then.
class PaintEditor : public painter_test::PainterRun {
 protected:
  // Paints the source with the keys; the source as it is afterwards.
  std::string paint(const std::string& source, const std::string& keys) {
    dir.write("prog.spl", source);
    last = kor_test::run({painter(), "-S", "prog.spl"}, options(keys));
    EXPECT_EQ(last.exit_code, 0) << last.err;
    // The whole listing is compared, so any other file in the directory fails the test. A test
    // that needs a file of its own there has to start the painter itself, as the two that write
    // "new" do.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"keys", "prog.spl"}))
        << "the work file is left";
    // Checked after the painter has ended, so a temporary file still there was left behind by it.
    EXPECT_TRUE(temp_files().empty());
    return read_file(dir.file("prog.spl"));
  }
  // Searches the error output, where the dumps and messages go, of the latest run alone.
  bool shows(const std::string& text) const { return last.err.find(text) != std::string::npos; }
  std::vector<std::string> temp_files() {
    std::vector<std::string> out;
    // Only names starting with P count, so other files in the temporary directory do not matter.
    for (const std::string& n : names_in(tmp.path()))
      if (n[0] == 'P') out.push_back(n);
    return out;
  }
  // Changes the first occurrence only, so from must be long enough to be found first at the
  // intended place. If it is missing, the test fails and the text comes back unchanged.
  std::string replaced(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }

  // Overwritten by the next run: a test that paints twice must check the first output before the
  // second call.
  RunResult last;
};

// Four times down from row 1 is row 5, with the cursor in column 1. The count 5 moves "Name" from
// column 10 to 15; "City" on row 6 stays.
TEST_F(PaintEditor, ABlankWithACountShiftsTheRestOfTheRowRight) {
  std::string out = paint(kNameScreen, "key down\nkey down\nkey down\nkey down\ntext 5\ncode 32\n"
                                       "text ZZ\n");
  EXPECT_EQ(out, replaced(kNameScreen, "@ 5,10", "@ 5,15"));
}

// "B" passes "A" and ends on its left, at column 8 against 10, so objects on a row may change
// their order. "C" is on row 4 and is not touched.
TEST_F(PaintEditor, TwelveXShiftsTheRestOfTheRowLeftAndDropsNoPosition) {
  const char *source =
      "SCREEN s\nDISPLAY \"A\" @ 3,10\nDISPLAY \"B\" @ 3,20\nDISPLAY \"C\" @ 4,40\nEND-SCREEN\n";
  // Row 3 from column 5: column 10 would fall below 1 and stays; 20 becomes 8.
  std::string out = paint(source, "key down\nkey down\nkey right\nkey right\nkey right\n"
                                  "key right\ntext 12x\ntext ZZ\n");
  EXPECT_EQ(out, replaced(source, "@ 3,20", "@ 3,8"));
}

TEST_F(PaintEditor, TAtTwoCornersAndTheTargetMovesTheBlock) {
  const char *source =
      "SCREEN s\nDISPLAY \"A\" @ 3,10\nDISPLAY \"B\" @ 4,12\nDISPLAY \"C\" @ 9,10\nEND-SCREEN\n";
  // Corners (2,9) and (3,12) in grid positions; the target (5,13).
  std::string keys = "key down\nkey down\n";
  // Nine steps from column 1 reach column 10, where "A" starts.
  for (int i = 0; i < 9; ++i) keys += "key right\n";
  // One row down and three columns right make the second corner @ 4,13, so the block takes in "B",
  // which starts at column 12. The dump comes before the third T, while the transfer is pending.
  keys += "text T\nkey down\nkey right\nkey right\nkey right\ntext T\ndump\n";
  // These steps count from the first corner: (2,9) plus three rows and four columns is the target
  // (5,13).
  keys += "key down\nkey down\nkey down\nkey right\nkey right\nkey right\nkey right\ntext T\n";
  keys += "text ZZ\n";
  std::string out = paint(source, keys);
  // The cursor is shown at (003:010) although the second corner was picked at row 4, column 13:
  // the second T puts it back on the first corner.
  EXPECT_TRUE(shows("|  Attributes                                              (003:010) Transfering"))
      << last.err;
  // The block moves by three rows and four columns: 3,10 becomes 6,14 and 4,12 becomes 7,16. "C"
  // on row 9 lies outside the corners.
  EXPECT_EQ(out, "SCREEN s\nDISPLAY \"A\" @ 6,14\nDISPLAY \"B\" @ 7,16\nDISPLAY \"C\" @ 9,10\n"
                 "END-SCREEN\n");
}

TEST_F(PaintEditor, TheDemoMenusFirstOptionMovesRightAndTheRestStays) {
  std::string menu = demo_menu();
  // The n goes to the first option, so the count of 3 shifts that row alone and 24 becomes 27.
  std::string out = paint(menu, "text n\ntext 3\ncode 32\ntext ZZ\n");
  EXPECT_EQ(out, replaced(menu, "OPTION \"Customers\" @ 6,24", "OPTION \"Customers\" @ 6,27"));
}

// The row of "B" is the name cust-no and not a number, so there is no row to compare with the
// cursor's. Its statement has to come back as written while "A" moves by four.
TEST_F(PaintEditor, ARowWrittenAsAFieldNameIsLeftAlone) {
  const char *source =
      "SCREEN s\nDISPLAY \"A\" @ 1,10\nDISPLAY \"B\" @ cust-no, 20\nEND-SCREEN\n";
  std::string out = paint(source, "text 4\ncode 32\ntext ZZ\n");
  EXPECT_EQ(out, replaced(source, "@ 1,10", "@ 1,14"));
}

TEST_F(PaintEditor, EscapeAfterAChangeAsksTheSaveQuestion) {
  // The shift falls on row 1, which is empty, and still counts as a change, so Esc asks. The q is
  // refused, Enter puts the message away, the next Esc goes back to the editor and the last one
  // asks again for the Y.
  std::string out = paint(kNameScreen, "text 2\ncode 32\nkey esc\ndump\ntext q\ndump\nkey enter\n"
                                       "key esc\ndump\nkey esc\ntext Y\n");
  const std::string question =
      "=== window 4x80 at 19,0\n|\n|  Save changes (Y/N/S) (Y)?\n|  S to sort statments\n|\n";
  EXPECT_TRUE(shows(question)) << last.err;
  EXPECT_TRUE(shows("| Enter Y, N or S only\n")) << last.err;
  // Esc went back to the editor: its window is the last one shown.
  std::size_t third = last.err.rfind("=== window 24x80 at 0,0: KORVEL Screen Painter");
  EXPECT_GT(third, last.err.rfind("Enter Y, N or S only"));
  EXPECT_EQ(out, kNameScreen);  // the shift was on an empty row: the text is the same
}

// The rows stand as 9, 3, 5 and are written as 3, 5, 9. By column "B" at 2 would come first, so
// the result also shows that R was taken and not C.
TEST_F(PaintEditor, SortingTheDetailSectionByRowWritesTheDisplaysInRowOrder) {
  const char *source =
      "SCREEN s\nDISPLAY \"C\" @ 9,10\nDISPLAY \"A\" @ 3,10\nDISPLAY \"B\" @ 5,2\nEND-SCREEN\n";
  // The blank on the empty first row is there to make a change, without which Esc would not ask
  // and S could not be given. Each x is refused and the same question then takes the valid letter.
  std::string out = paint(source, "code 32\nkey esc\ntext S\ntext x\ndump\nkey enter\n"
                                  "text D\ntext x\ndump\nkey enter\ntext R\n");
  EXPECT_TRUE(shows("| Enter D or A only\n")) << last.err;
  EXPECT_TRUE(shows("| Enter C or R only\n")) << last.err;
  EXPECT_TRUE(shows("|  Sort detail section on (Accept, Display) :")) << last.err;
  EXPECT_EQ(out,
            "SCREEN s\nDISPLAY \"A\" @ 3,10\nDISPLAY \"B\" @ 5,2\nDISPLAY \"C\" @ 9,10\nEND-SCREEN\n");
}

// The keys up to Esc are those of the first test, which does move "Name"; here N has to drop that
// move.
TEST_F(PaintEditor, NoAtTheSaveQuestionKeepsTheSource) {
  std::string out = paint(kNameScreen, "key down\nkey down\nkey down\nkey down\ntext 5\ncode 32\n"
                                       "key esc\ntext N\n");
  EXPECT_EQ(out, kNameScreen);
}

TEST_F(PaintEditor, ZZWithoutAChangeAsksNothing) {
  // The dump comes after ZZ, so a question still waiting for an answer would show up in it.
  std::string out = paint(kNameScreen, "text ZZ\ndump\n");
  EXPECT_EQ(out, kNameScreen);
  EXPECT_FALSE(shows("Save changes")) << last.err;
}

// The flag menu picks the demo menu as the source, otherwise kNameScreen is used.
struct Refusal {
  const char *what;
  bool menu;
  const char *keys;
  const char *message;
};

class Refusals : public PaintEditor, public ::testing::WithParamInterface<Refusal> {};

// Esc ends the run without an answer to a save question, so a refused key must not count as a
// change.
TEST_P(Refusals, AreShownAndChangeNothing) {
  const Refusal& c = GetParam();
  std::string source = c.menu ? demo_menu() : std::string(kNameScreen);
  std::string out = paint(source, std::string(c.keys) + "dump\nkey enter\nkey esc\n");
  // The colon before and the line end after the message make this a match of the whole title, not
  // of a part of a longer one.
  EXPECT_TRUE(shows(std::string(": ") + c.message + "\n")) << c.what << last.err;
  EXPECT_EQ(out, source);
}

// Without n or a click the cursor is at the first position, which is blank in both sources. The y
// row clicks 4 9, the first letter of "Name", so it is refused on a text and not on a blank.
const Refusal kRefusals[] = {
    {"f in a menu", true, "text f\n", "Can't put fields in a menu"},
    {"m on a blank of a screen", false, "text m\n", "Can't put options in a screen"},
    {"a digit, then k", false, "text 1k\n", "Unknown command - try F2 for help"},
    {"d, then x", false, "text dx\n", "Unknown command - try F2 for help"},
    {"Z, then x", false, "text Zx\n", "Unknown command - try F2 for help"},
    {"a key without a command", false, "text w\n", "Unknown command - try F2 for help"},
    {"i on a menu option (the change box it opens then cancelled)", true,
     "text n\ntext i\nkey esc\nkey esc\nkey esc\n", "Invalid for menu options, use the 'm' or 't' instead"},
    {"a later command on a blank", false, "text a\n", "Invalid on current position"},
    {"y on a text outside translation mode", false, "click 4 9\ntext y\n",
     "Invalid on current position"},
    {"a key during a block transfer", false, "text T\ntext f\n",
     "Command invalid during a transfer"},
};
INSTANTIATE_TEST_SUITE_P(Cases, Refusals, ::testing::ValuesIn(kRefusals));

// The status row gives positions counted from 1, the click and the dump's own numbers count from
// 0: "click 5 11" is shown as (006:012).
TEST_F(PaintEditor, TheStatusRowShowsTheObjectTheModeAndThePosition) {
  paint("SCREEN s\nDISPLAY today() @ 3,5\nDISPLAY \"Text\" @ 6,10\nEND-SCREEN\n",
        "dump\ntext n\ndump\nclick 5 11\ndump\ntext ZZ\n");
  // The first dump is taken before any move, on the blank first position.
  EXPECT_TRUE(shows("- text 0 23 2 1 5 0x20 Blank\n")) << last.err;
  EXPECT_TRUE(shows("- text 0 23 58 1 9 0x0 (001:001)\n")) << last.err;
  EXPECT_TRUE(shows("- text 0 23 68 1 7 0x20 Command\n")) << last.err;
  // A function call is named as an expression, while the quoted text further down gives
  // "Attributes".
  EXPECT_TRUE(shows("- text 0 23 2 1 11 0x20 Expression:\n")) << last.err;
  EXPECT_TRUE(shows("- text 0 23 58 1 9 0x0 (003:005)\n")) << last.err;
  // A click on the text puts the cursor there.
  EXPECT_TRUE(shows("- text 0 23 2 1 10 0x20 Attributes\n")) << last.err;
  EXPECT_TRUE(shows("- text 0 23 58 1 9 0x0 (006:012)\n")) << last.err;
}

TEST_F(PaintEditor, NOnTheOnlyObjectWalksTheGridAndStopsOnIt) {
  // Two n reach "City" before the first dump; the third passes the end of the grid and comes round
  // to "Name".
  paint(kNameScreen, "text nn\ndump\ntext n\ndump\ntext ZZ\n");
  // From (1,1) to "Name", then to "City", then round the grid to "Name".
  std::size_t first = last.err.find("(006:010)");
  EXPECT_NE(first, std::string::npos) << last.err;
  // The search starts at the place of "City", so "Name" must be shown after it and not merely
  // somewhere.
  EXPECT_NE(last.err.find("(005:010)", first), std::string::npos) << last.err;
  std::string one = "SCREEN s\nDISPLAY \"Only\" @ 7,30\nEND-SCREEN\n";
  paint(one, "text n\ndump\ntext n\ndump\ntext ZZ\n");
  std::size_t a = last.err.find("(007:030)");
  ASSERT_NE(a, std::string::npos) << last.err;
  // Searching from a + 1 demands a second showing of the same position, after the second n.
  EXPECT_NE(last.err.find("(007:030)", a + 1), std::string::npos) << last.err;
}

TEST_F(PaintEditor, F2PagesTheHelpFileTwentyThreeLinesAtATime) {
  paint(kNameScreen, "key f2\ndump\nkey enter\ndump\nkey enter\ntext ZZ\n");
  std::string help = read_file(painter() + ".hlp");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < help.size();) {
    std::size_t nl = help.find('\n', at);
    lines.push_back(help.substr(at, nl - at));
    at = nl + 1;
  }
  // The checks below read lines[23], so there must be at least 24 lines. ASSERT stops the test
  // here where EXPECT would go on and read past the end.
  ASSERT_GT(lines.size(), 23u);
  std::string first_page = "=== window 24x80 at 0,0\n";
  for (int i = 0; i < 23; ++i) first_page += "|" + lines[static_cast<std::size_t>(i)] + "\n";
  // Trailing blanks of the dump's rows are not kept.
  auto trimmed = [](std::string s) {
    // Both sides of the comparison go through this, so blanks at a line's end in the help file do
    // not matter either.
    std::string out, row;
    for (char c : s) {
      if (c == '\n') {
        while (!row.empty() && row.back() == ' ') row.pop_back();
        out += row + "\n";
        row.clear();
      } else {
        row += c;
      }
    }
    return out;
  };
  // The page's 24th row stays empty: the next line waits for the next page.
  EXPECT_NE(trimmed(last.err).find(trimmed(first_page) + "|\n- text 0 0 0 "), std::string::npos)
      << last.err;
  // The 24th line of the file has to open up on the second page, since the first one stops at 23.
  EXPECT_NE(last.err.find("|" + lines[23] + "\n"), std::string::npos) << last.err;
}

TEST_F(PaintEditor, F2WithoutTheHelpFileSaysSo) {
  kor_test::TestInstall other;
  // The help file is removed from an installation made for this test, so the one the other tests
  // use keeps its own.
  ASSERT_EQ(unlink(other.path("bin/korpaint.hlp").c_str()), 0);
  // KORVEL leads the painter to that installation; the path in the expected message is therefore
  // the one under other.
  extra_env = {{"KORVEL", other.root()}};
  paint(kNameScreen, "key f2\nkey enter\ntext ZZ\n");
  EXPECT_TRUE(shows(": Help file '" + other.path("bin/korpaint.hlp") + "' not found\n"))
      << last.err;
}

// With the first and last line the source has 26 lines, more than a window of 24 rows can show, so
// a second page is needed.
TEST_F(PaintEditor, SListsTheSourceLinesAPageAtATime) {
  std::string source = "SCREEN s\n";
  for (int i = 1; i <= 24; ++i)
    source += "DISPLAY \"Line " + std::to_string(i) + "\" @ " + std::to_string(i % 20 + 1) +
              ",10\n";
  source += "END-SCREEN\n";
  paint(source, "text S\ndump\nkey enter\ndump\nkey enter\ntext ZZ\n");
  EXPECT_TRUE(shows("Press <RETURN> to continue or (Q) to quit: ")) << last.err;
  EXPECT_TRUE(shows("| SCREEN s\n| DISPLAY \"Line 1\" @ 2,10\n")) << last.err;
  EXPECT_TRUE(shows("| DISPLAY \"Line 21\" @ 2,10\n")) << last.err;
}

TEST_F(PaintEditor, WideModeGivesAPainterWindowOf132Columns) {
  paint(kNameScreen, "text W\ndump\ntext W\ndump\ntext ZZ\n");
  std::size_t wide = last.err.find("=== window 24x132 at 0,0: KORVEL Screen Painter");
  ASSERT_NE(wide, std::string::npos) << last.err;
  // Searching from the wide window on demands an 80 column window after it, which the second W has
  // to bring back.
  EXPECT_NE(last.err.find("=== window 24x80 at 0,0: KORVEL Screen Painter", wide),
            std::string::npos);
  // The mode stands at column 88 here, against 68 in a window of 80 columns.
  EXPECT_TRUE(shows("- text 0 23 88 1 7 0x20 Command\n")) << last.err;
}

TEST_F(PaintEditor, VerboseRowsLeaveTwentyTwoGridRows) {
  // The cursor to row 22 (from row 0 up), then the P box with verbose Y.
  paint(kNameScreen,
        "key up\ntext P\nline N\nline N\nline Y\nline N\ndump\nkey enter\ndump\ntext ZZ\n");
  EXPECT_TRUE(shows("=== window 8x27")) << last.err;
  EXPECT_TRUE(shows("|- Show Attributesc :N\n|- Show Pictures    :N\n|- Verbose          :Y\n"
                    "|- Show Length      :N\n"))
      << last.err;
  EXPECT_TRUE(shows("- button 1 7 ")) << last.err;
  EXPECT_TRUE(shows("- text 0 23 2 1 58 0x0 n/p move to next/previous non-blank position, F2 "
                    "full help\n"))
      << last.err;
  // Counted from 1 the cursor was on row 23, which the verbose rows take from the grid, so it has
  // to move up to 22, the last row left.
  EXPECT_TRUE(shows("- text 0 22 58 1 9 0x0 (022:001)\n")) << last.err;
}

TEST_F(PaintEditor, EHandsTheStatementToTheEditorAndTakesItsText) {
  // The new statement ends in CR LF, but the expected source has no extra empty line: the line end
  // must not be doubled when the text is put back.
  dir.write("new", "DISPLAY \"Customer\" @ 5,12\r\n");
  extra_env = {{"EDIT", kor_test::build_bin() + "/standin-recorder"},
               {"RECORDER_COPY_ARG", "1"},
               {"RECORDER_WRITE_FROM", dir.file("new")}};
  dir.write("prog.spl", kNameScreen);
  // Not run through paint, whose check of the directory would fail on the file "new". The n puts
  // the cursor on "Name", so E takes that statement and not the whole screen.
  last = kor_test::run({painter(), "-S", "prog.spl"}, options("text n\ntext E\ntext ZZ\n"));
  EXPECT_EQ(last.exit_code, 0) << last.err;
  EXPECT_EQ(read_file(dir.file("prog.spl")),
            replaced(kNameScreen, "DISPLAY \"Name\" @ 5,10", "DISPLAY \"Customer\" @ 5,12"));
}

TEST_F(PaintEditor, EOnABlankPositionHandsTheWholeScreenToTheEditor) {
  const char *screen = "SCREEN names\r\nDISPLAY \"Town\" @ 2,2\r\nEND-SCREEN";
  dir.write("new", screen);
  extra_env = {{"EDIT", kor_test::build_bin() + "/standin-recorder"},
               {"RECORDER_COPY_ARG", "1"},
               {"RECORDER_WRITE_FROM", dir.file("new")}};
  dir.write("prog.spl", kNameScreen);
  last = kor_test::run({painter(), "-S", "prog.spl"}, options("text E\ndump\ntext ZZ\n"));
  EXPECT_EQ(last.exit_code, 0) << last.err;
  // The dump follows E directly, so the grid must already be drawn from the edited text: @ 2,2 is
  // row 1, column 1 here.
  EXPECT_TRUE(shows("- text 0 1 1 1 4 0x40000 Town\n")) << last.err;
  // The comment line before SCREEN is not part of what was handed over and has to stay in front of
  // the new text.
  EXPECT_EQ(read_file(dir.file("prog.spl")), std::string("// customer names\r\n") + screen);
}

// There is no replacement file here, so the directory holds nothing extra and paint can be used.
TEST_F(PaintEditor, EWithTheStatementLeftAsItWasChangesNothing) {
  extra_env = {{"EDIT", kor_test::build_bin() + "/standin-recorder"}};
  std::string out = paint(kNameScreen, "text n\ntext E\ntext ZZ\n");
  EXPECT_EQ(out, kNameScreen);
}

// SIGINT while the loop waits for a key from standard input: exit 2,
// nothing left behind; a second painter meanwhile is refused.
TEST_F(PaintEditor, AnInterruptWhilePaintingLeavesTheSourceAndNoFiles) {
  dir.write("prog.spl", kNameScreen);
  int in[2], err[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(err[1], 2);
    // The child must not keep the write end of its own input open, or it would never see the end
    // of that input.
    close(in[1]);
    close(err[0]);
    if (chdir(dir.path().c_str()) != 0) _exit(99);
    setenv("KORVEL_HEADLESS", "1", 1);
    setenv("TMPDIR", tmp.path().c_str(), 1);
    setenv("KORDICT", dict.file("orders").c_str(), 1);
    // A key script inherited from the environment must not take the place of the pipe.
    unsetenv("KORVEL_KEYS");
    std::string p = painter();
    execl(p.c_str(), p.c_str(), "-S", "prog.spl", static_cast<char *>(nullptr));
    // Reached only if execl fails; 98 and 99 tell that from a failed chdir. _exit leaves without
    // running the test program's own exit handlers in the child.
    _exit(98);
  }
  close(in[0]);
  // While the parent held this end open, a read of err[0] could never report that the painter had
  // closed its output.
  close(err[1]);
  const char *keys = "key down\ntext 5\ncode 32\ndump\n";
  // The write end stays open afterwards, so the painter waits for its next key and does not run
  // into the end of input.
  ASSERT_EQ(write(in[1], keys, std::strlen(keys)), static_cast<ssize_t>(std::strlen(keys)));
  std::string seen;
  // The dump is the last of the four keys, so its (002:001) shows that the others were handled and
  // a change is pending. The search covers all the text so far, so a position split between two
  // reads is found too. With 100 ms a turn, a silent painter is given up after about 20 seconds.
  for (int turns = 0; turns < 200 && seen.find("(002:001)") == std::string::npos; ++turns) {
    pollfd p = {err[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = read(err[0], buf, sizeof buf);
    // End of output or an error means the painter is gone, so waiting on is pointless; the check
    // after the loop then fails with what was seen.
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
  }
  EXPECT_NE(seen.find("(002:001)"), std::string::npos) << seen;
  kor_test::RunOptions o = options("");
  RunResult second = kor_test::run({painter(), "-S", "prog.spl"}, o);
  // The first painter is still at work on prog.spl, so the second has to give up with 255.
  EXPECT_EQ(second.exit_code, 255) << second.err;
  // Signal 0 is not delivered; the call merely asks whether the process exists.
  EXPECT_EQ(kill(pid, 0), 0) << "the first painter goes on";
  kill(pid, SIGINT);
  int status = 0;
  // The input pipe is closed after this and not before, so that the painter ends because of the
  // signal and not because its input ran out.
  waitpid(pid, &status, 0);
  close(in[1]);
  close(err[0]);
  // A painter that died of the signal would fail here: it has to catch SIGINT, clean up and exit
  // by itself.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  // The pending shift must not have been written.
  EXPECT_EQ(read_file(dir.file("prog.spl")), kNameScreen);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"keys", "prog.spl"}));
  EXPECT_TRUE(temp_files().empty());
}

}  // namespace
