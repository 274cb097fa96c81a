// Check boxes and radio buttons in the real widgets: the entry on them
// ends on a click, a letter or Enter and tells the program, which alone
// sets the mark; a press from before the entry ends nothing; disabled and
// enabled again; the width of a box with a caption.
#include "tests/gui/qt/qt_fixture.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QRadioButton>

#include "gui/qt/controls/check_radio.h"
#include "gui/qt/controls/font_slots.h"
#include "gui/qt/screen_fonts.h"
#include "gui/qt/screen_paint.h"

using namespace kor;
using namespace kor::qt;

namespace {

struct CheckRadio : QtRun {
  model_window *w = nullptr;
  void open() {
    w = window(8, 40, 2, 3);
    settle();
  }
  static void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  display_object *mark(uint8_t type, uint32_t id, int row, const char *caption, uint32_t flags = 0) {
    display_object *o = new_display_object(type, w, id, flags, 1, 8, row, 4);
    set_display_text(o, caption, 0);
    settle();
    return o;
  }
  QAbstractButton *widget_of(const display_object *o) {
    ScreenControl *c = screen_control(o);
    return c ? qobject_cast<QAbstractButton *>(c->widget()) : nullptr;
  }
};

TEST_F(CheckRadio, AClickOnTheBoxEndsTheEntryAndLeavesTheMarkToTheProgram) {
  open();
  display_object *box = mark(OBJ_CHECK, 41, 1, "Paid");
  auto *check = qobject_cast<QCheckBox *>(widget_of(box));
  ASSERT_TRUE(check);
  soon([&] { QTest::mouseClick(check, Qt::LeftButton); });
  EXPECT_EQ(input_check_button(w, 41, 0), KEY_BUTTON);
  EXPECT_EQ(input().click_id, 41u);
  EXPECT_EQ(input().click_row, 1 + 2);
  EXPECT_EQ(input().click_column, 4 + 3);
  EXPECT_EQ(check->checkState(), Qt::Unchecked);  // Qt did not tick it
  EXPECT_EQ(box->flags & DF_CHECKED, 0u);
  change_display_object(box, 0, DF_CHECKED, -1, -1, nullptr);
  EXPECT_EQ(check->checkState(), Qt::Checked);
  change_display_object(box, 2, DF_CHECKED, -1, -1, nullptr);
  EXPECT_EQ(check->checkState(), Qt::Unchecked);
}

TEST_F(CheckRadio, APressFromBeforeTheEntryEndsNothing) {
  open();
  display_object *box = mark(OBJ_CHECK, 41, 1, "Paid");
  QAbstractButton *check = widget_of(box);
  ASSERT_TRUE(check);
  QTest::mousePress(check, Qt::LeftButton);
  soon([&] {
    QTest::mouseRelease(check, Qt::LeftButton);
    EXPECT_EQ(input().input_events, 0u);  // the release ended nothing
    QTest::keyClick(check, Qt::Key_Return);
  });
  EXPECT_EQ(input_check_button(w, 41, 0), KEY_ENTER);
  EXPECT_FALSE(check->isChecked());
}

TEST_F(CheckRadio, KeysGoToTheProgramAtOnce) {
  open();
  display_object *box = mark(OBJ_CHECK, 41, 1, "Paid");
  display_object *radio = mark(OBJ_RADIO, 42, 2, "Cash");
  const struct { const char *name; int key; const char *text; int want; } cases[] = {
      {"a letter", Qt::Key_Y, "y", 'y'},
      {"a blank", Qt::Key_Space, " ", ' '},
      {"Enter", Qt::Key_Return, "\r", KEY_ENTER},
      {"Escape", Qt::Key_Escape, "\x1b", KEY_ESCAPE},
      {"Down", Qt::Key_Down, "", KEY_DOWN},
  };
  for (display_object *o : {box, radio})
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      QAbstractButton *b = widget_of(o);
      soon([&] { QTest::keyClick(b, static_cast<Qt::Key>(c.key)); });
      EXPECT_EQ(input_check_button(w, o->id, o->type), c.want);
      EXPECT_FALSE(b->isChecked());  // a blank ticks nothing by itself
      EXPECT_TRUE(queued().empty());
    }
}

TEST_F(CheckRadio, ADisabledRadioButtonIsEnabledWhenTheFlagGoes) {
  open();
  display_object *radio = mark(OBJ_RADIO, 42, 2, "Cash", DF_DISABLED);
  auto *r = qobject_cast<QRadioButton *>(widget_of(radio));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->isEnabled());
  EXPECT_FALSE(r->autoExclusive());
  change_display_object(radio, 2, DF_DISABLED, -1, -1, nullptr);
  EXPECT_TRUE(r->isEnabled());
  change_display_object(radio, 0, DF_HIDDEN, -1, -1, nullptr);
  EXPECT_FALSE(r->isVisible());
}

TEST_F(CheckRadio, ABoxIsAsWideAsItsHeightAndItsCaption) {
  open();
  display_object *box = mark(OBJ_CHECK, 41, 1, "Paid in full   ");
  QFontMetrics fm(font_of_slot(box->font_slot));
  EXPECT_EQ(box->pixel_width, box->pixel_height + fm.horizontalAdvance("Paid in full"));
  EXPECT_EQ(widget_of(box)->geometry(), object_rect(box));
  EXPECT_EQ(widget_of(box)->text(), "Paid in full");
  // Ids come from the counter when the object has none.
  display_object *unnamed = mark(OBJ_CHECK, 0, 3, "Other");
  EXPECT_GT(unnamed->id, 100000u);
}

TEST_F(CheckRadio, AClickOnAFieldDuringTheEntryNamesIt) {
  open();
  display_object *box = mark(OBJ_CHECK, 41, 1, "Paid");
  display_object *f = new_display_object(OBJ_FIELD, w, 51, 0, 1, 10, 4, 4);
  set_display_text(f, "abc", 0);
  settle();
  soon([&] { QTest::mouseClick(screen_control(f)->widget(), Qt::LeftButton); });
  EXPECT_EQ(input_check_button(w, 41, 0), KEY_CLICK);
  EXPECT_EQ(input().click_id, 51u);
  EXPECT_EQ(box->flags & DF_CHECKED, 0u);
}

}  // namespace
