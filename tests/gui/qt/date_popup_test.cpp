// The date field's calendar and the lookup button, through the real field
// entry: the preset read from the field's text, the button the entry puts
// beside the field and removes at its end, the calendar opened and closed
// by it or F2 under (or above) the field, a chosen day typed into the
// field ending its entry, and the lookup field's -5.
#include "tests/gui/qt/qt_fixture.h"

#include <QLineEdit>
#include <QPointer>
#include <QTableView>

#include <cstdio>
#include <functional>

#include "gui/qt/controls/field_edit.h"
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
  // The entry of a field with flag at row, column 11 of w, starting with
  // text; during runs once its wait pumps.  The entry's answer, the
  // characters returned in typed.
  int enter(model_window *w, uint32_t flag, int row, const char *text, std::string& typed,
            const std::function<void()>& during) {
    soon(during);
    // A stray entry end, should the test not end it, keeps the test bounded.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { input().input_events |= EV_FIELD_END; });
    guard.start(2000);
    char buf[32] = {};
    std::snprintf(buf, sizeof buf, "%s", text);
    int n = input_at(w, flag, row, 11, buf, 11);
    typed = n > 0 && n < KEY_FUNCTION ? std::string(buf, n) : "";
    return n;
  }
  // The button of the field being entered, served by its edit.
  static CDateButton *entered_button() {
    CDateButton *b = date_button();
    EXPECT_NE(b, nullptr);
    EXPECT_NE(accepting_edit(), nullptr);
    if (!b || b->edit() != accepting_edit()) return nullptr;
    return b;
  }
  static QPoint in_main_window(QWidget *w, QPoint at) { return w->mapTo(main_frame(), at); }
};

TEST_F(DateButton, ChoosingADayTypesTheDateAndEndsTheEntry) {
  model_window *w = window(6, 40);
  main_frame()->resize(640, 480);
  QPointer<QWidget> field;
  std::string typed;
  int n = enter(w, DF_DATE_BUTTON, 2, "5-mar-06", typed, [&] {
    CDateButton *b = entered_button();
    ASSERT_NE(b, nullptr);
    field = accepting_edit()->widget();
    // Right of the field, in the field's own parent.
    EXPECT_EQ(b->parentWidget(), field->parentWidget());
    EXPECT_TRUE(b->isVisible());
    QRect r = field->geometry();
    EXPECT_EQ(b->geometry(), QRect(r.right() + 2, r.top() + 1, 16, 16));
    QTest::mouseClick(b, Qt::LeftButton);  // opens the calendar
    ASSERT_NE(b->popup(), nullptr);
    EXPECT_TRUE(b->popup()->isVisible());
    EXPECT_EQ(b->popup()->selectedDate(), QDate(2006, 3, 5));
    // Under the field, at its left edge.
    QPoint below = in_main_window(field, QPoint(0, field->height()));
    EXPECT_EQ(b->popup()->geometry().topLeft(), below + QPoint(0, 1));
    main_frame()->grab().save(QString::fromStdString(kor_test::screen_picture("date-calendar.png")));
    QTest::mouseClick(b, Qt::LeftButton);  // a second click closes it
    EXPECT_EQ(b->popup(), nullptr);
    EXPECT_TRUE(field->hasFocus());
    QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_NE(b->popup(), nullptr);
    b->popup()->setSelectedDate(QDate(2007, 1, 1));
    QTest::keyClick(b->popup()->findChild<QTableView *>(), Qt::Key_Return);
  });
  ASSERT_EQ(n, 10);
  EXPECT_EQ(typed, "1-JAN-2007");
  ASSERT_FALSE(field.isNull());
  EXPECT_EQ(qobject_cast<QLineEdit *>(field.data())->text().toStdString(), "1-JAN-2007");
  // The button goes with the entry.
  EXPECT_EQ(date_button(), nullptr);
}

// F2 in the date field opens the calendar and F2 in the calendar closes
// it, the field having the keyboard and its selection again; a click on a
// day chooses it.
TEST_F(DateButton, F2OpensAndClosesTheCalendarAndAClickChoosesADay) {
  model_window *w = window(6, 40);
  main_frame()->resize(640, 480);
  bool opened = false, closed = false, refocused = false;
  std::string selected, typed;
  int n = enter(w, DF_DATE_BUTTON, 2, "7-dec-2006", typed, [&] {
    CDateButton *b = entered_button();
    ASSERT_NE(b, nullptr);
    auto *field = qobject_cast<QLineEdit *>(accepting_edit()->widget());
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_F2);
    opened = b->popup() && b->popup()->isVisible() &&
             b->popup()->selectedDate() == QDate(2006, 12, 7);
    ASSERT_NE(b->popup(), nullptr);
    QTest::keyClick(b->popup()->findChild<QTableView *>(), Qt::Key_F2);
    closed = b->popup() == nullptr;
    refocused = field->hasFocus();
    selected = field->selectedText().toStdString();
    QTest::keyClick(field, Qt::Key_F2);
    ASSERT_NE(b->popup(), nullptr);
    // The day 15 stands once in any month's sheet.
    auto *days = b->popup()->findChild<QTableView *>();
    QModelIndex fifteenth;
    for (int r = 0; r < days->model()->rowCount() && !fifteenth.isValid(); ++r)
      for (int c = 0; c < days->model()->columnCount(); ++c)
        if (days->model()->index(r, c).data().toString() == "15") fifteenth = days->model()->index(r, c);
    ASSERT_TRUE(fifteenth.isValid());
    QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualRect(fifteenth).center());
  });
  EXPECT_TRUE(opened);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(refocused);
  EXPECT_EQ(selected, "7-dec-2006");
  ASSERT_EQ(n, 11);
  EXPECT_EQ(typed, "15-DEC-2006");
  EXPECT_EQ(date_button(), nullptr);
}

// Only date and lookup fields get a button; the lookup field's gives the
// program the help key and opens nothing.
TEST_F(DateButton, ALookupFieldsButtonGivesTheHelpKeyAndOpensNothing) {
  model_window *w = window(6, 40);
  bool no_popup = false, plain_has_none = false;
  std::string typed;
  enter(w, 0, 1, "", typed, [&] {
    plain_has_none = accepting_edit() && date_button() == nullptr;
    input().input_events |= EV_FIELD_END;
  });
  EXPECT_TRUE(plain_has_none);
  int n = enter(w, DF_LOOKUP, 3, "ab", typed, [&] {
    CDateButton *b = entered_button();
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
    no_popup = b->popup() == nullptr && !main_frame()->findChild<CDatePopup *>();
  });
  EXPECT_EQ(n, -5);
  EXPECT_TRUE(no_popup);
  EXPECT_EQ(date_button(), nullptr);
}

// Near the bottom right corner of the main window: above the field,
// pulled left to end at the main window's right edge.
TEST_F(DateButton, ACalendarThatWouldPassTheBottomOpensAboveTheField) {
  model_window *w = window(6, 40, 15, 36);
  main_frame()->resize(560, 480);
  std::string typed;
  enter(w, DF_DATE_BUTTON, 4, "", typed, [&] {
    CDateButton *b = entered_button();
    ASSERT_NE(b, nullptr);
    QWidget *field = accepting_edit()->widget();
    toggle_date_popup(b);
    ASSERT_NE(b->popup(), nullptr);
    QPoint top = in_main_window(field, QPoint(0, 0));
    // Under the field it would pass the main window's bottom; above there is room.
    EXPECT_GT(top.y() + field->height() + 1 + b->popup()->height(), main_frame()->height());
    EXPECT_LT(b->popup()->height(), top.y());
    EXPECT_EQ(b->popup()->geometry().bottom() + 1, top.y());
    EXPECT_GT(top.x() + b->popup()->width(), main_frame()->width());
    EXPECT_EQ(b->popup()->geometry().right() + 1, main_frame()->width());
    // The data grid's re-layout hides the button and closes its calendar.
    hide_date_button();
    EXPECT_EQ(b->popup(), nullptr);
    EXPECT_FALSE(b->isVisible());
    input().input_events |= EV_FIELD_END;
  });
  EXPECT_EQ(date_button(), nullptr);
}

}  // namespace
