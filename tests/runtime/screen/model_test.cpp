// The character-screen model: placing, reusing and replacing objects,
// lookups, changes, clearing, texts, boxes, freeing windows, and what
// reaches the bridge.
#include <gtest/gtest.h>

#include <string>

#include "tests/runtime/screen/screen_fixture.h"

using namespace kor;
using Strings = std::vector<std::string>;

// Drives the window and object model directly and watches it from two sides. objects(w) lists a
// window's objects, oldest first, as type, place and size, where 1 is a field, 2 a text, 3 a
// button, 4 a box and 5 a region; bridge.calls holds what was passed on to the front end, in
// order. Placing an object may reuse, free or clip, so returned pointers are compared as well as
// lists. A text object gets its control only with its first text, so tests of bridge calls set
// texts first and often clear the recorded calls before the step they check.
TEST_F(ScreenModel, ATextAtAFieldsPlaceReusesTheField) {
  model_window *w = window();
  // The last four arguments are height, width, row and column: 1, 8, 2, 3 is listed as "1 2,3
  // 1x8".
  display_object *f = new_display_object(OBJ_FIELD, w, 0, DF_BOLD, 1, 8, 2, 3);
  display_object *t = new_display_object(OBJ_TEXT, w, 0, DF_UNDERLINE, 1, 8, 2, 3);
  EXPECT_EQ(t, f);
  EXPECT_EQ(f->type, OBJ_FIELD);
  EXPECT_EQ(f->flags & DF_ATTR_MASK, 0u);  // bold is not asked for: only it is cleared
  new_display_object(OBJ_TEXT, w, 0, DF_UNDERLINE, 1, 8, 2, 3);
  EXPECT_EQ(f->flags & DF_ATTR_MASK, DF_UNDERLINE);  // nothing to clear: the new ones set
  EXPECT_EQ(objects(w), Strings{"1 2,3 1x8"});
}

TEST_F(ScreenModel, AFieldOverATextFreesItAndKeepsBoxesAndButtons) {
  model_window *w = window();
  new_display_object(OBJ_TEXT, w, 0, 0, 1, 6, 4, 0);
  // draw_box() takes row and column before height and width, the other way round from
  // new_display_object().
  draw_box(w, 0, 3, 1, 3, 12);
  new_display_object(OBJ_BUTTON, w, 7, 0, 1, 6, 4, 8);
  // Columns 2 to 11 of row 4 meet the text (0 to 5), the button (8 to 13) and the box around them;
  // only the text is freed.
  new_display_object(OBJ_FIELD, w, 0, 0, 1, 10, 4, 2);
  EXPECT_EQ(objects(w), (Strings{"4 3,1 3x12", "3 4,8 1x6", "1 4,2 1x10"}));
}

TEST_F(ScreenModel, AlignmentUnderTheAnchorFlag) {
  model_window *w = window();
  // Under the anchor the column is a reference point for the ten-wide text. Right-aligned at 20 it
  // covers 11 to 20; centred it starts at 20 - 5 = 15. Right-aligned at 5 it would start at -4, so
  // four columns are cut and 0 to 5 remain, six wide.
  struct Case {
    uint32_t flags;
    int percent, column;
    std::string expect;
  } cases[] = {
      {DF_ANCHOR | DF_RIGHT, 0, 5, "2 0,0 1x6"},     // right-aligned, cut at column 0
      {DF_ANCHOR | DF_RIGHT, 0, 20, "2 0,11 1x10"},
      {DF_ANCHOR | DF_CENTRED, 0, 20, "2 0,15 1x10"},
      {DF_ANCHOR | DF_RIGHT, 50, 2, "2 0,0 1x10"},  // a percentage keeps the width
      {DF_RIGHT, 0, 5, "2 0,5 1x10"},                 // no anchor: placed as given
  };
  for (const Case& c : cases) {
    display_object *o = new_display_object_full(OBJ_TEXT, w, 0, c.flags, 1, 10, 0, c.column,
                                                c.percent, 0, 0);
    EXPECT_EQ(objects(w).back(), c.expect);
    // The anchor only steers the placing; the object keeps the resolved column, not the flag.
    EXPECT_EQ(o->flags & DF_ANCHOR, 0u);
    // The cases share one window. Without this, the centred text at 15 to 24 would be placed over
    // the one before it at 11 to 20.
    clear_window(w);
  }
}

TEST_F(ScreenModel, TextsWrapAtNewlinesAndBelowTheLastRow) {
  model_window *w = window(3, 20);
  print_at(w, 0, 1, 4, "one\ntwo");
  EXPECT_EQ(objects(w), (Strings{"2 1,4 1x3", "2 2,0 1x3"}));
  clear_window(w);
  // Row 2 is the last of three, so the part after the newline goes on at row 0. It starts at
  // column 0, not under the column 4 given.
  print_at(w, 0, 2, 4, "last\nfirst");
  EXPECT_EQ(objects(w), (Strings{"2 2,4 1x4", "2 0,0 1x5"}));
  clear_window(w);
  print_at(w, 0, 0, 0, "\tab");  // a tab at the start moves four columns
  EXPECT_EQ(objects(w), Strings{"2 0,4 1x2"});
}

TEST_F(ScreenModel, ABlankTextClearsAndMakesNoObject) {
  model_window *w = window();
  print_at(w, 0, 1, 2, "abc");
  print_at(w, 0, 1, 10, "x");
  // Six blanks reach columns 0 to 5: "abc" at 2 to 4 goes and "x" at 10 stays. The cursor moves on
  // to 6 although no object is made.
  print_at(w, 0, 1, 0, "      ");
  EXPECT_EQ(objects(w), Strings{"2 1,10 1x1"});
  EXPECT_EQ(w->cursor_column, 6);
  print_at(w, DF_BOLD, 1, 10, " ");  // with flags: a text of one blank
  EXPECT_EQ(objects(w), Strings{"2 1,10 1x1"});
  // The list reads the same as before, so only the flags show that the blank has taken the place
  // of "x".
  EXPECT_EQ(w->newest->flags, DF_BOLD);
}

TEST_F(ScreenModel, ClearingModes) {
  // Mode 1 removes what lies wholly within the area, and -1 also what merely overlaps it. The text
  // left of the area survives each mode.
  struct Case {
    int mode;
    Strings left;
  } cases[] = {
      // Mode 0 blanks the field, removes the unframed text and the button,
      // keeps the framed text blanked and what sticks out.
      {0, {"2 1,0 1x3", "1 1,10 1x5", "2 2,10 1x4", "2 3,3 1x20"}},
      {1, {"2 1,0 1x3", "2 3,3 1x20"}},
      {-1, {"2 1,0 1x3"}},
  };
  for (const Case& c : cases) {
    model_window *w = window();
    new_display_object(OBJ_TEXT, w, 0, 0, 1, 3, 1, 0);            // left of the area
    set_display_text(new_display_object(OBJ_FIELD, w, 0, DF_BOLD, 1, 5, 1, 10), "data", 0);
    new_display_object(OBJ_TEXT, w, 0, DF_FRAME_MASK & 1, 1, 4, 2, 10);
    new_display_object(OBJ_TEXT, w, 0, 0, 1, 4, 2, 16);
    new_display_object(OBJ_BUTTON, w, 3, 0, 1, 4, 3, 12);
    new_display_object(OBJ_TEXT, w, 0, 0, 1, 20, 3, 3);          // sticks out left
    // The area is row, column, height and width: rows 1 to 3, columns 5 to 24. The last text
    // covers 3 to 22 and so sticks out by two columns.
    clear_window_area(w, 1, 5, 3, 20, c.mode);
    EXPECT_EQ(objects(w), c.left) << c.mode;
    if (c.mode == 0) {
      // Blanking takes the field's bold and its text but not the object, so a lookup by place must
      // still find it.
      display_object *f = find_display_object(w, OBJ_FIELD, 0, 1, 10);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->flags & DF_ATTR_MASK, 0u);
      char buf[8];
      EXPECT_EQ(get_display_text(f, buf, sizeof buf), 0);  // an empty text
    }
    free_window(w);
  }
}

TEST_F(ScreenModel, ANullWindowIsTheDefaultWindowForClearing) {
  print_at(nullptr, 0, 2, 2, "abc");
  // Printing to a null window has made the default window; clearing with null below must reach
  // this same one.
  model_window *d = model().default_window;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->height, kScreenRows - 1);
  EXPECT_EQ(d->width, kScreenColumns);
  clear_window_area(nullptr, 2, 0, 1, 10, 1);
  EXPECT_EQ(d->oldest, nullptr);
}

TEST_F(ScreenModel, NoBoxOverTheWholeWindow) {
  model_window *w = window(5, 20);
  // Neither the full-size box nor the one of height 0 makes an object; one row less than the
  // window is enough for a box to be kept.
  draw_box(w, 0, 0, 0, 5, 20);
  draw_box(w, 0, 0, 0, 0, 20);
  EXPECT_EQ(w->oldest, nullptr);
  draw_box(w, 0, 0, 0, 4, 20);
  EXPECT_EQ(objects(w), Strings{"4 0,0 4x20"});
}

TEST_F(ScreenModel, LookupByIdFallsBackToTheNewestUnlessLoose) {
  model_window *w = window();
  display_object *a = new_display_object(OBJ_BUTTON, w, 9, DF_LOOSE, 1, 4, 1, 1);
  // A loose one is no fallback: placing the id elsewhere makes a new one.
  display_object *b = new_display_object(OBJ_BUTTON, w, 9, 0, 1, 4, 2, 1);
  EXPECT_NE(a, b);
  // A lookup tries the place first, where a loose object still counts, and then falls back to the
  // newest one with the id that is not loose. A place of -1, -1 leaves only the fallback.
  EXPECT_EQ(find_display_object(w, OBJ_BUTTON, 9, 1, 1), a);      // by place
  EXPECT_EQ(find_display_object(w, OBJ_BUTTON, 9, 7, 7), b);      // the newest by id
  EXPECT_EQ(find_display_object(w, OBJ_BUTTON, 9, -1, -1), b);    // any place
  // Placing the id again finds it by id and keeps its place.
  EXPECT_EQ(new_display_object(OBJ_BUTTON, w, 9, 0, 1, 4, 6, 6), b);
  EXPECT_EQ(b->row, 2);
  // With both buttons loose, a place where neither stands has nothing to fall back to.
  b->flags |= DF_LOOSE;
  EXPECT_EQ(find_display_object(w, OBJ_BUTTON, 9, 7, 7), nullptr);
}

TEST_F(ScreenModel, FreeingAWindowFreesItsChildrenFirst) {
  model_window *w = window();
  model_window *child = new_window(w, WIN_ENDS_ESCAPE, 3, 10, 1, 1);
  show_window(child, "child");
  set_display_text(new_display_object(OBJ_TEXT, child, 0, 0, 1, 2, 0, 0), "c", 0);
  set_display_text(new_display_object(OBJ_TEXT, w, 0, 0, 1, 2, 0, 0), "p", 0);
  screen_state().forced_escape = -1;
  bridge.calls.clear();
  free_window(w);
  // Each window gives three calls: a flag change, the removal of its text's control, and its own
  // destruction last.
  EXPECT_EQ(bridge.calls, (Strings{"flags 0 0x40000000", "remove 2", "destroy",
                                   "flags 0 0x40000000", "remove 2", "destroy"}));
  EXPECT_EQ(screen_state().forced_escape, 0);  // the flagged window ended the escape
  EXPECT_EQ(model().root->first_child, nullptr);
}

TEST_F(ScreenModel, HidingAFlaggedWindowEndsTheEscape) {
  model_window *w = window(5, 10, 0, 0, WIN_ENDS_ESCAPE);
  screen_state().forced_escape = -1;
  set_window_flags(w, 0, WIN_HIDDEN);
  EXPECT_EQ(screen_state().forced_escape, 0);
  // The flag is used up: it goes from the window when the escape ends.
  EXPECT_EQ(w->flags & WIN_ENDS_ESCAPE, 0u);
}

TEST_F(ScreenModel, ControlMadeAtTheFirstTextAndChangesGoThroughUpdate) {
  model_window *w = window();
  display_object *o = new_display_object(OBJ_TEXT, w, 0, 0, 1, 5, 1, 1);
  bridge.calls.clear();
  EXPECT_EQ(o, change_display_object(o, 0, DF_BOLD, -1, -1, "x"));  // no control yet
  EXPECT_TRUE(bridge.calls.empty());
  // The first text creates the control; later texts go out as "display" and changes as "update",
  // with mode, flags, place and text as given. The -1, -1 asks for no move, so the same control is
  // kept.
  set_display_text(o, "Hi", 0);
  set_display_text(o, "Ho", 1);
  change_display_object(o, 2, DF_BOLD, -1, -1, nullptr);
  change_display_object(o, 4, 0, -1, -1, "Ho");
  EXPECT_EQ(bridge.calls, (Strings{"create 2 Hi", "display 2 Ho focus",
                                   "update 2 mode 2 0x80 -1 -1 (null)",
                                   "update 2 mode 4 0x0 -1 -1 Ho"}));
  EXPECT_EQ(o->flags & DF_BOLD, 0u);
}

TEST_F(ScreenModel, AMovePlacesTheObjectAgain) {
  model_window *w = window();
  display_object *o = new_display_object(OBJ_FIELD, w, 0, 0, 1, 5, 1, 1);
  set_display_text(o, "a", 0);
  new_display_object(OBJ_TEXT, w, 0, 0, 1, 3, 4, 3);  // stands where it goes
  // The old field stays in the list and a new one is placed at columns 2 to 6 of row 4, which
  // frees the text at 3 to 5. Callers must go on with the returned pointer.
  display_object *moved = change_display_object(o, 1, 0, 4, 2, "a");
  EXPECT_EQ(objects(w), (Strings{"1 1,1 1x5", "1 4,2 1x5"}));
  EXPECT_NE(moved, o);
  EXPECT_EQ(change_display_object(moved, 1, 0, 4, 2, nullptr), moved);  // same place: no move
}

TEST_F(ScreenModel, BatchModeKeepsTheBridgeOut) {
  screen_state().batch_mode = true;
  model_window *w = new_window(nullptr, 0, 5, 20, 0, 0);
  show_window(w, "x");
  display_object *o = new_display_object(OBJ_TEXT, w, 0, 0, 1, 5, 1, 1);
  set_display_text(o, "", 0);
  change_display_object(o, 0, DF_BOLD, -1, -1, nullptr);
  set_window_flags(w, 0, WIN_MENU);
  draw_box(w, 0, 1, 1, 3, 3);
  clear_window(w);
  char buf[8] = "";
  // Nobody can answer in batch mode, so both ways of reading return -1 instead of waiting.
  EXPECT_EQ(input_at(w, 0, 0, 0, buf, 5), -1);
  EXPECT_EQ(get_window_key(w), -1);
  free_window(w);
  EXPECT_EQ(bridge.calls, (Strings{"drain", "drain"}));
  screen_state().batch_mode = false;
}

TEST_F(ScreenModel, OutOfRangeInputIsClipped) {
  model_window *w = new_window(nullptr, 0, 300, 999, -1, -1);
  EXPECT_EQ(w->height, 255);
  EXPECT_EQ(w->width, 255);
  EXPECT_EQ(w->row * 1000 + w->column, 0);
  model_window *c = new_window(nullptr, 0, 5, 20, -3, -7);  // negative: centred
  // Row and column are folded into one number: 9030 is row 9, column 30, where the column is (80 -
  // 20) / 2.
  EXPECT_EQ(c->row * 1000 + c->column, 9030);
  display_object *o = new_display_object(OBJ_TEXT, c, 0, 0, 400, 900, -1, -1);
  EXPECT_EQ(o->height * 1000 + o->width, 255255);
  std::string long_line(2000, 'x');
  EXPECT_EQ(print_line_at(w, 0, 0, 0, long_line.c_str(), 2000), 255);
  EXPECT_EQ(w->newest->width, 255);
  // Larger than the 511 expected, so that the limit seen is the model's and not the buffer's. The
  // object keeps more text than its 255 columns can show.
  char buf[600];
  EXPECT_EQ(get_display_text(w->newest, buf, sizeof buf), 511);  // the text cut to 511
}

TEST_F(ScreenModel, AnInputInAWindowNeverShownGivesEscape) {
  model_window *w = new_window(nullptr, 0, 5, 20, 0, 0);  // no front-end window
  EXPECT_EQ(get_window_key(w), -1);
}

TEST_F(ScreenModel, MayTakeFocusAfterABackgroundStart) {
  // Starting one millisecond ahead keeps the value off 0, which is what it holds once the wait is
  // over. After 4999 ms only 4998 count and focus is refused; two more make 5000 and it is
  // granted.
  child_programs().background_start_ms = gui().clock_ms() + 1;
  rec.gui.advance(4999);
  EXPECT_FALSE(bridge.may_take_focus());
  rec.gui.advance(2);
  EXPECT_TRUE(bridge.may_take_focus());
  EXPECT_EQ(child_programs().background_start_ms, 0);
}

TEST_F(ScreenModel, ScreenSizeTakesValuesWithinTheLimits) {
  init_root_window();
  // Height and width are judged separately: 30 rows are taken while 300 columns are refused. The
  // next call refuses 0 rows and takes 100 columns, which gives 30 * 1000 + 100.
  set_screen_size(30, 300);
  EXPECT_EQ(model().root->height, 30);
  EXPECT_EQ(model().root->width, 1);  // above the limit: kept
  set_screen_size(0, 100);
  EXPECT_EQ(model().root->height * 1000 + model().root->width, 30100);
}

TEST_F(ScreenModel, HelpTopicFromThePath) {
  model_window *w = window();
  // The topic joins the last directory, the file name without its extension and the name given;
  // the drive and the higher directories are dropped.
  set_window_help_topic(w, "C:\\apps\\sales\\orders.op6", "entry");
  EXPECT_EQ(w->help_topic, "sales/orders/entry");
  set_window_help_topic(w, "/x/y/z", "other");
  EXPECT_EQ(w->help_topic, "sales/orders/entry");  // kept once set
}

TEST_F(ScreenModel, ColumnStops) {
  // The column map belongs to no window, so earlier marks have to go before the test sets its own.
  clear_column_map();
  mark_columns(130, 5);
  // A mark's first column holds 1 and the next one 2, which is how a start is told from a column
  // inside a mark.
  EXPECT_EQ(column_map_entry(130), 1);
  EXPECT_EQ(column_map_entry(131), 2);
  mark_columns(0, 3);
  mark_columns(10, 10);
  mark_columns(12, 2);   // inside a wider one: no stop
  // Covers columns 8 to 11 and so swallows the start at 10: the saved stops have 8 but no 10.
  mark_columns(8, 4);    // covers the start of one marked earlier
  // Starts at -1 and at 132 leave nothing in the saved stops.
  mark_columns(-1, 4);
  mark_columns(132, 1);
  model_window *w = window();
  display_object *region = new_display_object(OBJ_REGION, w, 5, 0, 3, 40, 2, 0);
  save_column_stops(region);
  EXPECT_EQ(region->aux, (std::vector<unsigned char>{0, 0, 0, 0, 8, 130, 0, 0, 0, 0, 0}));
}

TEST_F(ScreenModel, InsertingARegionLineMovesRowsAndCentresTheIndicator) {
  model_window *w = window();
  display_object *region = new_display_object(OBJ_REGION, w, 5, 0, 3, 20, 2, 0);
  set_display_text(new_display_object(OBJ_FIELD, w, 0, 0, 1, 4, 2, 1), "a", 0);
  set_display_text(new_display_object(OBJ_FIELD, w, 0, 0, 1, 4, 3, 1), "b", 0);
  set_display_text(new_display_object(OBJ_FIELD, w, 0, 0, 1, 4, 4, 1), "c", 0);
  // A null text is enough to give the region a control.
  set_display_text(region, nullptr, 0);
  bridge.calls.clear();
  scroll_region_rows(w, nullptr, 2, 4, 0);
  // c on the last row went; a and b moved down one row; the first row is empty.
  EXPECT_EQ(objects(w), (Strings{"5 2,0 3x20", "1 3,1 1x4", "1 4,1 1x4"}));
  // Reading the text back at row 4 shows that "b" moved along with its field from row 3; the list
  // above holds only places and sizes.
  char buf[8];
  get_display_text(find_display_object(w, OBJ_FIELD, 0, 4, 1), buf, sizeof buf);
  EXPECT_STREQ(buf, "b");
  EXPECT_EQ(bridge.calls.back(), "scroll 50");
}

TEST_F(ScreenModel, RegionCurrentRowMarksTheRowsFields) {
  model_window *w = window();
  display_object *region = new_display_object(OBJ_REGION, w, 5, 0, 3, 20, 2, 0);
  display_object *f = new_display_object(OBJ_FIELD, w, 0, 0, 1, 4, 3, 1);
  display_object *out = new_display_object(OBJ_FIELD, w, 0, 0, 1, 4, 3, 30);
  set_region_current_row(w, nullptr, 3);
  // For a region this member holds the current row, counted in the window and not from the
  // region's top; 0 means none.
  EXPECT_EQ(region->width_percent, 3);
  EXPECT_NE(f->flags & DF_REGION_ROW, 0u);
  EXPECT_EQ(out->flags & DF_REGION_ROW, 0u);  // outside the region's columns
  set_region_current_row(w, nullptr, -1);
  EXPECT_EQ(region->width_percent, 0);
  EXPECT_EQ(f->flags & DF_REGION_ROW, 0u);
}

// A front end repaints a row when it is told, at once: by then the row's
// fields carry their mark (or have lost it).
TEST_F(ScreenModel, RegionRowsAreRepaintedAfterTheirFieldsAreMarked) {
  model_window *w = window();
  display_object *region = new_display_object(OBJ_REGION, w, 5, 0, 3, 20, 2, 0);
  display_object *f = new_display_object(OBJ_FIELD, w, 0, 0, 1, 4, 3, 1);
  // Region and field both get their text before the calls are cleared, so that only the marking is
  // recorded below.
  set_display_text(region, nullptr, 0);
  set_display_text(f, "a", 0);
  bridge.calls.clear();
  set_region_current_row(w, nullptr, 3);
  // Stops the test here if calls are lacking, since front() and back() on an empty vector are
  // undefined.
  ASSERT_GE(bridge.calls.size(), 2u);
  EXPECT_EQ(bridge.calls.back(), "mark 3");
  EXPECT_NE(bridge.calls.front(), "mark 3");  // the field's redisplay came first
  bridge.calls.clear();
  // No field stands on row 4, so the two marks come last, the row being left before the row being
  // entered.
  set_region_current_row(w, nullptr, 4);  // the old row 3 and the new row 4
  EXPECT_EQ(bridge.calls.back(), "mark 4");
  EXPECT_EQ(bridge.calls[bridge.calls.size() - 2], "mark 3");
}
