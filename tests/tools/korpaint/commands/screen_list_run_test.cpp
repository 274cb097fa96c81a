// The screen list as a user runs it: korpaint headless from the test
// installation on files of several entries, driven by key scripts; the
// list is read from the screen dumps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"
#include "tests/tools/korpaint/painter_fixture.h"
#include "tests/tools/korpaint/painter_run.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;

using painter_test::demo_source;
using painter_test::installed_painter;

std::string demo(const std::string& name) { return demo_source(name); }

// A file of the named screens, each with one text.
std::string screens_of(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += "SCREEN " + n + "\nDISPLAY \"x\" @ 1,1\nEND-SCREEN\n";
  return out;
}

// The rows of each dump, in order.
std::vector<std::vector<std::string>> dumps_of(const std::string& err) {
  std::vector<std::vector<std::string>> out;
  std::size_t at = 0;
  while ((at = err.find("=== window 24x80 at 0,0", at)) != std::string::npos) {
    std::vector<std::string> rows;
    std::size_t line = err.find('\n', at) + 1;
    while (line < err.size() && err[line] == '|') {
      std::size_t end = err.find('\n', line);
      rows.push_back(err.substr(line + 1, end - line - 1));
      line = end + 1;
    }
    out.push_back(rows);
    at = line;
  }
  return out;
}

class ScreenList : public painter_test::PainterRun {
 protected:
  // Runs the painter on the source with the keys; the source afterwards.
  std::string run(const std::string& source, const std::string& keys,
                  const std::string& name = "prog.spl") {
    dir.write(name, source);
    last = kor_test::run({installed_painter(), "-S", name}, options(keys));
    EXPECT_EQ(last.exit_code, 0) << last.err;
    dumps = dumps_of(last.err);
    return read_file(dir.file(name));
  }
  bool shows(const std::string& text) const { return last.err.find(text) != std::string::npos; }
  // Row r of dump d.
  std::string row(std::size_t d, std::size_t r) const {
    if (d >= dumps.size() || r >= dumps[d].size()) return "<none>";
    return dumps[d][r];
  }
  // The entry names of the left column of dump d, without their marks.
  std::vector<std::string> left_column(std::size_t d) const {
    std::vector<std::string> out;
    for (std::size_t r = 2; r <= 13; ++r) {
      std::string text = row(d, r);
      if (text.size() < 3 || text[2] == ' ') break;
      out.push_back(text.substr(2, text.find(' ', 2) - 2));
    }
    return out;
  }
  // The entry the cursor is on, as the dump's object list gives it.
  std::string cursor_entry(std::size_t d) const {
    std::size_t at = 0;
    for (std::size_t n = 0; n <= d; ++n) {
      at = last.err.find("=== window 24x80 at 0,0", at);
      if (at == std::string::npos) return "<none>";
      ++at;
    }
    std::size_t end = last.err.find("\n===\n", at);
    std::size_t hit = last.err.rfind(" 0x40020 ", end);
    if (hit == std::string::npos || hit < at) return "<none>";
    std::size_t line = last.err.rfind("\n- text 0 ", hit);
    std::string head = last.err.substr(line + 10, hit - line - 10);
    std::size_t eol = last.err.find('\n', hit);
    std::string name = last.err.substr(hit + 9, eol - hit - 9);
    // "row column 1 width": keep row and column.
    std::size_t s1 = head.find(' '), s2 = head.find(' ', s1 + 1);
    return head.substr(0, s2) + " " + name;
  }

  RunResult last;
  std::vector<std::vector<std::string>> dumps;
};

TEST_F(ScreenList, TheDemoFileOpensOnItsListWithKindMarksAndTheMenuBar) {
  std::string source = demo("custmaint.spl");
  std::string out = run(source, "dump\nkey esc\n", "custmaint.spl");
  EXPECT_EQ(row(0, 0), " SCREENS IN FILE - custmaint.spl");
  EXPECT_EQ(row(0, 0).substr(17, 1), "-");
  EXPECT_EQ(row(0, 0).substr(19), "custmaint.spl");
  EXPECT_EQ(row(0, 2), "P main");
  EXPECT_EQ(row(0, 3), "S customer");
  EXPECT_EQ(row(0, 19).substr(0, 55), "| Paint Edit Order Unorder Spool Display Locate Verbose");
  EXPECT_TRUE(shows("- button 1 19 2 1 5 0x4000 &Paint\n")) << last.err;
  EXPECT_EQ(row(0, 20), "|     DEL - Cancel,                F2 - Help,                F3 - Command      |");
  EXPECT_EQ(row(0, 21), "|               Use arrow keys to select Screen/Menu/Procedure                 |");
  EXPECT_EQ(cursor_entry(0), "2 2 main");
  EXPECT_EQ(out, source);
}

TEST_F(ScreenList, OrderSortsByNameAndUnorderGivesTheFileOrderBack) {
  run(screens_of({"zed", "beta", "mid", "abc"}), "text O\ndump\ntext U\ndump\nkey esc\n");
  EXPECT_EQ(left_column(0), (std::vector<std::string>{"abc", "beta", "mid", "zed"}));
  EXPECT_EQ(left_column(1), (std::vector<std::string>{"zed", "beta", "mid", "abc"}));
}

TEST_F(ScreenList, LocateFindsAPatternInsideANameAndSaysWhenNothingMatches) {
  run(demo("custmaint.spl"), "text L\ndump\nline ust\ndump\ntext L\nline zzz\ndump\nkey enter\nkey esc\n",
      "custmaint.spl");
  EXPECT_EQ(cursor_entry(1), "3 2 customer");
  EXPECT_TRUE(shows("| No match\n")) << last.err;
  EXPECT_TRUE(shows(": Locate Screen/Procedure/Menu\n|\n| String Pattern")) << last.err;
}

TEST_F(ScreenList, SpoolReportsTheSpoolFile) {
  kor_test::TempDir reports;
  extra_env = {{"REPORTDIR", reports.path()}};
  run(demo("custmaint.spl"), "text S\nkey esc\n", "custmaint.spl");
  std::vector<std::string> spools = painter_test::names_in(reports.path());
  ASSERT_EQ(spools.size(), 1u);
  EXPECT_TRUE(shows("Spool file '" + reports.path() + "/" + spools[0] + "' created")) << last.err;
}

TEST_F(ScreenList, DisplayShowsTheEntryAndMarksItWithAStar) {
  std::string source = demo("custmaint.spl");
  std::string out = run(source, "key down\ntext D\ndump\nkey enter\ndump\nkey esc\n",
                        "custmaint.spl");
  // The customer screen is drawn, then the list comes back with the mark.
  EXPECT_EQ(row(0, 4), "                       Customer______") << last.err;
  EXPECT_EQ(row(1, 3), "* customer");
  EXPECT_EQ(row(1, 2), "P main");
  EXPECT_EQ(out, source);
}

TEST_F(ScreenList, EditHandsTheEntrysTextAloneToTheEditor) {
  std::string source = demo("custmaint.spl");
  dir.write("log", "");
  dir.write("copy", "");
  extra_env = {{"EDIT", kor_test::build_bin() + "/standin-recorder"},
               {"RECORDER_LOG", dir.file("log")},
               {"RECORDER_COPY_ARG", "1"},
               {"RECORDER_COPY_TO", dir.file("copy")}};
  // EDIT comes after the fixture's empty one and wins.
  std::string out = run(source, "key down\ntext E\nkey esc\n", "custmaint.spl");
  std::string copy = read_file(dir.file("copy"));
  EXPECT_EQ(copy.rfind("SCREEN customer", 0), 0u) << copy;
  EXPECT_EQ(copy.find("PROCEDURE main"), std::string::npos) << copy;
  EXPECT_NE(copy.find("END-SCREEN"), std::string::npos) << copy;
  EXPECT_EQ(out, source);
}

TEST_F(ScreenList, AFileWithoutEntriesSaysSo) {
  std::string source = "// nothing to paint\nfield x pic 9\n";
  std::string out = run(source, "dump\nkey enter\n");
  EXPECT_TRUE(shows("| No screens found in file\n")) << last.err;
  EXPECT_EQ(out, source);
}

std::vector<std::string> numbered(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back("s" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  return out;
}

TEST_F(ScreenList, TwentyFiveScreensFillTwoPages) {
  std::string keys;
  for (int i = 0; i < 11; ++i) keys += "key down\n";
  keys += "dump\nkey down\ndump\nkey right\n";
  for (int i = 0; i < 11; ++i) keys += "key down\n";
  keys += "key right\ndump\nkey left\ndump\nkey esc\n";
  run(screens_of(numbered(25)), keys);
  EXPECT_EQ(row(0, 0).substr(71), "more ->");
  EXPECT_EQ(cursor_entry(0), "13 2 s12");
  // Down on the last entry of a column goes back to row 2.
  EXPECT_EQ(cursor_entry(1), "2 2 s01");
  // Right on the right column of page 1 opens page 2 at row 2, column 2.
  EXPECT_EQ(row(2, 0).substr(68), "<- more");
  EXPECT_EQ(left_column(2), (std::vector<std::string>{"s25"}));
  EXPECT_EQ(cursor_entry(2), "2 2 s25");
  // Left on page 2 goes back to page 1.
  EXPECT_EQ(row(3, 0).substr(71), "more ->");
  EXPECT_EQ(cursor_entry(3), "2 2 s01");
}

TEST_F(ScreenList, PaintingAnEntryFromTheListWritesItBack) {
  std::string source = demo("custmaint.spl");
  // Paint customer; shift its first row right by 2 and back; save.
  std::string out = run(source, "key down\ntext P\ntext 2\ncode 32\ntext 2x\ntext ZZ\nkey esc\n"
                                "text Y\n", "custmaint.spl");
  EXPECT_EQ(out, source);
}

}  // namespace

namespace {

// The entries of a source: its lines that open a screen, menu or procedure.
int entries_in(const std::string& source) {
  int n = 0;
  std::size_t at = 0;
  while (at < source.size()) {
    std::size_t end = source.find('\n', at);
    if (end == std::string::npos) end = source.size();
    std::string line = source.substr(at, end - at);
    for (const char *word : {"SCREEN ", "MENU ", "PROCEDURE ", "screen ", "menu ", "procedure "})
      if (line.rfind(word, 0) == 0) ++n;
    at = end + 1;
  }
  return n;
}

class DemoRoundTrip : public ScreenList, public ::testing::WithParamInterface<const char *> {};

TEST_P(DemoRoundTrip, EveryEntryPaintedShiftedAndShiftedBackComesBackByteForByte) {
  std::string source = demo(GetParam());
  int n = entries_in(source);
  ASSERT_GT(n, 0);
  // Each entry: painted (the demo's entries load without errors, so no
  // question comes), its top row shifted right by 5 and back at the top
  // left cell, and ZZ.
  const std::string each = "text 5\ncode 32\ntext 5x\ntext ZZ\n";
  std::string keys;
  if (n == 1) {
    keys = each;
  } else {
    for (int i = 0; i < n; ++i) keys += (i ? "key down\n" : "") + std::string("key enter\n") + each;
    keys += "key esc\ntext Y\n";
  }
  std::string out = run(source, keys, GetParam());
  EXPECT_EQ(out, source) << last.err;
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoRoundTrip,
                         ::testing::Values("custmaint.spl", "demo.spl", "enquiry.spl", "load.spl",
                                           "menu.spl", "orderent.spl", "report.spl"),
                         [](const auto& info) {
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace
