// The list dialogs: a pick list under buttons, a column list and a
// two-pane list under a menu bar; lists opened inside others give the
// outer list back as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/screen/lists.h"
#include "runtime/screen/panes.h"
#include "tests/runtime/screen/dialog_fixture.h"

using namespace kor;

namespace {

struct ListDialogs : Dialogs {
  menu_item buttons[2];
  void SetUp() override {
    Dialogs::SetUp();
    buttons[0].label = "Select";
    buttons[1].label = "Cancel";
  }
};

const draw_row_fn no_draw = [](int, int, model_window *) {};

TEST_F(ListDialogs, APickListInsideAnotherGivesTheOuterOneBack) {
  // -2 marks a value that was not set, since -1 is itself an answer: no current item.
  int outer_current = -2, outer_row = -2, inner_current = -2;
  // The first ENTER chooses Select in the outer box, whose callback opens the inner one. The
  // second does the same there, and the inner callback turns choice 0 into -1 to end its box.
  // ESCAPE then ends the outer box.
  bridge.keys = {KEY_ENTER, KEY_ENTER, KEY_ESCAPE};
  int passes = 0;
  int result = pick_list_box(
      10, 30, -1, -1, "Outer", nullptr, 0, buttons, 2, 8, 1, 5, 20, 7, 0, no_draw,
      [&](model_window *, int choice) {
        // Escape reaches this callback too, as a second pass with -1, so the inner list is opened
        // on the first pass only.
        if (++passes == 1) {
          pick_list_box(8, 20, -1, -1, "Inner", nullptr, 0, buttons, 2, 8, 1, 3, 4, 2, 1,
                        no_draw, [&](model_window *, int c) {
                          inner_current = pick_list_current();
                          return c == 0 ? -1 : c;
                        },
                        0);
          outer_current = pick_list_current();
          outer_row = pick_list_current_row();
        }
        return choice;
      },
      0);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(inner_current, 2);
  EXPECT_EQ(outer_current, 7);
  EXPECT_EQ(outer_row, 3);  // the middle of rows 1..5
  EXPECT_EQ(model().root->first_child, nullptr);  // both windows freed
}

TEST_F(ListDialogs, StopEarlyEndsOnTheFirstChoice) {
  // With stop_early 0 a choice of 0 or more leaves the box open. ENTER gives 0, RIGHT only moves
  // to Cancel, ENTER gives 1 and ESCAPE -1: three passes from four keys.
  struct Case {
    int stop_early;
    std::vector<int> keys;
    int result, passes;
  } cases[] = {
      {1, {KEY_ENTER}, 0, 1},
      {0, {KEY_ENTER, KEY_RIGHT, KEY_ENTER, KEY_ESCAPE}, -1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop_early);
    bridge.keys = c.keys;
    int passes = 0;
    std::vector<int> choices;
    EXPECT_EQ(pick_list_box(10, 30, -1, -1, "T", nullptr, 0, buttons, 2, 8, 1, 5, 20, 0, 1,
                            no_draw,
                            [&](model_window *, int choice) {
                              ++passes;
                              choices.push_back(choice);
                              return choice;
                            },
                            c.stop_early),
              c.result);
    EXPECT_EQ(passes, c.passes);
  }
}

TEST_F(ListDialogs, ColumnListBoxShowsItsPageAndPutsTheStateBack) {
  // A list of 3 items standing on item 2 is set up first; the box works on the same shared state
  // and has to bring both numbers back when it closes.
  column_list_init(nullptr, 0, 0, 5, 2, 2, 3, nullptr);
  column_list_goto(2);
  menu_item bar[1];
  bar[0].label = "Files";
  bridge.keys = {KEY_ESCAPE};
  std::vector<std::string> cells;
  int inside_page = -1;
  column_list_box(8, 40, -1, -1, "Files", nullptr, 0, bar, 1, 0, 1, 1, 10, 2, 3, 10, 1, 0,
                  [&](int marked, int item, int row, int column, model_window *) {
                    cells.push_back(std::to_string(item) + "@" + std::to_string(row) + "," +
                                    std::to_string(column) + (marked ? "*" : ""));
                  },
                  [&](model_window *, int choice) {
                    inside_page = column_list_page();
                    return choice;
                  },
                  0);
  EXPECT_EQ(inside_page, 1);
  // Two rows by three columns make six cells a page, so page 1 starts at item 6. That cell is
  // drawn plain with its page and once more, marked, at the end.
  EXPECT_EQ(cells.front(), "6@1,1");
  EXPECT_EQ(cells.back(), "6@1,1*");
  EXPECT_EQ(column_list_current(), 2);  // the list from before
  EXPECT_EQ(column_list_count(), 3);
}

TEST_F(ListDialogs, TwoPaneBoxMakesItsWindowWithTheTwoPaneFlag) {
  pane_set outer, inner;
  set_pane_list(&outer);
  inner.master.rows = inner.detail.rows = 3;
  inner.master.count = 5;
  inner.detail.count = 2;
  menu_item bar[1];
  bar[0].label = "Go";
  bridge.keys = {KEY_ESCAPE};
  EXPECT_EQ(two_pane_box(10, 50, -1, -1, "Panes", nullptr, 0, bar, 1, 0, &inner, 2,
                         [&](model_window *, int choice) {
                           // Checked inside the callback because the box's own pane set is in
                           // place only while the box is open.
                           EXPECT_EQ(get_pane_list(), &inner);
                           EXPECT_EQ(pane_current(PANE_MASTER), 2);
                           return choice;
                         },
                         0),
            -1);
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0][0].substr(0, 6), "window");
  const std::string& header = waits[0][0];
  // The header line ends with the window's flags in hexadecimal, so the text after its last blank
  // is parsed in base 16.
  EXPECT_TRUE(std::stoul(header.substr(header.rfind(' ') + 1), nullptr, 16) & WIN_TWO_PANE)
      << header;
  EXPECT_EQ(get_pane_list(), &outer);
  // outer is a local, so the shared pointer is cleared before it goes out of scope.
  set_pane_list(nullptr);
}

}  // namespace
