// The picture a section's statements give: the top-code map of the
// report grid read back as the objects it shows (row, column, kind and
// text or width), the object tables, and the messages of the walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/driver/hooks.h"
#include "tests/tools/report_painter/parse_fixture.h"
#include "tools/report_painter/source/line_store.h"
#include "tools/report_painter/section_editor/section_editor.h"
#include "tools/report_painter/section_editor/section_model.h"

namespace rpaint_test {
namespace {

// Each run of a code on the grid: "row:column T text" or "row:column E width";
// a skip as "row S lines".
std::vector<std::string> picture() {
  std::vector<std::string> out;
  const rp::SectionModel& m = rp::section_model();
  for (int r = 0; r < rp::kGridRows; ++r) {
    for (int c = 0; c < rp::kGridColumns; ++c) {
      uint16_t code = rp::top_code(r, c);
      uint16_t kind = code & rp::kKindMask;
      // An object covers several cells with the same code, so only the first cell of a run makes
      // an entry, at its leftmost column. Neighbours of the same kind stay apart because their
      // codes differ in the index bits.
      if (code == 0 || (c > 0 && rp::top_code(r, c - 1) == code)) continue;
      // The low bits are a position in the table that the kind bits select, so the same number can
      // mean a text, an expression or a skip. It must not be used before the kind is checked.
      std::size_t i = code & rp::kIndexMask;
      std::string at = std::to_string(r + 1) + ":" + std::to_string(c + 1);
      if (kind == rp::kKindText) out.push_back(at + " T " + m.texts[i]->text);
      if (kind == rp::kKindExpr) out.push_back(at + " E " + std::to_string(m.exprs[i]->width));
      // A skip fills whole rows with one code, so it is listed only where the row above starts
      // with another code. A skip of 3 on rows 1 to 3 gives the single entry "1 S 3", not three.
      if (kind == rp::kKindSkip && (r == 0 || rp::top_code(r - 1, 0) != code))
        out.push_back(std::to_string(r + 1) + " S " + std::to_string(m.skips[i]->lines));
    }
  }
  return out;
}

class SectionWalk : public ParseTest {
 protected:
  // Parses the file, puts the section's lines into the store and builds
  // the picture (rebuild mode: errors are counted and shown, no question).
  int build(const std::string& name, const std::string& head, const std::string& section,
            int layout = 0, int margin = 0) {
    // The parse comes first because it fills the report model from the head. Clearing errors after
    // it leaves only those of the section walk, and setting the margin after it makes the value of
    // the case stand.
    parse(name, head);
    errors.clear();
    rp::report_model().report_margin = static_cast<int16_t>(margin);
    rp::line_store().lines = rp::split_lines(section);
    rp::section_model().branch_layout = layout;
    rp::parse_state().report_mode = 2;
    // The layout, the margin and the lines are all in place before this call, since the walk reads
    // them from shared state and takes no arguments. The mode goes back to 0 afterwards, so later
    // calls in the same test start from the plain mode.
    int r = rp::load_report_section();
    rp::parse_state().report_mode = 0;
    return r;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    // Each recorded call is cut after its first bar, which leaves the message text. Without a bar,
    // find gives npos, adding 1 wraps to 0 and the whole string is kept.
    for (const std::string& c : services.screen.calls_of("message_line"))
      out.push_back(c.substr(c.find('|') + 1));
    return out;
  }
};

const char *kEnqHead = "select a, b from x format is rpt\n";

// The wanted entries stand in the order picture() scans the grid, row by row and then from left to
// right, not in the order of the statements.
struct Case {
  const char *what;
  const char *section;
  int layout, margin;
  std::vector<std::string> want;
};

TEST_F(SectionWalk, StatementsLayTheirItemsOnTheGrid) {
  // Rows and columns count from 1. Column 10 with margin 5 lands on 15. After skip 3, skip to 10
  // fills rows 4 to 9, which is 6 lines, so B stands on row 10. A skip to a row already passed
  // adds no object. An item with a computed column or an @ position is not drawn, yet its
  // statement still uses up a row. Layout 0 lays the branches of an if over each other with the
  // first on top, and layout 1 puts them below one another.
  const Case cases[] = {
      {"two literals", "detail\nprint 'A' 'B'\nprint 'C'\n", 0, 0, {"1:1 T A", "1:3 T B", "2:1 T C"}},
      {"no new_line", "detail\nprint 'A' no new_line\nprint 'B'\n", 0, 0, {"1:1 T A", "1:3 T B"}},
      {"no new_line below", "detail\nprint 'A' no new_line\nprint 'B'\n", 1, 0, {"1:1 T A", "1:3 T B"}},
      {"no_new_line", "detail\nprint 'A' no_new_line\nprint 'B'\n", 0, 0, {"1:1 T A", "1:3 T B"}},
      {"no_new_line below", "detail\nprint 'A' no_new_line\nprint 'B'\n", 1, 0, {"1:1 T A", "2:1 T B"}},
      {"in col with margin", "detail\nprint 'X' in col 10\n", 0, 5, {"1:15 T X"}},
      {"in col not constant", "detail\nprint 'X' in col n+1\nprint 'Y'\n", 0, 0, {"2:1 T Y"}},
      {"at", "detail\nprint a @ 3, 4\nprint 'Y'\n", 0, 0, {"2:1 T Y"}},
      {"repeated", "detail\nprint 20'-'\n", 0, 0, {"1:1 T " + std::string(20, '-')}},
      {"if else over", "detail\nif a = 1\nprint 'X'\nelse\nprint 'Y'\nend_if\nprint 'Z'\n", 0, 0,
       {"1:1 T X", "2:1 T Z"}},
      {"if else below", "detail\nif a = 1\nprint 'X'\nelse\nprint 'Y'\nend_if\n", 1, 0,
       {"1:1 T X", "2:1 T Y"}},
      {"skip after an open line", "detail\nprint 'A' no new_line\nskip 3\nprint 'B'\n", 0, 0,
       {"1:1 T A", "2 S 3", "5:1 T B"}},
      {"skip to", "detail\nskip 3\nskip to 10\nprint 'B'\n", 0, 0, {"1 S 3", "4 S 6", "10:1 T B"}},
      {"skip to behind", "detail\nskip 3\nskip to 2\nprint 'B'\n", 0, 0, {"1 S 3", "4:1 T B"}},
      {"unknown field", "detail\nprint zz\n", 0, 0, {"1:1 E 1"}},
      {"unknown field, picture", "detail\nprint zz pic xxx\n", 0, 0, {"1:1 E 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A result of 1 means the walk reached the end, not that it found no errors: the case that
    // skips to a row behind also returns 1, although it reports a numeric error.
    EXPECT_EQ(build("rep.enq", kEnqHead, c.section, c.layout, c.margin), 1);
    EXPECT_EQ(picture(), c.want);
  }
}

TEST_F(SectionWalk, TextFlagsAndErrors) {
  build("rep.enq", kEnqHead, "detail\nprint 20'-' 'q' \"d\"\n");
  const rp::SectionModel& m = rp::section_model();
  // The size is asserted, not just expected, because the next lines index the table and would read
  // past its end if a literal were missing.
  ASSERT_EQ(m.texts.size(), 3u);
  // The whole flag value is compared, so a repeated literal carries only its repeat flag although
  // it is written in single quotes. Double quotes set no flag.
  EXPECT_EQ(m.texts[0]->flags, rp::kTextRepeated);
  EXPECT_EQ(m.texts[1]->flags, rp::kTextSingleQuoted);
  EXPECT_EQ(m.texts[2]->flags, 0);
  // A repeat count of 20 is accepted above, while 300 is refused as a bad literal. Each build
  // clears the errors first, so front() belongs to this section.
  build("rep.enq", kEnqHead, "detail\nprint 300'-'\n");
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find("Invalid alpha literal string"), std::string::npos) << errors.front();
  build("rep.enq", kEnqHead, "detail\nskip 3\nskip to 2\n");
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find("Numeric value invalid or out of range"), std::string::npos);
}

TEST_F(SectionWalk, AComputationIsSizedOneDigitLargerAndSigned) {
  build("rep.spl", "define a pic 9(5)\ndefine b pic 9(5)\n", "print a + b\n");
  ASSERT_EQ(rp::section_model().exprs.size(), 1u);
  // Both operands have 5 digits, so the sum gets 6, held from bit 5 upwards, and 0x400 marks it as
  // signed. The shift binds tighter than the bars, which makes the size 0x44C0.
  EXPECT_EQ(rp::section_model().exprs[0]->width, kor::display_width(0x4000 | 6 << 5 | 0x400, 'N'));
  // The text is put together from the tokens with a blank after each, hence the blank at the end.
  EXPECT_EQ(rp::section_model().exprs[0]->text, "a + b ");
}

TEST_F(SectionWalk, ALoneBlockEndIsReported) {
  build("rep.enq", kEnqHead, "detail\nend_while\nprint 'A'\n");
  EXPECT_EQ(messages(), std::vector<std::string>{"Processing level out - line 2"});
  EXPECT_EQ(picture(), std::vector<std::string>{"1:1 T A"});
}

TEST_F(SectionWalk, TableLimitsStopTheBuild) {
  struct Limit {
    std::string line;
    // The first count that no longer fits, so the tables hold 100 texts, 100 expressions and 200
    // skips.
    int count;
    const char *message;
  };
  const Limit limits[] = {{"print 'A'\n", 101, "Too many display lines in report"},
                          {"print zz\n", 101, "Too many expressions in report"},
                          {"skip\n", 201, "Too many skip statements in report"}};
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.message);
    std::string section = "detail\n";
    // One line fewer than the count fills the table exactly and must still build. Adding one more
    // line below must stop the walk with result 0.
    for (int i = 0; i < l.count - 1; ++i) section += l.line;
    // Recorded calls pile up over builds, so those of the previous limit are dropped here. No
    // second clearing is needed between the two builds, because the first is expected to add no
    // message.
    services.screen.calls.clear();
    EXPECT_EQ(build("rep.enq", kEnqHead, section), 1);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(build("rep.enq", kEnqHead, section + l.line), 0);
    EXPECT_EQ(messages(), std::vector<std::string>{l.message});
  }
}

TEST_F(SectionWalk, SkipOnAReportCountsOneLine) {
  build("rep.spl", "procedure main\nend_procedure\n", "skip on rep\nprint 'A' on rep\n");
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(picture(), (std::vector<std::string>{"1 S 1", "2:1 T A"}));
}

TEST_F(SectionWalk, ASecondLocateDoesNotWalkAgain) {
  build("rep.enq", kEnqHead, "header\nprint 'A'\nbefore a\nprint 'B' 'C'\nskip 2\nprint 'D'\n");
  // The count is taken after the build, so that only the walks caused by locating are compared.
  int walks = rp::locate_walks();
  // Objects are numbered from 0 within their kind, in the order of the statements: A is 0, B is 1
  // and C is 2. Locating C also notes the section it stands in.
  ASSERT_EQ(rp::locate_statement(2, rp::kKindText), 1);
  EXPECT_EQ(rp::section_model().within_section_name, "before a");
  rp::statement_extent();
  // Statement lines count from 0 here, unlike the line numbers in messages: the print of B and C
  // is the fourth line and gives 3.
  EXPECT_EQ(rp::section_model().stmt_line, 3);
  EXPECT_EQ(rp::section_model().extent_end, 5);
  EXPECT_EQ(rp::locate_statement(2, rp::kKindText), 1);
  EXPECT_EQ(rp::locate_walks(), walks + 1);
  // The extent is worked out for the statement located last, so the skip has to be located before
  // its extent is asked for.
  ASSERT_EQ(rp::locate_statement(0, rp::kKindSkip), 1);
  rp::statement_extent();
  EXPECT_EQ(rp::section_model().stmt_line, 4);
  EXPECT_EQ(rp::section_model().extent_end, 5);
}

}  // namespace
}  // namespace rpaint_test

namespace rpaint_test {
namespace {

// The plain rewrite splits lines joined by the updaters at their line
// feeds; when that would pass the store's 500 lines the store stays.
TEST_F(SectionWalk, ThePlainRewriteSplitsJoinedLinesWhileTheyFit) {
  kor_test::TempDir tmp;
  // Set before the editor call, so that the work files go into the test's own directory, which
  // disappears with tmp.
  setenv("TMPDIR", tmp.path().c_str(), 1);
  build("rep.enq", kEnqHead, "detail\n");
  rp::line_store().lines = {"detail\n", "print 'A'\nprint 'B'\n"};
  EXPECT_EQ(rp::edit_lines_in_editor(true), 1);
  EXPECT_EQ(rp::line_store().lines,
            (std::vector<std::string>{"detail\n", "print 'A'\n", "print 'B'\n"}));
  // No build is called after the rewrite, so this also shows that the rewrite itself draws the
  // picture again from the split lines.
  EXPECT_EQ(picture(), (std::vector<std::string>{"1:1 T A", "2:1 T B"}));
  std::string joined;
  // With the heading this makes 501 lines when split, one more than the store takes. The refusal
  // has to leave the two joined entries exactly as they were.
  for (int i = 0; i < 500; ++i) joined += "skip\n";
  rp::line_store().lines = {"detail\n", joined};
  services.screen.calls.clear();
  EXPECT_EQ(rp::edit_lines_in_editor(true), 0);
  EXPECT_EQ(rp::line_store().lines, (std::vector<std::string>{"detail\n", joined}));
  EXPECT_EQ(messages(), std::vector<std::string>{"Screen has too many lines - some lines lost"});
  // The work files are removed while TMPDIR still names the directory they were made in.
  rp::remove_work_files(true);
  unsetenv("TMPDIR");
}

}  // namespace
}  // namespace rpaint_test
