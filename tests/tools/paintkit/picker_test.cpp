// The pick list's cursor over a list of entries: the moves at the column
// edges, the pages, and the entry shown on its page.
#include "tools/paintkit/picker.h"

#include <gtest/gtest.h>

namespace {

using kor::paint::PickerState;

PickerState of(int n) {
  PickerState s;
  for (int i = 0; i < n; ++i) s.entries.push_back({"e" + std::to_string(i), "", -1});
  return s;
}

TEST(Picker, PagesHoldTwentyFourEntries) {
  EXPECT_EQ(of(1).pages(), 1);
  EXPECT_EQ(of(24).pages(), 1);
  EXPECT_EQ(of(25).pages(), 2);
  PickerState s = of(25);
  s.open_page(24);
  EXPECT_TRUE(s.last_page());
  EXPECT_EQ(s.index(), 24);
}

TEST(Picker, DownOnTheLastEntryOfAColumnGoesBackToRowTwo) {
  PickerState s = of(5);
  for (int i = 0; i < 4; ++i) kor::paint::picker_down(s);
  EXPECT_EQ(s.row, 6);
  kor::paint::picker_down(s);
  EXPECT_EQ(s.row, 2);
}

TEST(Picker, UpFromRowTwoGoesToTheLastRowHoldingAnEntry) {
  PickerState s = of(17);
  kor::paint::picker_up(s);
  EXPECT_EQ(s.row, 13);
  s.row = 2, s.column = 42;
  kor::paint::picker_up(s);
  EXPECT_EQ(s.row, 6);  // entries 12 to 16 in the right column
}

TEST(Picker, RightAndLeftCrossTheColumnsOnlyWhereAnEntryIs) {
  PickerState s = of(14);
  s.row = 3;
  kor::paint::picker_right(s);
  EXPECT_EQ(s.column, 42);
  EXPECT_EQ(s.index(), 13);
  kor::paint::picker_left(s);
  EXPECT_EQ(s.column, 2);
  s.row = 5;
  kor::paint::picker_right(s);  // entry 15 is not there
  EXPECT_EQ(s.column, 2);
  // From the right column to the next row's left column.
  s.row = 3, s.column = 42;
  kor::paint::picker_right(s);
  EXPECT_EQ(s.row, 4);
  EXPECT_EQ(s.column, 2);
}

TEST(Picker, AnEntryIsShownOnItsPage) {
  PickerState s = of(60);
  s.show_entry(37);
  EXPECT_EQ(s.first, 24);
  // The 14th entry of its page: the right column's second row.
  EXPECT_EQ(s.column, 42);
  EXPECT_EQ(s.row, 3);
  EXPECT_EQ(s.index(), 37);
}

}  // namespace
