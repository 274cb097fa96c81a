// The date-field calendar and the lookup button: while a date field (or a
// field with a lookup) is entered, a 16 x 16 button stands right of it.
// For a date field the button opens a month calendar under the field,
// preset from the field's text; choosing a day types the date into the
// field ("7-MAR-2006") and ends its entry as Enter does.  For a lookup
// field the button gives the help key (-5).  At most one button exists:
// the field entry makes it when it starts and removes it when it ends.
#pragma once
#include <QCalendarWidget>
#include <QPointer>
#include <QPushButton>

#include <string>

#include "runtime/screen/model.h"

namespace kor::qt {

class CFieldEdit;

// The date a field's text gives the calendar; false when it gives none.
bool date_preset(const std::string& text, int& day, int& month, int& year);
// The text a chosen day types: day, the month's three letters, year.
std::string chosen_date_text(int day, int month, int year);

class CDateButton;

// The calendar under the field, a child of the main window.
class CDatePopup : public QCalendarWidget {
 public:
  explicit CDatePopup(CDateButton *button);
  // Places it under the field (above when it would pass the bottom and
  // there is room), presets it and shows it.
  bool Show();

 private:
  void chosen(QDate date);
  bool eventFilter(QObject *watched, QEvent *e) override;  // F2 closes it again
  CDateButton *button_;
};

class CDateButton : public QPushButton {
 public:
  CDateButton();
  ~CDateButton() override;
  // A child of the edit's parent widget, right of the field; false when
  // the edit has no widget.
  bool Create(CFieldEdit *edit);
  CFieldEdit *edit() const { return edit_; }
  display_object *field() const;
  QWidget *field_widget() const;
  CDatePopup *popup() const { return popup_; }
  bool is_date() const;
  // The field's text as it is now.
  std::string field_text() const;

 protected:
  void paintEvent(QPaintEvent *e) override;

 private:
  friend void toggle_date_popup(CDateButton *button);
  friend class CDatePopup;
  CFieldEdit *edit_ = nullptr;
  QPointer<CDatePopup> popup_;
};

// The button that exists (null when none).
CDateButton *date_button();
// A click on the button or F2 in a date field: closes an open calendar,
// gives a lookup field -5, opens the calendar of a date field.
void toggle_date_popup(CDateButton *button);
// The data grid lays out its columns again: the button hides, its
// calendar closes.
void hide_date_button();

// The field entry's button: a date or lookup field's entry makes it as it
// starts; the entry's end (or the edit's removal) deletes it.
void make_drop_down_button(CFieldEdit *edit);
void remove_drop_down_button();

}  // namespace kor::qt
