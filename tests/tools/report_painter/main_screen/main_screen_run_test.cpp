// korr_pnt's main screen as a user runs it, headless, from a test
// installation: the list and its buttons, Add Command Group with Select
// Field, Remove, Others, Edit through an editor, Check/Compile and
// eXecute; each change read back byte for byte from the source.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"
#include "tests/tools/report_painter/qt_picture.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;

// Path of the program put in place of the editor and of the tools. It logs the path it was started
// by, then its arguments, then a line with two dashes; the tests compare that log with what they
// expect.
std::string recorder() { return kor_test::build_bin() + "/standin-recorder"; }

// Keys one a line.
std::string keys(const std::vector<std::string>& lines) {
  // Each element becomes one script line with its newline. An empty list gives an empty input,
  // which suits a run that ends without reading a key.
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each run is a real korr_pnt process with its sources in dir and its temporary files in tmp. The
// derived suites inherit the TearDown, so each of their tests also checks that the runs left no
// work files.
class MainScreen : public ::testing::Test {
 protected:
  // The script goes in on standard input and the dumps come back in err. The caller's pairs are
  // appended after the defaults, so a name given twice, such as EDIT in the Edit tests, must take
  // its later value.
  RunResult run(const std::string& file, const std::vector<std::string>& key_lines,
                std::vector<std::pair<std::string, std::string>> env = {}) {
    kor_test::RunOptions o;
    o.cwd = dir.path();
    o.input = keys(key_lines);
    o.env = {{"KORVEL_HEADLESS", "1"}, {"TMPDIR", tmp.path()}, {"KORUSRDICT", ""},
             {"KORVEL_KEYS", ""}, {"EDIT", ""}};
    for (auto& e : env) o.env.push_back(e);
    // KORVEL is joined to "bin/" without a separator, so its value has to end in a slash.
    std::string bin = std::getenv("KORVEL") ? std::getenv("KORVEL") : "";
    return kor_test::run({bin + "bin/korr_pnt", file}, o);
  }
  // Names left in the source directory and the temporary directory that
  // a run's work files would have.
  std::vector<std::string> work_files_left() {
    // Both directories are searched, because a work file may lie beside the source or under
    // TMPDIR. Only the start of a name counts, so a test must not give a file of its own a name
    // that begins with R1 or R2.
    std::vector<std::string> out;
    for (const std::string& d : {dir.path(), tmp.path()}) {
      DIR *dp = opendir(d.c_str());
      while (dp && readdir(dp)) {
      }
      if (dp) rewinddir(dp);
      while (dirent *e = dp ? readdir(dp) : nullptr) {
        std::string n = e->d_name;
        // With position 0, rfind can match only at the start of the name: "R2ab" is taken and
        // "xR2" is not.
        if (n.rfind("R1", 0) == 0 || n.rfind("R2", 0) == 0) out.push_back(d + "/" + n);
      }
      if (dp) closedir(dp);
    }
    return out;
  }
  // This runs before the TempDir members are destroyed, so the directories are still there to be
  // read. It also runs when the test body has already failed.
  void TearDown() override { EXPECT_TRUE(work_files_left().empty()); }
  kor_test::TempDir dir, tmp;
};

// The tests count their key presses on this order: header, before x, detail and footer are entries
// one to four and the whole report is the fifth. Two Downs therefore reach detail. Changing a
// group here shifts those scripts and the expected scroll figures.
const char *kEnquiry =
    "select a, b, c, d from x group by a, b, c, d format is rpt\n"
    "header\n"
    "  print \"Orders\"\n"
    "before x\n"
    "detail\n"
    "  print a, b\n"
    "footer\n"
    "  print \"end\"\n";

TEST_F(MainScreen, AnEnquiryListsItsGroupsWholeReportAndNineButtons) {
  dir.write("rep.enq", kEnquiry);
  // The dump has to come before Home, since Home ends the program. Without a Home at the end of
  // the script, the run would not leave the main screen the way these tests expect.
  RunResult r = run("rep.enq", {"dump", "key home"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.err, "=== window 23x80 at 0,0: KORVEL Report Painter\n| SECTIONS IN FILE - rep\n|\n"
                         "|       header\n|       before x\n|       detail\n|       footer\n"
                         "|       whole report\n"))
      << r.err;
  EXPECT_TRUE(has(r.err, "|| Paint Multi-Paint Add Edit Remove Display Check eXecute Others "))
      << r.err;
  // After the button's number come its row, column, height and width. The ampersand marks a letter
  // and takes no room, so Multi-Paint is 11 wide. Each column is the one before plus its width
  // plus one: 2 + 5 + 1 = 8, then 8 + 11 + 1 = 20.
  const char *buttons[] = {"1 18 2 1 5 0x5000 &Paint",  "2 18 8 1 11 0x4000 &Multi-Paint",
                           "3 18 20 1 3 0x4000 &Add",   "4 18 24 1 4 0x4000 &Edit",
                           "5 18 29 1 6 0x4000 &Remove", "6 18 36 1 7 0x4000 &Display",
                           "7 18 44 1 5 0x4000 &Check", "8 18 50 1 7 0x4000 e&Xecute",
                           "9 18 58 1 6 0x4000 &Others"};
  for (const char *b : buttons) EXPECT_TRUE(has(r.err, std::string("- button ") + b + "\n")) << b;
  EXPECT_TRUE(has(r.err, "- text 0 2 4 1 74 0x20    header")) << "the current row is highlighted";
  // The scroll figure follows the entry's place in the list: the first of five gives 100 * 1 / 5 =
  // 20, and after one Down it is 40.
  EXPECT_TRUE(has(r.err, "- region 0 2 3 15 76 0x0 \n  current 0 scroll 20\n")) << r.err;
  EXPECT_EQ(read_file(dir.file("rep.enq")), kEnquiry);
}

TEST_F(MainScreen, TheDemoReportListsItsProceduresMarkedPAndSixButtons) {
  std::string demo = read_file(kor_test::source_dir() + "/tools/demo/report.spl");
  dir.write("report.spl", demo);
  RunResult r = run("report.spl", {"dump", "key home"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.err, "| SCREENS IN FILE - report\n|\n|    P  main\n|    P  rep-head\n"
                         "|    P  rep-foot\n|       whole report\n"))
      << r.err;
  // A report source has no Add, Remove or Others, so the buttons close up and their numbers
  // change: Edit is 3 here and 4 for an enquiry, Compile is 5 and eXecute 6. Scripts with "press"
  // must use the numbers of the right kind of file.
  EXPECT_TRUE(has(r.err, "|| Paint Multi-Paint Edit Display Compile eXecute "
                         "                              |\n"))
      << r.err;
  // The column again follows from the widths: Edit starts at 20, Display at 25, Compile at 33 and
  // eXecute at 33 + 7 + 1 = 41.
  EXPECT_TRUE(has(r.err, "- button 6 18 41 1 7 0x4000 e&Xecute\n")) << r.err;
  EXPECT_FALSE(has(r.err, "- button 7 ")) << r.err;
  EXPECT_TRUE(has(r.err, "| Use arrow keys to select screen")) << r.err;
  EXPECT_EQ(read_file(dir.file("report.spl")), demo);
}

TEST_F(MainScreen, AFileWithoutSectionsSaysSoAndEndsWith0) {
  dir.write("none.enq", "select a from x format is rpt\n");
  // No key is sent: with nothing to list, the program has to end by itself, and still with exit
  // code 0.
  RunResult r = run("none.enq", {});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.err, "No sections/screens found in file")) << r.err;
}

TEST_F(MainScreen, PaintingWithoutChangesLeavesTheFile) {
  dir.write("rep.enq", kEnquiry);
  RunResult r = run("rep.enq", {"press 1", "text ZZ", "press 6", "key down", "press 1", "text ZZ",
                                "press 2", "dump", "line 9", "text ZZ", "key home"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.err, "=== window 3x80 at 20,0 flags 0x8: Multi-Paint\n|\n"
                         "|  Repeating factor: 1\n"))
      << r.err;
  EXPECT_EQ(read_file(dir.file("rep.enq")), kEnquiry);
}

TEST_F(MainScreen, DisplayMarksTheCurrentEntryAndUnmarksItAgain) {
  dir.write("rep.enq", kEnquiry);
  // The same button is pressed twice with a dump after each press, so one run shows the entry
  // marked and then unmarked.
  RunResult r = run("rep.enq", {"key down", "press 6", "dump", "press 6", "dump", "key home"});
  EXPECT_TRUE(has(r.err, "  current 0 scroll 40\n")) << "the second of five entries";
  std::size_t marked = r.err.find("|       header\n|    *  before x\n|       detail\n");
  ASSERT_NE(marked, std::string::npos) << r.err;
  // The search starts at the marked list, so only a later dump can satisfy it. Searching from the
  // start could be met by a list printed before the mark was set.
  EXPECT_NE(r.err.find("|       header\n|       before x\n|       detail\n", marked),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_file(dir.file("rep.enq")), kEnquiry);
}

// Add Command Group: the keys after "press 3" choose in the list (and in
// Select Field for a break); the new source is compared whole.
struct AddCase {
  // The name becomes part of the test's name, so it may hold only letters and digits.
  const char *name;
  const char *source;
  std::vector<std::string> keys;
  const char *expected;  // null: unchanged
  // An empty string means that no message is checked. It must not be null, since the test reads
  // its first character.
  const char *says;
};

// The parameter interface is added beside MainScreen, which already derives from Test;
// TestWithParam would bring in a second Test base.
class AddGroup : public MainScreen, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddGroup, TheNewGroupLandsInItsPlace) {
  const AddCase& c = GetParam();
  dir.write("g.enq", c.source);
  std::vector<std::string> k = {"press 3"};
  k.insert(k.end(), c.keys.begin(), c.keys.end());
  // The added Escape closes the Add list, which stays open after a group is added or refused, and
  // Home then leaves the main screen.
  k.insert(k.end(), {"key esc", "key home"});
  RunResult r = run("g.enq", k);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("g.enq")), c.expected ? c.expected : c.source) << r.err;
  if (*c.says) {
    EXPECT_TRUE(has(r.err, c.says)) << r.err;
  }
}

// The four group by fields are the ones Select Field offers, in this order.
const char *kHead = "select a, b, c, d from x group by a, b, c, d format is rpt\n";

// In the "before c d" case, three Downs and Enter on d select a to d. Three Ups return to a, and
// two Enters deselect a and then b, because Enter also moves on to the next field. Escape takes
// what is left, c and d. The source there lacks a last newline, which must be supplied before the
// new group. In the CRLF case the old lines keep their endings while the new line gets a plain
// newline.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddGroup,
    ::testing::Values(
        AddCase{"BeforeAIntoHeaderBeforeABDetail",
                "select a, b, c, d from x group by a, b, c, d format is rpt\nheader\n  print \"h\"\n"
                "before a b\n  print a\ndetail\n  print b\n",
                {"key down", "key enter", "key enter", "key esc"},
                "select a, b, c, d from x group by a, b, c, d format is rpt\nheader\n  print \"h\"\n"
                "before a\nbefore a b\n  print a\ndetail\n  print b\n",
                ""},
        AddCase{"BeforeCDAfterTheLastBeforeABGoesToTheEnd",
                "select a, b, c, d from x group by a, b, c, d format is rpt\nheader\nbefore a b\n"
                "  print a",
                {"key down", "key enter", "key down", "key down", "key down", "key enter",
                 "key up", "key up", "key up", "key enter", "key enter", "key esc"},
                "select a, b, c, d from x group by a, b, c, d format is rpt\nheader\nbefore a b\n"
                "  print a\nbefore c d\n",
                ""},
        AddCase{"DetailBetweenHeaderAndFooter",
                "select a, b, c, d from x group by a, b, c, d format is rpt\nheader\r\n"
                "  print \"h\"\r\nfooter\r\n",
                {"key down", "key down", "key down", "key enter"},
                "select a, b, c, d from x group by a, b, c, d format is rpt\nheader\r\n"
                "  print \"h\"\r\ndetail\nfooter\r\n",
                ""},
        AddCase{"ReportFooterAfterFooterGoesToTheEnd",
                "select a, b, c, d from x group by a, b, c, d format is rpt\nheader\ndetail\n"
                "footer\n  print \"f\"\n",
                {"key down", "key down", "key down", "key enter"},
                "select a, b, c, d from x group by a, b, c, d format is rpt\nheader\ndetail\n"
                "footer\n  print \"f\"\nreport footer\n",
                ""},
        AddCase{"BeforeAWhereItExistsIsRefused",
                "select a, b, c, d from x group by a, b, c, d format is rpt\nheader\nbefore a\n"
                "detail\n",
                {"key down", "key enter", "key enter", "key esc", "key enter"},
                nullptr, "KORVEL Report Painter: Command Group already exists"},
        AddCase{"ABreakWithoutAFieldAddsNothing",
                "select a, b, c, d from x group by a, b, c, d format is rpt\nheader\ndetail\n",
                {"key down", "key enter", "key esc"}, nullptr, ""}),
    [](const ::testing::TestParamInfo<AddCase>& i) { return std::string(i.param.name); });

// The two sources lack different kinds, so each list differs. The position of an entry depends on
// what the file already has, which is why the scripts of AddGroup count their Downs case by case.
TEST_F(MainScreen, AddOffersOnlyTheKindsTheFileLacksAndAlwaysTheBreaks) {
  dir.write("g.enq", std::string(kHead) + "report header\ndetail\nfooter\n");
  RunResult r = run("g.enq", {"press 3", "dump", "key esc", "key home"});
  EXPECT_TRUE(has(r.err, "| Add Command Group\n|\n|  header\n|  before\n|  after\n"
                         "|  report footer\n|\n"))
      << r.err;
  dir.write("h.enq", std::string(kHead) + "header\ndetail\nfooter\n");
  r = run("h.enq", {"press 3", "dump", "key esc", "key home"});
  EXPECT_TRUE(has(r.err, "|  report header\n|  before\n|  after\n|  report footer\n|\n")) << r.err;
}

TEST_F(MainScreen, SelectFieldSelectsUpToTheChosenFieldAndDeselectsOnlyIt) {
  dir.write("g.enq", std::string(kHead) + "header\ndetail\n");
  // Two Downs reach c, and the press selects a, b and c and moves on to d. The Up goes back to c,
  // where the second press clears c alone. The first Escape then adds "before a b".
  RunResult r = run("g.enq", {"press 3", "key down", "key enter", "key down", "key down",
                              "press 1", "dump", "key up", "press 1", "dump", "key esc",
                              "key esc", "key home"});
  EXPECT_TRUE(has(r.err, "|  * a\n|  * b\n|  * c\n|    d\n")) << r.err;
  EXPECT_TRUE(has(r.err, "|  * a\n|  * b\n|    c\n|    d\n")) << r.err;
  EXPECT_EQ(read_file(dir.file("g.enq")), std::string(kHead) + "header\nbefore a b\ndetail\n");
}

TEST_F(MainScreen, WithoutBreakFieldsEveryCodeFieldIsOffered) {
  const char *src = "select a, b from x format is rpt\ndefine total pic 999\nheader\ndetail\n";
  dir.write("g.enq", src);
  // The second Enter dismisses the warning, so the dump shows the field list behind it. The
  // offered fields come from the select list and also from the define statement.
  RunResult r = run("g.enq", {"press 3", "key down", "key enter", "key enter", "dump",
                              "key esc", "key esc", "key esc", "key home"});
  EXPECT_TRUE(has(r.err, "KORVEL Report Painter: Warning - No fields are specified in group by, "
                         "order by, or sort on"))
      << r.err;
  EXPECT_TRUE(has(r.err, "|    a\n|    b\n|    total\n")) << r.err;
}

// "before a" is the only group without statements, so it is the one removed without a question.
// Three Downs from the header reach the whole report.
const char *kRemove =
    "select a from x format is rpt\n"
    "header\n"
    "  print \"h\"\n"
    "before a\n"
    "detail\n"
    "  print a\n";

TEST_F(MainScreen, RemovingAOneLineGroupAsksNothing) {
  dir.write("g.enq", kRemove);
  RunResult r = run("g.enq", {"key down", "press 5", "dump", "key home"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(has(r.err, "Confirm")) << r.err;
  // The statements of the header stay, as the removed group is just its own line. The dump taken
  // before leaving shows that the list was rebuilt too.
  EXPECT_EQ(read_file(dir.file("g.enq")),
            "select a from x format is rpt\nheader\n  print \"h\"\ndetail\n  print a\n");
  EXPECT_TRUE(has(r.err, "|       header\n|       detail\n|       whole report\n")) << r.err;
}

TEST_F(MainScreen, RemovingAGroupWithStatementsAsksWithNoCurrent) {
  dir.write("g.enq", kRemove);
  RunResult r = run("g.enq", {"press 5", "dump", "key enter", "key home"});
  // The box is centred over the main window: (80 - 48) / 2 = 16 columns and (23 - 5) / 2 = 9 rows.
  std::string box = "=== window 5x48 at 9,16 flags 0x8: Confirm\n|\n"
                    "|  This command group is not empty, remove it ?\n";
  EXPECT_TRUE(has(r.err, box)) << r.err;
  EXPECT_TRUE(has(r.err, "- button 2 3 9 1 2 0x5000 &No\n")) << r.err;
  EXPECT_EQ(read_file(dir.file("g.enq")), kRemove);
  // Enter in the first run took No and kept the file, so this second run starts from the same
  // source. Typing y takes the header and its print line, up to the next group.
  r = run("g.enq", {"press 5", "text y", "key home"});
  EXPECT_EQ(read_file(dir.file("g.enq")),
            "select a from x format is rpt\nbefore a\ndetail\n  print a\n");
}

TEST_F(MainScreen, RemovingTheWholeReportWarnsFirst) {
  dir.write("g.enq", kRemove);
  // The first Enter dismisses the warning and the second takes No in the question that follows.
  RunResult r = run("g.enq", {"key down", "key down", "key down", "press 5", "key enter",
                              "key enter", "key home"});
  EXPECT_TRUE(has(r.err, "KORVEL Report Painter: Warning: you are trying to remove the whole "
                         "report"))
      << r.err;
  EXPECT_EQ(read_file(dir.file("g.enq")), kRemove);
  // This script has no Home: once the groups are gone the program ends by itself, as it does for a
  // file that never had sections.
  r = run("g.enq", {"key down", "key down", "key down", "press 5", "key enter", "text y"});
  EXPECT_EQ(read_file(dir.file("g.enq")), "select a from x format is rpt\n");
  EXPECT_TRUE(has(r.err, "No sections/screens found in file")) << r.err;
}

// Others: the keys after "press 9" fill the five fields (Enter keeps a
// value, Backspace empties it) and Enter takes Accept.
struct OthersCase {
  const char *name;
  const char *source;
  std::vector<std::string> keys;
  const char *expected;  // null: unchanged
  const char *says;
};

// The fixture shares its name with the button it tests, and inherits the run helper and the check
// for work files from MainScreen.
class Others : public MainScreen, public ::testing::WithParamInterface<OthersCase> {};

TEST_P(Others, TheHeaderStatementsAreRewritten) {
  const OthersCase& c = GetParam();
  dir.write("o.enq", c.source);
  std::vector<std::string> k = {"press 9"};
  k.insert(k.end(), c.keys.begin(), c.keys.end());
  k.push_back("key home");
  RunResult r = run("o.enq", k);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("o.enq")), c.expected ? c.expected : c.source) << r.err;
  if (*c.says) {
    EXPECT_TRUE(has(r.err, c.says)) << r.err;
  }
}

// Accept rewrites statements in place, even those with the same value: "depth is 60" becomes
// "depth 60". A width that was missing goes right before the first section, and width 0 or an
// empty font removes the statement. In the refused cases the Enter after the bad value dismisses
// the message and Escape leaves without writing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Others,
    ::testing::Values(
        OthersCase{"Width132AddsAWidthStatementBeforeTheFirstSection",
                   "select a from x format is rpt\ndepth is 60\n\nheader\n  print \"h\"\ndetail\n",
                   {"line 132", "key enter", "key enter", "key enter", "key enter", "key enter"},
                   "select a from x format is rpt\ndepth 60\n\nwidth 132\nheader\n  print \"h\"\ndetail\n",
                   ""},
        OthersCase{"Width0DropsTheWidthStatement",
                   "select a from x format is rpt\nwidth 80\nheader\ndetail\n",
                   {"line 0", "key enter", "key enter", "key enter", "key enter", "key enter"},
                   "select a from x format is rpt\nheader\ndetail\n", ""},
        OthersCase{"AnEmptyFontDropsTheDefaultFont",
                   "select a from x format is rpt\ndefault font is 2\nmargin 4\nheader\ndetail\n",
                   {"key enter", "key enter", "key enter", "key enter", "key backspace",
                    "key enter", "key enter"},
                   "select a from x format is rpt\nmargin 4\nheader\ndetail\n", ""},
        OthersCase{"ACommentWithMarginAndALineLengthFieldStay",
                   "select a from x format is rpt\n// the margin is set below\n"
                   "define line_length pic 999\nmargin 3\nheader\ndetail\n",
                   {"key enter", "key enter", "key enter", "line 5", "key enter", "key enter"},
                   "select a from x format is rpt\n// the margin is set below\n"
                   "define line_length pic 999\nmargin 5\nheader\ndetail\n",
                   ""},
        OthersCase{"ANegativeWidthIsInvalid", "select a from x format is rpt\nheader\ndetail\n",
                   {"line -5", "key enter", "key esc"}, nullptr,
                   "KORVEL Report Painter: Invalid width value"},
        OthersCase{"LettersAreNoWidth", "select a from x format is rpt\nheader\ndetail\n",
                   {"line abc", "key enter", "key esc"}, nullptr,
                   "KORVEL Report Painter: Invalid width value"},
        OthersCase{"Font16IsInvalid", "select a from x format is rpt\nheader\ndetail\n",
                   {"key enter", "key enter", "key enter", "key enter", "line 16", "key enter", "key esc"},
                   nullptr, "KORVEL Report Painter: Invalid default font"},
        OthersCase{"EscapeWritesNothing", "select a from x format is rpt\nwidth 80\nheader\ndetail\n",
                   {"line 100", "key esc"}, nullptr, ""}),
    [](const ::testing::TestParamInfo<OthersCase>& i) { return std::string(i.param.name); });

// Edit through the recorder as the editor: it keeps a copy of the file it
// gets and writes a new text over it.
class Edit : public MainScreen {
 protected:
  // These variables are set for korr_pnt and reach the recorder by inheritance. Argument 1 is the
  // file to edit, and its copy in given.txt shows what the editor received. With an empty
  // replacement the file is left as it was, like an editor closed without a change.
  std::vector<std::pair<std::string, std::string>> editor(const std::string& replacement) {
    std::vector<std::pair<std::string, std::string>> env = {
        {"EDIT", recorder()},
        {"RECORDER_LOG", dir.file("editor.log")},
        {"RECORDER_COPY_ARG", "1"},
        {"RECORDER_COPY_TO", dir.file("given.txt")}};
    if (!replacement.empty()) {
      dir.write("replacement.txt", replacement);
      env.push_back({"RECORDER_REPLACE_ARG", "1"});
      env.push_back({"RECORDER_REPLACE_FROM", dir.file("replacement.txt")});
    }
    return env;
  }
};

TEST_F(Edit, TheEditorGetsTheSectionAndItsTextReplacesIt) {
  dir.write("rep.enq", kEnquiry);
  RunResult r = run("rep.enq", {"key down", "key down", "press 4", "key home"},
                    editor("detail\n  print a\n  print b, c\n"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("given.txt")), "detail\n  print a, b\n");
  EXPECT_EQ(read_file(dir.file("rep.enq")),
            "select a, b, c, d from x group by a, b, c, d format is rpt\nheader\n"
            "  print \"Orders\"\nbefore x\ndetail\n  print a\n  print b, c\nfooter\n"
            "  print \"end\"\n");
  std::string log = read_file(dir.file("editor.log"));
  // The extra character compared is the newline, so the whole first line must be the editor's path
  // and not just begin with it.
  EXPECT_EQ(log.substr(0, recorder().size() + 1), recorder() + "\n") << log;
  // The editor works on a file under TMPDIR and not on the source. Its name starts with R2, so
  // TearDown notices if it is not removed.
  EXPECT_TRUE(has(log, tmp.path() + "/R2")) << log;
}

TEST_F(Edit, AnEditorThatChangesNothingGivesTheDemoReportBackByteForByte) {
  std::string demo = read_file(kor_test::source_dir() + "/tools/demo/report.spl");
  dir.write("report.spl", demo);
  // Button 3 is Edit for a report source, and one Down moves from main to rep-head.
  RunResult r = run("report.spl", {"key down", "press 3", "key home"}, editor(""));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string given = read_file(dir.file("given.txt"));
  std::size_t at = demo.find("PROCEDURE rep-head");
  ASSERT_NE(at, std::string::npos);
  // The section runs from its own PROCEDURE line up to the next one, so whatever stands between
  // the two procedures belongs to the first and must come back with it.
  EXPECT_EQ(given, demo.substr(at, demo.find("PROCEDURE rep-foot") - at));
  EXPECT_EQ(read_file(dir.file("report.spl")), demo);
}

TEST_F(Edit, ForTheWholeReportTheEditorGetsTheSourceItself) {
  dir.write("rep.enq", kEnquiry);
  // Page Down goes straight to the last entry, the whole report.
  RunResult r = run("rep.enq", {"key pgdn", "press 4", "dump", "key home"},
                    editor(std::string(kHead) + "detail\n"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The bare name shows that no work file is made here: the editor is given the source under the
  // name from the command line, relative to the directory the run started in.
  EXPECT_EQ(read_file(dir.file("editor.log")), recorder() + "\nrep.enq\n--\n");
  EXPECT_EQ(read_file(dir.file("rep.enq")), std::string(kHead) + "detail\n");
  EXPECT_TRUE(has(r.err, "|       detail\n|       whole report\n")) << r.err;
}

TEST_F(Edit, AnEditorThatCannotStartChangesNothing) {
  dir.write("rep.enq", kEnquiry);
  // The Enter dismisses the message, after which the main screen must still take Home.
  RunResult r = run("rep.enq", {"press 4", "key enter", "key home"},
                    {{"EDIT", dir.file("no-editor")}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.err, "Can't execute '" + dir.file("no-editor") + "'")) << r.err;
  EXPECT_EQ(read_file(dir.file("rep.enq")), kEnquiry);
}

// Check/Compile and eXecute with the recorder in place of korsql, korcmp
// and korspl in an installation of the test's own, run from a key script
// named by KORVEL_KEYS, which the children must not get.
TEST_F(MainScreen, CheckAndExecuteRunTheToolsWithoutTheKeyScript) {
  // The tools are replaced below, so this needs an installation of its own and not the one the
  // other tests run from.
  kor_test::TestInstall inst;
  for (const char *tool : {"korsql", "korcmp", "korspl"}) {
    // The old entry has to go first, since symlink fails when the name exists. The recorder logs
    // the path it was called by, so one program can stand for all three tools and still be told
    // apart.
    unlink(inst.path(std::string("bin/") + tool).c_str());
    ASSERT_EQ(symlink(recorder().c_str(), inst.path(std::string("bin/") + tool).c_str()), 0);
  }
  dir.write("rep.enq", kEnquiry);
  dir.write("report.spl", read_file(kor_test::source_dir() + "/tools/demo/report.spl"));
  // Expected is the whole log of both presses. An enquiry uses korsql for both, with -c to check
  // and -dn to execute; a report is compiled by korcmp with -s and executed by korspl.
  struct Case {
    const char *file;
    const char *lines;
    std::string expected;
  } cases[] = {
      {"rep.enq", "press 7\npress 8\nkey home\n",
       inst.root() + "bin/korsql\n-c\nrep.enq\nKORVEL_KEYS=<unset>\n--\n" + inst.root() +
           "bin/korsql\n-dn\nrep.enq\nKORVEL_KEYS=<unset>\n--\n"},
      {"report.spl", "press 5\npress 6\nkey home\n",
       inst.root() + "bin/korcmp\n-s\nreport.spl\nKORVEL_KEYS=<unset>\n--\n" + inst.root() +
           "bin/korspl\nreport.spl\nKORVEL_KEYS=<unset>\n--\n"},
  };
  for (const Case& c : cases) {
    // Both tool calls of a case add to one log, so it must be removed before the next case or the
    // first case's lines would still be in it.
    unlink(dir.file("tools.log").c_str());
    dir.write("main.keys", c.lines);
    kor_test::RunOptions o;
    o.cwd = dir.path();
    // The run helper is not used, because it starts the program found through the test's own
    // KORVEL and sends keys on standard input. Here the keys come from the file, and RECORDER_ENV
    // has the recorder log the value of KORVEL_KEYS that it received.
    o.env = {{"KORVEL_HEADLESS", "1"},      {"TMPDIR", tmp.path()},
             {"KORVEL", inst.root()},       {"KORDICT", inst.path("dict/korvel")},
             {"KORUSRDICT", ""},            {"KORVEL_KEYS", dir.file("main.keys")},
             {"RECORDER_LOG", dir.file("tools.log")}, {"RECORDER_ENV", "KORVEL_KEYS"}};
    RunResult r = kor_test::run({inst.path("bin/korr_pnt"), c.file}, o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("tools.log")), c.expected) << c.file;
  }
}

// The main screen on the Qt front end (offscreen), its picture written
// into the build tree for a look.
TEST_F(MainScreen, OnQtTheMainScreenIsPictured) {
  // The skip comes before any file is written or program started, so a build without Qt reports
  // the test as skipped and not as failed.
  if (!rpaint_test::have_qt_front_end()) GTEST_SKIP() << "no Qt front end in this build";
  std::string png = rpaint_test::qt_picture_path("korr_pnt_main_screen.png");
  dir.write("rep.enq", kEnquiry);
  // The grab stands between Down and Home, so the picture is taken while the second entry is
  // current and before the window closes.
  dir.write("qt.keys", "key down\ngrab " + png + "\nkey home\n");
  RunResult r = run("rep.enq", {}, rpaint_test::qt_env(dir, dir.file("qt.keys")));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  rpaint_test::expect_png(png);
  EXPECT_EQ(read_file(dir.file("rep.enq")), kEnquiry);
}

}  // namespace
