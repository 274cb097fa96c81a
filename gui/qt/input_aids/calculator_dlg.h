// The calculator dialog: the display on white, the memory display, the
// buttons by their ids.  "=" is the default button again after every
// other button, so Enter always means "="; a typed key presses the button
// whose mnemonic it is.  SEND types the shown number into the input field
// being entered and ends the dialog; EXIT and closing end it.
#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace kor::qt {

class CCalculatorDlg : public QDialog {
 public:
  explicit CCalculatorDlg(QWidget *parent);
  QPushButton *button(int id) const;
  QLabel *display() const { return display_; }
  QLabel *memory_display() const { return memory_; }

 protected:
  void keyPressEvent(QKeyEvent *e) override;
  void reject() override;  // Escape and closing: as EXIT

 private:
  void clicked(int id);
  void redraw();
  bool send();

  QLabel *display_, *memory_;
};

// The Calculator command: the dialog, modal.
void run_calculator();
// The calculator's precision: the workstation's calc_prec.
int calculator_precision();

}  // namespace kor::qt
