// The date button, its calendar and the preset from the field's text.
#include "gui/qt/input_aids/date_popup.h"

#include <QPainter>
#include <QPaintEvent>

#include <cctype>
#include <cstdio>

#include "gui/qt/main_frame.h"
#include "gui/qt/qt_app.h"
#include "gui/qt/screen_paint.h"
#include "gui/records/record_bridge.h"
#include "runtime/screen/keys.h"

namespace kor::qt {

namespace {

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

bool date_preset(const std::string& whole, int& day, int& month, int& year) {
  std::string t = whole.substr(0, kPresetChars);
  size_t at = 0;
  while (at < t.size() && t[at] == ' ') ++at;
  long d, y;
  if (!number_at(t, at, d) || d < 1 || d > 31) return false;
  while (at < t.size() && separator(t[at])) ++at;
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
  if (y < 50) y += 2000;
  else if (y < 100) y += 1900;
  else if (y < 1900 || y > 2100) return false;
  if (!QDate(static_cast<int>(y), m, static_cast<int>(d)).isValid()) return false;
  day = static_cast<int>(d);
  month = m;
  year = static_cast<int>(y);
  return true;
}

std::string chosen_date_text(int day, int month, int year) {
  const char *name = kMonths[month >= 1 && month <= 12 ? month - 1 : 0];
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d-%s-%d", day, name, year);
  return buffer;
}

CDatePopup::CDatePopup(CDateButton *button) : QCalendarWidget(main_frame()), button_(button) {
  setObjectName(QStringLiteral("CDatePopup"));
  setWindowFlags(Qt::Widget);
  setGridVisible(false);
  setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  QObject::connect(this, &QCalendarWidget::clicked, this, [this](QDate d) { chosen(d); });
  QObject::connect(this, &QCalendarWidget::activated, this, [this](QDate d) { chosen(d); });
}

bool CDatePopup::Show() {
  MainFrame *f = main_frame();
  QWidget *field = button_->field_widget();
  if (!f || !field || !button_->field()) return false;
  // The field's rectangle in the main window.
  QRect r = object_rect(button_->field());
  QPoint top_left = field->mapTo(f, r.topLeft());
  QSize size = sizeHint();
  int x = top_left.x(), y = top_left.y() + r.height() + 1;
  if (x + size.width() > f->width()) x = std::max(f->width() - size.width(), 0);
  if (y + size.height() > f->height() && size.height() < top_left.y())
    y = top_left.y() - size.height();
  int day, month, year;
  if (date_preset(button_->field_text(), day, month, year)) setSelectedDate(QDate(year, month, day));
  setGeometry(x, y, size.width(), size.height());
  raise();
  show();
  setFocus();
  return true;
}

void CDatePopup::chosen(QDate date) {
  frontend::RecordBridge *records = frontend::installed_records();
  // Only the field whose entry made the button takes the date.
  if (!records || records->editing_field() != button_->field()) return;
  std::string text = chosen_date_text(date.day(), date.month(), date.year());
  records->select_edit_text();
  for (char c : text) records->type_char(static_cast<unsigned char>(c));
  input().input_events |= EV_FIELD_END;  // the entry ends as after Enter
  hide();
}

CDateButton::CDateButton() {
  setObjectName(QStringLiteral("CDateButton"));
  setFocusPolicy(Qt::NoFocus);
  QObject::connect(this, &QPushButton::clicked, this, [this] { toggle_date_popup(this); });
}

CDateButton::~CDateButton() {
  delete popup_;
  if (the_button == this) the_button = nullptr;
}

bool CDateButton::Create(display_object *field, QWidget *field_widget) {
  if (!field || !field_widget) return false;
  if (the_button != this) delete the_button;  // at most one
  the_button = this;
  field_ = field;
  field_widget_ = field_widget;
  setParent(field_widget);
  QRect r = object_rect(field);
  setGeometry(r.x() + r.width() + 1, r.y() + 1, kDateButtonSize, kDateButtonSize);
  show();
  return true;
}

std::string CDateButton::field_text() const {
  frontend::control_record *c = field_ ? frontend::control_rec(field_) : nullptr;
  return c ? c->text : "";
}

void CDateButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.drawPixmap(0, 0, button_picture(is_date(), isDown() || popup_));
}

CDateButton *date_button() { return the_button; }

void toggle_date_popup(CDateButton *button) {
  if (!button) return;
  if (button->popup_) {
    delete button->popup_;
    button->popup_ = nullptr;
    if (button->field_widget_) button->field_widget_->setFocus();
    return;
  }
  if (!button->is_date()) {
    put_key(kLookupKey, 0);
    return;
  }
  button->popup_ = new CDatePopup(button);
  if (!button->popup_->Show()) {
    delete button->popup_;
    button->popup_ = nullptr;
  }
  button->update();
}

void hide_date_button() {
  CDateButton *b = the_button;
  if (!b) return;
  if (b->popup()) toggle_date_popup(b);
  b->hide();
}

}  // namespace kor::qt
