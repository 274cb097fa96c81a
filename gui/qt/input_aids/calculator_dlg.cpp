// The calculator dialog.
#include "gui/qt/input_aids/calculator_dlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "gui/qt/input_aids/calc_state.h"
#include "gui/qt/main_frame.h"
#include "gui/qt/qt_app.h"
#include "gui/qt/screen_wnd.h"
#include "runtime/base/platform/settings.h"
#include "runtime/screen/bridge.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/services.h"

namespace kor::qt {

namespace {

// Puts a dialog on the process-wide calculator record. The table lays out the buttons; a click
// hands its id to calc().press and both labels are then set from the record, so the dialog keeps
// no arithmetic of its own. A button's object name is its id, which is how button() finds it, and
// typed keys become clicks through a property holding the label's mnemonic. SEND writes the
// display into the input field and closes the dialog only if that worked.
struct button_place {
  int id;
  const char *label;
  int row, column, span;
};

// Rows 0 and 1 belong to the displays. A label without an ampersand (MC, MS, +/-) has no key; the
// buttons of the last row span two columns to fill all six.
const button_place kButtons[] = {
    {CALC_MC, "MC", 2, 0, 1},       {CALC_7, "&7", 2, 1, 1},  {CALC_8, "&8", 2, 2, 1},
    {CALC_9, "&9", 2, 3, 1},        {CALC_DIVIDE, "&/", 2, 4, 1}, {CALC_CLEAR, "&C", 2, 5, 1},
    {CALC_MR, "M&R", 3, 0, 1},      {CALC_4, "&4", 3, 1, 1},  {CALC_5, "&5", 3, 2, 1},
    {CALC_6, "&6", 3, 3, 1},        {CALC_MULTIPLY, "&*", 3, 4, 1}, {CALC_CLEAR_ENTRY, "C&E", 3, 5, 1},
    {CALC_MS, "MS", 4, 0, 1},       {CALC_1, "&1", 4, 1, 1},  {CALC_2, "&2", 4, 2, 1},
    {CALC_3, "&3", 4, 3, 1},        {CALC_SUBTRACT, "&-", 4, 4, 1}, {CALC_BACKSPACE, "&BS", 4, 5, 1},
    {CALC_MPLUS, "&M+", 5, 0, 1},   {CALC_0, "&0", 5, 1, 1},  {CALC_SIGN, "+/-", 5, 2, 1},
    {CALC_POINT, "&.", 5, 3, 1},    {CALC_ADD, "&+", 5, 4, 1}, {CALC_PERCENT, "&%", 5, 5, 1},
    {CALC_SEND, "&SEND", 6, 0, 2},  {CALC_EXIT, "E&XIT", 6, 2, 2}, {CALC_EQUALS, "&=", 6, 4, 2},
};

// The mnemonic of a label: the character after "&", lower case.
QChar mnemonic(const char *label) {
  QString t = QString::fromLatin1(label);
  int at = t.indexOf(QLatin1Char('&'));
  return at >= 0 && at + 1 < t.size() ? t[at + 1].toLower() : QChar();
}

QLabel *value_display(QWidget *parent, int id) {
  auto *l = new QLabel(QStringLiteral("0"), parent);
  l->setObjectName(QString::number(id));
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setMargin(2);
  l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("-0000000000000000.0")));
  return l;
}

}  // namespace

int calculator_precision() { return settings().calc_prec; }

CCalculatorDlg::CCalculatorDlg(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CCalculatorDlg"));
  setWindowTitle(QStringLiteral("Calculator"));
  auto *grid = new QGridLayout(this);
  display_ = value_display(this, CALC_DISPLAY);
  // A label paints its Window colour only when it fills its own background.
  display_->setAutoFillBackground(true);
  QPalette white = display_->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  display_->setPalette(white);
  grid->addWidget(display_, 0, 0, 1, 6);
  grid->addWidget(new QLabel(QStringLiteral("Memory"), this), 1, 0, 1, 2);
  memory_ = value_display(this, CALC_MEMORY_DISPLAY);
  grid->addWidget(memory_, 1, 2, 1, 4);
  for (const button_place& b : kButtons) {
    auto *p = new QPushButton(QString::fromLatin1(b.label), this);
    p->setObjectName(QString::number(b.id));
    p->setProperty("mnemonic", QString(mnemonic(b.label)));
    // Push buttons in a dialog are auto-default, and the focused one would then take Enter from
    // the = button.
    p->setAutoDefault(false);
    p->setMinimumWidth(p->fontMetrics().horizontalAdvance(QStringLiteral("SEND")) + 16);
    grid->addWidget(p, b.row, b.column, 1, b.span);
    int id = b.id;
    QObject::connect(p, &QPushButton::clicked, this, [this, id] { clicked(id); });
  }
  button(CALC_EQUALS)->setDefault(true);
  // open redraws the record's display text, so it must come before redraw copies that text to the
  // label.
  calc().open(calculator_precision());
  redraw();
}

QPushButton *CCalculatorDlg::button(int id) const {
  // Null for an id without a push button; the two displays are labels and are not found here.
  return findChild<QPushButton *>(QString::number(id));
}

void CCalculatorDlg::redraw() {
  display_->setText(QString::fromLatin1(calc().display.c_str()));
  memory_->setText(QString::fromLatin1(calc().memory_text(calculator_precision()).c_str()));
}

// The input field being entered, when the input window's current object is one.
static display_object *field_being_entered() {
  model_window *w = screens().input_window;
  display_object *o = w ? w->focus : nullptr;
  return o && o->type == OBJ_FIELD && (input().input_mode & MODE_FIELD) ? o : nullptr;
}

bool CCalculatorDlg::send() {
  calculator& c = calc();
  // An error leaves OVERFLOW or ERROR in the display, which must not reach the field.
  if (c.error) return false;
  display_object *field = field_being_entered();
  if (!field) return false;
  // The field gets the text as displayed, with its cut fraction, not the full accumulator.
  bridge().gui_update_control(field, 0, 0, -1, -1, field->foreground, field->background,
                              c.display.c_str());
  c.leave();
  return true;
}

void CCalculatorDlg::clicked(int id) {
  if (id == CALC_SEND) {
    if (send()) accept();
    return;
  }
  if (id == CALC_EXIT) {
    reject();
    return;
  }
  // Enter means "=" again, whichever button was pressed last.
  button(CALC_EQUALS)->setDefault(true);
  // Shift is read at the click, so a Shift-click on 8 multiplies too. A typed * already matches
  // its own button by its text.
  bool shift = QApplication::keyboardModifiers() & Qt::ShiftModifier;
  calc().press(id, shift, calculator_precision());
  redraw();
}

void CCalculatorDlg::reject() {
  calc().leave();
  QDialog::reject();
}

void CCalculatorDlg::keyPressEvent(QKeyEvent *e) {
  QString text = e->text().toLower();
  // Enter matches no mnemonic and goes on to QDialog, which clicks the default button. Keys with
  // Ctrl or Alt are passed on as well.
  if (text.size() == 1 && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
    for (QPushButton *p : findChildren<QPushButton *>())
      if (p->property("mnemonic").toString() == text) {
        p->click();
        return;
      }
  QDialog::keyPressEvent(e);
}

void run_calculator() {
  // The dialog lives only for this call; accumulator and memory outlast it in calc().
  CCalculatorDlg dialog(main_frame());
  dialog.exec();
}

}  // namespace kor::qt
