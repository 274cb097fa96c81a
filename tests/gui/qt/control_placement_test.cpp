// Placement of display objects with fixed cell metrics, caption fitting
// with a fixed measure, and the font-slot table.
#include <gtest/gtest.h>

#include <QApplication>

#include "gui/qt/controls/font_slots.h"
#include "gui/qt/controls/placement.h"
#include "gui/qt/qt_app.h"
#include "gui/qt/screen_geometry.h"

using namespace kor;
using namespace kor::qt;

namespace {

// Places display objects on a model window with fixed cell metrics, so that each expected pixel
// can be worked out by hand and no control is created. add() builds an object and links it into
// the window's list, through which place_object can find touching neighbours, and the replace
// callback places such a neighbour again and counts it. Results are read from the object's pixel
// and layout fields. The Fitting tests use the same fixture but pass fit_caption a made-up measure
// instead of a font; the last test needs a running application, because it makes real fonts.
struct Placement : testing::Test {
  model_window w;
  std::vector<std::unique_ptr<display_object>> objects;
  // A cell is 8 pixels wide and 20 high, so column 10, row 2 starts at 80, 40. The metrics are not
  // const, because some tests change them or add a picture_size function.
  control_metrics m{8, 20, 16, 16, 8, 16, 17};
  int replaced = 0;
  // Passes itself on, so an object placed again may ask for its own neighbours in turn. The chain
  // ends only when a placement asks for nothing more.
  replace_fn replace = [this](display_object *o) {
    ++replaced;
    place_object(o, m, replace);
  };
  int bound = 0;  // stands for a control

  display_object *add(uint8_t type, int column, int row, int width, int height = 1,
                      uint32_t flags = 0) {
    auto o = std::make_unique<display_object>();
    o->window = &w;
    o->type = type;
    o->column = column;
    o->row = row;
    o->width = width;
    o->height = height;
    // The d fields repeat the cell position and can hold fractions; the rounding test sets dcolumn
    // to a part of a cell.
    o->dcolumn = column;
    o->drow = row;
    o->dwidth = width;
    o->dheight = height;
    o->flags = flags;
    o->control = &bound;
    // Links the new object to the previous newest one before w.newest is overwritten.
    o->older = w.newest;
    if (w.newest) w.newest->newer = o.get();
    w.newest = o.get();
    if (!w.oldest) w.oldest = o.get();
    // Moving the pointer does not move the object, so the links made above stay valid. The vector
    // owns the objects; the window's list only points at them.
    objects.push_back(std::move(o));
    return w.newest;
  }
};

TEST_F(Placement, AOneCellFieldWithoutFrameBitsIsSunkenAndAtLeast16Wide) {
  display_object *f = add(OBJ_FIELD, 10, 2, 1);
  place_object(f, m, replace);
  EXPECT_EQ(f->pixel_x, 80);
  EXPECT_EQ(f->pixel_y, 40);
  EXPECT_EQ(f->pixel_width, 16);  // 8 + 4 + 2, raised to 16
  EXPECT_EQ(f->pixel_height, 20);
}

TEST_F(Placement, AFieldTouchedOnItsRightIsNotWidened) {
  display_object *f = add(OBJ_FIELD, 10, 2, 3, 1, DF_ON_GRID);
  place_object(f, m, replace);
  int alone = f->pixel_width;
  EXPECT_EQ(alone, 4 * 8);  // widened by one cell (flag 4 now set)
  // The field covers columns 10 to 12, so a text starting at 13 touches its right side. The width
  // drops from 32 (24 and one cell) to 28 (24 and 4).
  display_object *n = add(OBJ_TEXT, 13, 2, 5);
  (void)n;
  place_object(f, m, replace);
  EXPECT_TRUE(f->layout_flags & LF_RIGHT_TOUCH);
  EXPECT_EQ(f->pixel_width, 24 + 4);  // neither widened by a cell nor by 2
  EXPECT_LT(f->pixel_width, alone);
}

TEST_F(Placement, AFieldOnAColumnStopOfItsRegionLosesOnePixel) {
  display_object *r = add(OBJ_REGION, 2, 2, 30, 5);
  // The field below starts at column 4, two columns inside this region at column 2, and 2 is among
  // these values.
  r->aux = {0, 0, 0, 0, 2, 12, 20, 0};
  // The region goes first, since the field's position is worked out from the region's pixel
  // position.
  place_object(r, m, replace);
  display_object *f = add(OBJ_FIELD, 4, 3, 8, 1, DF_LOOSE);
  place_object(f, m, replace);
  EXPECT_EQ(f->pixel_width, 64 - 1);
  // The field's position is relative to the region: 4 * 8 = 32 across the window, less the
  // region's left and 4 more.
  EXPECT_EQ(f->pixel_x, 32 - (r->pixel_x + 4));
  EXPECT_EQ(f->pixel_y, 60 - (r->pixel_y + 3) + 2);
  EXPECT_EQ(f->pixel_height, 19);
  m.M = m.W;  // the same widths: nothing lost
  place_object(f, m, replace);
  EXPECT_EQ(f->pixel_width, 64);
}

TEST_F(Placement, ARightAlignedAnchoredFieldEndsAtTheRightOfItsCell) {
  for (int width : {3, 7, 12}) {
    display_object *f = add(OBJ_FIELD, 30, 1, width, 1, DF_ANCHOR | DF_RIGHT);
    place_object(f, m, replace);
    // Column 30 runs from 240 to 248. The field ends at 248 whatever its width and grows to the
    // left.
    EXPECT_EQ(f->pixel_x + f->pixel_width, 31 * 8) << width;
  }
}

TEST_F(Placement, TouchingPromptAndFieldReplaceEachOtherOnce) {
  display_object *field = add(OBJ_FIELD, 7, 1, 10);
  // Covers columns 2 to 6, so it ends where the field at column 7 begins. Placing it sets the
  // touch flags on both and places the field once more.
  display_object *name = add(OBJ_TEXT, 2, 1, 5, 1, 0x1);
  place_object(name, m, replace);
  EXPECT_EQ(replaced, 1);
  EXPECT_TRUE(field->layout_flags & LF_LEFT_TOUCH);
  EXPECT_TRUE(name->layout_flags & LF_RIGHT_TOUCH);
  EXPECT_FALSE(field->layout_flags & LF_REPLACE);
  // Once the flags are settled, placing either one again must not trigger the other; otherwise the
  // two could keep replacing each other.
  replaced = 0;
  place_object(name, m, replace);
  place_object(field, m, replace);
  EXPECT_EQ(replaced, 0);
  EXPECT_TRUE(field->layout_flags & LF_LEFT_TOUCH);
  EXPECT_TRUE(name->layout_flags & LF_RIGHT_TOUCH);
}

TEST_F(Placement, RoundingHasItsThreshold) {
  // A value a hair under one half already rounds up, which ordinary rounding would not do:
  // 2.49999998 gives 3, while 2.49999997 still gives 2.
  EXPECT_EQ(near_cells(2.49999998), 3);
  EXPECT_EQ(near_cells(2.49999997), 2);
  display_object *b = add(OBJ_BUTTON, 0, 0, 1);
  b->dcolumn = 0.49999998 / 8;  // W * column = 0.49999998: rounds up
  place_object(b, m, replace);
  EXPECT_EQ(b->pixel_x, 1);
  b->dcolumn = 0.49999997 / 8;
  place_object(b, m, replace);
  EXPECT_EQ(b->pixel_x, 0);
}

TEST_F(Placement, ABoxRunsFromCentreToCentrePlusTwo) {
  display_object *b = add(OBJ_BOX, 3, 4, 2, 3);
  place_object(b, m, replace);
  // Columns 3 and 4 have their centres at 28 and 36, 8 apart, and 2 is added for a width of 10.
  // Down the rows the centres are 90 and 130, so the height is 40 + 2.
  EXPECT_EQ(b->pixel_x, 24 + 4);
  EXPECT_EQ(b->pixel_width, 8 + 2);
  EXPECT_EQ(b->pixel_y, 80 + 10);
  EXPECT_EQ(b->pixel_height, 40 + 2);
}

// A picture as placement sees it: its pixel size.
struct fake_picture {
  int width, height;
};

// Matches the picture_size callback, so placement can ask for a size without a real image. The
// pointer must be to a fake_picture, as the cast is not checked.
bool fake_size(const void *picture, int& width, int& height) {
  auto *p = static_cast<const fake_picture *>(picture);
  width = p->width;
  height = p->height;
  return true;
}

TEST_F(Placement, AOneCellImageButtonTakesItsPictureSize) {
  m.picture_size = fake_size;
  fake_picture icon{24, 22}, pushed{24, 22};
  struct row {
    bool with_pushed;
    // With one picture the button is 4 larger each way, 28 x 26; with a pushed picture too it is
    // exactly the picture's 24 x 22.
    int width, height;
  } rows[] = {{false, 24 + 4, 22 + 4}, {true, 24, 22}};
  for (const row& r : rows) {
    display_object *b = add(OBJ_BUTTON, 5, 2, 1);
    b->pictures[0] = &icon;
    b->pictures[1] = r.with_pushed ? &pushed : nullptr;
    place_object(b, m, replace);
    EXPECT_EQ(b->pixel_x, 40) << r.with_pushed;
    EXPECT_EQ(b->pixel_width, r.width) << r.with_pushed;
    EXPECT_EQ(b->pixel_height, r.height) << r.with_pushed;
  }
  // Without pictures a button is 6 wider than its cells.
  display_object *plain = add(OBJ_BUTTON, 5, 2, 6);
  place_object(plain, m, replace);
  EXPECT_EQ(plain->pixel_width, 48 + 6);
}

TEST_F(Placement, ALargerImageButtonKeepsThePicturesAspect) {
  m.picture_size = fake_size;
  fake_picture wide{40, 10}, tall{10, 40};
  display_object *b = add(OBJ_BUTTON, 0, 0, 10, 2);  // 80 x 40
  b->pictures[0] = &wide;
  place_object(b, m, replace);
  EXPECT_EQ(b->pixel_width, 80);
  EXPECT_EQ(b->pixel_height, 20);  // the height shrinks to 80 * 10 / 40
  b->pictures[0] = &tall;
  // Starts again from the cells: the 80 x 20 left by the first placement could not give 10 x 40.
  place_object(b, m, replace);
  EXPECT_EQ(b->pixel_width, 10);   // the width shrinks to 40 * 10 / 40
  EXPECT_EQ(b->pixel_height, 40);
  b->flags |= DF_STRETCH;  // stretched: the cells whole
  place_object(b, m, replace);
  EXPECT_EQ(b->pixel_width, 80);
  EXPECT_EQ(b->pixel_height, 40);
}

TEST_F(Placement, APictureGrowsToItsImageWithinTheWindow) {
  m.picture_size = fake_size;
  // The window's size sets the clipping. At column 45 the picture starts at 360 and would end at
  // 410, so 40 of its 50 pixels remain; at row 9 it starts at 180 and 20 of its 30 remain.
  w.pixel_width = 400;
  w.pixel_height = 200;
  fake_picture image{50, 30};
  struct row {
    int column, row, width, height;
    uint32_t flags;
    int px_width, px_height;
  } rows[] = {
      {2, 1, 1, 1, 0, 50, 30},              // one cell: the picture's size
      {2, 1, 1, 1, 0x2, 54, 34},            // sunken: 4 more
      {2, 1, 1, 1, 0x1, 52, 32},            // border: 2 more
      {2, 1, 10, 3, 0, 80, 60},             // holds the picture: its cells
      {2, 1, 10, 1, 0, 80, 20},             // one row too low for it: its cells
      {45, 1, 1, 1, 0, 400 - 360, 30},      // clipped to the window's right
      {2, 9, 1, 1, 0, 50, 200 - 180},       // and bottom
  };
  for (const row& r : rows) {
    display_object *p = add(OBJ_PICTURE, r.column, r.row, r.width, r.height, r.flags);
    p->pictures[0] = &image;
    place_object(p, m, replace);
    EXPECT_EQ(p->pixel_width, r.px_width) << r.column << "," << r.row << " " << r.width;
    EXPECT_EQ(p->pixel_height, r.px_height) << r.column << "," << r.row << " " << r.width;
  }
  // Without a picture the cells stand.
  display_object *empty = add(OBJ_PICTURE, 2, 1, 1, 1);
  place_object(empty, m, replace);
  EXPECT_EQ(empty->pixel_width, 8);
  EXPECT_EQ(empty->pixel_height, 20);
}

// A measure that scales a fixed width and height with the percentage.
measure_fn scaled(int width, int height) {
  // Captures by value, so the function can be used after scaled() returns. Whole-number division
  // rounds down.
  return [width, height](int p) { return QSize(width * p / 100, height * p / 100); };
}

struct Fitting : Placement {};

TEST_F(Fitting, AnUpperCaseCaptionIsReducedIn5PercentSteps) {
  display_object *o = add(OBJ_TEXT, 0, 0, 10, 1, 0x2);
  o->pixel_width = 84;  // room 80
  std::vector<int> asked;
  // Records each percentage asked for. The caption measures 100 at full size and needs 80, so the
  // steps stop at 80, the first that fits.
  auto measure = [&](int p) {
    asked.push_back(p);
    return QSize(100 * p / 100, 16 * p / 100);
  };
  EXPECT_EQ(fit_caption(o, "TOTALS DUE", measure), 80);
  EXPECT_EQ(asked, (std::vector<int>{100, 95, 90, 85, 80}));
  EXPECT_TRUE(o->layout_flags & LF_FONT_REDUCED);
  // Too wide even at 70%: the floor is taken, never below.
  std::vector<int> floor_asked;
  auto wide = [&](int p) {
    floor_asked.push_back(p);
    // Still 210 wide at 70%, far over the room of 80.
    return QSize(3 * p, 16);
  };
  EXPECT_EQ(fit_caption(o, "TOTALS DUE", wide), 70);
  EXPECT_EQ(floor_asked.back(), 70);
  // The same caption with one lower-case letter stays whole.
  EXPECT_EQ(fit_caption(o, "TOTALs DUE", scaled(300, 16)), 100);
  EXPECT_FALSE(o->layout_flags & LF_FONT_REDUCED);
}

TEST_F(Fitting, AStepUnder75PercentOfTheHeightIsSkipped) {
  display_object *o = add(OBJ_TEXT, 0, 0, 10, 1, 0x1);
  o->pixel_width = 52;  // room 50
  // Heights fall faster than widths: 80% and below are under 75% high.
  auto measure = [](int p) { return QSize(60 * p / 100, p >= 85 ? 16 : 11); };
  EXPECT_EQ(fit_caption(o, "ABCDEF", measure), 85);
}

TEST_F(Fitting, OnlyFramedOneRowPromptsOfAtMost20CellsAreFitted) {
  EXPECT_FALSE(fits_caption(add(OBJ_TEXT, 0, 0, 10)));
  EXPECT_TRUE(fits_caption(add(OBJ_TEXT, 0, 0, 10, 1, 0x4)));
  EXPECT_FALSE(fits_caption(add(OBJ_TEXT, 0, 0, 21, 1, 0x4)));
  EXPECT_FALSE(fits_caption(add(OBJ_TEXT, 0, 0, 10, 2, 0x4)));
  // The limits on frame, width and rows are for prompts: this field has no frame bits and 40 cells
  // and is still fitted.
  EXPECT_TRUE(fits_caption(add(OBJ_FIELD, 0, 0, 40)));
}

TEST(FontSlots, TwelveSetsGrowTheTableFrom10To20) {
  // QApplication keeps references to argc and argv as long as it lives, so they must outlast this
  // function.
  static int argc = 1;
  static char name[] = "slots_test";
  static char *argv[] = {name, nullptr};
  ASSERT_TRUE(start_application(argc, argv, false));
  // Empties the table first, so the slot numbers below start at 1 whatever ran before.
  free_font_slots();
  display_object o;
  o.type = OBJ_TEXT;
  const uint32_t attrs[] = {DF_BOLD, DF_ITALIC, DF_UNDERLINE, DF_FIXED_PITCH};
  std::vector<int> slots;
  for (int i = 0; i < 12; ++i) {
    // Three widths (70, 80, 90) with four attributes each give twelve different sets.
    o.width_percent = static_cast<int16_t>(70 + 10 * (i / 4));
    o.flags = attrs[i % 4];
    slots.push_back(select_font_slot(&o));
    // After nine sets, slots 1 to 9 are taken and slot 0 is kept for the plain font, so the table
    // is exactly full at 10. The next set makes it grow to 20.
    if (i == 8) {
      EXPECT_EQ(font_slots().size(), 10u);
    }
  }
  EXPECT_EQ(font_slots().size(), 20u);
  EXPECT_EQ(slots.front(), 1);
  EXPECT_EQ(slots.back(), 12);
  QFont bold = font_of_slot(slots[0]);
  EXPECT_TRUE(bold.bold());
  EXPECT_TRUE(font_of_slot(slots[1]).italic());
  // The same set again takes its slot again.
  o.width_percent = 70;
  o.flags = DF_BOLD;
  EXPECT_EQ(select_font_slot(&o), 1);
  // No width and no attributes select slot 0 without taking a new one.
  o.width_percent = 0;
  o.flags = 0;
  EXPECT_EQ(select_font_slot(&o), 0);
  free_font_slots();
  EXPECT_TRUE(font_slots().empty());
}

}  // namespace
