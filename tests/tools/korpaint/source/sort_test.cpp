// The write-back that orders a screen's statements by row (mode 2) or by
// column (mode 3): what moves, what stays with the text before it.
#include "runtime/base/verb_codes.h"
#include "tests/tools/korpaint/painter_fixture.h"

namespace {

using painter_test::PainterTest;
namespace kp = kor::korpaint;

// One screen and what the write-back must make of it. The texts hold the whole screen, header and
// end included, because the test compares the complete work file.
struct SortCase {
  const char *name;
  // Passed on as the painter's answer: 2 sorts by row and 3 by column.
  int mode;
  // The verb whose statements may move in the detail section. The before section does not go by
  // it: there a box moves although the keyword is VERB_DISPLAY.
  uint32_t keyword;
  std::string screen;  // the screen's text
  std::string sorted;  // the same after the write-back
};

class Sorting : public PainterTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(Sorting, WritesTheScreenInOrder) {
  const SortCase& c = GetParam();
  std::string before = "procedure p\n  display 'before' @ 9,9\n";
  std::string after = "procedure q\n  display 'after' @ 1,1\n";
  start(before + c.screen + after, {{"p", 1}, {"s", 3}, {"q", 3 + static_cast<int>(std::count(
                                                               c.screen.begin(), c.screen.end(), '\n'))}});
  kp::session().sort_keyword = c.keyword;
  EXPECT_EQ(paint(1, c.mode), 1);
  // The procedures around the screen hold display statements at 9,9 and 1,1, which would change
  // places if the sort reached beyond the screen's own lines.
  EXPECT_EQ(work(), before + c.sorted + after) << c.name;
}

// Adds the header and the end, so a case's body must end each of its lines itself. The one-line
// case leaves its sorted text without a last newline, and end_screen then follows on the same
// line.
std::string screen(const std::string& body) { return "screen s\n" + body + "end_screen\n"; }

// What moves is a statement with all the text up to the next movable one. In the case of the
// statement without a position, 'no place' travels with 'a', giving b, a, no place. A position
// inside an if, for, on or select block is not looked at, so 'in if' @ 1,1 stays behind 'a' @ 4,1.
// In the near columns case 10 and 12 are 2 apart, so row 1 puts d2 before d1, while d4 at column 1
// and d3 at column 40 go by column. From confirm on nothing moves, not even 'late' @ 0,0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sorting,
    ::testing::Values(
        SortCase{"by row, equal rows by column", 2, kor::VERB_DISPLAY,
                 screen("  display 'c' @ 2,5\n"
                        "  display 'a' @ 1,9\n"
                        "  display 'b' @ 2,1\n"),
                 screen("  display 'a' @ 1,9\n"
                        "  display 'b' @ 2,1\n"
                        "  display 'c' @ 2,5\n")},
        SortCase{"by column, near columns by row", 3, kor::VERB_DISPLAY,
                 screen("  display 'd1' @ 5,10\n"
                        "  display 'd2' @ 1,12\n"
                        "  display 'd3' @ 3,40\n"
                        "  display 'd4' @ 2,1\n"),
                 screen("  display 'd4' @ 2,1\n"
                        "  display 'd2' @ 1,12\n"
                        "  display 'd1' @ 5,10\n"
                        "  display 'd3' @ 3,40\n")},
        SortCase{"the before section goes by row in either mode", 3, kor::VERB_DISPLAY,
                 screen("  display 'x' @ 1,50\n"
                        "  display 'y' @ 2,1\n"
                        "before\n"
                        "  display 'p' @ 3,1\n"
                        "  box @ 1,40 to 2,50\n"
                        "  display 'q' @ 1,1\n"),
                 screen("  display 'y' @ 2,1\n"
                        "  display 'x' @ 1,50\n"
                        "before\n"
                        "  display 'q' @ 1,1\n"
                        "  box @ 1,40 to 2,50\n"
                        "  display 'p' @ 3,1\n")},
        SortCase{"a statement without a position stays with the text before it", 2,
                 kor::VERB_DISPLAY,
                 screen("  display 'a' @ 3,1\n"
                        "  display 'no place'\n"
                        "  display 'b' @ 1,1\n"),
                 screen("  display 'b' @ 1,1\n"
                        "  display 'a' @ 3,1\n"
                        "  display 'no place'\n")},
        SortCase{"blocks stay whole with the text before them", 2, kor::VERB_DISPLAY,
                 screen("  display 'a' @ 4,1\n"
                        "  if x = 1\n"
                        "    display 'in if' @ 1,1\n"
                        "  end_if\n"
                        "  display 'b' @ 3,1\n"
                        "  for i = 1 to 2\n"
                        "    display 'in for' @ 1,2\n"
                        "  end_for\n"
                        "  display 'c' @ 2,1\n"
                        "  on help_key\n"
                        "    display 'in on' @ 1,3\n"
                        "  end_on\n"
                        "  display 'd' @ 1,9\n"
                        "  select a from t\n"
                        "    display 'in select' @ 1,4\n"
                        "  end_select\n"),
                 screen("  display 'd' @ 1,9\n"
                        "  select a from t\n"
                        "    display 'in select' @ 1,4\n"
                        "  end_select\n"
                        "  display 'c' @ 2,1\n"
                        "  on help_key\n"
                        "    display 'in on' @ 1,3\n"
                        "  end_on\n"
                        "  display 'b' @ 3,1\n"
                        "  for i = 1 to 2\n"
                        "    display 'in for' @ 1,2\n"
                        "  end_for\n"
                        "  display 'a' @ 4,1\n"
                        "  if x = 1\n"
                        "    display 'in if' @ 1,1\n"
                        "  end_if\n")},
        SortCase{"only the chosen statements move in a detail section", 2, kor::VERB_ACCEPT,
                 screen("  accept f2 @ 2,1\n"
                        "  display 'label' @ 9,9\n"
                        "  accept f1 @ 1,1\n"),
                 screen("  accept f1 @ 1,1\n"
                        "  accept f2 @ 2,1\n"
                        "  display 'label' @ 9,9\n")},
        SortCase{"an after section is copied as it stands", 2, kor::VERB_DISPLAY,
                 screen("  display 'b' @ 2,1\n"
                        "  display 'a' @ 1,1\n"
                        "after\n"
                        "  display 'z' @ 9,1\n"
                        "  display 'y' @ 1,1\n"),
                 screen("  display 'a' @ 1,1\n"
                        "  display 'b' @ 2,1\n"
                        "after\n"
                        "  display 'z' @ 9,1\n"
                        "  display 'y' @ 1,1\n")},
        SortCase{"a statement after others on its line starts at its keyword", 2,
                 kor::VERB_DISPLAY,
                 screen("  display 'b' @ 2,1;  display 'a' @ 1,1\n"),
                 // The first statement's text runs to the second's keyword.
                 screen("display 'a' @ 1,1\n  display 'b' @ 2,1;  ")},
        SortCase{"the confirm block and the end are copied", 2, kor::VERB_DISPLAY,
                 screen("  display 'b' @ 2,1\n"
                        "  display 'a' @ 1,1\n"
                        "confirm\n"
                        "  display 'in confirm' @ 1,1\n"
                        "end_confirm\n"
                        "  display 'late' @ 0,0\n"),
                 screen("  display 'a' @ 1,1\n"
                        "  display 'b' @ 2,1\n"
                        "confirm\n"
                        "  display 'in confirm' @ 1,1\n"
                        "end_confirm\n"
                        "  display 'late' @ 0,0\n")}));

// position_after(x, y, mode) tells whether x belongs behind y, so true means that a pair standing
// as x, y is out of order.
TEST(SortPositions, TheRulesOfEachMode) {
  // Only the position is filled in, as the comparison is tested here on row and column alone.
  auto at = [](int row, int column) {
    kp::PlacedStatement s;
    s.row = row;
    s.column = column;
    return s;
  };
  EXPECT_TRUE(kp::position_after(at(2, 1), at(1, 9), kp::SortMode::by_row));
  EXPECT_TRUE(kp::position_after(at(2, 5), at(2, 1), kp::SortMode::by_row));
  // Equal positions are not after each other, so two statements at the same place give no reason
  // to swap them.
  EXPECT_FALSE(kp::position_after(at(2, 1), at(2, 1), kp::SortMode::by_row));
  // By column, nearness does not carry over from pair to pair: 5,10 is after 3,13, which is after
  // 1,16, yet 1,16 is after 5,10, since those two are 6 columns apart. This is not the strict weak
  // order that std::sort requires, so the result can depend on which pairs are compared, and in
  // what order.
  EXPECT_TRUE(kp::position_after(at(5, 10), at(1, 13), kp::SortMode::by_column));   // 3 apart: by row
  EXPECT_FALSE(kp::position_after(at(5, 10), at(1, 14), kp::SortMode::by_column));  // 4 apart: by column
  // The same pair the other way round: at 4 columns apart the rows no longer count, so row 1 comes
  // after row 5.
  EXPECT_TRUE(kp::position_after(at(1, 14), at(5, 10), kp::SortMode::by_column));
}

}  // namespace
