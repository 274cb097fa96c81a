// Keys typed into a screen window's view on Qt: characters in the one
// code page, the named keys through the translation, Enter, Escape and
// Shift+Tab in and outside a wait, passed function keys held down, the
// ring's limit, a nested wait, and the idle wait's cost.
#include "tests/gui/qt/qt_fixture.h"

#include <QKeyEvent>

using namespace kor;

namespace {

using QtKeys = QtRun;

// A key press as the window system gives it (text and repeat as given).
void press(QWidget *w, int key, const QString& text, Qt::KeyboardModifiers mods = {},
           bool repeat = false) {
  QKeyEvent e(QEvent::KeyPress, key, mods, text, repeat);
  QApplication::sendEvent(w, &e);
}

TEST_F(QtKeys, CharactersInTheCodePageAndOneOutsideIt) {
  window(5, 30);
  input().input_mode = kModeKeyRead;
  const struct { const char *text; std::vector<int> codes; int beeps; } cases[] = {
      {"a", {97}, 0},
      {"\u20ac", {128}, 0},   // the euro sign
      {"\u00e4", {0xE4}, 0},  // a with diaeresis
      {"\u0151", {}, 1},      // o with double acute: not in the code page
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int beeps = bridge->beeps;
    press(view(), Qt::Key_unknown, QString::fromUtf8(c.text));
    EXPECT_EQ(queued(), c.codes);
    EXPECT_EQ(bridge->beeps - beeps, c.beeps);
  }
}

TEST_F(QtKeys, TabEscapeAndEnterInAndOutsideAWait) {
  window(5, 30);
  for (uint32_t mode : {kModeKeyRead, 0u}) {
    SCOPED_TRACE(mode);
    input().input_mode = mode;
    QTest::keyClick(view(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(view(), Qt::Key_Escape);
    QTest::keyClick(view(), Qt::Key_Return);
    // Enter is 0 in a wait; outside one 13 waits for the reader.
    EXPECT_EQ(queued(), (std::vector<int>{KEY_BACK_TAB, KEY_ESCAPE, mode ? 0 : 13}));
  }
  input().input_mode = 0;
  QTest::keyClick(view(), Qt::Key_Tab);
  EXPECT_EQ(queued(), std::vector<int>{9});  // Tab never moved Qt's focus
  EXPECT_EQ(QApplication::focusWidget(), view());
}

TEST_F(QtKeys, AHeldPassedFunctionKeyGivesItsCodeOnce) {
  model_window *w = window(5, 30);
  w->fkey_mask = 2;  // F2 passes to the program
  input().input_mode = kModeKeyRead;
  press(view(), Qt::Key_F2, QString());
  press(view(), Qt::Key_F2, QString(), {}, true);
  press(view(), Qt::Key_F2, QString(), {}, true);
  EXPECT_EQ(queued(), std::vector<int>{KEY_FUNCTION | 2});
  QTest::keyClick(view(), Qt::Key_F4, Qt::AltModifier);  // Alt with a function key is ours
  EXPECT_EQ(queued(), std::vector<int>{KEY_END});
  QTest::keyClick(view(), 'a', Qt::AltModifier);  // Alt with a letter is Qt's
  EXPECT_TRUE(queued().empty());
}

TEST_F(QtKeys, HomeInAOneRowFieldIsEscape) {
  model_window *w = window(5, 30);
  soon([this] { QTest::keyClick(view(), Qt::Key_Home); });
  char buf[8] = "";
  EXPECT_EQ(input_at(w, 0, 1, 1, buf, 5), KEY_ESCAPE);
}

TEST_F(QtKeys, TypedTextEndsTheFieldWithEnter) {
  model_window *w = window(5, 30);
  soon([this] {
    for (QChar c : QString::fromLatin1("K\xe9l")) press(view(), Qt::Key_unknown, QString(c));
    QTest::keyClick(view(), Qt::Key_Return);
  });
  char buf[8] = "";
  EXPECT_EQ(input_at(w, 0, 1, 1, buf, 5), 3);
  EXPECT_EQ(std::string(buf, 3), "K\xe9l");
}

TEST_F(QtKeys, TheHundredthCharacterWithoutAPumpIsRefused) {
  window(5, 30);
  input().input_mode = kModeKeyRead;
  for (int i = 0; i < 100; ++i) QTest::keyClick(view(), 'x');
  EXPECT_EQ(keys_waiting(), 99);
  EXPECT_EQ(bridge->beeps, 1);
}

TEST_F(QtKeys, AWaitNestedFromATimerMakesTheOuterOneEndInterrupted) {
  model_window *w = window(5, 30);
  int inner = 0;
  soon([&] {
    soon([this] { QTest::keyClick(view(), 'z'); });
    inner = get_window_key(w);
  });
  EXPECT_EQ(get_window_key(w), KEY_INTERRUPTED);
  EXPECT_EQ(inner, 'z');
}

TEST_F(QtKeys, AnIdleSecondWakesThePumpOnlyAFewTimes) {
  model_window *w = window(5, 30);
  soon([] { put_key('q', 0); }, 1000);
  int before = qt::pump_wakeups();
  EXPECT_EQ(get_window_key(w), 'q');
  EXPECT_LE(qt::pump_wakeups() - before, 10);
}

// A click in a view is the records' click on that cell: a button in a
// key read gives -26 with its id and its cell; an empty cell -20.
TEST_F(QtKeys, AClickOnAButtonsCellPressesIt) {
  model_window *w = window(5, 30, 2, 3);
  set_display_text(new_display_object(OBJ_BUTTON, w, 7, 0, 1, 6, 3, 10), "Save", 0);
  qt::pump_pending();
  auto *v = static_cast<qt::ScreenWnd *>(view());
  soon([v] { QTest::mouseClick(v, Qt::LeftButton, {}, v->cell_centre(3, 12)); });
  EXPECT_EQ(get_window_key(w), KEY_BUTTON);
  EXPECT_EQ(input().click_id, 7u);
  EXPECT_EQ(input().click_row, 5);      // the button's screen cell: the window's 2 and its 3
  EXPECT_EQ(input().click_column, 13);  // the window's 3 and its 10
  soon([v] { QTest::mouseClick(v, Qt::LeftButton, {}, v->cell_centre(0, 0)); });
  EXPECT_EQ(get_window_key(w), KEY_CLICK);
  EXPECT_EQ(input().click_id, 0u);
}

}  // namespace
