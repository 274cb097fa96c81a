// korr_pnt's section editor as a user runs it, headless, from a test
// installation: the picture of a section, the cursor and its status line,
// the view, the questions on leaving, the round trip of a statement
// through an editor, and the file read back byte for byte after a save.
#include <dirent.h>
#include <poll.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"
#include "tests/tools/report_painter/qt_picture.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;

// Drives the installed painter with key script lines and judges it by the window dumps on standard
// error and by the source file afterwards. A test writes a source, run() starts the program in
// that directory, a "dump" line prints the windows, and editor_rows() cuts the editor's last
// picture out of the output. A recorder program plays the user's text editor; editor_env() has it
// keep a copy of what it was given and, if asked, overwrite it. TearDown then checks that no work
// file remains. The interrupt test forks the program itself, because it has to send a signal
// midway.
std::string recorder() { return kor_test::build_bin() + "/standin-recorder"; }
std::string demo_report() { return read_file(kor_test::source_dir() + "/tools/demo/report.spl"); }

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The search moves on by one character, so overlapping matches count: "aa" is found twice in
// "aaa".
int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The editor window's rows in the last dump of it.
std::vector<std::string> editor_rows(const std::string& err) {
  // The last heading is taken, so a test that dumps several times sees the newest picture. Without
  // an editor window in the output the result is empty, which the size checks in the tests catch.
  std::size_t at = err.rfind("flags 0x8: KORVEL Report Painter");
  std::vector<std::string> rows;
  if (at == std::string::npos) return rows;
  at = err.find('\n', at) + 1;
  // The picture is the run of lines below the heading that begin with '|'; the first other line
  // ends it. The bar is dropped, so column 1 of the window is index 0 of a row.
  while (at < err.size() && err[at] == '|') {
    std::size_t nl = err.find('\n', at);
    rows.push_back(err.substr(at + 1, nl - at - 1));
    at = nl + 1;
  }
  return rows;
}

class SectionEditor : public ::testing::Test {
 protected:
  RunResult run(const std::string& file, const std::string& keys,
                std::vector<std::pair<std::string, std::string>> env = {}) {
    kor_test::RunOptions o;
    o.cwd = dir.path();
    o.input = keys;
    // EDIT and KORVEL_KEYS are emptied so that the settings of whoever runs the tests do not reach
    // the program. The caller's entries follow, which lets editor_env() put its own EDIT over the
    // empty one.
    o.env = {{"KORVEL_HEADLESS", "1"}, {"TMPDIR", tmp.path()}, {"KORUSRDICT", ""},
             {"KORVEL_KEYS", ""}, {"EDIT", ""}};
    for (auto& e : env) o.env.push_back(e);
    std::string bin = std::getenv("KORVEL") ? std::getenv("KORVEL") : "";
    return kor_test::run({bin + "bin/korr_pnt", file}, o);
  }
  // The recorder as the editor; with a replacement it writes that text
  // over the file it was given, as an editor saving would.
  std::vector<std::pair<std::string, std::string>> editor_env(const std::string& replacement = "") {
    // Argument 1 of the editor is the work file with the statement; its copy in given.txt shows
    // what the painter handed out.
    std::vector<std::pair<std::string, std::string>> env = {
        {"EDIT", recorder()}, {"RECORDER_LOG", dir.file("editor.log")},
        {"RECORDER_COPY_ARG", "1"}, {"RECORDER_COPY_TO", dir.file("given.txt")}};
    // An empty replacement means an editor that changes nothing, so this helper cannot stand for
    // one that empties the file.
    if (!replacement.empty()) {
      dir.write("replacement.txt", replacement);
      env.push_back({"RECORDER_REPLACE_ARG", "1"});
      env.push_back({"RECORDER_REPLACE_FROM", dir.file("replacement.txt")});
    }
    return env;
  }
  std::vector<std::string> work_files_left() {
    std::vector<std::string> out;
    for (const std::string& d : {dir.path(), tmp.path()}) {
      DIR *dp = opendir(d.c_str());
      while (dirent *e = dp ? readdir(dp) : nullptr) {
        std::string n = e->d_name;
        // The names of both work files start this way: R1 for the new source beside the old one,
        // R2 for the editor's file in TMPDIR.
        if (n.rfind("R1", 0) == 0 || n.rfind("R2", 0) == 0) out.push_back(d + "/" + n);
      }
      if (dp) closedir(dp);
    }
    return out;
  }
  // Checked after every test, so each way of leaving the editor used here also proves that it
  // cleans up.
  void TearDown() override { EXPECT_TRUE(work_files_left().empty()); }
  kor_test::TempDir dir, tmp;
};

// The demo report's rep-head from the main screen.
const char *kRepHead = "key down\nkey enter\n";

TEST_F(SectionEditor, TheDemoReportHeadIsPaintedAsPrinted) {
  dir.write("report.spl", demo_report());
  // ZZ leaves the section, saving if something changed, and Home then ends the main screen.
  RunResult r = run("report.spl", std::string(kRepHead) + "dump\ntext ZZ\nkey home\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> rows = editor_rows(r.err);
  // 22 rows of the section and the status line below them.
  ASSERT_EQ(rows.size(), 23u) << r.err;
  EXPECT_EQ(rows[0], "ORDERS BY CUSTOMER customers ______ to ______                Page ________");
  EXPECT_EQ(rows[1], "Order          Date          St    Lines            Amount");
  EXPECT_EQ(rows[22].substr(0, 12), " Attributes ");
  // The cursor's row and column, both counted from 1.
  EXPECT_EQ(rows[22].substr(57, 7), "1-1    ");
  EXPECT_EQ(rows[22].substr(67, 7), "Command");
  EXPECT_EQ(read_file(dir.file("report.spl")), demo_report());
}

TEST_F(SectionEditor, MainPaintsWithoutTheErrorsQuestion) {
  dir.write("report.spl", demo_report());
  // Enter without a move opens the first section of the list.
  RunResult r = run("report.spl", "key enter\ndump\ntext ZZ\nkey home\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(has(r.err, "Errors found")) << r.err;
  std::vector<std::string> rows = editor_rows(r.err);
  ASSERT_EQ(rows.size(), 23u) << r.err;
  EXPECT_EQ(rows[0].substr(0, 14), "Customer _ _ _");
}

TEST_F(SectionEditor, AnEditorThatChangesNothingGivesTheFileBack) {
  dir.write("report.spl", demo_report());
  RunResult r = run("report.spl", std::string(kRepHead) + "text E\ntext ZZ\nkey home\n", editor_env());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The editor gets the statement under the cursor and nothing else of the section.
  EXPECT_EQ(read_file(dir.file("given.txt")),
            "PRINT \"ORDERS BY CUSTOMER\", \"customers\", from-cust, \"to\", to-cust, \"Page\" "
            "COLUMN 62, PAGE-NO(rep) ON rep\n");
  EXPECT_EQ(read_file(dir.file("report.spl")), demo_report());
}

TEST_F(SectionEditor, AChangedStatementIsPaintedAndSavedAlone) {
  dir.write("report.spl", demo_report());
  RunResult r = run("report.spl", std::string(kRepHead) + "text E\ndump\ntext ZZ\nkey home\n",
                    editor_env("PRINT \"Heading\" ON rep\n"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> rows = editor_rows(r.err);
  ASSERT_EQ(rows.size(), 23u) << r.err;
  EXPECT_EQ(rows[0], "Heading");
  // The expected file is the demo text with this one statement exchanged, so a changed byte
  // anywhere else fails the test.
  std::string want = demo_report();
  std::string old = "PRINT \"ORDERS BY CUSTOMER\", \"customers\", from-cust, \"to\", to-cust, \"Page\" "
                    "COLUMN 62, PAGE-NO(rep) ON rep\n";
  want.replace(want.find(old), old.size(), "PRINT \"Heading\" ON rep\n");
  EXPECT_EQ(read_file(dir.file("report.spl")), want);
}

// The middle section holds two statements: an edit of its first must leave the second alone as
// well as the sections around it.
const char *kThree =
    "select a, b from x group by a format is rpt\n"
    "header\n"
    "  print \"Orders\"\n"
    "detail\n"
    "  print a, b\n"
    "  print \"-\"\n"
    "footer\n"
    "  print \"end\"\n";

TEST_F(SectionEditor, EditingTheMiddleSectionKeepsTheOthersByteForByte) {
  dir.write("rep.enq", kThree);
  // One step down from the header reaches the detail, and E takes the statement at the cursor's
  // first place, "print a, b".
  RunResult r = run("rep.enq", "key down\nkey enter\ntext E\ntext ZZ\nkey home\n",
                    editor_env("  print b, a, 'x'\n"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("given.txt")), "  print a, b\n");
  EXPECT_EQ(read_file(dir.file("rep.enq")),
            "select a, b from x group by a format is rpt\n"
            "header\n"
            "  print \"Orders\"\n"
            "detail\n"
            "  print b, a, 'x'\n"
            "  print \"-\"\n"
            "footer\n"
            "  print \"end\"\n");
}

TEST_F(SectionEditor, OneSectionGoesStraightToTheEditor) {
  dir.write("one.enq", "select a from x format is rpt\ndetail\n  print 'A' a\n");
  // With a single section there is no list to go through: the first dump already shows the editor,
  // and one Home ends the run.
  RunResult r = run("one.enq", "dump\nkey home\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(has(r.err, "SECTIONS IN FILE")) << r.err;
  std::vector<std::string> rows = editor_rows(r.err);
  ASSERT_EQ(rows.size(), 23u) << r.err;
  EXPECT_EQ(rows[0], "A _");
}

TEST_F(SectionEditor, ASectionWithErrorsAsksAndNoPaintsNothing) {
  // The text repeated 300 times is what gives this section its error.
  const char *text = "select a from x format is rpt\ndetail\n  print 300'-'\n";
  dir.write("bad.enq", text);
  RunResult r = run("bad.enq", "key enter\ndump\ntext n\nkey enter\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.err, "Errors found - do you still wish to paint (Y/N)?")) << r.err;
  // After the answer n no editor window may appear anywhere in the output.
  EXPECT_FALSE(has(r.err, "flags 0x8: KORVEL Report Painter")) << r.err;
  EXPECT_EQ(read_file(dir.file("bad.enq")), text);
}

TEST_F(SectionEditor, LeavingAsksToSaveOnlyAfterChanges) {
  // Home after E asks; No keeps the file.  ZZ after nothing asks nothing.
  dir.write("report.spl", demo_report());
  // The dump comes while the question is open, which puts its text on standard error.
  RunResult r = run("report.spl", std::string(kRepHead) + "text E\nkey home\ndump\ntext n\nkey home\n",
                    editor_env("PRINT \"Heading\" ON rep\n"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.err, "Save changes ?")) << r.err;
  EXPECT_EQ(read_file(dir.file("report.spl")), demo_report());
  r = run("report.spl", std::string(kRepHead) + "text E\nkey home\ntext y\nkey home\n",
          editor_env("PRINT \"Heading\" ON rep\n"));
  EXPECT_TRUE(has(read_file(dir.file("report.spl")), "PRINT \"Heading\" ON rep\n"));
  // The run before saved its change, so the demo text is put back for the last one.
  dir.write("report.spl", demo_report());
  r = run("report.spl", std::string(kRepHead) + "text ZZ\nkey home\n");
  EXPECT_FALSE(has(r.err, "Save changes ?")) << r.err;
}

TEST_F(SectionEditor, MWithoutChangesWaitsAndLoadsTheSectionAgain) {
  dir.write("report.spl", demo_report());
  RunResult r = run("report.spl", std::string(kRepHead) + "text M\ntext m\ntext ZZ\nkey home\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Once for each M and m; with nothing changed the section is loaded again without a question.
  EXPECT_EQ(count_of(r.err, "Wait .."), 2) << r.err;
  EXPECT_FALSE(has(r.err, "Save changes ?"));
  EXPECT_EQ(read_file(dir.file("report.spl")), demo_report());
}

TEST_F(SectionEditor, MAfterChangesAsksAndSavesOrDropsBeforeLoadingAgain) {
  struct Case {
    const char *answer;
    bool saved;
  } cases[] = {{"text y\n", true}, {"text n\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    dir.write("report.spl", demo_report());
    // The first dump shows the question, the second the section after it was loaded again, and
    // editor_rows() reads the second. The picture must therefore agree with the file: the new
    // heading after y, the old one after n.
    RunResult r = run("report.spl",
                      std::string(kRepHead) + "text E\ntext M\ndump\n" + c.answer + "dump\ntext ZZ\nkey home\n",
                      editor_env("PRINT \"Heading\" ON rep\n"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "|  Save changes ?")) << r.err;
    EXPECT_FALSE(has(r.err, "Wait ..")) << r.err;
    std::vector<std::string> rows = editor_rows(r.err);
    ASSERT_EQ(rows.size(), 23u) << r.err;
    EXPECT_EQ(rows[0].substr(0, 7), c.saved ? "Heading" : "ORDERS ");
    EXPECT_EQ(has(read_file(dir.file("report.spl")), "PRINT \"Heading\" ON rep\n"), c.saved);
  }
}

// The cursor's place as the status line shows it.
std::string position(const RunResult& r) {
  std::vector<std::string> rows = editor_rows(r.err);
  // Seven characters, so a short place comes with blanks behind it, as in "22-1   ". A question
  // mark stands for a run whose output holds no full editor window.
  return rows.size() == 23 ? rows[22].substr(57, 7) : "?";
}

TEST_F(SectionEditor, TheCursorWrapsWithinTheView) {
  dir.write("report.spl", demo_report());
  struct Case {
    const char *keys;
    const char *where;
  } cases[] = {
      {"text k\n", "22-1   "},
      {"text D\ntext D\ntext D\ntext D\ntext D\ntext D\ntext D\ntext D\ntext D\n", "176-1  "},
      {"text L\n", "22-1   "},
      {"text F\n", "1-80   "},
      {"text F\ntext l\n", "1-81   "},
      {"text lllh\n", "1-3    "},
      {"text n\n", "1-20   "},
      {"text nnp\n", "1-28   "},
      {"text B\n", "1-80   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // A run of its own for each case, so that the cursor starts at 1-1 every time.
    RunResult r = run("report.spl", std::string(kRepHead) + c.keys + "dump\ntext ZZ\nkey home\n");
    EXPECT_EQ(position(r), c.where);
  }
}

TEST_F(SectionEditor, JFromTheLastRowGoesToTheViewTop) {
  dir.write("report.spl", demo_report());
  std::string keys = kRepHead;
  // Eight D put the cursor on row 176 at the bottom of the view. The view then shows rows 155 to
  // 176, as 176 - 22 + 1 = 155, and j goes to the first of them.
  for (int i = 0; i < 8; ++i) keys += "text D\n";
  keys += "dump\ntext j\ndump\ntext ZZ\nkey home\n";
  RunResult r = run("report.spl", keys);
  EXPECT_EQ(position(r), "155-1  ");
}

TEST_F(SectionEditor, AMarginIsMarkedAndBWrapsFromIt) {
  dir.write("m.enq", "select a from x format is rpt\nmargin 10\ndetail\n  print 'A'\n");
  // A single section again, so no key is needed to open it and ZZ ends the run.
  RunResult r = run("m.enq", "dump\ntext B\ndump\ntext ZZ\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> rows = editor_rows(r.err);
  ASSERT_EQ(rows.size(), 23u) << r.err;
  // The mark stands in column 10, the margin itself, and the text begins in column 11. The cursor
  // starts there too, so B wraps from 11 to 80.
  EXPECT_EQ(rows[0], "         >A");
  EXPECT_EQ(rows[1], "         >");
  EXPECT_TRUE(has(r.err, " 1-11   ")) << r.err;
  EXPECT_EQ(position(r), "1-80   ");
}

TEST_F(SectionEditor, AMarkedSectionIsShownBehindTheOthersAndOnlyViewed) {
  dir.write("rep.enq", kThree);
  // Display marks the detail; painting the header shows the detail's
  // picture behind it.
  RunResult r = run("rep.enq", "key down\npress 6\nkey up\npress 1\ndump\ntext ZZ\nkey home\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> rows = editor_rows(r.err);
  ASSERT_EQ(rows.size(), 23u) << r.err;
  EXPECT_EQ(rows[0], "Orders");
  // The header has one row; this "-" is the detail's second statement showing through. In the
  // first row the header's own text lies in front.
  EXPECT_EQ(rows[1], "-");
  // Painting the marked detail is view only: letters do nothing, an
  // arrow goes back to the main screen.
  r = run("rep.enq", "key down\npress 6\npress 1\ntext E\ntext x\ndump\nkey left\ndump\nkey home\n",
          editor_env());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.err, "Press <Home>, return main screen")) << r.err;
  EXPECT_FALSE(has(r.err, "Save changes ?"));
  EXPECT_EQ(access(dir.file("editor.log").c_str(), F_OK), -1);
  // The last window dumped must be the main screen, which shows that the arrow left the view.
  EXPECT_TRUE(has(r.err.substr(r.err.rfind("window 23x80")), "SECTIONS IN FILE - rep")) << r.err;
  EXPECT_EQ(read_file(dir.file("rep.enq")), kThree);
}

TEST_F(SectionEditor, WCreatesTheWindowAgainInTheOtherWidth) {
  dir.write("report.spl", demo_report());
  // The first W goes from 80 to 132 columns, the second back. Both windows keep their 23 rows.
  RunResult r = run("report.spl", std::string(kRepHead) + "text W\ndump\ntext W\ndump\ntext ZZ\nkey home\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.err, "=== window 23x132 at 0,0 flags 0x8: KORVEL Report Painter")) << r.err;
  EXPECT_EQ(editor_rows(r.err).size(), 23u);
  
}

TEST_F(SectionEditor, SListsTheStatementsPageByPage) {
  std::string text = "select a from x format is rpt\ndetail\n";
  for (int i = 1; i <= 30; ++i) text += "  print 'line " + std::to_string(i) + "'\n";
  dir.write("s.enq", text);
  // The section is too long for one page: the first Enter turns to the next, the second leaves the
  // listing.
  RunResult r = run("s.enq", "text S\ndump\nkey enter\ndump\nkey enter\ntext ZZ\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.err, "Press <RETURN> to continue or (Q) to quit:")) << r.err;
  EXPECT_TRUE(has(r.err, "|detail")) << r.err;
  // The page breaks after statement 20, with a blank row and the prompt below it.
  EXPECT_TRUE(has(r.err, "|  print 'line 20'\n|\n|Press")) << r.err;
  EXPECT_EQ(read_file(dir.file("s.enq")), text);
}

TEST_F(SectionEditor, WNamesTheSectionOfTheObject) {
  dir.write("rep.enq",
            "select cust_no, b from x group by cust_no format is rpt\n"
            "before cust_no\n  print 'Customer' cust_no\ndetail\n  print b\n");
  // Small w asks about the object under the cursor, here the text 'Customer' at the start; capital
  // W would change the width. Enter closes the answer.
  RunResult r = run("rep.enq", "key enter\ntext w\nkey enter\ntext ZZ\nkey home\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.err, " Within section 'before cust_no'")) << r.err;
}

TEST_F(SectionEditor, UnknownKeysAndAMissingHelpFile) {
  // An installation of its own, since the help file is deleted and F2ShowsTheHelpFile needs it in
  // the shared one.
  kor_test::TestInstall inst;
  unlink(inst.path("bin/korr_pnt.hlp").c_str());
  dir.write("report.spl", demo_report());
  kor_test::RunOptions o;
  o.cwd = dir.path();
  o.input = std::string(kRepHead) + "text y\ntext 5k\nkey f2\ntext ZZ\nkey home\n";
  o.env = {{"KORVEL_HEADLESS", "1"}, {"TMPDIR", tmp.path()}, {"KORVEL", inst.root()},
           {"KORDICT", inst.path("dict/korvel")}, {"KORUSRDICT", ""}, {"KORVEL_KEYS", ""}};
  RunResult r = kor_test::run({inst.path("bin/korr_pnt"), "report.spl"}, o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // One message for y and one for the digit 5; the k after it is an ordinary move, so a count
  // before a key is not understood.
  EXPECT_EQ(count_of(r.err, "Unknown command - enter F2 for help"), 2) << r.err;
  EXPECT_TRUE(has(r.err, "Help file '" + inst.root() + "bin/korr_pnt.hlp' not found")) << r.err;
}

TEST_F(SectionEditor, F2ShowsTheHelpFile) {
  dir.write("report.spl", demo_report());
  RunResult r = run("report.spl", std::string(kRepHead) + "key f2\ndump\nkey enter\ntext ZZ\nkey home\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.err, "|KORVEL Report Painter - the section editor's keys")) << r.err;
}

TEST_F(SectionEditor, TooManyLinesFromTheEditorKeepTheStoreAndTheFile) {
  // 480 lines: the statement under the cursor, another, and blank lines.
  std::string text = "select a from x format is rpt\ndetail\n  print 'x'\n  print 'z'\n";
  // The detail line, the two statements and 477 blank lines make the 480; the select line is not
  // part of the section. The 20 lines that can still be added bring it to 500, and exchanging one
  // line for 30 needs 29.
  for (int i = 0; i < 477; ++i) text += "\n";
  dir.write("big.enq", text);
  std::string many;
  for (int i = 0; i < 30; ++i) many += "  print 'y'\n";
  RunResult r = run("big.enq", "text E\ntext ZZ\n", editor_env(many));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.err, "Warning: Only '20' lines can be added")) << r.err;
  // The message quotes the path of the file that holds the editor's text, which is cut out between
  // the quotes so that the text can be checked in full.
  std::size_t at = r.err.find("Too many lines added in editor - some lost '");
  ASSERT_NE(at, std::string::npos) << r.err;
  std::size_t from = at + std::string("Too many lines added in editor - some lost '").size();
  std::string kept = r.err.substr(from, r.err.find('\'', from) - from);
  EXPECT_EQ(read_file(kept), many);
  // The program leaves this file behind for its user, so the test has to remove it.
  unlink(kept.c_str());
  EXPECT_EQ(read_file(dir.file("big.enq")), text);
}

// An interrupt while painting, after a change the session holds: the
// run ends with 2, the source as it was and no work file left.
TEST_F(SectionEditor, AnInterruptWhilePaintingEndsWith2AndChangesNothing) {
  dir.write("report.spl", demo_report());
  dir.write("replacement.txt", "PRINT \"Heading\" ON rep\n");
  // Plain pipes instead of run(), because the keys must stop halfway and the signal go out while
  // the program still waits.
  int in[2], err[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(err), 0);
  std::string bin = std::getenv("KORVEL") ? std::getenv("KORVEL") : "";
  std::string program = bin + "bin/korr_pnt";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(err[1], 2);
    close(in[1]);
    close(err[0]);
    // 99 and 98 differ from the expected 2, so a child that never became the painter cannot pass.
    // _exit ends it without running the test process's own cleanup.
    if (chdir(dir.path().c_str()) != 0) _exit(99);
    setenv("KORVEL_HEADLESS", "1", 1);
    setenv("TMPDIR", tmp.path().c_str(), 1);
    setenv("EDIT", recorder().c_str(), 1);
    setenv("RECORDER_LOG", dir.file("editor.log").c_str(), 1);
    setenv("RECORDER_REPLACE_ARG", "1", 1);
    setenv("RECORDER_REPLACE_FROM", dir.file("replacement.txt").c_str(), 1);
    // Without a key file the keys come from standard input, the pipe.
    unsetenv("KORVEL_KEYS");
    execl(program.c_str(), program.c_str(), "report.spl", static_cast<char *>(nullptr));
    _exit(98);
  }
  // The parent gives up the child's ends; while it held err[1] open, reading would not report the
  // end of the output.
  close(in[0]);
  close(err[1]);
  // Ends after the dump, with neither ZZ nor Home: the new heading is in the session but not
  // saved.
  const std::string keys = std::string(kRepHead) + "text E\ndump\n";
  ASSERT_EQ(write(in[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  std::string seen;
  // Gives up after 200 turns of at most 100 ms each, about 20 seconds of silence. The heading in
  // the dump proves that the change was taken in before the signal goes out.
  for (int turns = 0; turns < 200 && !has(seen, "|Heading\n"); ++turns) {
    pollfd p = {err[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = read(err[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
  }
  EXPECT_TRUE(has(seen, "|Heading\n")) << seen;
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  // Closed after the wait, so that the program is ended by the signal and not by the end of its
  // input.
  close(in[1]);
  close(err[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(read_file(dir.file("report.spl")), demo_report());
}

// A text cut short by the next object shows as far as it reaches, also
// when the view starts inside it; an object placed on another's first
// cell goes under it, g brings it up, highlighted while both are there.
TEST_F(SectionEditor, CutTextsAndStackedObjects) {
  std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
  dir.write("cut.enq", "select a from x format is rpt\ndetail\n"
                       "  print '" + thirty + "' no new_line\n  print 'B' in col 11\n"
                       "  print '" + thirty + "' in col 49 no new_line\n  print 'C' in col 59\n"
                       "  print 'one' no new_line\n  print 'two' in col 1\n");
  // F and l move the view to the right for the second dump. The three B and two j then bring the
  // cursor to the first cell of row 3, where 'one' and 'two' lie on each other, and g swaps them
  // for the third.
  RunResult r = run("cut.enq", "dump\ntext F\ntext l\ndump\ntext BBBjjg\ndump\ntext ZZ\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::size_t first = r.err.find("flags 0x8: KORVEL Report Painter");
  ASSERT_NE(first, std::string::npos) << r.err;
  // Cut off at the next window's heading, so that a match from a later dump cannot count for this
  // one.
  std::string dump1 = r.err.substr(first, r.err.find("\n===", first) - first);
  // 'B' in column 11 leaves ten of the thirty letters, a to j.
  EXPECT_TRUE(has(dump1, "|abcdefghijB\n")) << dump1;
  EXPECT_TRUE(has(dump1, "- text 0 2 0 1 3 0x2000020 one\n")) << dump1;
  std::size_t second = r.err.find("flags 0x8: KORVEL Report Painter", first + 1);
  ASSERT_NE(second, std::string::npos);
  std::string dump2 = r.err.substr(second, r.err.find("\n===", second) - second);
  // The second text runs from column 49 and is cut by 'C' in column 59. The view now starts at
  // column 53, four letters into it, so "efghij" remains.
  EXPECT_TRUE(has(dump2, "|efghijC\n")) << dump2;
  std::vector<std::string> rows = editor_rows(r.err);
  ASSERT_EQ(rows.size(), 23u);
  EXPECT_EQ(rows[2], "two");
  // The same entry as in the first dump, now with 'two' in it: the raised object has taken over
  // the highlight.
  EXPECT_TRUE(has(r.err.substr(r.err.rfind("flags 0x8")), "- text 0 2 0 1 3 0x2000020 two\n")) << r.err;
}

// The section editor on the Qt front end (offscreen), its picture written
// into the build tree for a look.
TEST_F(SectionEditor, OnQtTheSectionEditorIsPictured) {
  if (!rpaint_test::have_qt_front_end()) GTEST_SKIP() << "no Qt front end in this build";
  std::string png = rpaint_test::qt_picture_path("korr_pnt_section_editor.png");
  dir.write("report.spl", demo_report());
  // The keys go into a file here, named by KORVEL_KEYS, and standard input stays empty. The grab
  // line writes the picture while the section is open.
  dir.write("qt.keys", std::string(kRepHead) + "text n\ngrab " + png + "\ntext ZZ\nkey home\n");
  RunResult r = run("report.spl", "", rpaint_test::qt_env(dir, dir.file("qt.keys")));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  rpaint_test::expect_png(png);
  EXPECT_EQ(read_file(dir.file("report.spl")), demo_report());
}

}  // namespace
