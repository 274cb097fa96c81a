// The date field's calendar and the lookup button: the preset read from
// the field's text, the button beside the field, the calendar opened and
// closed by it under (or above) the field, a chosen day typed into the
// field ending its entry, and the lookup field's -5.
#include "tests/gui/qt/qt_fixture.h"

#include <QTableView>

#include "gui/qt/input_aids/date_popup.h"
#include "gui/qt/screen_paint.h"
#include "tests/support/install.h"

using namespace kor;
using namespace kor::qt;

namespace {

TEST(DatePreset, FromTheFieldsText) {
  const struct { const char *text; bool gives; int day, month, year; } cases[] = {
      {"5-mar-06", true, 5, 3, 2006},
      {"5/MARCH/1999", true, 5, 3, 1999},
      {"05-jan-49", true, 5, 1, 2049},
      {"05-jan-50", true, 5, 1, 1950},
      {"  7 Dec 2006   ", true, 7, 12, 2006},  // blanks before and after
      {"31-DEC-2100", true, 31, 12, 2100},
      {"32-JAN-2000", false, 0, 0, 0},
      {"5-XYZ-2000", false, 0, 0, 0},
      {"5-JAN-2101", false, 0, 0, 0},
      {"5-JA-2000", false, 0, 0, 0},
      {"5-JAN-2000x", false, 0, 0, 0},
      {"31-FEB-2000", false, 0, 0, 0},  // no such day: the calendar's own
      {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int d = 0, m = 0, y = 0;
    EXPECT_EQ(date_preset(c.text, d, m, y), c.gives);
    if (c.gives) {
      EXPECT_EQ(d, c.day);
      EXPECT_EQ(m, c.month);
      EXPECT_EQ(y, c.year);
    }
  }
  EXPECT_EQ(chosen_date_text(7, 3, 2006), "7-MAR-2006");
  EXPECT_EQ(chosen_date_text(1, 13, 2007), "1-JAN-2007");  // any other month: January
}

struct DateButton : QtRun {
  // A field with its button, while the field is entered.
  display_object *field(model_window *w, uint32_t flag, int row = 1, const char *text = "") {
    display_object *f = new_display_object(OBJ_FIELD, w, 5, flag, 1, 12, row, 10);
    set_display_text(f, text, 0);
    pump_pending();
    return f;
  }
  CDateButton *button_for(display_object *f) {
    auto *b = new CDateButton;
    EXPECT_TRUE(b->Create(f, screen_of(f->window)));
    return b;
  }
};

TEST_F(DateButton, ChoosingADayTypesTheDateAndEndsTheEntry) {
  model_window *w = window(6, 40);
  main_frame()->resize(640, 480);
  soon([&] {
    // The date field being entered, and its button.
    auto *f = const_cast<display_object *>(bridge->editing_field());
    ASSERT_NE(f, nullptr);
    CDateButton *b = button_for(f);
    QRect r = object_rect(f);
    EXPECT_EQ(b->geometry(), QRect(r.right() + 2, r.top() + 1, 16, 16));
    QTest::mouseClick(b, Qt::LeftButton);  // opens the calendar
    ASSERT_NE(b->popup(), nullptr);
    EXPECT_TRUE(b->popup()->isVisible());
    EXPECT_EQ(b->popup()->selectedDate(), QDate(2006, 3, 5));
    // Under the field.
    QPoint under = screen_of(w)->mapTo(main_frame(), r.bottomLeft());
    EXPECT_EQ(b->popup()->geometry().top(), under.y() + 2);
    main_frame()->grab().save(QString::fromStdString(kor_test::screen_picture("date-calendar.png")));
    QTest::mouseClick(b, Qt::LeftButton);  // a second click closes it
    EXPECT_EQ(b->popup(), nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_NE(b->popup(), nullptr);
    b->popup()->setSelectedDate(QDate(2007, 1, 1));
    QTest::keyClick(b->popup()->findChild<QTableView *>(), Qt::Key_Return);
  });
  // A stray entry end, should the choice not end it, keeps the test bounded.
  QTimer guard;  // goes with the test
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { input().input_events |= EV_FIELD_END; });
  guard.start(2000);
  char buf[16] = "5-mar-06";
  int n = input_at(w, DF_DATE_BUTTON, 2, 11, buf, 11);
  ASSERT_EQ(n, 10);
  EXPECT_EQ(std::string(buf, n), "1-JAN-2007");
  delete date_button();
  EXPECT_EQ(date_button(), nullptr);
}

TEST_F(DateButton, ALookupFieldsButtonGivesTheHelpKeyAndOpensNothing) {
  model_window *w = window(6, 40);
  display_object *f = field(w, DF_LOOKUP);
  CDateButton *b = button_for(f);
  input().input_mode = kModeFieldEntry;
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(queued(), std::vector<int>{-5});
  EXPECT_EQ(b->popup(), nullptr);
  delete b;
}

TEST_F(DateButton, ACalendarThatWouldPassTheBottomOpensAboveTheField) {
  model_window *w = window(6, 40, 15, 1);
  main_frame()->resize(640, 480);
  display_object *f = field(w, DF_DATE_BUTTON, 4);
  CDateButton *b = button_for(f);
  toggle_date_popup(b);
  ASSERT_NE(b->popup(), nullptr);
  QRect r = object_rect(f);
  QPoint top = screen_of(w)->mapTo(main_frame(), r.topLeft());
  // Under the field it would pass the main window's bottom; above there is room.
  ASSERT_GT(top.y() + r.height() + 1 + b->popup()->height(), main_frame()->height());
  ASSERT_LT(b->popup()->height(), top.y());
  EXPECT_EQ(b->popup()->geometry().bottom() + 1, top.y());
  hide_date_button();
  EXPECT_EQ(b->popup(), nullptr);
  EXPECT_FALSE(b->isVisible());
  delete b;
}

}  // namespace
