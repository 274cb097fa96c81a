// Master and detail panes: current items and rows after each move, what is
// drawn, the focus and change routines, and the detail following the
// master.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/screen/panes.h"
#include "tests/runtime/screen/screen_fixture.h"

using namespace kor;

namespace {

using Strings = std::vector<std::string>;

struct Panes : ScreenModel {
  pane_set set;
  Strings events;  // "m 3@4*" draws, "m change 1", "d focus 0"
  model_window *w = nullptr;

  // Ten rows from row 1, 20 wide.
  static list_pane pane(int column, int count, int current) {
    list_pane p;
    p.first_row = p.current_row = 1;
    p.column = column;
    p.rows = 10;
    p.width = 20;
    p.count = count;
    p.current = current;
    return p;
  }
  void hook(list_pane& p, const char *name) {
    std::string n = name;
    p.draw = [this, n](int marked, int item, int row, int, model_window *) {
      events.push_back(n + " " + std::to_string(item) + "@" + std::to_string(row) +
                       (marked ? "*" : ""));
    };
    p.focus = [this, n](list_pane *, int entering) {
      events.push_back(n + " focus " + std::to_string(entering));
    };
    p.change = [this, n](list_pane *, int after) {
      events.push_back(n + " change " + std::to_string(after));
    };
  }
  void SetUp() override {
    ScreenModel::SetUp();
    w = window(14, 70, 2, 3);
    set.window = w;
    set.master = pane(2, 15, -1);
    set.detail = pane(30, 4, 0);
    hook(set.master, "m");
    hook(set.detail, "d");
    clear_message_line();
  }
  void TearDown() override {
    set_pane_list(nullptr);
    ScreenModel::TearDown();
  }
  int count(const std::string& prefix) const {
    int n = 0;
    for (auto& e : events) n += e.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
};

TEST_F(Panes, StartPutsTheMastersItemOnItsRow) {
  start_pane_list(&set, 3);
  EXPECT_EQ(pane_current(PANE_MASTER), 3);
  EXPECT_EQ(pane_current_row(PANE_MASTER), 4);
  EXPECT_EQ(events, (Strings{"m change 1"}));
  start_pane_list(&set, 12);
  EXPECT_EQ(pane_current_row(PANE_MASTER), 10);  // the last of 10 rows
  EXPECT_FALSE(pane_detail_current());
}

TEST_F(Panes, PageDownAndUp) {
  start_pane_list(&set, 3);
  EXPECT_EQ(pane_page_down(PANE_MASTER, REDRAW_KEEP), 13);
  EXPECT_EQ(pane_current_row(PANE_MASTER), 4);  // items 10..14 and blanks below
  pane_line_down(PANE_MASTER);
  EXPECT_EQ(pane_current(PANE_MASTER), 14);
  events.clear();
  EXPECT_EQ(pane_page_down(PANE_MASTER, REDRAW_KEEP), -1);  // at the last item
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(pane_current(PANE_MASTER), 14);
  EXPECT_EQ(pane_page_up(PANE_MASTER, REDRAW_KEEP), 0);  // 4 is within the first page
  EXPECT_EQ(pane_current_row(PANE_MASTER), 1);
}

TEST_F(Panes, PageDownPastTheEndStopsOnTheLastItemsRow) {
  start_pane_list(&set, 8);  // items 0..9 on rows 1..10
  EXPECT_EQ(pane_page_down(PANE_MASTER, REDRAW_KEEP), 14);
  EXPECT_EQ(pane_current_row(PANE_MASTER), 10);
}

TEST_F(Panes, LineDownOnTheLastRowScrolls) {
  start_pane_list(&set, 9);  // row 10, the last visible
  events.clear();
  EXPECT_EQ(pane_line_down(PANE_MASTER), 10);
  EXPECT_EQ(pane_current_row(PANE_MASTER), 10);
  EXPECT_EQ(events[1], "m 1@1");   // every row drawn again, from the item after the top
  EXPECT_EQ(events[10], "m 10@10");
  EXPECT_EQ(pane_line_up(PANE_MASTER), 9);
  EXPECT_EQ(pane_current_row(PANE_MASTER), 9);
  start_pane_list(&set, 0);
  EXPECT_EQ(pane_line_up(PANE_MASTER), 0);
  EXPECT_EQ(screen_state().pending_message, "At start");
  start_pane_list(&set, 14);
  EXPECT_EQ(pane_line_down(PANE_MASTER), 14);
  EXPECT_EQ(screen_state().pending_message, "At end");
}

TEST_F(Panes, EveryMasterMoveRedrawsTheDetail) {
  start_pane_list(&set, 3);
  for (auto move : {+[] { pane_line_down(PANE_MASTER); }, +[] { pane_line_up(PANE_MASTER); },
                    +[] { pane_page_down(PANE_MASTER, REDRAW_TOP); },
                    +[] { pane_page_up(PANE_MASTER, REDRAW_TOP); }}) {
    events.clear();
    move();
    EXPECT_EQ(count("m change 0"), 1);
    EXPECT_EQ(count("m change 1"), 1);
    EXPECT_EQ(count("d 0@1*"), 1);   // the detail marked after its redraw
    EXPECT_EQ(count("d -1@10"), 1);  // and drawn to its last row
  }
  pane_focus_detail();
  events.clear();
  pane_line_down(PANE_DETAIL);
  EXPECT_EQ(count("m "), 0);  // a detail move leaves the master alone
}

TEST_F(Panes, FocusPassesBetweenThePanes) {
  start_pane_list(&set, 3);
  events.clear();
  EXPECT_EQ(pane_focus_detail(), 0);
  EXPECT_EQ(events, (Strings{"m focus 0", "d focus 1", "d 0@1*"}));
  EXPECT_TRUE(pane_detail_current());
  EXPECT_EQ(pane_current(PANE_CURRENT), 0);
  EXPECT_EQ(pane_focus_master(), 3);
  EXPECT_FALSE(pane_detail_current());
  set.detail.count = 0;
  set.detail.current = -1;
  EXPECT_EQ(pane_focus_detail(), -1);  // an empty detail takes no focus
  EXPECT_FALSE(pane_detail_current());
}

TEST_F(Panes, DeletingTheOnlyDetailItemGivesTheFocusBack) {
  set.detail.count = 1;
  start_pane_list(&set, 3);
  pane_focus_detail();
  events.clear();
  EXPECT_EQ(pane_delete(PANE_CURRENT), -1);
  EXPECT_EQ(pane_count(PANE_DETAIL), 0);
  EXPECT_FALSE(pane_detail_current());
  EXPECT_EQ(count("d focus 0"), 1);
  EXPECT_EQ(count("m focus 1"), 1);
  events.clear();
  EXPECT_EQ(pane_delete(PANE_DETAIL), -1);  // nothing left: nothing changes
  EXPECT_TRUE(events.empty());
}

TEST_F(Panes, DeleteAndInsertInTheMaster) {
  start_pane_list(&set, 14);  // the last item, on row 10
  EXPECT_EQ(pane_delete(PANE_MASTER), 13);
  EXPECT_EQ(pane_count(PANE_MASTER), 14);
  EXPECT_EQ(pane_current_row(PANE_MASTER), 9);
  set.master.current = -1;
  events.clear();
  EXPECT_EQ(pane_delete(PANE_MASTER), -1);  // no current item
  EXPECT_TRUE(events.empty());
  start_pane_list(&set, 2);
  events.clear();
  EXPECT_EQ(pane_insert(PANE_MASTER), 2);
  EXPECT_EQ(pane_count(PANE_MASTER), 15);
  EXPECT_EQ(events.front(), "m 3@4");   // the items from the current one, a row lower
  EXPECT_EQ(events.back(), "m -1@3*");  // the new item's row, blank and marked
}

TEST_F(Panes, Clicks) {
  set.master.count = 5;
  start_pane_list(&set, 1);  // row 2
  input().click_row = 2 + 7;  // window row 2 + row 7: below the last of 5 items
  input().click_column = 3 + 5;
  EXPECT_EQ(pane_click(), -1);
  input().click_row = 2 + 4;
  EXPECT_EQ(pane_click(), 3);  // two rows down
  EXPECT_EQ(pane_current_row(PANE_MASTER), 4);
  events.clear();
  EXPECT_EQ(pane_click(), 3);  // the current row: nothing
  EXPECT_TRUE(events.empty());
  input().click_row = 2 + 2;
  input().click_column = 3 + 35;  // the detail's second row
  EXPECT_EQ(pane_click(), 1);
  EXPECT_TRUE(pane_detail_current());
  input().click_column = 3 + 60;  // right of both panes
  EXPECT_EQ(pane_click(), -1);
}

}  // namespace
