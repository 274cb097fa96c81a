// The pocket calculator: sequences of buttons and the display after each
// through the plain record; the dialog clicked and typed into, SEND with
// and without a field being entered, and the state kept between openings.
#include "tests/gui/qt/qt_fixture.h"

#include <QLabel>
#include <QPushButton>

#include <sstream>

#include "gui/qt/input_aids/calc_state.h"
#include "gui/qt/input_aids/calculator_dlg.h"
#include "runtime/base/platform/settings.h"
#include "tests/support/install.h"

using namespace kor;
using namespace kor::qt;

namespace {

// A button by its label as the sequences name it.
int button_of(const std::string& t) {
  static const std::pair<const char *, int> kNames[] = {
      {"0", CALC_0}, {"1", CALC_1}, {"2", CALC_2}, {"3", CALC_3}, {"4", CALC_4},
      {"5", CALC_5}, {"6", CALC_6}, {"7", CALC_7}, {"8", CALC_8}, {"9", CALC_9},
      {".", CALC_POINT}, {"+/-", CALC_SIGN}, {"/", CALC_DIVIDE}, {"*", CALC_MULTIPLY},
      {"-", CALC_SUBTRACT}, {"+", CALC_ADD}, {"=", CALC_EQUALS}, {"%", CALC_PERCENT},
      {"C", CALC_CLEAR}, {"CE", CALC_CLEAR_ENTRY}, {"MC", CALC_MC}, {"MR", CALC_MR},
      {"MS", CALC_MS}, {"M+", CALC_MPLUS}, {"BS", CALC_BACKSPACE},
      {"SEND", CALC_SEND}, {"EXIT", CALC_EXIT}};
  for (const auto& [name, id] : kNames)
    if (t == name) return id;
  // A label missing from the table gives 0 and no failure at this point, so a new button needs its
  // entry above before a sequence can name it.
  return 0;
}

// Presses the buttons of a sequence ("1 + 2 =") on a fresh record; the
// display after each.
std::string displays(const std::string& sequence, int precision = 6) {
  calculator c;
  c.open(precision);
  std::istringstream in(sequence);
  std::string out;
  // The stream splits at blanks, so each button stands alone: "1 0" is two presses, while "10"
  // would be one label that the table does not have.
  for (std::string b; in >> b;) {
    c.press(button_of(b), false, precision);
    out += (out.empty() ? "" : " ") + c.display;
  }
  return out;
}

TEST(Calculator, SequencesOfButtonsAndTheDisplay) {
  // A second "=" repeats the last step, so 2 + 3 goes from 5 to 8. A percentage after "+" is taken
  // of the first number (10 % of 200 is 20), after "*" it is a plain fraction (0.1). ERROR stays
  // through further buttons until CE or C. A seventeenth digit is ignored, and a result of more
  // than sixteen digits, here 152415765279684 times 1000, shows OVERFLOW. BS on the last digit
  // leaves 0.
  const struct { const char *buttons; int precision; const char *shown; } cases[] = {
      {"2 + 3 = =", 6, "2 2 3 5 8"},
      {"2 0 0 + 1 0 % =", 6, "2 20 200 200 1 10 20 220"},
      {"5 0 * 1 0 % =", 6, "5 50 50 1 10 0.1 5"},
      {"1 / 0 = 7 + CE 4", 6, "1 1 0 ERROR ERROR ERROR 0 4"},
      {"1 / 0 = C", 6, "1 1 0 ERROR 0"},
      {"1 / 3 =", 6, "1 1 3 0.333333"},
      {"1 / 3 =", 2, "1 1 3 0.33"},
      {"1 / 3 =", 0, "1 1 3 0"},
      {"1 . 5 0 =", 6, "1 1. 1.5 1.50 1.5"},
      {"1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7", 6,
       "1 12 123 1234 12345 123456 1234567 12345678 123456789 1234567890 12345678901 "
       "123456789012 1234567890123 12345678901234 123456789012345 1234567890123456 "
       "1234567890123456"},
      {"1 2 3 4 5 6 7 8 * 1 2 3 4 5 6 7 8 = * 1 0 0 0 =", 6,
       "1 12 123 1234 12345 123456 1234567 12345678 12345678 1 12 123 1234 12345 123456 "
       "1234567 12345678 152415765279684 152415765279684 1 10 100 1000 OVERFLOW"},
      {"5 +/- + 2 =", 6, "5 -5 -5 2 -3"},
      {"1 2 . 3 BS BS BS BS 9", 6, "1 12 12. 12.3 12. 12 1 0 9"},
      {"4 MS C MR", 6, "4 4 0 0"},           // C clears the memory too
      {"4 MS + 1 = M+ MR", 6, "4 4 4 1 5 5 9"},
      {"0 . 0 0 0 0 0 0 4 =", 6, "0 0. 0.0 0.00 0.000 0.0000 0.00000 0.000000 0.0000004 0"},
  };
  for (const auto& c : cases) {
    // The trace names only the buttons; the three rows of "1 / 3 =" are told apart by the display
    // they expect.
    SCOPED_TRACE(c.buttons);
    EXPECT_EQ(displays(c.buttons, c.precision), c.shown);
  }
}

TEST(Calculator, AResultIsShownRoundedAndCutToSixteenDigits) {
  // The seventh decimal decides: 4 is rounded down, and the zeros left behind go together with the
  // point.
  EXPECT_EQ(calc_result_text(2.0000004999, 6), "2");
  EXPECT_EQ(calc_result_text(2.0000005, 6), "2.000001");
  EXPECT_EQ(calc_result_text(1.9999995, 6), "2");  // the carry goes into the whole part
  // Fifteen digits before the point leave room for one after it, so .25 becomes .2 although the
  // precision is 6.
  EXPECT_EQ(calc_result_text(123456789012345.25, 6), "123456789012345.2");
  // A negative value that rounds to nothing must not keep its minus sign.
  EXPECT_EQ(calc_result_text(-0.0000001, 6), "0");
  // 1e16 has seventeen digits before the point, one more than fits, and gives an empty text.
  EXPECT_EQ(calc_result_text(1e16, 6), "");
}

TEST(Calculator, ShiftMakesEqualsEightAndFiveActAsPlusTimesAndPercent) {
  calculator c;
  c.open(6);
  c.press(CALC_2, false, 6);
  c.press(CALC_EQUALS, true, 6);  // +
  c.press(CALC_3, false, 6);
  // The second operator first works out the pending 2 + 3, which is why 5 is shown before the next
  // number is typed.
  c.press(CALC_8, true, 6);  // *
  EXPECT_EQ(c.display, "5");
  c.press(CALC_2, false, 6);
  c.press(CALC_0, false, 6);
  // 20 % of the 5 would be 1; 0.2 shows that the pending operator is "*" and not "+".
  c.press(CALC_5, true, 6);  // %: of the pending "*", 20 % is 0.2
  EXPECT_EQ(c.display, "0.2");
}

struct CalculatorDialog : QtRun {
  void SetUp() override {
    QtRun::SetUp();
    // The record outlives the dialogs, so without a fresh one a test would open on the numbers of
    // the test before it.
    calc() = calculator{};
    settings().calc_prec = 6;
  }
  static void click(CCalculatorDlg& d, const std::string& sequence) {
    std::istringstream in(sequence);
    for (std::string b; in >> b;) QTest::mouseClick(d.button(button_of(b)), Qt::LeftButton);
  }
  static std::string shown(CCalculatorDlg& d) { return d.display()->text().toStdString(); }
};

TEST_F(CalculatorDialog, ClicksAndTypedKeysGiveTheRecordsDisplays) {
  CCalculatorDlg d(main_frame());
  d.show();
  EXPECT_EQ(shown(d), "0");
  click(d, "2 + 3");
  QTest::keyClick(&d, Qt::Key_Return);  // Enter is "="
  EXPECT_EQ(shown(d), "5");
  // Enter again repeats the "+ 3", as a second "=" does.
  QTest::keyClick(&d, Qt::Key_Return);
  EXPECT_EQ(shown(d), "8");
  // Digits typed after a result start a new number, so the 8 is gone; 10 % of 200 gives 20, and
  // Enter then adds it.
  QTest::keyClicks(&d, "200+10%");
  EXPECT_EQ(shown(d), "20");
  QTest::keyClick(&d, Qt::Key_Return);
  EXPECT_EQ(shown(d), "220");
  click(d, "C 1 / 3");
  QTest::keyClick(&d, Qt::Key_Return);
  EXPECT_EQ(shown(d), "0.333333");
  click(d, "MS");
  EXPECT_EQ(d.memory_display()->text().toStdString(), "0.333333");
  // Clicks on other buttons must not take the default away from "=".
  EXPECT_TRUE(d.button(CALC_EQUALS)->isDefault());
  d.adjustSize();
  d.grab().save(QString::fromStdString(kor_test::screen_picture("calculator.png")));
}

TEST_F(CalculatorDialog, SendWithoutAFieldBeingEnteredLeavesTheDialogOpen) {
  CCalculatorDlg d(main_frame());
  d.show();
  click(d, "4 2 SEND");
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(shown(d), "42");
}

TEST_F(CalculatorDialog, AccumulatorAndMemoryAreShownAgainWhenItReopens) {
  {
    // The first dialog is destroyed at the end of this block, so what the second one shows can
    // only come from the record kept outside both.
    CCalculatorDlg d(main_frame());
    click(d, "7 + 5 = MS EXIT");
  }
  CCalculatorDlg again(main_frame());
  EXPECT_EQ(shown(again), "12");
  EXPECT_EQ(again.memory_display()->text().toStdString(), "12");
}

// Alt+C in a field entry opens the calculator; SEND types its number into
// the field and ends the dialog, and the entry goes on with the number.
TEST_F(CalculatorDialog, SendDuringAFieldEntryPutsTheNumberInTheField) {
  model_window *w = window(5, 30);
  bool ended = false;
  // Both jobs are queued before input_at, which returns only when the entry ends. They cannot be
  // one job: the key click opens a modal dialog and does not return until that is closed.
  soon([&] {
    QTest::keyClick(view(), Qt::Key_C, Qt::AltModifier);  // opens the modal dialog
  });
  // The delay lets the dialog open first, so that it is the active modal widget when this job
  // looks for it.
  soon([&] {
    auto *d = dynamic_cast<CCalculatorDlg *>(QApplication::activeModalWidget());
    if (!d) return;
    click(*d, "6 * 7 = SEND");
    ended = !d->isVisible();
    // Return is queued and not pressed here, because the dialog's modal loop is still running
    // below this job; the key is meant for the field once the dialog has ended.
    soon([this] { QTest::keyClick(view(), Qt::Key_Return); });
  }, 50);
  char buf[16] = "";
  int n = input_at(w, 0, 1, 1, buf, 10);
  EXPECT_TRUE(ended);
  // Two characters, the "42" from 6 * 7, are the whole entry.
  ASSERT_EQ(n, 2);
  EXPECT_EQ(std::string(buf, 2), "42");
}

}  // namespace
