// The input field: a line edit for one-row fields, a plain-text edit for
// taller ones and for fields one cell wide.  Accept is the field entry:
// typed-ahead keys and a paste running across fields go in first, then the
// wait pumps until a key, a click or a focus move ends it; the end rules
// the front ends share decide what the runtime gets.  Keys go through the
// key translation first; Qt's own paste and context menu give way to the
// Paste command and the system's popup.
#pragma once
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

#include <string>

#include "gui/qt/controls/screen_control.h"

namespace kor::qt {

class CFieldEdit : public ScreenControl {
 public:
  ~CFieldEdit() override;
  // parent: the grid's widget for a cell entry, else null (the screen
  // window or the scroll region).
  int Display(const char *text, int redo, int focus, QWidget *parent = nullptr);
  int Modify(int operation, uint32_t bits, double row, double column, uint16_t fg, uint16_t bg,
             const char *text);
  // A length (the characters in buffer, no terminator) or a key code.
  int Accept(char *buffer, int length, int flags);
  // Pastes the clipboard's text as typed; what a line end or tab leaves
  // goes into the next field entered.
  void Paste();
  // The right click: the system's popup during a field entry, else the
  // screen window's menu.
  void ContextMenu(const QPoint& global);

  QWidget *widget() const override;
  void restyle() override;
  // The edit is a plain-text edit (taller fields, fields one cell wide).
  bool multi_line() const { return text_ != nullptr; }
  // The field has more than one row: Tab and Enter go into the edit.
  bool multi_row() const;
  // A password field: its text is never copied or cut out of it.
  bool password() const { return object()->flags & DF_PASSWORD; }
  // The edit's text in the code page (lines end in CR LF).
  std::string edit_text() const;
  void set_edit_text(const std::string& t);
  void select_all();
  // A typed character as the edit's character handler takes it; queued:
  // a key typed ahead, taken from the queue (and recorded there).
  void on_char(int byte, bool shift, bool queued = false);
  // A key press of the edit: false when the edit's own handling is to see it.
  bool key_press(const QKeyEvent& e);
  // The wheel and the buttons of the edit (true when taken).
  bool mouse_press(const QMouseEvent& e);
  bool wheel(const QWheelEvent& e);
  // Is the command of the popup enabled now?
  bool command_enabled(int id) const;
  void command(int id);

  bool row_navigation = false;

 private:
  void make_widget(QWidget *parent);
  void deselect();
  // Feeds the paste's next characters; true when a line end or tab ended
  // the field.
  void feed_paste();
  int key_kind() const;

  QPointer<QLineEdit> line_;
  QPointer<QPlainTextEdit> text_;
  int limit_ = 0x7fffffff;
};

// The input field whose entry runs (null when none).
CFieldEdit *&accepting_edit();

// The hook of the tool that comes later: the menu tree's pane hands the
// focus back (false: no tree).
bool tree_pane_hand_back(model_window *w);
// A press of the mouse on a check box or radio button cancels a keyboard
// macro being recorded (nothing until the macro tools exist).
void cancel_macro_capture();

}  // namespace kor::qt
