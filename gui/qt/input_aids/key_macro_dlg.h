// The Keyboard Macros dialog: the 36 keys a macro may sit on, the chosen
// key's macro shown read-only, Capture (the dialog ends and every queued
// code is captured until the dialog opens again, which stores it), Delete
// and OK.  The macros themselves are the screen runtime's
// (runtime/screen/hotkeys/key_macros.h).
#pragma once
#include <QDialog>

class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace kor::qt {

enum : int {
  MACRO_DIALOG = 217, MACRO_KEY_LIST = 1030, MACRO_TEXT = 1031, MACRO_DELETE = 1096,
  MACRO_CAPTURE = 1097, MACRO_OK = 1,
};

class CKeyMacroDlg : public QDialog {
 public:
  explicit CKeyMacroDlg(QWidget *parent);
  QListWidget *keys() const { return keys_; }
  QPlainTextEdit *text() const { return text_; }
  QPushButton *button(int id) const;

 protected:
  void reject() override;  // closing: as OK

 private:
  void show_macro();
  void capture();
  void delete_macro();

  QListWidget *keys_;
  QPlainTextEdit *text_;
};

// The Keyboard Macros command: the dialog, modal.
void run_key_macros();

}  // namespace kor::qt
