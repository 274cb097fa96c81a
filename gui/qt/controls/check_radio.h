// Check boxes and radio buttons.  The control never changes its own mark:
// a click or key ends the entry and goes to the program, which sets the
// mark through Modify (display flag 0x800).  Accept is the entry on the
// box or button.
#pragma once
#include <QAbstractButton>
#include <QPointer>

#include "gui/qt/controls/screen_control.h"

namespace kor::qt {

class CCheckRadioButton : public ScreenControl {
 public:
  ~CCheckRadioButton() override;
  int Display(const char *text, int redo, int focus);
  int Modify(int operation, uint32_t bits, double row, double column, uint16_t fg, uint16_t bg,
             const char *text);
  // 0 for Enter or Tab, -26 when the object itself or a push button was
  // clicked, -20 another object, the key that ended it, -1 on failure,
  // -28 when a nested wait took over.
  int Accept();

  QWidget *widget() const override { return button_; }
  void restyle() override;

  // The buttons and keys of the widget.
  void left_down();
  void left_up(const QPoint& at);
  void double_click();
  bool key_press(const QKeyEvent& e);

 private:
  void make_widget();
  void show_mark();

  QPointer<QAbstractButton> button_;
  uint32_t press_serial_ = 0;  // input_serial at the last left press
  bool pressed_ = false;
};

}  // namespace kor::qt
