// The pick list and the column list: what each move asks the caller to
// draw (item and row, -1 for a blank), which item is current on which row,
// and the movement messages on the message line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/screen/lists.h"
#include "tests/runtime/screen/screen_fixture.h"

using namespace kor;

namespace {

using Strings = std::vector<std::string>;

struct Lists : ScreenModel {
  Strings drawn;  // "item@row" or, for cells, "item@row,column" with "*" when marked
  model_window *w = nullptr;
  void SetUp() override {
    ScreenModel::SetUp();
    w = window(12, 60);
    clear_message_line();
  }
  void pick(int first, int last, int count) {
    pick_list_init(w, first, last, count, [this](int item, int row, model_window *) {
      drawn.push_back(std::to_string(item) + "@" + std::to_string(row));
    });
  }
  void columns(int rows, int cols, int count) {
    column_list_init(w, 1, 2, 10, rows, cols, count,
                     [this](int marked, int item, int row, int column, model_window *) {
                       drawn.push_back(std::to_string(item) + "@" + std::to_string(row) + "," +
                                       std::to_string(column) + (marked ? "*" : ""));
                     });
  }
  std::string message() const { return screen_state().pending_message; }
};

// Shows the list with the item current at the row place.
void place(int item, int row_place) { pick_list_show(item, row_place); }

TEST_F(Lists, PickListPagesDown) {
  struct Case {
    int keep;
    int current, row;
  } cases[] = {{0, 8, 3}, {1, 6, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    pick(1, 3, 20);
    place(5, 1);  // item 5 on the first row
    drawn.clear();
    EXPECT_EQ(pick_list_page_down(c.keep), c.current);
    EXPECT_EQ(drawn, (Strings{"6@1", "7@2", "8@3"}));
    EXPECT_EQ(pick_list_current(), c.current);
    EXPECT_EQ(pick_list_current_row(), c.row);
  }
}

TEST_F(Lists, PickListAtTheEnds) {
  pick(1, 3, 20);
  place(19, -1);
  EXPECT_EQ(pick_list_current_row(), 3);
  drawn.clear();
  EXPECT_EQ(pick_list_page_down(0), 19);  // nothing happens, no message
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(message(), "");
  EXPECT_EQ(pick_list_line_down(), 19);
  EXPECT_EQ(message(), "At end");
  EXPECT_TRUE(drawn.empty());
  clear_message_line();
  place(0, 1);
  EXPECT_EQ(pick_list_line_up(), 0);
  EXPECT_EQ(message(), "At start");
  EXPECT_EQ(pick_list_page_up(0), 0);
}

TEST_F(Lists, PickListLinesScrollAtTheBandsEdges) {
  pick(1, 3, 20);
  place(2, -1);  // items 0..2, 2 on the last row
  drawn.clear();
  EXPECT_EQ(pick_list_line_down(), 3);
  EXPECT_EQ(drawn, (Strings{"3@3", "2@2", "1@1"}));
  EXPECT_EQ(pick_list_current_row(), 3);
  place(1, 1);
  drawn.clear();
  EXPECT_EQ(pick_list_line_up(), 0);
  EXPECT_EQ(drawn, (Strings{"0@1", "1@2", "2@3"}));
  EXPECT_EQ(pick_list_current_row(), 1);
  drawn.clear();
  EXPECT_EQ(pick_list_line_down(), 1);
  EXPECT_EQ(drawn, (Strings{"1@2"}));
}

TEST_F(Lists, PickListShowPlaces) {
  struct Case {
    int item, place, row;
  } cases[] = {
      {1, 0, 2},    // nearer the start than the middle row
      {10, 0, 3},   // the middle of rows 1..5
      {10, 1, 1},   {10, -1, 5},  {0, -1, 1},
      {99, 1, 1},   // brought into range: the last item
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.item) + " " + std::to_string(c.place));
    pick(1, 5, 20);
    pick_list_show(c.item, c.place);
    EXPECT_EQ(pick_list_current(), std::min(c.item, 19));
    EXPECT_EQ(pick_list_current_row(), c.row);
  }
  pick(1, 3, 0);
  drawn.clear();
  EXPECT_EQ(pick_list_show(0, 0), 0);
  EXPECT_EQ(drawn, (Strings{"-1@1", "-1@2", "-1@3"}));
  EXPECT_EQ(pick_list_current(), -1);
}

TEST_F(Lists, PickListPageUpFillsFromTheLastRow) {
  pick(1, 3, 20);
  place(2, -1);  // 0..2 shown
  pick_list_line_down();
  pick_list_line_down();  // 4 current on row 3
  drawn.clear();
  EXPECT_EQ(pick_list_page_up(0), 1);
  EXPECT_EQ(drawn, (Strings{"3@3", "2@2", "1@1"}));
  drawn.clear();
  EXPECT_EQ(pick_list_page_up(0), 0);  // the items run out: 0 on row 3, rows above blank
  EXPECT_EQ(drawn, (Strings{"0@3"}));
  EXPECT_EQ(pick_list_current_row(), 3);
}

TEST_F(Lists, PickListAppendsAndDeletes) {
  pick(1, 3, 3);
  place(0, 1);
  EXPECT_EQ(pick_list_append(), 3);
  EXPECT_EQ(pick_list_count(), 4);
  EXPECT_EQ(pick_list_current_row(), 3);
  pick(1, 3, 10);
  place(4, 1);  // 4, 5, 6 shown
  drawn.clear();
  EXPECT_EQ(pick_list_delete_row(), 4);
  EXPECT_EQ(pick_list_count(), 9);
  EXPECT_EQ(drawn, (Strings{"6@3"}));  // the item that comes into view at the bottom
  pick(1, 3, 3);
  place(2, -1);
  EXPECT_EQ(pick_list_delete_row(), 1);  // the last one went: up one item and row
  EXPECT_EQ(pick_list_current_row(), 2);
  pick(1, 3, 3);
  drawn.clear();
  EXPECT_EQ(pick_list_delete_row(), -1);  // no current item
  EXPECT_EQ(pick_list_count(), 3);
}

TEST_F(Lists, PickListClicks) {
  w->row = 4;
  pick(1, 3, 20);
  place(5, 1);
  input().click_row = 4 + 3;
  EXPECT_EQ(pick_list_click(), 7);
  EXPECT_EQ(pick_list_current_row(), 3);
  input().click_row = 4 + 4;  // below the band
  EXPECT_EQ(pick_list_click(), -1);
  input().click_row = 4;
  EXPECT_EQ(pick_list_click(), -1);
  EXPECT_EQ(pick_list_current(), 7);
}

TEST_F(Lists, PickListStateIsSavedAndRestored) {
  pick(1, 3, 20);
  place(5, 1);
  auto saved = pick_list_save();
  pick(2, 4, 3);
  place(0, 1);
  pick_list_restore(std::move(saved));
  EXPECT_EQ(pick_list_current(), 5);
  EXPECT_EQ(pick_list_count(), 20);
  EXPECT_EQ(pick_list_current_row(), 1);
}

TEST_F(Lists, ColumnListPages) {
  columns(2, 3, 10);  // six cells a page
  EXPECT_EQ(column_list_page_size(), 6);
  drawn.clear();
  EXPECT_EQ(column_list_show_page(1, 0), 6);
  EXPECT_EQ(drawn, (Strings{"6@1,2", "7@2,2", "8@1,12", "9@2,12", "-1@1,22", "-1@2,22",
                            "6@1,2*"}));
  EXPECT_EQ(column_list_show_page(1, 1), 9);
  EXPECT_EQ(column_list_current_column(), 12);
  EXPECT_EQ(column_list_current_row(), 2);
  EXPECT_EQ(column_list_show_page(7, 0), 9);  // beyond the last page: its last item
  EXPECT_EQ(column_list_show_page(-1, 1), 0);
  columns(2, 3, 0);
  EXPECT_EQ(column_list_show_page(0, 0), -1);
}

TEST_F(Lists, ColumnListMoves) {
  columns(2, 3, 10);
  column_list_goto(5);
  drawn.clear();
  EXPECT_EQ(column_list_next(), 6);  // past the last column: the next page
  EXPECT_EQ(column_list_page(), 1);
  EXPECT_EQ(drawn.back(), "6@1,2*");
  EXPECT_EQ(column_list_prev(), 5);  // back: the previous page, its last item
  EXPECT_EQ(column_list_page(), 0);
  drawn.clear();
  EXPECT_EQ(column_list_prev(), 4);
  EXPECT_EQ(drawn, (Strings{"5@2,22", "4@1,22*"}));
  EXPECT_EQ(column_list_left(), 2);
  EXPECT_EQ(column_list_right(), 4);
  EXPECT_EQ(column_list_right(), 6);  // from the last column: the next page
  EXPECT_EQ(column_list_right(), 8);
  EXPECT_EQ(column_list_right(), 8);  // nothing to the right
  column_list_goto(9);
  clear_message_line();
  EXPECT_EQ(column_list_next(), 9);
  EXPECT_EQ(message(), "At end");
  column_list_goto(0);
  EXPECT_EQ(column_list_prev(), 0);
  EXPECT_EQ(message(), "At start");
  EXPECT_EQ(column_list_goto(10), -1);
}

TEST_F(Lists, ColumnListInsertsDeletesAndClicks) {
  columns(2, 3, 10);
  drawn.clear();
  EXPECT_EQ(column_list_delete(), -1);  // no current item: nothing
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(column_list_count(), 10);
  column_list_goto(4);
  drawn.clear();
  EXPECT_EQ(column_list_delete(), 4);
  EXPECT_EQ(column_list_count(), 9);
  EXPECT_EQ(drawn, (Strings{"4@1,22", "5@2,22", "4@1,22*"}));
  drawn.clear();
  EXPECT_EQ(column_list_insert(), 4);
  EXPECT_EQ(column_list_count(), 10);
  EXPECT_EQ(drawn, (Strings{"5@2,22", "-1@1,22*"}));
  column_list_goto(9);
  EXPECT_EQ(column_list_delete(), 8);  // the last one went: the one before
  w->row = 3;
  w->column = 5;
  input().click_row = 3 + 2;          // the second row of the list
  input().click_column = 5 + 2 + 4;    // the first column
  EXPECT_EQ(column_list_click(), 7);
  input().click_column = 5 + 2 + 10 + 4;  // the second column: past the end
  EXPECT_EQ(column_list_click(), -1);
  input().click_column = 5 + 2 + 30;  // right of the columns
  EXPECT_EQ(column_list_click(), -1);
}

}  // namespace
