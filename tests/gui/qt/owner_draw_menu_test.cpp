// Owner-drawn popup menus: the labels by their sources, mnemonics by
// menu_char, and the entries as they are drawn (picture clipped to 18 x 18,
// greyed labels in white and grey).
#include "tests/gui/qt/qt_fixture.h"

#include <QKeyEvent>

#include "gui/qt/menus/owner_draw_menu.h"
#include "gui/qt/picture_cache.h"
#include "gui/qt/screen_fonts.h"

using namespace kor;
using namespace kor::qt;

namespace {

struct Menus : QtRun {
  static std::unique_ptr<popup_item> text_item(const char *label, int id = 0) {
    auto item = std::make_unique<popup_item>(id);
    item->set_text(label);
    return item;
  }
  // Shows the menu, lets it paint and grabs it.
  static QImage shown(COwnerDrawMenu& menu) {
    menu.popup(QPoint(0, 0));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    return menu.grab().toImage();
  }
};

TEST_F(Menus, ALabelComesFromTheControlThenTheTextThenTheCommand) {
  model_window *w = window(5, 30);
  display_object *b = new_display_object(OBJ_BUTTON, w, 3, 0, 1, 6, 1, 1);
  set_display_text(b, "Save", 0);
  popup_item item(32785);
  EXPECT_EQ(item.label(), "Copy");
  item.set_text("Own");
  EXPECT_EQ(item.label(), "Own");
  item.control = b;
  EXPECT_EQ(item.label(), "Save");
  EXPECT_EQ(popup_item(61220).label(), " ");
  EXPECT_EQ(popup_item(1).label(), "");
  EXPECT_FALSE(popup_item().has_label_source());
}

TEST_F(Menus, MnemonicsFollowTheFirstSingleAmpersand) {
  COwnerDrawMenu menu;
  menu.add_item(text_item("&Paste"));
  menu.addSeparator();
  menu.add_item(text_item("Copy &Field"));
  menu.add_item(text_item("Fish && Chips"));
  menu.add_item(text_item("&Greyed"), false);
  menu.add_item(std::make_unique<popup_item>());  // nothing to take a label from
  struct row {
    char16_t typed;
    int answer;
  } rows[] = {
      {u'p', kMenuCharExecute | 0}, {u'P', kMenuCharExecute | 0},
      {u'f', kMenuCharExecute | 2}, {u'c', 0},  // "Copy &Field" is f, not c
      {u'F', kMenuCharExecute | 2}, {u'g', 0},  // greyed: never
      {u'x', 0},                    {27, kMenuCharClose},
  };
  for (const row& r : rows) EXPECT_EQ(menu_char(r.typed, &menu), r.answer) << char(r.typed);
  // Only doubled ampersands: the first character answers ("Fish && Chips"
  // once "Copy &Field" is gone).
  COwnerDrawMenu fish;
  fish.add_item(text_item("Fish && Chips"));
  EXPECT_EQ(menu_char(u'f', &fish), kMenuCharExecute | 0);
  EXPECT_EQ(menu_char(u'c', &fish), 0);
}

TEST_F(Menus, ATypedMnemonicChoosesItsEntry) {
  window(5, 30);
  COwnerDrawMenu menu;
  menu.add_item(text_item("&Paste", 1));
  QAction *field = menu.add_item(text_item("Copy &Field", 2));
  QAction *chosen = nullptr;
  soon([&] {
    QTest::keyClick(QApplication::activePopupWidget(), 'f');
  }, 10);
  chosen = menu.exec(QPoint(0, 0));
  EXPECT_EQ(chosen, field);
}

TEST_F(Menus, EntriesAreMeasuredFromTheirLabelAndFont) {
  COwnerDrawMenu menu;
  popup_item normal(32785), bold;
  bold.set_text("Copy");
  QFontMetrics nf(fonts().normal), bf(fonts().bold);
  EXPECT_EQ(menu.MeasureItem(normal), QSize(nf.horizontalAdvance("Copy") + 32,
                                            std::max(nf.height(), 20)));
  EXPECT_EQ(menu.MeasureItem(bold).width(), bf.horizontalAdvance("Copy") + 32);
  EXPECT_GE(menu.MeasureItem(bold).height(), 20);
}

TEST_F(Menus, APictureLargerThan18By18IsClipped) {
  QImage picture = load_bitmap_resource(132).toImage();
  ASSERT_GT(picture.width(), 20);
  ASSERT_GT(picture.height(), 20);
  COwnerDrawMenu menu;
  QAction *a = menu.add_item(std::make_unique<popup_item>(32785, 132));
  menu.add_item(std::make_unique<popup_item>(32783, 159));
  QImage im = shown(menu);
  QRect r = menu.actionGeometry(a);
  QColor ground = menu.palette().color(QPalette::Window);
  // Inside the 18 x 18 at (left + 1, top + 2) the picture, beyond it the ground.
  int inside = 0, beyond = 0;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 18; ++x)
      inside += im.pixelColor(r.left() + 1 + x, r.top() + 2 + y) == picture.pixelColor(x, y);
  for (int y = 0; y < 18; ++y) beyond += im.pixelColor(r.left() + 1 + 18, r.top() + 2 + y) != ground;
  for (int x = 0; x < 18; ++x)
    if (r.top() + 2 + 18 <= r.bottom())
      beyond += im.pixelColor(r.left() + 1 + x, r.top() + 2 + 18) != ground;
  EXPECT_EQ(inside, 18 * 18);
  EXPECT_EQ(beyond, 0);
  menu.close();
}

TEST_F(Menus, AGreyedEntryIsDrawnWhiteThenGrey) {
  COwnerDrawMenu menu;
  QAction *grey = menu.add_item(text_item("Disabled", 61217), false);
  QAction *plain = menu.add_item(text_item("Enabled", 61218));
  QImage im = shown(menu);
  QColor grey_text = menu.palette().color(QPalette::Disabled, QPalette::Text);
  auto count = [&](QAction *a, const QColor& c) {
    QRect r = menu.actionGeometry(a);
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left() + 20; x <= r.right(); ++x) n += im.pixelColor(x, y) == c;
    return n;
  };
  // The label's strokes: white and grey in the greyed entry, the text
  // colour in the other (edges of smoothed strokes aside).
  int grey_ink = count(grey, grey_text);
  EXPECT_GT(count(grey, Qt::white), 0);  // peeks out below and right of the grey
  EXPECT_EQ(count(plain, Qt::white), 0);
  EXPECT_GT(grey_ink, 10);
  EXPECT_LT(count(plain, grey_text), grey_ink / 5);
  EXPECT_GT(count(plain, menu.palette().color(QPalette::WindowText)), 10);
  EXPECT_LT(count(grey, menu.palette().color(QPalette::WindowText)), grey_ink / 5);
  menu.close();
}

}  // namespace
