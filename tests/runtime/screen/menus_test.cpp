// Menus, button rows and menu bars: labels and their hot keys, the layout,
// the moves of each chooser, the security level, and the keys each one
// returns.
#include <gtest/gtest.h>

#include "tests/runtime/screen/dialog_fixture.h"

using namespace kor;

namespace {

struct Menus : Dialogs {
  std::vector<menu_item> items;
  // Items with these labels, laid out automatically.
  void make(std::initializer_list<const char *> labels) {
    items.clear();
    for (const char *l : labels) {
      menu_item it;
      it.label = l;
      items.push_back(it);
    }
  }
  void place(int index, int row, int column) {
    items[index].row = static_cast<int16_t>(row);
    items[index].column = static_cast<int16_t>(column);
  }
  int count() const { return static_cast<int>(items.size()); }
};

TEST_F(Menus, LabelMarkersWidthsAndHotKeys) {
  struct Case {
    const char *label;
    int width;
    const char *shown;
  } cases[] = {
      {"Save && e&xit", 11, "Save & exit"},
      {"&Open", 4, "Open"},
      {"Fish & chips", 12, "Fish & chips"},  // "& " is no marker
      {"A&&B", 3, "A&B"},
      {"Stop&", 5, "Stop&"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(menu_label_width(c.label), c.width) << c.label;
    EXPECT_EQ(menu_label_shown(c.label), c.shown) << c.label;
  }
  model_window *w = window(24, 80);
  make({"Save && e&xit", "Open", "Fish & chips"});
  draw_menu_items(w, items.data(), count(), 0, 1, 0);
  EXPECT_EQ(items[0].hot_key, 'X');
  EXPECT_EQ(items[1].hot_key, 0);
  EXPECT_EQ(items[2].hot_key, 0);
  // The automatic layout from row 21, column 1, one column between items;
  // an item without a marker is shown with one before its first letter.
  Strings shown = snapshot(w);
  EXPECT_EQ(shown[1], "3 21,1 1x11 0x5000 Save && e&xit");
  EXPECT_EQ(shown[2], "3 21,13 1x4 0x4000 &Open");
  EXPECT_EQ(shown[3], "3 21,18 1x12 0x4000 &Fish & chips");
  EXPECT_EQ(items[1].key_code, 2);
  // x chooses the item with the marker.
  bridge.keys = {'x'};
  EXPECT_EQ(button_row_select(w, items.data(), count(), 1, 1, 0), 0);
}

TEST_F(Menus, AutomaticLayoutWrapsAtTheWindowEdge) {
  model_window *w = window(24, 20);
  make({"Alpha", "Bravo", "Charlie", "Delta"});
  place(3, 2, 4);  // its own place
  draw_menu_items(w, items.data(), count(), -1, 0, 0);
  EXPECT_EQ(items[0].row * 100 + items[0].column, 2101);
  EXPECT_EQ(items[1].row * 100 + items[1].column, 2107);
  EXPECT_EQ(items[2].row * 100 + items[2].column, 2201);  // 13 + 7 reaches 20
  EXPECT_EQ(items[3].row * 100 + items[3].column, 204);
}

TEST_F(Menus, ALetterSharedByTwoItemsMovesAndAUniqueOneChooses) {
  model_window *w = window(24, 80);
  make({"Open", "Save", "Send", "Quit"});
  bridge.keys = {'s', 's', 'q'};
  EXPECT_EQ(button_row_select(w, items.data(), count(), 0, 1, 8), 3);
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(bridge.count("beep"), 0);
  // A letter no item has beeps and changes nothing.
  ids.clear();
  bridge.keys = {'z', KEY_ENTER};
  EXPECT_EQ(button_row_select(w, items.data(), count(), 1, 1, 8), 1);
  EXPECT_EQ(bridge.count("beep"), 1);
  // The chosen item is drawn chosen.
  EXPECT_EQ(snapshot(w)[2], "3 21,6 1x8 0x5800 &Save");  // placed by the label width
}

TEST_F(Menus, VerticalMenuMovesByScreenPlace) {
  model_window *w = window(10, 40);
  make({"Add", "Change", "Delete", "Print"});
  place(0, 1, 2);
  place(1, 2, 2);
  place(2, 3, 2);
  place(3, 1, 20);
  struct Case {
    int from;
    std::vector<int> keys;
    int result;
  } cases[] = {
      {2, {KEY_DOWN, KEY_ENTER}, 0},        // the lowest of the column wraps to the highest
      {0, {KEY_UP, KEY_ENTER}, 2},          // and the other way
      {0, {KEY_RIGHT, KEY_ENTER}, 3},       // reading order: 1,2 then 1,20
      {3, {' ', KEY_ENTER}, 1},
      {0, {KEY_LEFT, KEY_PAGE_DOWN}, 2},    // back from the first wraps to the last
      {1, {KEY_END}, 1},
      {1, {'p'}, 3},
      {1, {KEY_PAGE_UP}, KEY_PAGE_UP},
      {1, {KEY_DOUBLE_CLICK, KEY_ESCAPE}, KEY_ESCAPE},
  };
  for (const Case& c : cases) {
    bridge.keys = c.keys;
    EXPECT_EQ(menu_select(w, items.data(), count(), c.from, 1, 10), c.result) << c.from;
  }
  // A click chooses the item of the clicked button; one on no item's
  // button is ignored.
  bridge.keys = {KEY_BUTTON, KEY_BUTTON};
  int clicks = 0;
  bridge.on_wait = [&](model_window *, uint32_t) { input().click_id = clicks++ ? 3 : 99; };
  EXPECT_EQ(menu_select(w, items.data(), count(), 0, 1, 10), 2);
}

TEST_F(Menus, VerticalMenuHelpLines) {
  model_window *w = window(10, 40);
  make({"Add", "Change"});
  place(0, 1, 2);
  place(1, 2, 2);
  items[0].help = "Add a customer";
  items[1].help_message = kMsgCancel;  // a catalogue text
  bridge.keys = {KEY_DOWN, KEY_FOCUS_MOVED, KEY_ENTER};
  input().click_id = 1;
  EXPECT_EQ(menu_select(w, items.data(), count(), 0, 1, 10), 0);
  // Each wait shows the item's help line; the item reached by a focus
  // move gets none.
  Strings helps;
  for (const std::string& c : bridge.calls)
    if (c.rfind("status 1 ", 0) == 0) helps.push_back(c.substr(9));
  EXPECT_EQ(helps, (Strings{"Add a customer", "Cancel"}));
}

TEST_F(Menus, ButtonRowKeys) {
  model_window *w = window(10, 40, 0, 0, WIN_END_PASSES);
  make({"One", "Two", "Three"});
  struct Case {
    std::vector<int> keys;
    int result;
  } cases[] = {
      {{KEY_END}, KEY_PAGE_DOWN},       {{KEY_PAGE_DOWN}, KEY_PAGE_DOWN},
      {{KEY_PAGE_UP}, KEY_PAGE_UP},     {{KEY_UP}, KEY_UP},
      {{KEY_DOWN}, KEY_DOWN},           {{KEY_DOUBLE_CLICK}, KEY_DOUBLE_CLICK},
      {{KEY_ESCAPE}, KEY_ESCAPE},       {{KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_ENTER}, 0},
      {{KEY_BACK_TAB, KEY_ENTER}, 2},   {{8, 8, KEY_ENTER}, 1},
  };
  for (const Case& c : cases) {
    bridge.keys = c.keys;
    EXPECT_EQ(button_row_select(w, items.data(), count(), 0, 1, 0), c.result);
  }
  bridge.keys = {KEY_BUTTON};
  input().click_id = 77;  // no item's button
  EXPECT_EQ(button_row_select(w, items.data(), count(), 0, 1, 0), KEY_CLICK);
  bridge.keys = {KEY_FOCUS_MOVED, KEY_ENTER};
  input().click_id = 3;
  EXPECT_EQ(button_row_select(w, items.data(), count(), 0, 1, 0), 2);
  EXPECT_EQ(last_current_item(), 2);
}

TEST_F(Menus, MenuBarKeys) {
  model_window *w = window(10, 60);
  make({"File", "Edit", "View"});
  struct Case {
    int key;
    int result;
  } cases[] = {
      {KEY_ENTER, KEY_END},     {KEY_SCROLL, KEY_SCROLL}, {KEY_HELP, KEY_HELP},
      {KEY_LEFT, KEY_LEFT},     {KEY_DOWN, KEY_DOWN},     {KEY_ESCAPE, KEY_ESCAPE},
      {KEY_DOUBLE_CLICK, KEY_DOUBLE_CLICK},               {'v', 2},
  };
  for (const Case& c : cases) {
    bridge.keys = {c.key};
    EXPECT_EQ(menu_bar_select(w, items.data(), count(), 0, 1, 0), c.result) << c.key;
  }
  EXPECT_TRUE(w->flags & WIN_MENU_BAR);
  // Drawn without a current item.
  bridge.keys = {KEY_ESCAPE};
  waits.clear();
  menu_bar_select(w, items.data(), count(), 0, 1, 0);
  for (size_t i = 1; i < waits[0].size(); ++i)
    EXPECT_EQ(waits[0][i].find("0x5"), std::string::npos) << waits[0][i];
  // A focus move on no item gives -19; a letter no item has beeps.
  bridge.keys = {'q', KEY_FOCUS_MOVED};
  input().click_id = 0;
  EXPECT_EQ(menu_bar_select(w, items.data(), count(), 0, 1, 0), KEY_FOCUS_MOVED);
  EXPECT_EQ(bridge.count("beep"), 1);
}

TEST_F(Menus, ItemsAboveTheUsersLevelAreNeitherDrawnNorReached) {
  user_profile().security_level = 3;
  model_window *w = window(10, 60);
  make({"Open", "Purge", "Print"});
  items[1].min_level = 5;
  bridge.keys = {KEY_RIGHT, KEY_ENTER};
  EXPECT_EQ(button_row_select(w, items.data(), count(), 0, 1, 0), 2);
  EXPECT_EQ(find_display_object(w, OBJ_BUTTON, 2, -1, -1), nullptr);
  bridge.keys = {'p', 'p', KEY_ENTER};  // only Print has the letter: chosen at once
  EXPECT_EQ(button_row_select(w, items.data(), count(), 0, 1, 0), 2);
  EXPECT_EQ(bridge.keys.size(), 2u);
  // The layout moves the current item to the first the user may see.
  bridge.keys = {KEY_ENTER};
  EXPECT_EQ(menu_select(w, items.data(), count(), 1, 1, 0), 2);
  // No item the user may see: -1 at once, no wait.
  for (auto& it : items) it.min_level = 9;
  waits.clear();
  EXPECT_EQ(menu_select(w, items.data(), count(), 0, 1, 0), -1);
  EXPECT_EQ(button_row_select(w, items.data(), count(), 0, 1, 0), -1);
  EXPECT_EQ(menu_bar_select(w, items.data(), count(), 0, 1, 0), -1);
  EXPECT_TRUE(waits.empty());
}

TEST_F(Menus, RedrawingAnItemChangesItsButtonInPlace) {
  model_window *w = window(10, 60);
  make({"One", "Two"});
  draw_menu_items(w, items.data(), count(), 0, 1, 8);
  bridge.calls.clear();
  draw_menu_item(w, items.data(), 0, ITEM_NORMAL, 1, 8);
  draw_menu_item(w, items.data(), 1, ITEM_CHOSEN, 1, 8);
  draw_menu_item(w, items.data(), 1, ITEM_CURRENT, 1, 8);
  EXPECT_EQ(bridge.calls, (Strings{"update 3 mode 3 0x1800 21 1 &One",
                                   "update 3 mode 1 0x1800 21 5 &Two",
                                   "update 3 mode 3 0x800 21 5 &Two"}));
  EXPECT_EQ(objects(w).size(), 2u);
}

}  // namespace
