// The second base of every screen-object control: the binding of control
// and display object both ways, the placement, font and caption fitting
// of the object in its screen window, moving, the window a control's
// widget lives in, and copying a control's text to the clipboard.  Beside
// it the state the controls share (copy-field mode, the highlighted
// control, the pasted text) and the refresh after the screen fonts change.
#pragma once
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <string>

#include "gui/qt/controls/placement.h"
#include "gui/records/record_bridge.h"

namespace kor::qt {

class ScreenWnd;

class ScreenControl : public frontend::control_record {
 public:
  ScreenControl() = default;
  ~ScreenControl() override;
  ScreenControl(const ScreenControl&) = delete;
  ScreenControl& operator=(const ScreenControl&) = delete;

  // Binds a control built elsewhere; false when either side is bound.
  static bool Attach(ScreenControl *c, display_object *o);

  display_object *object() const { return object_; }
  int created = 0;  // 1 once the control's widget exists

  // The object's pixel rectangle; the minimum width applied, 0 when none.
  int Place();
  // The object's font slot, set on the widget when there is one.
  int SelectFont();
  // Reduces the font of a one-row caption until it fits.
  void FitTextFont(const std::string& text);
  // 1 when the pixel rectangle changed; 0 when row or column is negative.
  int MoveTo(double row, double column);
  // The widget the control's widget is made in: its scroll region's, else
  // the screen window.
  QWidget *ParentWindow() const;
  // The widget of the scroll region the object lives in, null when the
  // object is not in one or the region has no widget.
  QWidget *region_widget() const;
  // Copies the text to the clipboard, highlighted while the button is down.
  void CopyToClipboard(bool highlight);

  // The control's own widget (null when it has none).
  virtual QWidget *widget() const { return nullptr; }
  // The text the control shows (the record's text is the one given).
  virtual const std::string& display_text() const { return text; }
  // The text a copy takes.
  virtual std::string copy_text() const { return display_text(); }
  // Gives the widget the colours the object has now (the copy highlight).
  virtual void restyle() {}
  // Does the control draw on its screen window's own surface?
  virtual bool windowless() const { return false; }

  // The object's rectangle in its screen window.
  QRect rect() const;
  ScreenWnd *screen() const;

 private:
  display_object *object_ = nullptr;
};

// The control of an object when it is one of these controls, else null.
ScreenControl *screen_control(const display_object *o);

// The metrics placement uses: the screen window's cell, the scroll bar.
control_metrics screen_control_metrics(const model_window *w);

// Puts the text (of the code page) on the clipboard; a beep when it
// cannot.
void copy_to_clipboard(const std::string& text);

// Copy-field mode: the next click on a control copies its text.
bool& copy_field_mode();
// The button was released: the highlighted control is painted plainly.
void end_copy_highlight();
// Forgets a clipboard text being pasted across fields.
void end_paste();
struct paste_state {
  std::string text;      // what the clipboard held when the paste began
  size_t cursor = 0;     // the next character to paste
  bool open = false;
};
paste_state& paste();
// The next id of a control without one (first 100001).
uint32_t next_control_id();

// After the screen fonts changed: the font slots are freed (root) and
// every control of the window and its children re-placed.
void refresh_window_controls(model_window *w);

}  // namespace kor::qt
