// The MDI child frame of a screen window: caption, sizing border and
// system menu, everything else handed to the screen window it holds.  It
// cannot be made smaller than the window's computed size nor larger than
// the screen, a close goes to the window's OnClose and never closes the
// frame, its size changes go to FrameResized, and keys go to the key
// queue (Alt with anything but F1-F24 stays Qt's).
#pragma once
#include <QMdiSubWindow>

namespace kor::qt {

class ScreenWnd;

class KorvelMDIWin : public QMdiSubWindow {
 public:
  explicit KorvelMDIWin(ScreenWnd *screen);
  ScreenWnd *screen() const { return screen_; }
  void unlink() { screen_ = nullptr; }
  // The frame's size limits from its window's pixel size.
  void apply_limits();

 protected:
  void closeEvent(QCloseEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void changeEvent(QEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void focusInEvent(QFocusEvent *e) override;
  void paintEvent(QPaintEvent *e) override;

 private:
  ScreenWnd *screen_;
  bool minimised_ = false;
};

// Watches the area's activations: one of a frame whose screen is not
// the current one gives the focus back to the current screen, queued.
void refuse_foreign_activations(class QMdiArea *area);

}  // namespace kor::qt
