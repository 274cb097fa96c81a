// Prompts and boxes in a real screen window: windowless prompts drawn by
// the window, labels for framed ones, the colon rule of right-aligned
// labels, boxes from centre to centre and the bands they repaint, copy
// field, the refresh after a font change, and bad binding.
#include "tests/gui/qt/qt_fixture.h"

#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPaintEvent>

#include "gui/qt/controls/font_slots.h"
#include "gui/qt/controls/prompt_box.h"
#include "gui/qt/screen_colours.h"
#include "gui/qt/screen_fonts.h"
#include "gui/qt/screen_paint.h"
#include "gui/qt/screen_wnd.h"
#include "tests/support/install.h"

using namespace kor;
using namespace kor::qt;

namespace {

// Records the regions the screen window's paint events receive.
struct PaintSpy : QObject {
  // The union of every region painted since the last reset. It only grows, so a test that checks
  // two updates has to empty it between them.
  QRegion painted;
  // Returning false lets the paint event go on to the window, so spying does not change what is
  // drawn. The regions are in the window's own coordinates and can be compared with its rectangles
  // directly.
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent *>(e)->region();
    return false;
  }
};

// Each test calls open() first: w and s are null until then, and the helpers below use them
// without a check.
struct Prompts : QtRun {
  model_window *w = nullptr;
  ScreenWnd *s = nullptr;
  void open(int height = 12, int width = 50) {
    w = window(height, width);
    s = screen_of(w);
    ASSERT_TRUE(s);
    settle();
  }
  // Handling one event can post another, such as a repaint after a layout change, so the queue is
  // run three times before a test looks at pixels or geometry.
  void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  display_object *prompt(const char *text, uint32_t flags, int row, int column, int width,
                         uint16_t bg = 0) {
    display_object *o =
        new_display_object_full(OBJ_TEXT, w, 0, flags, 1, width, row, column, 0, 0, bg);
    set_display_text(o, text, 0);
    settle();
    return o;
  }
  // grab() renders the child widgets along with the window, so labels and windowless prompts both
  // show up in the image.
  QImage shot() { return s->grab().toImage(); }
  // Pixels of the rectangle unlike the window's background.
  int inked(const QImage& im, const QRect& r) {
    // Both sides of the comparison are opaque QRgb values, so one integer test per pixel is
    // enough. Parts of the rectangle outside the image are not counted.
    QRgb ground = qcolour(window_background(w)).rgb();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (r.contains(x, y) && im.rect().contains(x, y) && im.pixel(x, y) != ground) ++n;
    return n;
  }
  // The search is recursive: labels that live inside a region's widget are found too, not just the
  // window's direct children.
  std::vector<QLabel *> labels() {
    std::vector<QLabel *> out;
    for (QLabel *l : s->findChildren<QLabel *>()) out.push_back(l);
    return out;
  }
  // The pixel place is relative to the control's parent. That is the screen window for most
  // prompts, but the region's widget for a prompt inside a region that has one.
  QRect rect_of(const display_object *o) {
    return QRect(o->pixel_x, o->pixel_y, o->pixel_width, o->pixel_height);
  }
};

TEST_F(Prompts, APlainPromptIsDrawnByTheWindowItself) {
  open();
  display_object *o = prompt("Hello", 0, 2, 3, 10);
  EXPECT_TRUE(labels().empty());
  ScreenControl *c = screen_control(o);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->windowless());
  QImage im = shot();
  QRect r = rect_of(o);
  EXPECT_GT(inked(im, r), 10);
  // The 40 pixels just right of the prompt must stay blank: neither text nor ground may spill past
  // its width. QRect's right() is the last column inside, hence the + 1.
  EXPECT_EQ(inked(im, QRect(r.right() + 1, r.top(), 40, r.height())), 0);
}

TEST_F(Prompts, ABorderedPromptIsALabel) {
  open();
  display_object *o = prompt("Hello", 0x1, 2, 3, 10);
  ASSERT_EQ(labels().size(), 1u);
  QLabel *l = labels()[0];
  EXPECT_EQ(l->text(), "Hello");
  EXPECT_EQ(l->geometry(), rect_of(o));
  EXPECT_EQ(l->frameShape(), QFrame::Box);
  EXPECT_EQ(l->textFormat(), Qt::PlainText);
  EXPECT_TRUE(l->isVisible());
}

TEST_F(Prompts, AColouredPromptOverAWindowlessPictureIsALabel) {
  open();
  kor_test::TempDir dir;
  QImage pic(200, 100, QImage::Format_RGB32);
  pic.fill(qRgb(0, 128, 0));
  std::string file = dir.file("pic.png");
  ASSERT_TRUE(pic.save(QString::fromStdString(file), "PNG"));
  // The picture is 4 rows by 20 columns from cell (1, 1), so it covers rows 1 to 4 and columns 1
  // to 20. The prompts at rows 2 and 3 lie on it, the one at row 8, column 30 does not.
  display_object *p = new_display_object(OBJ_PICTURE, w, 0, DF_WINDOWLESS, 4, 20, 1, 1);
  p->pictures[0] = bridge->gui_load_picture(file.c_str());
  set_display_text(p, nullptr, 0);
  settle();
  display_object *plain = prompt("Over", 0, 2, 3, 6);
  EXPECT_TRUE(screen_control(plain)->windowless());
  EXPECT_TRUE(labels().empty());
  // Same text, flags and column as the plain prompt, and still over the picture: the background
  // colour is what turns this one into a label.
  display_object *coloured = prompt("Over", 0, 3, 3, 6, 0x8000 | 0x7c00);
  EXPECT_FALSE(screen_control(coloured)->windowless());
  EXPECT_EQ(labels().size(), 1u);
  // Away from the picture the colour alone makes no label.
  display_object *away = prompt("Away", 0, 8, 30, 6, 0x8000 | 0x7c00);
  EXPECT_TRUE(screen_control(away)->windowless());
}

TEST_F(Prompts, ARightAlignedLabelPutsTheColonAfterTheWord) {
  open();
  display_object *o = prompt("Total   :", DF_RIGHT | DF_WINDOWLESS | 0x1, 2, 3, 12);
  ASSERT_EQ(labels().size(), 1u);
  QLabel *l = labels()[0];
  EXPECT_EQ(l->text(), "Total:");
  EXPECT_TRUE(l->alignment() & Qt::AlignRight);
  char buffer[64];
  // The answer is the length of the text as shown, 6, not the 9 characters that were given.
  EXPECT_EQ(get_display_text(o, buffer, sizeof buffer), 6);
  EXPECT_STREQ(buffer, "Total:");
  // The text ends against the label's right edge.
  QImage im = l->grab().toImage();
  // The ground colour is sampled near the top edge, inside the frame and above the letters.
  QRgb ground = im.pixel(im.width() / 2, 1);
  int right_ink = -1;
  // The last two columns and the two rows at top and bottom are left out so that the frame is not
  // taken for ink. The left frame may count, but it cannot raise the maximum. In a label 100 wide
  // the last ink must fall in columns 93 to 97.
  for (int x = 0; x < im.width() - 2; ++x)
    for (int y = 2; y < im.height() - 2; ++y)
      if (im.pixel(x, y) != ground && x > right_ink) right_ink = x;
  EXPECT_GT(right_ink, im.width() - 8);
}

TEST_F(Prompts, ABoxRunsFromTheCentreOfItsFirstCellToItsLast) {
  open();
  const int c = 4, r = 3;
  draw_box(w, 0, r, c, 3, 2);
  // The new box is picked up as the window's newest object, so this has to be read before anything
  // else is created.
  display_object *b = w->newest;
  ASSERT_EQ(b->type, OBJ_BOX);
  const screen_metrics& m = fonts().metrics;
  EXPECT_EQ(b->pixel_x, near_cells(m.W * c) + m.W / 2);
  // From centre to centre a box of n cells spans n - 1 of them, plus 2 pixels. Two columns with W
  // = 8 give 10 pixels, and three rows with H = 16 give 34.
  EXPECT_EQ(b->pixel_width, m.W + 2);
  EXPECT_EQ(b->pixel_y, near_cells(m.H * r) + m.H / 2);
  EXPECT_EQ(b->pixel_height, 2 * m.H + 2);
}

TEST_F(Prompts, ATitleChangeRepaintsTheTitleBandAndAColourTheWholeBox) {
  open();
  draw_box_titled(w, "Orders", 0, 2, 2, 5, 30);
  display_object *b = w->newest;
  // The box's first painting has to be over before the spy is installed, or it would be recorded
  // with the title's.
  settle();
  auto *box = dynamic_cast<CBoxFrame *>(screen_control(b));
  ASSERT_TRUE(box);
  PaintSpy spy;
  s->installEventFilter(&spy);
  EXPECT_EQ(bridge->gui_update_control(b, 0, 0, -1, -1, 0, 0, "Lines"), 0);
  settle();
  // A paint event never reaches outside the window, so the band is clipped to it before the exact
  // comparison. Equality also shows that nothing but the band was repainted.
  QRect band = box->title_band().intersected(s->rect());
  EXPECT_EQ(spy.painted, QRegion(band));
  char buffer[32];
  EXPECT_EQ(bridge->gui_control_text(b, buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "Lines");
  spy.painted = QRegion();
  EXPECT_EQ(bridge->gui_update_control(b, 0, 0, -1, -1, 0, 0x8000 | 0x1f, nullptr), 0);
  settle();
  EXPECT_TRUE(spy.painted.contains(rect_of(b)));
  s->removeEventFilter(&spy);
}

TEST_F(Prompts, CopyFieldCopiesAWindowlessPromptAndHighlightsIt) {
  open();
  display_object *o = prompt("Copied text", 0, 2, 3, 14);
  QRect r = rect_of(o);
  QImage before = shot();
  // The mode lasts for one press: it is set here and found off again right after the press. The
  // clipboard is emptied so that earlier contents cannot pass for the copy.
  copy_field_mode() = true;
  QApplication::clipboard()->clear();
  QTest::mousePress(s, Qt::LeftButton, {}, r.center());
  EXPECT_EQ(QApplication::clipboard()->text(), "Copied text");
  EXPECT_EQ(copy_highlighted(), o);
  EXPECT_FALSE(copy_field_mode());
  QImage held = shot();
  // The text stands on the swapped ground while the button is down.
  QRgb swapped = qcolour(ctl_color(o, w, ctl_kind::static_text).background).rgb();
  int on_swapped = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) on_swapped += held.pixel(x, y) == swapped;
  EXPECT_GT(on_swapped, 20);
  EXPECT_NE(held, before);
  QTest::mouseRelease(s, Qt::LeftButton, {}, r.center());
  EXPECT_EQ(copy_highlighted(), nullptr);
  EXPECT_EQ(shot(), before);
}

TEST_F(Prompts, CopyFieldCopiesALabelsShownText) {
  open();
  display_object *o = prompt("Total   :", DF_RIGHT | DF_WINDOWLESS | 0x1, 2, 3, 12);
  copy_field_mode() = true;
  // The press is sent to the screen window, not to the label lying at that point, so it is the
  // window that finds the prompt and copies it.
  QTest::mousePress(s, Qt::LeftButton, {}, rect_of(o).center());
  EXPECT_EQ(QApplication::clipboard()->text(), "Total:");
  EXPECT_FALSE(copy_field_mode());
  // Held: the label in the highlight's colours.
  QLabel *l = labels()[0];
  EXPECT_EQ(l->palette().color(QPalette::WindowText),
            qcolour(ctl_color(o, w, ctl_kind::static_text).text));
  // Kept from before the release, to show that letting go gives the label a different ink again.
  QColor held = l->palette().color(QPalette::WindowText);
  QTest::mouseRelease(s, Qt::LeftButton, {}, rect_of(o).center());
  EXPECT_EQ(copy_highlighted(), nullptr);
  EXPECT_NE(l->palette().color(QPalette::WindowText), held);
  // Out of the mode a click copies nothing.
  QApplication::clipboard()->clear();
  QTest::mousePress(s, Qt::LeftButton, {}, rect_of(o).center());
  EXPECT_EQ(QApplication::clipboard()->text(), "");
  QTest::mouseRelease(s, Qt::LeftButton, {}, rect_of(o).center());
}

TEST_F(Prompts, AfterAFontChangeTheControlsArePlacedAtTheNewCell) {
  open();
  display_object *bold = prompt("Bold", DF_BOLD, 1, 2, 6);
  display_object *plain = prompt("Plain", 0, 3, 7, 6);
  EXPECT_GT(bold->font_slot, 0);
  // The bold prompt goes before the refresh, so the plain one is the only text left that needs a
  // font. The refresh must then leave a single filled slot, number 0.
  free_display_object(bold, 0);
  screen_metrics saved = fonts().metrics;
  // The cell grows by 3 and 2 pixels, so the prompt at row 3, column 7 should move about 21 pixels
  // right and 6 down.
  fonts().metrics.W += 3;
  fonts().metrics.H += 2;
  refresh_window_controls(model().root);
  EXPECT_EQ(plain->pixel_x, near_cells(fonts().metrics.W * 7.0));
  // Prompt text sits 2 pixels below the top of its cell, here and in the placement tests further
  // down.
  EXPECT_EQ(plain->pixel_y, near_cells(fonts().metrics.H * 3.0) + 2);
  int filled = 0;
  for (const font_slot& f : font_slots()) filled += f.font != nullptr;
  EXPECT_EQ(filled, 1);
  EXPECT_EQ(plain->font_slot, 0);
  // The metrics are shared by the whole process. They are put back and the controls placed again
  // so that later tests measure with the real cell.
  fonts().metrics = saved;
  refresh_window_controls(model().root);
}

TEST_F(Prompts, BadBindingsAreRefused) {
  open();
  display_object odd;
  odd.window = w;
  odd.type = 6;
  EXPECT_EQ(bridge->gui_create_control(&odd, "x", 0, 0), -1);
  EXPECT_EQ(odd.control, nullptr);
  // An object already bound to another kind of control.
  display_object *o = new_display_object(OBJ_TEXT, w, 0, 0, 1, 5, 1, 1);
  frontend::control_record other;
  o->control = &other;
  EXPECT_EQ(bridge->gui_create_control(o, "x", 0, 0), -1);
  EXPECT_EQ(o->control, &other);
  CFieldPrompt second;
  EXPECT_FALSE(ScreenControl::Attach(&second, o));
  EXPECT_EQ(second.object(), nullptr);
  // The borrowed record is a local of this test, while the object stays with the window. The
  // pointer is taken off before the record goes out of scope, and the update below then starts
  // from an unbound object.
  o->control = nullptr;
  // An update without a control.
  EXPECT_EQ(bridge->gui_update_control(o, 0, 0, 2, 2, 0, 0, "y"), 0);
  EXPECT_EQ(o->control, nullptr);
}

// The ink of prompts by their flags, labels and windowless alike: the
// dim text for flag 0x10, the normal text for a plain prompt, the static
// data text for a framed one.
TEST_F(Prompts, PromptsTakeTheirInkByTheirFlags) {
  open(14, 60);
  screen_colours() = default_colours();
  // This must come before the table, which copies the ink values when it is built. The reference c
  // follows the change.
  screen_colours().dim.text = 0x00203040;  // apart from every other role
  const colour_set& c = screen_colours();
  struct row {
    uint32_t flags;
    colorref ink;
    bool label;
  } rows[] = {
      {DF_WINDOWLESS, c.dim.text, false},
      {0, c.normal.text, false},
      {0x1, c.datastatic.text, true},
      {0x2, c.datastatic.text, true},
      {0x4 | DF_WINDOWLESS, c.datastatic.text, true},
  };
  int at = 1;
  for (const row& r : rows) {
    display_object *o = prompt("WWWW MMMM", r.flags, at, 2, 12);
    // Every second row is used, 1 to 9, so that no prompt's ink falls into the rectangle of
    // another.
    at += 2;
    ScreenControl *ctl = screen_control(o);
    ASSERT_TRUE(ctl);
    EXPECT_EQ(ctl->widget() != nullptr, r.label) << r.flags;
    // A label is checked by its palette. A windowless prompt has no widget to ask, so its pixels
    // are counted instead, and the broad letters give enough of them in the pure ink despite
    // smoothing.
    if (auto *l = qobject_cast<QLabel *>(ctl->widget())) {
      EXPECT_EQ(l->palette().color(QPalette::WindowText), qcolour(r.ink)) << r.flags;
      continue;
    }
    QImage im = shot();
    QRect box = rect_of(o);
    int inked_pixels = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        inked_pixels += im.pixelColor(x, y) == qcolour(r.ink);
    EXPECT_GT(inked_pixels, 10) << r.flags;
  }
  screen_colours() = default_colours();
}

// A scroll region that has a widget of its own, as its control gives it.
struct RegionWithWidget : ScreenControl {
  // The widget belongs to the screen window as its Qt child. The guarded pointer turns null when
  // Qt deletes it, so widget() never answers with a dangling address.
  QPointer<QWidget> own;
  QWidget *widget() const override { return own; }
};

TEST_F(Prompts, ARegionsWidgetIsTheParentOfTheLabelsOfItsRows) {
  open(14, 50);
  display_object *r = new_display_object(OBJ_REGION, w, 0, 0, 5, 30, 3, 2);
  auto *region = new RegionWithWidget;
  ASSERT_TRUE(ScreenControl::Attach(region, r));
  const control_metrics m = screen_control_metrics(w);
  // The region is put slightly off its cell, by 1 right and 1 up, so the checks can tell its real
  // pixel origin from one worked out from cells.
  r->pixel_x = static_cast<int16_t>(m.W * 2 + 1);
  r->pixel_y = static_cast<int16_t>(m.H * 3 - 1);
  region->own = new QWidget(s);
  region->own->setGeometry(r->pixel_x, r->pixel_y, 30 * m.W, 5 * m.H);
  region->own->show();
  display_object *o = prompt("In a row", DF_LOOSE | 0x1, 4, 5, 10);
  QList<QLabel *> in_region = region->own->findChildren<QLabel *>();
  ASSERT_EQ(in_region.size(), 1u);
  // The label's place is the region's own: the cell less the region's origin.
  EXPECT_EQ(in_region[0]->geometry().x(), 5 * m.W - (r->pixel_x + 4));
  EXPECT_EQ(in_region[0]->geometry().y(), 4 * m.H - (r->pixel_y + 3) + 2);
  EXPECT_EQ(in_region[0]->geometry(), rect_of(o));
  EXPECT_EQ(screen_control(o)->ParentWindow(), region->own.data());
  // A row outside the region's cells lives in the screen window.
  display_object *out = prompt("Below", DF_LOOSE | 0x1, 9, 5, 10);
  EXPECT_EQ(screen_control(out)->ParentWindow(), s);
}

TEST_F(Prompts, TheRowsOfARegionWithoutAWidgetLiveInTheScreenWindow) {
  open(14, 50);
  display_object *r = new_display_object(OBJ_REGION, w, 0, 0, 5, 30, 3, 2);
  set_display_text(r, nullptr, 0);  // the region's record
  EXPECT_EQ(screen_control(r), nullptr);
  display_object *o = prompt("In a row", DF_LOOSE | 0x1, 4, 5, 10);
  QLabel *l = labels().at(0);
  EXPECT_EQ(l->parentWidget(), s);
  const control_metrics m = screen_control_metrics(w);
  // Over its own cells in the screen window.
  EXPECT_EQ(l->geometry().x(), 5 * m.W);
  EXPECT_EQ(l->geometry().y(), 4 * m.H + 2);
  // A move along the row keeps the place across it even when the region
  // moved under it; a move to another column goes there.
  ScreenControl *c = screen_control(o);
  QRect before = rect_of(o);
  // The region moves from column 2 to 3 without its prompt being told. The move to (5, 5) keeps
  // the prompt's column and must change its y alone.
  r->dcolumn = r->column = 3;
  EXPECT_EQ(c->MoveTo(5, 5), 1);
  EXPECT_EQ(rect_of(o).x(), before.x());
  EXPECT_EQ(rect_of(o).width(), before.width());
  EXPECT_EQ(rect_of(o).y(), 5 * m.H + 2);
  EXPECT_EQ(c->MoveTo(5, 7), 1);
  EXPECT_EQ(rect_of(o).x(), 7 * m.W);
  // A move to the cell it already has answers 0, and so does one to a negative row.
  EXPECT_EQ(c->MoveTo(5, 7), 0);
  EXPECT_EQ(c->MoveTo(-1, 7), 0);
}

TEST_F(Prompts, TypesWithoutQtWidgetsYetKeepTheirRecords) {
  open();
  // Buttons, regions, pictures, grids and columns work from their records
  // until their widgets come: data entry goes on.
  for (int type : {OBJ_BUTTON, OBJ_REGION, OBJ_PICTURE, OBJ_GRID, OBJ_GRID_COLUMN}) {
    display_object *o = new_display_object(static_cast<uint8_t>(type), w, 0, 0, 1, 6, 1, 1);
    EXPECT_EQ(bridge->gui_create_control(o, "ABC", 0, 0), 0) << int(type);
    EXPECT_NE(o->control, nullptr) << int(type);
    // The control pointer is set but holds a plain record, not a ScreenControl, so code that looks
    // for a screen control must expect null for these types.
    EXPECT_EQ(screen_control(o), nullptr) << int(type);
    free_display_object(o, 0);
  }
  // Fields, check boxes and radio buttons are widgets of their own.
  for (int type : {OBJ_FIELD, OBJ_RADIO, OBJ_CHECK}) {
    display_object *o = new_display_object(static_cast<uint8_t>(type), w, 0, 0, 1, 6, 1, 1);
    EXPECT_EQ(bridge->gui_create_control(o, "ABC", 0, 0), 0) << int(type);
    ScreenControl *c = screen_control(o);
    ASSERT_NE(c, nullptr) << int(type);
    ASSERT_NE(c->widget(), nullptr) << int(type);
    EXPECT_TRUE(c->widget()->isVisible()) << int(type);
    free_display_object(o, 0);
  }
  // Types without a class at all answer -1 and stay unbound.
  for (uint8_t type : {uint8_t(6), uint8_t(OBJ_RESERVED), uint8_t(OBJ_AREA), uint8_t(14)}) {
    display_object odd;
    odd.window = w;
    odd.type = type;
    EXPECT_EQ(bridge->gui_create_control(&odd, "x", 0, 0), -1) << int(type);
    EXPECT_EQ(odd.control, nullptr) << int(type);
  }
}

TEST_F(Prompts, APictureOfPromptsAndBoxes) {
  open(14, 60);
  prompt("Customer", DF_RIGHT | DF_WINDOWLESS, 1, 2, 10);
  prompt("Name   :", DF_RIGHT | DF_WINDOWLESS | 0x2, 2, 2, 10);
  prompt("CENTRED HEADING", DF_CENTRED | 0x4, 4, 20, 18);
  prompt("Bordered", 0x1, 6, 2, 12);
  draw_box_titled(w, "Totals", 0, 8, 2, 4, 30);
  prompt("Inside the box", 0, 9, 4, 16);
  draw_box(w, 0, 8, 36, 4, 20);
  settle();
  std::string dir = kor_test::build_bin() + "/../gui-shots";
  QDir().mkpath(QString::fromStdString(dir));
  // The qualified call asks for QWidget's window(), the top-level widget, so the picture shows the
  // whole frame and not just the screen window.
  EXPECT_TRUE(s->QWidget::window()->grab().save(
      QString::fromStdString(dir + "/prompts-and-boxes-widgets.png")));
  // The labels are the three prompts with a frame flag: 0x2, 0x4 and 0x1. "Customer" and "Inside
  // the box" are drawn by the window, and the two boxes add no label.
  EXPECT_EQ(labels().size(), 3u);
}

}  // namespace
