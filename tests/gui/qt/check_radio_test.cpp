// Check boxes and radio buttons in the real widgets: the entry on them
// ends on a click, a letter or Enter and tells the program, which alone
// sets the mark; a press from before the entry ends nothing; disabled and
// enabled again; the width of a box with a caption.
#include "tests/gui/qt/qt_fixture.h"

#include <filesystem>

#include <QCheckBox>
#include <QClipboard>
#include <QFontMetrics>
#include <QRadioButton>

#include "gui/qt/controls/check_radio.h"
#include "gui/qt/controls/field_edit.h"
#include "gui/qt/controls/font_slots.h"
#include "gui/qt/screen_fonts.h"
#include "gui/qt/screen_paint.h"
#include "gui/qt/screen_wnd.h"
#include "tests/support/install.h"

using namespace kor;
using namespace kor::qt;

namespace {

struct CheckRadio : QtRun {
  // Null until open() or the test itself makes the window. mark() puts its objects into it, so the
  // window has to come first.
  model_window *w = nullptr;
  void open() {
    // The window's place, row 2 and column 3, comes back in the click positions that the tests
    // expect.
    w = window(8, 40, 2, 3);
    settle();
  }
  static void settle() {
    // Handling an event can post further ones, so the queue is run several times before a widget
    // is looked at.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  display_object *mark(uint8_t type, uint32_t id, int row, const char *caption, uint32_t flags = 0) {
    display_object *o = new_display_object(type, w, id, flags, 1, 8, row, 4);
    set_display_text(o, caption, 0);
    settle();
    return o;
  }
  QAbstractButton *widget_of(const display_object *o) {
    // Null when the object has no control or its widget is not a button; the tests that work on
    // the widget directly assert it first.
    ScreenControl *c = screen_control(o);
    return c ? qobject_cast<QAbstractButton *>(c->widget()) : nullptr;
  }
};

TEST_F(CheckRadio, AClickOnTheBoxEndsTheEntryAndLeavesTheMarkToTheProgram) {
  open();
  display_object *box = mark(OBJ_CHECK, 41, 1, "Paid");
  auto *check = qobject_cast<QCheckBox *>(widget_of(box));
  ASSERT_TRUE(check);
  // The entry below returns only when something ends it, so the click is queued beforehand and
  // arrives while the entry waits.
  soon([&] { QTest::mouseClick(check, Qt::LeftButton); });
  EXPECT_EQ(input_check_button(w, 41, 0), KEY_BUTTON);
  EXPECT_EQ(input().click_id, 41u);
  // Click positions include the window's own place: row 1 in a window at row 2 gives 3, and column
  // 4 in a window at column 3 gives 7.
  EXPECT_EQ(input().click_row, 1 + 2);
  EXPECT_EQ(input().click_column, 4 + 3);
  EXPECT_EQ(check->checkState(), Qt::Unchecked);  // Qt did not tick it
  EXPECT_EQ(box->flags & DF_CHECKED, 0u);
  // With 0 as the second argument the flag is set, with 2 further down it is cleared; the widget
  // follows the object's flag both ways.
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
  // The button goes down before the entry starts and comes up during it, so the entry sees only
  // half a click.
  QTest::mousePress(check, Qt::LeftButton);
  soon([&] {
    QTest::mouseRelease(check, Qt::LeftButton);
    EXPECT_EQ(input().input_events, 0u);  // the release ended nothing
    // Something must still end the entry. Getting KEY_ENTER and not KEY_BUTTON shows that the
    // release did not.
    QTest::keyClick(check, Qt::Key_Return);
  });
  EXPECT_EQ(input_check_button(w, 41, 0), KEY_ENTER);
  EXPECT_FALSE(check->isChecked());
}

TEST_F(CheckRadio, KeysGoToTheProgramAtOnce) {
  open();
  display_object *box = mark(OBJ_CHECK, 41, 1, "Paid");
  display_object *radio = mark(OBJ_RADIO, 42, 2, "Cash");
  // Letters and blanks come back as their own character, the other keys as their KEY_ codes.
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
      // The key is used up by the entry that it ended; one left in the queue would end the next
      // round before its own key came.
      EXPECT_TRUE(queued().empty());
    }
}

TEST_F(CheckRadio, ADisabledRadioButtonIsEnabledWhenTheFlagGoes) {
  open();
  display_object *radio = mark(OBJ_RADIO, 42, 2, "Cash", DF_DISABLED);
  auto *r = qobject_cast<QRadioButton *>(widget_of(radio));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->isEnabled());
  // Qt would otherwise untick the other radio buttons of the same parent by itself, and the marks
  // are the program's to set.
  EXPECT_FALSE(r->autoExclusive());
  change_display_object(radio, 2, DF_DISABLED, -1, -1, nullptr);
  EXPECT_TRUE(r->isEnabled());
  change_display_object(radio, 0, DF_HIDDEN, -1, -1, nullptr);
  EXPECT_FALSE(r->isVisible());
}

TEST_F(CheckRadio, ABoxIsAsWideAsItsHeightAndItsCaption) {
  open();
  // The three blanks at the end count neither for the shown text nor for the width.
  display_object *box = mark(OBJ_CHECK, 41, 1, "Paid in full   ");
  QFontMetrics fm(font_of_slot(box->font_slot));
  // The box itself is a square as wide as the row is high; the caption's width in the object's
  // font is added to it.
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
  // A click on another object ends the entry too, but as KEY_CLICK, with the id telling the
  // program where the user wants to go.
  EXPECT_EQ(input_check_button(w, 41, 0), KEY_CLICK);
  EXPECT_EQ(input().click_id, 51u);
  EXPECT_EQ(box->flags & DF_CHECKED, 0u);
}


// A paste running across fields gives the box its next character and
// then Enter, and goes on in the field after it.
TEST_F(CheckRadio, APasteGoesOnThroughTheBox) {
  open();
  display_object *f = new_display_object(OBJ_FIELD, w, 51, 0, 1, 10, 4, 4);
  set_display_text(f, "", 0);
  display_object *box = mark(OBJ_CHECK, 41, 1, "Paid");
  display_object *g = new_display_object(OBJ_FIELD, w, 52, 0, 1, 10, 5, 4);
  set_display_text(g, "", 0);
  settle();
  // The tab after "abc" ends the first field with 3 characters. Of "Yes" the box takes only the Y,
  // and its next entry gets Enter. "next" then fills the second field, and the line end finishes
  // it with 4.
  QApplication::clipboard()->setText("abc\tYes\tnext\n");
  auto *edit = dynamic_cast<CFieldEdit *>(screen_control(f));
  soon([&] { edit->Paste(); });
  char buf[16] = {};
  // The entries must be made in this order, as a program going through its fields would make them,
  // since each takes the next piece of the paste.
  EXPECT_EQ(kor::bridge().gui_accept_edit(f, buf, 10, 0), 3);
  EXPECT_EQ(kor::bridge().gui_accept_check(box), 'Y');
  EXPECT_EQ(kor::bridge().gui_accept_check(box), KEY_ENTER);
  EXPECT_EQ(kor::bridge().gui_accept_edit(g, buf, 10, 0), 4);
  EXPECT_EQ(std::string(buf, 4), "next");
  EXPECT_FALSE(paste().open);
}

// A picture to look at: a data-entry screen with the field being entered,
// a disabled field, a password field, a field of three rows, check boxes
// and radio buttons, kept as gui-shots/data-entry.png in the build tree.
TEST_F(CheckRadio, APictureOfADataEntryScreen) {
  w = window(12, 50, 1, 1);
  settle();
  auto prompt = [&](int row, const char *text) {
    // Prompts are windowless: they are painted without a widget, so the check of the controls at
    // the end passes over them.
    set_display_text(new_display_object(OBJ_TEXT, w, 0, DF_WINDOWLESS | DF_RIGHT, 1, 9, row, 1),
                     text, 0);
  };
  auto field = [&](uint32_t id, int row, int width, const char *text, uint32_t flags = 0,
                   int height = 1) {
    display_object *o = new_display_object(OBJ_FIELD, w, id, flags, height, width, row, 11);
    set_display_text(o, text, 0);
    return o;
  };
  prompt(1, "Customer:");
  display_object *current = field(51, 1, 6, "1201");
  prompt(2, "Name:");
  field(52, 2, 24, "Demo Traders Ltd", DF_DISABLED);
  prompt(3, "Password:");
  field(53, 3, 12, "secret", DF_PASSWORD);
  prompt(4, "Notes:");
  field(54, 4, 30, "First line\r\nSecond line of notes\r\nThird", 0, 3);
  mark(OBJ_CHECK, 61, 8, "Paid");
  mark(OBJ_CHECK, 62, 9, "Invoiced", DF_CHECKED);
  display_object *cash = new_display_object(OBJ_RADIO, w, 71, DF_CHECKED, 1, 8, 8, 26);
  set_display_text(cash, "Cash", 0);
  display_object *card = new_display_object(OBJ_RADIO, w, 72, DF_DISABLED, 1, 8, 9, 26);
  set_display_text(card, "Card", 0);
  settle();
  std::string file = kor_test::build_bin() + "/../gui-shots/data-entry.png";
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  QImage shot;
  // The picture has to be taken while the entry runs, to show the field being edited, and before
  // Return, which ends it.
  soon([&] {
    QTest::keyClicks(screen_control(current)->widget(), "12");
    settle();
    shot = screen_of(w)->outer()->grab().toImage();
    QTest::keyClick(screen_control(current)->widget(), Qt::Key_Return);
  });
  char buf[8] = {};
  // The length is 2 because the typed "12" takes the place of the "1201" that the field held.
  EXPECT_EQ(kor::bridge().gui_accept_edit(current, buf, 6, 0), 2);
  // Still null if the queued job never took its picture.
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QString::fromStdString(file)));
  // Every control lies inside the window and none overlaps another.
  std::vector<QRect> rects;
  for (const display_object *o = w->oldest; o; o = o->newer) {
    ScreenControl *c = screen_control(o);
    if (!c || !c->widget()) continue;
    QRect r = c->widget()->geometry();
    EXPECT_TRUE(screen_of(w)->rect().contains(r)) << o->id;
    // Each control is compared with those before it and added afterwards, so every pair is checked
    // once and none against itself.
    for (const QRect& other : rects) EXPECT_FALSE(r.intersects(other)) << o->id;
    rects.push_back(r);
  }
  // Four fields, two check boxes and two radio buttons. Without the count the loop would also pass
  // if controls had no widgets.
  EXPECT_EQ(rects.size(), 8u);
}

}  // namespace
