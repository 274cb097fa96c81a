// The date button, its calendar and the preset from the field's text.
#include "gui/qt/input_aids/date_popup.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QTableView>

#include <cctype>
#include <cstdio>

#include "gui/qt/controls/field_edit.h"
#include "gui/qt/main_frame.h"
#include "gui/qt/qt_app.h"
#include "gui/qt/screen_paint.h"
#include "runtime/screen/keys.h"

namespace kor::qt {

namespace {

// Puts a small button beside a field; with the date flag on the field it opens a calendar,
// otherwise it puts in a lookup key. the_button is the one button: Create replaces it, and the
// destructor clears it and takes the calendar along. toggle_date_popup opens and closes the
// calendar. Show places it and presets it from the field's text through date_preset, and chosen
// types the picked day back into the field and ends the entry.
const char *const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr int kDateButtonSize = 16;
constexpr int kLookupKey = -5;
constexpr size_t kPresetChars = 29;

CDateButton *the_button = nullptr;

bool separator(char c) { return c == ' ' || c == '-' || c == '/'; }

// A decimal number at text[at]; false when there is no digit.
bool number_at(const std::string& t, size_t& at, long& n) {
  size_t start = at;
  n = 0;
  while (at < t.size() && std::isdigit(static_cast<unsigned char>(t[at])) && n < 100000)
    n = n * 10 + (t[at++] - '0');
  // The loop stops once n reaches 100000, which keeps n from overflowing; digits left over then
  // make the number invalid, so 1234567 fails.
  return at > start && (at == t.size() || !std::isdigit(static_cast<unsigned char>(t[at])));
}

// The button's pictures: a small calendar sheet (date) or three dots
// (lookup); pressed, they move a pixel down and right on a darker face.
QPixmap button_picture(bool date, bool down) {
  QPixmap pix(kDateButtonSize, kDateButtonSize);
  pix.fill(down ? QColor(200, 200, 200) : QColor(235, 235, 235));
  QPainter p(&pix);
  p.setPen(QColor(120, 120, 120));
  p.drawRect(0, 0, kDateButtonSize - 1, kDateButtonSize - 1);
  int o = down ? 1 : 0;
  if (date) {
    p.fillRect(3 + o, 3 + o, 10, 10, Qt::white);
    p.fillRect(3 + o, 3 + o, 10, 3, QColor(190, 30, 30));
    p.setPen(QColor(60, 60, 60));
    p.drawRect(3 + o, 3 + o, 9, 9);
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c) p.fillRect(5 + o + c * 3, 7 + o + r * 3, 1, 1, QColor(60, 60, 60));
  } else {
    for (int c = 0; c < 3; ++c) p.fillRect(3 + o + c * 4, 9 + o, 2, 2, QColor(40, 40, 40));
  }
  return pix;
}

}  // namespace

// Reads day, month name and year: 5-mar-24 gives 5, 3 and 2024. The three results are written only
// on success, so a caller must not use them after false.
bool date_preset(const std::string& whole, int& day, int& month, int& year) {
  std::string t = whole.substr(0, kPresetChars);
  size_t at = 0;
  while (at < t.size() && t[at] == ' ') ++at;
  long d, y;
  if (!number_at(t, at, d) || d < 1 || d > 31) return false;
  while (at < t.size() && separator(t[at])) ++at;
  // Only the first three letters are compared, so MARCH works like MAR, and with separators
  // optional so does 5MAR24.
  std::string letters;
  while (at < t.size() && std::isalpha(static_cast<unsigned char>(t[at])))
    letters += static_cast<char>(std::toupper(static_cast<unsigned char>(t[at++])));
  int m = 0;
  for (int i = 0; i < 12 && !m; ++i)
    if (letters.size() >= 3 && letters.compare(0, 3, kMonths[i]) == 0) m = i + 1;
  if (!m) return false;
  while (at < t.size() && separator(t[at])) ++at;
  if (!number_at(t, at, y)) return false;
  while (at < t.size() && t[at] == ' ') ++at;
  if (at != t.size()) return false;
  // 49 becomes 2049 and 50 becomes 1950; 100 to 1899 and years after 2100 are refused.
  if (y < 50) y += 2000;
  else if (y < 100) y += 1900;
  else if (y < 1900 || y > 2100) return false;
  // The day was checked against 31 only; this refuses 30-FEB.
  if (!QDate(static_cast<int>(y), m, static_cast<int>(d)).isValid()) return false;
  day = static_cast<int>(d);
  month = m;
  year = static_cast<int>(y);
  return true;
}

std::string chosen_date_text(int day, int month, int year) {
  // A month outside 1 to 12 falls back to JAN instead of reading past the table. The result, such
  // as 5-MAR-2024, is a form date_preset reads back.
  const char *name = kMonths[month >= 1 && month <= 12 ? month - 1 : 0];
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d-%s-%d", day, name, year);
  return buffer;
}

CDatePopup::CDatePopup(CDateButton *button) : QCalendarWidget(main_frame()), button_(button) {
  setObjectName(QStringLiteral("CDatePopup"));
  // A child inside the main window, not a window of its own, so Show can place it in main-window
  // coordinates.
  setWindowFlags(Qt::Widget);
  setGridVisible(false);
  setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  // A thin border round it: the widget's own ground shows in the margin.
  setContentsMargins(1, 1, 1, 1);
  setAutoFillBackground(true);
  QPalette edge = palette();
  edge.setColor(backgroundRole(), QColor(100, 100, 100));
  setPalette(edge);
  QObject::connect(this, &QCalendarWidget::clicked, this, [this](QDate d) { chosen(d); });
  QObject::connect(this, &QCalendarWidget::activated, this, [this](QDate d) { chosen(d); });
  // The day table has the keyboard while the calendar is open.
  if (auto *days = findChild<QTableView *>()) days->installEventFilter(this);
}

bool CDatePopup::eventFilter(QObject *watched, QEvent *e) {
  // The day table has the focus, so F2 must be caught here before the table gets it.
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_F2 &&
      static_cast<QKeyEvent *>(e)->modifiers() == Qt::NoModifier) {
    toggle_date_popup(button_);
    return true;
  }
  return QCalendarWidget::eventFilter(watched, e);
}

bool CDatePopup::Show() {
  MainFrame *f = main_frame();
  QWidget *field = button_->field_widget();
  if (!f || !field) return false;
  // The field's rectangle in the main window.
  QRect r(field->mapTo(f, QPoint(0, 0)), field->size());
  QSize size = sizeHint();
  int x = r.left(), y = r.top() + r.height() + 1;
  // In a frame 800 by 600, a calendar 250 by 200 for a field at x 700, y 500 moves left to 550 and
  // up to 300. Without room above it stays below the field.
  if (x + size.width() > f->width()) x = std::max(f->width() - size.width(), 0);
  if (y + size.height() > f->height() && size.height() < r.top()) y = r.top() - size.height();
  int day, month, year;
  if (date_preset(button_->field_text(), day, month, year)) setSelectedDate(QDate(year, month, day));
  setGeometry(x, y, size.width(), size.height());
  raise();
  show();
  setFocus(Qt::PopupFocusReason);  // the field keeps its selection meanwhile
  return true;
}

void CDatePopup::chosen(QDate date) {
  // Only the field whose entry made the button takes the date.
  CFieldEdit *edit = button_->edit();
  if (!edit || accepting_edit() != edit) return;
  std::string text = chosen_date_text(date.day(), date.month(), date.year());
  // Selected before the first character goes in; a later selection would cover the new text.
  edit->select_all();
  for (char c : text) edit->on_char(static_cast<unsigned char>(c), false);
  input().input_events |= EV_FIELD_END;  // the entry ends as after Enter
  // Only hidden, because one of its own signals is still running; the button keeps it until it is
  // toggled or destroyed.
  hide();
}

CDateButton::CDateButton() {
  setObjectName(QStringLiteral("CDateButton"));
  setFocusPolicy(Qt::NoFocus);
  QObject::connect(this, &QPushButton::clicked, this, [this] { toggle_date_popup(this); });
}

CDateButton::~CDateButton() {
  // The calendar's parent is the main window, so it would not go with the button by itself.
  delete popup_.data();
  if (the_button == this) the_button = nullptr;
}

bool CDateButton::Create(CFieldEdit *edit) {
  QWidget *w = edit ? edit->widget() : nullptr;
  // Tested before the old button goes, so a failed call leaves that one in place.
  if (!w || !w->parentWidget()) return false;
  if (the_button != this) delete the_button;  // at most one
  the_button = this;
  edit_ = edit;
  setParent(w->parentWidget());
  QRect r = edit->rect();
  setGeometry(r.x() + r.width() + 1, r.y() + 1, kDateButtonSize, kDateButtonSize);
  raise();
  show();
  return true;
}

display_object *CDateButton::field() const { return edit_ ? edit_->object() : nullptr; }

QWidget *CDateButton::field_widget() const { return edit_ ? edit_->widget() : nullptr; }

bool CDateButton::is_date() const { return edit_ && (edit_->object()->flags & DF_DATE_BUTTON); }

std::string CDateButton::field_text() const { return edit_ ? edit_->edit_text() : ""; }

void CDateButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.drawPixmap(0, 0, button_picture(is_date(), isDown() || popup_));
}

CDateButton *date_button() { return the_button; }

void toggle_date_popup(CDateButton *button) {
  if (!button) return;
  if (CDatePopup *open = button->popup_) {
    // Closed from its own keys too: it goes once they are handled.
    open->hide();
    open->deleteLater();
    // Cleared at once, so a toggle before the deferred deletion opens a new calendar.
    button->popup_ = nullptr;
    if (QWidget *w = button->field_widget()) w->setFocus();
    button->update();
    return;
  }
  if (!button->is_date()) {
    put_key(kLookupKey, 0);
    return;
  }
  button->popup_ = new CDatePopup(button);
  // Show fails without a main window or a field widget, and the calendar then goes at once.
  if (!button->popup_->Show()) delete button->popup_.data();
  button->update();
}

void hide_date_button() {
  CDateButton *b = the_button;
  if (!b) return;
  if (b->popup()) toggle_date_popup(b);
  b->hide();
}

void make_drop_down_button(CFieldEdit *edit) {
  auto *b = new CDateButton;
  if (!b->Create(edit)) delete b;
}

// The destructor also clears the_button, so a second call deletes null and does nothing.
void remove_drop_down_button() { delete the_button; }

}  // namespace kor::qt
