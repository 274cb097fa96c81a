// The screen window's geometry with fixed metrics: cells to pixels with
// the frame, the stored size, the nine places and the work area; and the
// screen fonts measured from the built-in descriptions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>

#include "gui/qt/screen_fonts.h"
#include "gui/qt/screen_geometry.h"
#include "runtime/base/platform/settings.h"

using namespace kor;
using namespace kor::qt;

namespace {

// Checks the path from a window's size and place in cells to its pixel rectangle, then the fonts
// from which real cell sizes are measured. cell_geometry computes size and place,
// apply_stored_size adds extra pixels, and place_window or full_screen_geometry moves the result.
// The geometry tests pass in these fixed metrics, so their numbers do not depend on installed
// fonts or a real screen. The ScreenFonts tests do need a QApplication and the installed faces.
const screen_metrics kCell{7, 9, 16, 16, 20, 14};
const frame_metrics kFrame{4, 3, 18, 16, 1024, 768};

// Sizes and places are doubles because a window may cover part of a cell; rounding happens only
// once they are turned into pixels.
model_window cells(double rows, double columns, double row = 0, double column = 0,
                   uint32_t flags = 0) {
  model_window w;
  w.dheight = rows;
  w.dwidth = columns;
  w.drow = row;
  w.dcolumn = column;
  w.flags = flags;
  return w;
}

TEST(ScreenGeometry, CellsToPixelsWithTheFrame) {
  window_geometry g = cell_geometry(cells(23, 80, 2, 10), kCell, kFrame);
  // 80 columns of 7 make 560 and the frame adds 16; 23 rows of 20 make 460 and the frame adds 12
  // plus 18. The place is in plain cells without the frame: 10 * 7 and 2 * 20.
  EXPECT_EQ(g.pixel_width, 560 + 4 * 4);
  EXPECT_EQ(g.pixel_height, 460 + 4 * 3 + 18);
  EXPECT_EQ(g.x, 70);
  EXPECT_EQ(g.y, 40);
  // 40.5 * 7 is 283.5, which rounds up to 284 before the frame is added.
  EXPECT_EQ(cell_geometry(cells(1, 40.5), kCell, kFrame).pixel_width, 284 + 16);
  // Fixed-pitch cells: the width from Wf, the place from W.
  g = cell_geometry(cells(1, 10, 0, 10, WIN_SECOND_CELLS), kCell, kFrame);
  EXPECT_EQ(g.pixel_width, 90 + 16);
  EXPECT_EQ(g.x, 70);
  // A scroll bar widens the window by its width.
  EXPECT_EQ(cell_geometry(cells(1, 10, 0, 0, WIN_SCROLL_BAR), kCell, kFrame).pixel_width,
            70 + 16 + 16);
}

TEST(ScreenGeometry, TheRoundingTakesHalvesUp) {
  EXPECT_EQ(near_cells(283.5), 284);
  // A value a hair under the half still goes up, so a floating-point error in a product cannot
  // cost a pixel. The tolerance lies between 0.00000002, accepted here, and 0.0001, refused on the
  // next line.
  EXPECT_EQ(near_cells(2.49999998), 3);
  EXPECT_EQ(near_cells(2.4999), 2);
  EXPECT_EQ(near_cells(0), 0);
  EXPECT_EQ(near_cells(7.0), 7);
}

TEST(ScreenGeometry, TheStoredSizeOnlyEnlarges) {
  const struct { const char *text; int extra_width, extra_height; } cases[] = {
      {"100/100", 0, 0},      // smaller than the computed size: nothing
      {"900", 900 - 576, 0},  // no "/": only the width
      {"900/600", 900 - 576, 600 - 490},
      {"576/490", 0, 0},
      {"abc", 0, 0},
      {"", 0, 0},
      {"700/x", 700 - 576, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case needs a new geometry, since the extras stay in it. The computed pixel size is left
    // alone and the surplus is kept beside it: 900 stored against 576 gives 324 extra.
    window_geometry g = cell_geometry(cells(23, 80), kCell, kFrame);
    ASSERT_EQ(g.pixel_width, 576);
    ASSERT_EQ(g.pixel_height, 490);
    apply_stored_size(g, parse_window_size(c.text));
    EXPECT_EQ(g.extra_width, c.extra_width);
    EXPECT_EQ(g.extra_height, c.extra_height);
    EXPECT_EQ(g.total_width(), 576 + c.extra_width);
  }
  EXPECT_EQ(window_size_text(640, 480), "640/480");
}

TEST(ScreenGeometry, TheNinePlacesOfTheWorkArea) {
  work_area a = get_work_area(1000, 700, 0, 560, 4);
  EXPECT_EQ(a.left, 0);
  // The edges are the last pixels inside the area, so a width of 1000 ends at 999.
  EXPECT_EQ(a.right, 999);
  EXPECT_EQ(a.bottom, 699);
  const struct { int code, x, y; } places[] = {
      {1, 0, 0},     {2, 349, 0},   {3, 699, 0},   {4, 0, 249},   {5, 349, 249},
      {6, 699, 249}, {7, 0, 499},   {8, 349, 499}, {9, 699, 499},
  };
  // The codes run row by row from the top left. With a 300 by 200 window, the right column is 999
  // - 300 = 699, the middle is half of that cut to 349, and the bottom row is 699 - 200 = 499.
  for (const auto& p : places) {
    SCOPED_TRACE(p.code);
    window_geometry g;
    g.pixel_width = 300;
    g.pixel_height = 200;
    g.x = g.y = 123;  // the cell place does not count
    place_window(g, p.code, a);
    EXPECT_EQ(g.x, p.x);
    EXPECT_EQ(g.y, p.y);
  }
}

// The window is centred in the space between its cell place and the far edges: 100 + (999 - 100 -
// 300) / 2 = 399 and 100 + (699 - 100 - 200) / 2 = 299. When that would overrun, it is pulled back
// to 697 and 498, slightly short of the flush 699 and 499.
TEST(ScreenGeometry, CodeZeroCentresRightOfAndBelowTheCellPlace) {
  work_area a = get_work_area(1000, 700, 0, 560, 4);
  const struct { int x, y, code, to_x, to_y; } cases[] = {
      {100, 100, 0, 399, 299},
      {800, 600, 0, 697, 498},  // it would pass R and B: pulled back inside
      {100, 100, 42, 399, 299}, // any other code is code 0
  };
  for (const auto& c : cases) {
    window_geometry g;
    g.pixel_width = 300;
    g.pixel_height = 200;
    g.x = c.x;
    g.y = c.y;
    place_window(g, c.code, a);
    EXPECT_EQ(g.x, c.to_x) << c.x;
    EXPECT_EQ(g.y, c.to_y) << c.y;
  }
  // Beside a tree pane 200 wide.
  work_area beside = get_work_area(1000, 700, 200, 560, 4);
  EXPECT_EQ(beside.left, 200);
  window_geometry g;
  g.pixel_width = 300;
  g.pixel_height = 200;
  g.x = g.y = 100;
  place_window(g, 0, beside);
  // The cell place counts from the pane's right side, so the pane is taken off the free width and
  // added back at the end: 100 + 199 + 200 = 499.
  EXPECT_EQ(g.x, 100 + (999 - 200 - 100 - 300) / 2 + 200);
  // A wide tree leaves the default screen width and two frames free.
  EXPECT_EQ(get_work_area(1000, 700, 900, 560, 4).left, 999 - 568);
  // The room kept free is 560 + 2 * 4 = 568. On a 500 wide area 499 - 568 is negative, so the left
  // edge stops at 0.
  EXPECT_EQ(get_work_area(500, 700, 300, 560, 4).left, 0);
}

TEST(ScreenGeometry, NegativeResultsBecomeZero) {
  work_area a = get_work_area(1000, 700, 0, 560, 4);
  // The window is larger than the area, so centring and right alignment both go negative, as 999 -
  // 1500 does for code 3. Stopping at 0 keeps its top left corner in view.
  for (int code : {0, 3, 5, 9}) {
    window_geometry g;
    g.pixel_width = 1500;
    g.pixel_height = 900;
    g.x = g.y = 10;
    place_window(g, code, a);
    EXPECT_EQ(g.x, 0) << code;
    EXPECT_EQ(g.y, 0) << code;
  }
}

TEST(ScreenGeometry, FullScreenIsTheScreenWithItsFrame) {
  window_geometry g = cell_geometry(cells(23, 80, 3, 3), kCell, kFrame);
  // An extra left from a stored size must not show in the full-screen total.
  g.extra_width = 50;
  full_screen_geometry(g, kFrame);
  EXPECT_EQ(g.x, 0);
  EXPECT_EQ(g.y, 0);
  EXPECT_EQ(g.total_width(), 1024 + 16);
  // Only the 12 of the frame is added to the height, without the 18 that an ordinary window also
  // gets.
  EXPECT_EQ(g.total_height(), 768 + 12);
}

TEST(ScreenGeometry, TheWindowsKey) {
  // Slashes in the window's name become key levels; an empty second argument adds no level, a
  // given one is appended as the last.
  EXPECT_EQ(window_settings_key("orders/cust/main", ""),
            "HKEY_CURRENT_USER\\Software\\KORVEL\\ScreenSettings\\orders\\cust\\main");
  EXPECT_EQ(window_settings_key("orders/cust/main", "Mine"),
            "HKEY_CURRENT_USER\\Software\\KORVEL\\ScreenSettings\\orders\\cust\\main\\Mine");
}

struct ScreenFonts : testing::Test {
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv for as long as it lives, so they are static.
    static int argc = 1;
    static char name[] = "fonts_test";
    static char *argv[] = {name, nullptr};
    // Qt allows one application object per process, so an existing one is reused.
    if (!qApp) new QApplication(argc, argv);
  }
};

TEST_F(ScreenFonts, TheBuiltInDescriptionsAreTheLiberationFaces) {
  set_default_fonts(1024);
  QFont normal = font_from_description(settings().font_norm);
  // QFontInfo reports the face really matched, not the one asked for, so this needs the Liberation
  // fonts installed.
  EXPECT_EQ(QFontInfo(normal).family(), "Liberation Sans");
  EXPECT_LE(QFontMetrics(normal).height(), 15);
  EXPECT_GT(QFontMetrics(normal).height(), 10);
  QFont fixed = font_from_description(settings().font_fixed);
  EXPECT_EQ(QFontInfo(fixed).family(), "Liberation Mono");
  EXPECT_TRUE(QFontInfo(fixed).fixedPitch());
  EXPECT_LE(QFontMetrics(fixed).height(), 16);

  // The fonts are built after set_default_fonts has filled the settings, and the metrics below are
  // compared with fresh measurements of those same fonts.
  create_screen_fonts();
  const screen_metrics& m = fonts().metrics;
  QFontMetrics n(fonts().normal), f(fonts().fixed);
  EXPECT_EQ(m.W, n.horizontalAdvance(QLatin1Char('M')) - 1);  // variable pitch: "M" less 1
  EXPECT_EQ(m.Wf, f.averageCharWidth());                        // fixed pitch: the average
  EXPECT_EQ(m.T, n.height() + n.leading());
  EXPECT_EQ(m.Tf, f.height() + f.leading());
  // A row is 4 pixels taller than its line of text.
  EXPECT_EQ(m.H, m.T + 4);
  EXPECT_EQ(m.M, n.maxWidth());
  EXPECT_EQ(fonts().bold.weight(), QFont::Bold);
}

TEST_F(ScreenFonts, HeightsAndWeightsOfADescription) {
  font_description d;
  d.face = "Times New Roman";
  // The sign selects the meaning: -20 gives a pixel size of exactly 20, while +20 limits ascent
  // plus descent to 20, which calls for a smaller font.
  d.height = -20;  // the character height: the pixel size
  d.weight = 700;
  QFont f = font_from_description(d);
  EXPECT_EQ(QFontInfo(f).family(), "Liberation Serif");
  EXPECT_EQ(f.pixelSize(), 20);
  EXPECT_EQ(f.weight(), QFont::Bold);
  d.height = 20;  // the cell height: the font fits it
  EXPECT_LE(QFontMetrics(font_from_description(d)).height(), 20);
}

}  // namespace
