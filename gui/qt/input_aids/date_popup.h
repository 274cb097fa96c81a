// The date-field calendar and the lookup button: while a date field (or a
// field with a lookup) is entered, a 16 x 16 button stands right of it.
// For a date field the button opens a month calendar under the field,
// preset from the field's text; choosing a day types the date into the
// field ("7-MAR-2006") and ends its entry as Enter does.  For a lookup
// field the button gives the help key (-5).  At most one button exists.
#pragma once
#include <QCalendarWidget>
#include <QPointer>
#include <QPushButton>

#include <string>

#include "runtime/screen/model.h"

namespace kor::qt {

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
  CDateButton *button_;
};

class CDateButton : public QPushButton {
 public:
  CDateButton();
  ~CDateButton() override;
  // A child of the field's widget, right of the field; false when the
  // field has no widget.
  bool Create(display_object *field, QWidget *field_widget);
  display_object *field() const { return field_; }
  QWidget *field_widget() const { return field_widget_; }
  CDatePopup *popup() const { return popup_; }
  bool is_date() const { return field_ && (field_->flags & DF_DATE_BUTTON); }
  // The field's text as it is now.
  std::string field_text() const;

 protected:
  void paintEvent(QPaintEvent *e) override;

 private:
  friend void toggle_date_popup(CDateButton *button);
  friend class CDatePopup;
  display_object *field_ = nullptr;
  QPointer<QWidget> field_widget_;
  CDatePopup *popup_ = nullptr;
};

// The button that exists (null when none).
CDateButton *date_button();
// A click on the button or F2 in a date field: closes an open calendar,
// gives a lookup field -5, opens the calendar of a date field.
void toggle_date_popup(CDateButton *button);
// The data grid lays out its columns again: the button hides, its
// calendar closes.
void hide_date_button();

}  // namespace kor::qt
