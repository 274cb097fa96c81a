// What a screen window paints, read back from images: framed boxes pixel
// for pixel, the background left alone under a picture that covers it,
// prompts in their alignment, pictures from the cache (shared by exact
// name, fitted or stretched, unreadable ones none), and a scroll
// region's current row repainted at once in the review colours.
#include "tests/gui/qt/qt_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QMdiArea>
#include <QScreen>

#include "gui/qt/mdi_frame.h"
#include "gui/qt/picture_cache.h"
#include "gui/qt/screen_fonts.h"
#include "gui/qt/screen_paint.h"
#include "gui/qt/screen_wnd.h"
#include "tests/support/install.h"

using namespace kor;
using namespace kor::qt;

namespace {

// Paints screen objects and compares single pixels with the colours expected there. The Painting
// tests call the drawing functions directly on a window and object held by the fixture, and paint
// onto magenta, so a pixel that is still magenta was never touched. The RegionRows tests build
// shown windows and read them back from the screen or from a widget's grab. Both work on global
// state, the screen colours and the picture cache, so colours are put back after a change and
// cache counts are compared with the count at the start.
const QRgb kMagenta = qRgb(255, 0, 255);

// RGB32 has no transparency, so pixel() returns opaque values that compare directly with those of
// qRgb.
QImage blank(int w, int h) {
  QImage im(w, h, QImage::Format_RGB32);
  im.fill(kMagenta);
  return im;
}

QRgb rgb_of(colorref c) { return qcolour(c).rgb(); }

struct Painting : testing::Test {
  // SetUp links o to this window and to text by address, so a test only fills in fields and needs
  // no model calls to create anything.
  model_window w;
  display_object o;
  frontend::control_record text;
  void SetUp() override {
    // QApplication needs argc and argv for as long as it lives, which is longer than this call;
    // hence the statics.
    static int argc = 1;
    static char name[] = "paint_test";
    static char *argv[] = {name, nullptr};
    ASSERT_TRUE(start_application(argc, argv, false));
    o.window = &w;
    o.control = &text;
  }
  void TearDown() override { screen_colours() = default_colours(); }
  // Sets only the type. Flags, colours and text are whatever the test last put into o, so they
  // carry over from one call to the next within a test.
  QImage paint_box(const QRect& r, int w = 60, int h = 60) {
    QImage im = blank(w, h);
    QPainter p(&im);
    o.type = OBJ_BOX;
    draw_box(p, &o, r);
    return im;
  }
};

TEST_F(Painting, AOneCellWideBoxIsAVerticalEtchedLine) {
  o.type = OBJ_BOX;
  o.column = 2;
  o.row = 1;
  o.width = 1;
  o.height = 3;
  QRect r = object_rect(&o);
  const screen_metrics& m = fonts().metrics;
  // The line stands in the middle of its cell, two pixels wide, from the middle of the first row
  // to just past the middle of the last. With cells of 8 by 16 that is x 20, y 24 and height 48 -
  // 14 = 34, so it ends at y 57, where the last row's middle is 56.
  EXPECT_EQ(r, QRect(2 * m.W + m.W / 2, m.H + m.H / 2, 2, 3 * m.H - (m.H - 2)));
  QImage im = paint_box(r, 10 * m.W, 6 * m.H);
  // Halfway down, well away from the ends of the line.
  int L = r.left(), mid = r.top() + r.height() / 2;
  EXPECT_EQ(im.pixel(L, mid), qRgb(128, 128, 128));
  EXPECT_EQ(im.pixel(L + 1, mid), qRgb(255, 255, 255));
  EXPECT_EQ(im.pixel(L - 1, mid), kMagenta);
  EXPECT_EQ(im.pixel(L + 2, mid), kMagenta);
}

TEST_F(Painting, EtchedSunkenAndFilledBoxesPixelForPixel) {
  // The samples at y 15 and x 20 keep clear of the corners, where the lines of two sides meet.
  QRect r(10, 10, 20, 12);  // L 10, T 10, R 29, B 21
  QImage etched = paint_box(r);
  EXPECT_EQ(etched.pixel(10, 15), qRgb(128, 128, 128));  // left, grey
  EXPECT_EQ(etched.pixel(11, 15), qRgb(255, 255, 255));  // and white beside it
  EXPECT_EQ(etched.pixel(20, 10), qRgb(128, 128, 128));  // top
  EXPECT_EQ(etched.pixel(20, 11), qRgb(255, 255, 255));
  EXPECT_EQ(etched.pixel(28, 15), qRgb(128, 128, 128));  // right: R - 1 grey, R white
  EXPECT_EQ(etched.pixel(29, 15), qRgb(255, 255, 255));
  EXPECT_EQ(etched.pixel(20, 20), qRgb(128, 128, 128));  // bottom: B - 1 grey, B white
  EXPECT_EQ(etched.pixel(20, 21), qRgb(255, 255, 255));
  EXPECT_EQ(etched.pixel(20, 15), kMagenta);            // inside untouched

  // Sunken boxes have two rings: outside, light grey at left and top and white at right and
  // bottom; inside, dark grey at left and the normal background at right.
  o.flags = 2;
  QImage sunken = paint_box(r);
  EXPECT_EQ(sunken.pixel(10, 15), qRgb(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(sunken.pixel(20, 10), qRgb(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(sunken.pixel(29, 15), qRgb(255, 255, 255));
  EXPECT_EQ(sunken.pixel(20, 21), qRgb(255, 255, 255));
  EXPECT_EQ(sunken.pixel(11, 15), qRgb(0x80, 0x80, 0x80));
  EXPECT_EQ(sunken.pixel(28, 15), rgb_of(screen_colours().normal.background));
  EXPECT_EQ(sunken.pixel(20, 15), kMagenta);  // no background: no fill

  // The low five bits are blue and 31 comes out as 255. The inner ring is still dark grey at x 11,
  // so the fill does not cover the frame.
  o.background = 0x8000 | 31;
  QImage filled_sunken = paint_box(r);
  EXPECT_EQ(filled_sunken.pixel(11, 15), qRgb(0x80, 0x80, 0x80));
  EXPECT_EQ(filled_sunken.pixel(20, 15), qRgb(0, 0, 255));
  o.flags = 0;
  // Red sits from bit 10 up. The background set above is still in force, so the box gets a red
  // outline one pixel wide and blue directly inside it.
  o.foreground = 0x8000 | 31 << 10;
  QImage filled = paint_box(r);
  EXPECT_EQ(filled.pixel(10, 15), qRgb(255, 0, 0));  // the pen's rectangle
  EXPECT_EQ(filled.pixel(29, 21), qRgb(255, 0, 0));
  EXPECT_EQ(filled.pixel(11, 15), qRgb(0, 0, 255));
}

TEST_F(Painting, ABoxTitleStandsOneCellInAndHalfALineUpUnclipped) {
  o.type = OBJ_BOX;
  text.text = "Customer details";
  const screen_metrics& m = fonts().metrics;
  QRect r(4, 30, 3 * m.W, 40);  // narrower than its title
  QImage im = paint_box(r, 400, 100);
  // Finds the rightmost and topmost pixel in exactly the title's colour; blended edge pixels do
  // not count. If no title is drawn, right stays -1 and the first check fails.
  int right = -1, top = 1000;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x)
      if (im.pixel(x, y) == rgb_of(screen_colours().dim.text)) {
        right = std::max(right, x);
        top = std::min(top, y);
      }
  EXPECT_GT(right, r.right() + m.W);  // on past the box
  EXPECT_GE(top, 30 - m.T / 2);
  // The title's ground is opaque, from one cell in.
  EXPECT_EQ(im.pixel(4 + m.W, 30 - m.T / 2), rgb_of(screen_colours().normal.background));
  // One pixel left of the title's ground nothing is painted, because the box's own top edge runs
  // lower, at y 30.
  EXPECT_EQ(im.pixel(4 + m.W - 1, 30 - m.T / 2), kMagenta);
}

TEST_F(Painting, ARightAlignedPromptEndsAtItsRightEdgeAndAmpersandsStay) {
  o.type = OBJ_TEXT;
  o.flags = DF_WINDOWLESS | DF_RIGHT;
  text.text = "Name";
  QRect r(10, 5, 200, 20);
  // Gives the leftmost and rightmost painted column, or 1000 and -1 when nothing was painted.
  auto inked = [&](const QImage& im) {
    int left = 1000, right = -1;
    for (int y = 0; y < im.height(); ++y)
      for (int x = 0; x < im.width(); ++x)
        if (im.pixel(x, y) != kMagenta) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    return std::make_pair(left, right);
  };
  auto draw = [&] {
    QImage im = blank(260, 40);
    QPainter p(&im);
    draw_windowless_prompt(p, &o, r);
    return im;
  };
  auto right_aligned = inked(draw());
  EXPECT_LE(right_aligned.second, r.right());
  // Glyphs may have a little empty space at their side, so the ink may end up to 3 pixels short of
  // the edge: between 206 and 209 here.
  EXPECT_GE(right_aligned.second, r.right() - 3);
  // The ink starts past x 110, so the text is not also drawn from the left.
  EXPECT_GT(right_aligned.first, r.left() + 100);
  o.flags = DF_WINDOWLESS;  // left: transparent, from the left edge
  auto left = inked(draw());
  EXPECT_LE(left.first, r.left() + 3);
  text.text = "A&B";
  auto with_ampersand = inked(draw());
  text.text = "AB";
  auto without = inked(draw());
  // Taken as a shortcut mark, the ampersand would vanish and both texts would be about equally
  // wide. The extra width shows that it is drawn.
  EXPECT_GT(with_ampersand.second - with_ampersand.first, without.second - without.first + 3);
  // An opaque one fills its text's ground.
  o.flags = DF_WINDOWLESS | DF_ATTR1;
  QImage opaque = draw();
  // It is enough that one pixel along y 8 has the reverse background, since the letters cover an
  // unknown part of that line.
  bool ground = false;
  for (int x = 0; x < opaque.width(); ++x)
    ground |= opaque.pixel(x, 8) == rgb_of(screen_colours().reverse.background);
  EXPECT_TRUE(ground);
}

// A picture file of w x h pixels in one colour.
std::string picture_file(const kor_test::TempDir& dir, const char *name, int w, int h,
                         QRgb colour = qRgb(0, 128, 0)) {
  // One flat colour in a lossless format, so painted pixels can be compared exactly, even after
  // scaling.
  QImage im(w, h, QImage::Format_RGB32);
  im.fill(colour);
  std::string path = dir.file(name);
  // EXPECT_TRUE, because ASSERT_TRUE cannot be used in a function that returns a value.
  EXPECT_TRUE(im.save(QString::fromStdString(path), "PNG"));
  return path;
}

TEST_F(Painting, APictureThatCoversTheWindowIsNotPaintedOver) {
  kor_test::TempDir dir;
  // Twice as wide as high, so in the object's 100 by 100 pixels it is fitted to 100 by 50, with 25
  // free rows above and below.
  cached_picture *pic = load_picture(picture_file(dir, "wide.png", 200, 100));
  ASSERT_TRUE(pic);
  w.height = 5;
  w.width = 10;
  o.type = OBJ_PICTURE;
  o.flags = DF_WINDOWLESS;
  o.pictures[0] = static_cast<frontend::picture_record *>(pic);
  o.pixel_width = 100;
  o.pixel_height = 100;
  // Oldest and newest are the same object: a list of one.
  w.oldest = w.newest = &o;
  QImage covered = blank(100, 100);
  {
    QPainter p(&covered);
    paint_window(p, &w, QRect(0, 0, 100, 100));
  }
  EXPECT_EQ(covered.pixel(50, 5), kMagenta);         // above the fitted picture: not erased
  EXPECT_EQ(covered.pixel(50, 50), qRgb(0, 128, 0));  // the picture
  // The same object in a larger area no longer covers it, so the background is painted, also in
  // the free strip above the picture.
  QImage partial = blank(200, 200);
  {
    QPainter p(&partial);
    paint_window(p, &w, QRect(0, 0, 200, 200));
  }
  EXPECT_EQ(partial.pixel(50, 5), rgb_of(screen_colours().normal.background));
  EXPECT_EQ(partial.pixel(150, 150), rgb_of(screen_colours().normal.background));
  // The same five-bit form as the box colours: 16 in the red bits comes out as 128.
  w.background = 0x8000 | 16 << 10;  // the window's own background
  QImage own = blank(200, 200);
  {
    QPainter p(&own);
    paint_window(p, &w, QRect(0, 0, 200, 200));
  }
  EXPECT_EQ(own.pixel(150, 150), qRgb(128, 0, 0));
  // The object and the window let go before release_picture gives up the only reference, so
  // nothing still points to the picture when it is freed.
  o.pictures[0] = nullptr;
  w.oldest = w.newest = nullptr;
  release_picture(pic);
}

TEST_F(Painting, PicturesAreSharedByTheirExactName) {
  kor_test::TempDir dir;
  std::string path = picture_file(dir, "logo.png", 20, 10);
  // The cache is shared by the whole program, so counts are taken relative to this one.
  int before = cached_pictures();
  // Loading the same name twice gives one entry with two references, and it takes two releases to
  // remove it.
  cached_picture *a = load_picture(path);
  cached_picture *b = load_picture(path);
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(cached_pictures(), before + 1);
  QSize size;
  EXPECT_TRUE(picture_size(a, size));
  EXPECT_EQ(size, QSize(20, 10));
  release_picture(a);
  EXPECT_TRUE(picture_size(a, size));  // one release leaves it
  release_picture(b);
  // For a picture no longer in the cache the call returns false and also sets the size to 0 by 0,
  // overwriting the 20 by 10 read before.
  EXPECT_FALSE(picture_size(a, size));  // the second frees it
  EXPECT_EQ(size, QSize(0, 0));
  EXPECT_EQ(cached_pictures(), before);
  // Names differing in case are two entries (both name the same file here).
  std::string upper = dir.file("LOGO.png");
  QFile::copy(QString::fromStdString(path), QString::fromStdString(upper));
  cached_picture *c = load_picture(path), *d = load_picture(upper);
  ASSERT_TRUE(c && d);
  EXPECT_NE(c, d);
  EXPECT_EQ(cached_pictures(), before + 2);
  frontend::picture_record never;
  release_picture(&never);  // never loaded: nothing
  EXPECT_EQ(cached_pictures(), before + 2);
  release_picture(c);
  release_picture(d);
  EXPECT_EQ(cached_pictures(), before);
  EXPECT_EQ(load_picture(""), nullptr);
}

TEST_F(Painting, APictureIsFittedKeepingItsShapeOrStretched) {
  // The smaller scale wins and the spare space is split evenly. 200 by 100 is halved to 100 by 50,
  // leaving 50 rows, 25 of them above. 100 by 200 becomes 50 by 100, and its left edge is 10 + 25
  // = 35.
  EXPECT_EQ(fitted_area(QSize(200, 100), QRect(0, 0, 100, 100)), QRect(0, 25, 100, 50));
  EXPECT_EQ(fitted_area(QSize(100, 200), QRect(10, 0, 100, 100)), QRect(35, 0, 50, 100));
  kor_test::TempDir dir;
  cached_picture *pic = load_picture(picture_file(dir, "wide.png", 200, 100));
  ASSERT_TRUE(pic);
  QRect area(0, 0, 100, 100);
  QImage fitted = blank(100, 100), stretched = blank(100, 100);
  {
    QPainter p(&fitted);
    // The two calls differ only in the last argument, which turns stretching on. The result is the
    // area painted, rows 25 to 74 here; the pixels on both sides of those limits are checked
    // below.
    EXPECT_EQ(draw_picture(nullptr, p, pic, &area, true, false), QRect(0, 25, 100, 50));
  }
  {
    QPainter p(&stretched);
    EXPECT_EQ(draw_picture(nullptr, p, pic, &area, true, true), area);
  }
  EXPECT_EQ(fitted.pixel(50, 24), kMagenta);
  EXPECT_EQ(fitted.pixel(50, 25), qRgb(0, 128, 0));
  EXPECT_EQ(fitted.pixel(50, 74), qRgb(0, 128, 0));
  EXPECT_EQ(fitted.pixel(50, 75), kMagenta);
  for (QPoint at : {QPoint(0, 0), QPoint(99, 99), QPoint(50, 5)})
    EXPECT_EQ(stretched.pixel(at), qRgb(0, 128, 0));
  release_picture(pic);
}

TEST_F(Painting, TheResolutionAFileRecordsScalesItsPixelSize) {
  QImage im(100, 50, QImage::Format_RGB32);
  im.fill(Qt::red);
  int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchX());
  // Qt wants dots per metre, so dots per inch are divided by 0.0254: at 96 to the inch, 192 /
  // 0.0254 is about 7559.
  im.setDotsPerMeterX(qRound(dpi * 2 / 0.0254));  // twice the screen's
  im.setDotsPerMeterY(qRound(dpi * 2 / 0.0254));
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  ASSERT_TRUE(im.save(&out, "PNG"));
  // With the bytes given, an empty name is accepted; without them it loads nothing.
  cached_picture *pic = load_picture("", &bytes);
  ASSERT_TRUE(pic);
  QSize size;
  ASSERT_TRUE(picture_size(pic, size));
  // Twice the screen's resolution halves the size, from 100 by 50 to 50 by 25. The tolerance of 1
  // allows for rounding to whole dots per metre.
  EXPECT_NEAR(size.width(), 50, 1);
  EXPECT_NEAR(size.height(), 25, 1);
  release_picture(pic);
}

TEST_F(Painting, UnreadablePicturesGiveNone) {
  kor_test::TempDir dir;
  int before = cached_pictures();
  // A placeable metafile header and records: no reader knows it.
  std::string wmf = dir.file("chart.wmf");
  // key, handle, box, inch, reserved, checksum: 22 bytes
  static const char header[] = "\xD7\xCD\xC6\x9A\0\0\0\0\0\0\x10\0\x10\0\x60\0\0\0\0\0\0\0";
  // The length is given because the header contains zero bytes that would end a plain C string;
  // the - 1 drops the terminator the compiler adds.
  kor_test::write_file(wmf, std::string(header, sizeof header - 1) + std::string(64, '\x03'));
  EXPECT_EQ(load_picture(wmf), nullptr);
  std::string whole = kor_test::read_file(picture_file(dir, "whole.png", 64, 64));
  std::string cut = dir.file("cut.png");
  // Half a file still begins like a proper PNG, so this checks that damaged data is refused as a
  // whole and not shown in part.
  kor_test::write_file(cut, whole.substr(0, whole.size() / 2));
  EXPECT_EQ(load_picture(cut), nullptr);
  EXPECT_EQ(load_picture(dir.file("missing.png")), nullptr);
  EXPECT_EQ(cached_pictures(), before);  // nothing remembered: the next try reads again
}

TEST_F(Painting, TheProgramsOwnBitmapsAndNoOthers) {
  QPixmap mark = load_bitmap_resource(132);
  ASSERT_FALSE(mark.isNull());
  EXPECT_EQ(mark.size(), QSize(96, 32));
  EXPECT_EQ(mark.toImage().pixel(6, 6), qRgb(0, 0, 128));
  // An unknown number gives a null pixmap.
  EXPECT_TRUE(load_bitmap_resource(99999).isNull());
}

// A scroll region's current row on a shown screen window.
struct RegionRows : QtRun {};

TEST_F(RegionRows, MarkingARowRepaintsItAtOnceInTheReviewColours) {
  // Has to come first, since new_window below takes model().root as the parent.
  init_root_window();
  model_window *w = new_window(model().root, 0, 8, 30, 2, 2);
  show_window(w, "Lines");
  display_object *region = new_display_object(OBJ_REGION, w, 5, 0, 3, 20, 2, 0);
  // The region covers rows 2 to 4 and the field stands in row 3, so it belongs to the row that is
  // marked later.
  display_object *f = new_display_object(OBJ_FIELD, w, 0, DF_LOOSE, 1, 6, 3, 1);
  set_display_text(region, nullptr, 0);
  set_display_text(f, "AB", 0);
  main_frame()->showNormal();
  for (int i = 0; i < 3; ++i) pump_pending();
  ScreenWnd *s = screen_of(w);
  ASSERT_TRUE(s && s->isVisible());
  // Near the field's right end and past the text AB, so the sample meets the background and no
  // letter. It is mapped to the top-level window because that is what gets grabbed.
  QPoint at = s->mapTo(s->QWidget::window(), object_rect(f).topLeft() + QPoint(object_rect(f).width() - 3, 2));
  // Reads what is on the screen. The widget's own grab would paint it afresh and so hide a repaint
  // that never happened.
  auto shown = [&] {
    return QGuiApplication::primaryScreen()->grabWindow(s->QWidget::window()->winId()).toImage().pixel(at);
  };
  EXPECT_EQ(shown(), rgb_of(screen_colours().dataaltrow.background));
  // The frame's caption carries no icon of Qt's: a transparent one.
  ASSERT_TRUE(s->frame());
  QImage icon = s->frame()->windowIcon().pixmap(16, 16).toImage();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(qAlpha(icon.pixel(8, 8)), 0);
  // The row is counted in the window, so 3 is the field's row. Since no events run before the
  // grab, the repaint has to take place inside the call.
  set_region_current_row(w, nullptr, 3);  // no event handled after it
  EXPECT_EQ(shown(), rgb_of(screen_colours().datareview.background));
  // With -1 no row is current, and the field returns to its ordinary colour.
  set_region_current_row(w, nullptr, -1);
  EXPECT_EQ(shown(), rgb_of(screen_colours().dataaltrow.background));
  EXPECT_TRUE(s->QWidget::window()->grab().save(
      QString::fromStdString(kor_test::screen_picture("region-row.png"))));
}

TEST_F(RegionRows, TheMainWindowsBackgroundPictureShowsWhileNoScreenDoes) {
  kor_test::TempDir dir;
  std::string path = picture_file(dir, "back.png", 40, 30, qRgb(200, 30, 30));
  // Resets the shared record of screens, so none left from an earlier test counts as showing.
  screens() = screen_windows{};
  MainFrame *f = main_frame();
  f->showNormal();
  f->resize(600, 400);
  int before = cached_pictures();
  ASSERT_TRUE(f->set_background(path));
  EXPECT_EQ(cached_pictures(), before + 1);
  for (int i = 0; i < 3; ++i) pump_pending();
  QWidget *vp = f->area()->viewport();
  QImage shown = vp->grab().toImage();
  EXPECT_EQ(shown.pixel(vp->width() / 2, vp->height() / 2), qRgb(200, 30, 30));
  // The picture is 40 wide and reaches 20 pixels from the centre. At 25 its colour must be absent,
  // which rules out stretching and tiling.
  EXPECT_NE(shown.pixel(vp->width() / 2 - 25, vp->height() / 2), qRgb(200, 30, 30));
  EXPECT_TRUE(f->grab().save(QString::fromStdString(kor_test::screen_picture("background.png"))));
  // Another picture releases the first; an empty name removes it.
  ASSERT_TRUE(f->set_background(""));
  EXPECT_EQ(f->background_picture(), nullptr);
  EXPECT_EQ(cached_pictures(), before);
}

TEST_F(RegionRows, ChangedColoursRepaintEveryScreenAndItsFrame) {
  init_root_window();
  model_window *w = new_window(model().root, 0, 4, 20, 2, 2);
  show_window(w, "Colours");
  main_frame()->showNormal();
  for (int i = 0; i < 3; ++i) pump_pending();
  ScreenWnd *s = screen_of(w);
  ASSERT_TRUE(s && s->frame());
  // The window has no objects, so the point 5, 5 shows plain background.
  auto shown = [&] {
    return QGuiApplication::primaryScreen()->grabWindow(s->QWidget::window()->winId()).toImage()
        .pixel(s->mapTo(s->QWidget::window(), QPoint(5, 5)));
  };
  EXPECT_EQ(shown(), qRgb(192, 192, 192));
  screen_colours().normal.background = make_rgb(244, 244, 232);
  // Changing the colour table alone tells no window about it; this call does. The events are
  // pumped before the next grab, so the repaint may arrive through them.
  screen_colours_changed(1);
  for (int i = 0; i < 3; ++i) pump_pending();
  EXPECT_EQ(shown(), qRgb(244, 244, 232));
  // The colours are global, so the defaults go back in, and the second notice brings the open
  // windows into line.
  screen_colours() = default_colours();
  screen_colours_changed(1);
}

// A screen with a titled box, prompts and fields in their colours, the
// field being entered current: kept as screens/screen-colours.png.
TEST_F(RegionRows, AScreenInItsColours) {
  init_root_window();
  model_window *w = new_window(model().root, 0, 9, 44, 2, 2);
  show_window(w, "Colours");
  display_object *box = new_display_object(OBJ_BOX, w, 0, 0, 5, 40, 1, 1);
  set_display_text(box, "Customer", 0);
  set_display_text(new_display_object(OBJ_TEXT, w, 0, 0, 1, 8, 2, 3), "Name", 0);
  display_object *name = new_display_object(OBJ_FIELD, w, 0, 0, 1, 20, 2, 13);
  set_display_text(name, "Demo Traders", 0);
  set_display_text(new_display_object(OBJ_TEXT, w, 0, DF_WINDOWLESS | DF_RIGHT, 1, 8, 3, 3),
                   "City", 0);
  set_display_text(new_display_object_full(OBJ_FIELD, w, 0, 0, 1, 12, 3, 13, 0,
                                           0x8000 | 31 << 10, 0),
                   "Leeds", 0);
  set_display_text(new_display_object(OBJ_FIELD, w, 0, DF_DISABLED, 1, 12, 4, 13), "2500.00", 0);
  set_display_text(new_display_object(OBJ_TEXT, w, 0, DF_ATTR1, 1, 10, 7, 3), "Reverse", 0);
  // One cell wide, so it is drawn as a vertical line, at column 36.
  display_object *line = new_display_object(OBJ_BOX, w, 0, 0, 3, 1, 1, 36);
  set_display_text(line, nullptr, 0);
  // The focus makes this field the current one, which is why its background is expected in the
  // datacurr colour below.
  w->focus = name;
  main_frame()->showNormal();
  main_frame()->resize(700, 400);
  for (int i = 0; i < 3; ++i) pump_pending();
  ScreenWnd *s = screen_of(w);
  ASSERT_TRUE(s);
  QImage shown = s->grab().toImage();
  EXPECT_TRUE(shown.save(QString::fromStdString(kor_test::screen_picture("screen-colours.png"))));
  QRect name_at = object_rect(name);
  // The text has 12 letters in a field of 20 cells, so this point near the right edge is
  // background.
  EXPECT_EQ(shown.pixel(name_at.right() - 2, name_at.top() + 2),
            rgb_of(screen_colours().datacurr.background));
  // The prompt's cells, worked out from row 7, column 3 and width 10. The word fills only 7 of
  // them, so the sample at the right end shows that the ground covers the full width.
  QRect reverse_at(3 * fonts().metrics.W, 7 * fonts().metrics.H, 10 * fonts().metrics.W, fonts().metrics.H);
  EXPECT_EQ(shown.pixel(reverse_at.right() - 2, reverse_at.top() + 2),
            rgb_of(screen_colours().reverse.background));
}

}  // namespace
