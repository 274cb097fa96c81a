// The review area of a REVIEW screen over a built table: where a DETAIL
// item of the current entry lands, which rows are in the area, paging
// modes, and the places a window can show.
#include <gtest/gtest.h>

#include "runtime/screen/statements/display.h"
#include "tests/runtime/interp/exec_fixture.h"

namespace {

namespace ot = kor::optab;

struct ReviewArea : exec_test::ExecTest {
  kor::ScreenFrame top;
  uint32_t proc = 0;

  // A REVIEW screen: 4 entries of 3 lines from row 6.
  void build(uint16_t mode_flags = 0) {
    proc = b.add_proc("main", ot::proc::SCREEN);
    b.set(proc, ot::proc::review_flags, ot::proc::review);
    b.set(proc, ot::proc::review_rows, 4);
    b.set(proc, ot::proc::review_lines, 3);
    b.set(proc, ot::proc::review_start_row, 6);
    uint32_t mode = b.add_mode("next", mode_flags);
    load();
    top.proc = proc;
    top.program = &frame;
    top.current_mode = mode_flags ? mode : 0;
    kor::set_program(&frame);
    kor::set_screen_top(&top);
    kor::reset_review_cache();
  }
};

TEST_F(ReviewArea, DetailItemLandsInTheCurrentEntry) {
  build();
  top.flags = kor::SF_OWN_LIST;
  top.review_entry = 2;
  EXPECT_EQ(kor::review_row(proc, 6), 12);   // first line of the third entry
  EXPECT_EQ(kor::review_row(proc, 8), 14);   // its third line
  EXPECT_EQ(kor::review_row(proc, 10), 12);  // a row of a later entry: the entry's first row
  EXPECT_TRUE(kor::in_review_area(12));
  top.row_offset = 2;
  EXPECT_EQ(kor::review_row(proc, 6), 14);   // plus the row origin
  EXPECT_EQ(kor::review_row(proc, 3), 5);    // above the area: as it is
  EXPECT_FALSE(kor::in_review_area(5));
}

TEST_F(ReviewArea, OutsideTheScreensOwnWalkRowsStay) {
  build();
  top.review_entry = 2;
  EXPECT_EQ(kor::review_row(proc, 6), 6);
  EXPECT_EQ(kor::review_row(proc, 0), 1);  // at least 1
}

TEST_F(ReviewArea, PagingShowsOnlyTheReviewRows) {
  build(0x0080);
  top.flags = kor::SF_OWN_LIST;
  EXPECT_EQ(kor::review_row(proc, 3), -1);
  EXPECT_EQ(kor::review_row(proc, 7), 7);
}

TEST_F(ReviewArea, RowsOfTheArea) {
  build();
  EXPECT_FALSE(kor::in_review_area(5));
  EXPECT_TRUE(kor::in_review_area(6));
  EXPECT_TRUE(kor::in_review_area(17));
  EXPECT_FALSE(kor::in_review_area(18));
  top.row_offset = 1;
  kor::reset_review_cache();
  EXPECT_FALSE(kor::in_review_area(6));
  EXPECT_TRUE(kor::in_review_area(18));
}

TEST(PlaceVisible, InsideTheWindowOnly) {
  kor::model_window w;
  w.height = 10;
  w.width = 80;
  EXPECT_TRUE(kor::place_visible(&w, 0, 0));
  EXPECT_TRUE(kor::place_visible(&w, 9, 79));
  EXPECT_FALSE(kor::place_visible(&w, 10, 0));
  EXPECT_FALSE(kor::place_visible(&w, 0, 80));
  EXPECT_FALSE(kor::place_visible(&w, -1, 0));
  EXPECT_FALSE(kor::place_visible(&w, 0, -1));
  w.flags = kor::WIN_FULL;
  EXPECT_TRUE(kor::place_visible(&w, 100, 200));
  EXPECT_FALSE(kor::place_visible(&w, 0, -1));
}

}  // namespace
