// The text caret of the screen windows and the focus rules: one caret
// in the process, an inverted W x H cell blinking at the desktop's
// cursor flash time, taken back by the window that wants it when it gets
// the focus; the focus always goes back to the current screen window.
#include <QApplication>
#include <QMdiArea>
#include <QTimerEvent>

#include "gui/qt/controls/screen_control.h"
#include "gui/qt/main_frame.h"
#include "gui/qt/mdi_frame.h"
#include "gui/qt/qt_app.h"
#include "gui/qt/screen_fonts.h"
#include "gui/qt/screen_wnd.h"
#include "runtime/screen/keys.h"

namespace kor::qt {

void ScreenWnd::show_caret() {
  if (!created_ || !window_) return;
  if (hidden_) show_screen(1);
  screen_windows& s = screens();
  if (s.caret_owner && s.caret_owner != this) {
    ScreenWnd *old = s.caret_owner;
    s.caret_owner = nullptr;
    if (old->blink_timer_) old->killTimer(old->blink_timer_);
    old->blink_timer_ = 0;
    old->caret_on_ = false;
    old->update();
  }
  s.caret_owner = this;
  caret_wanted_ = true;
  caret_row_ = caret_column_ = -1;
  int flash = QApplication::cursorFlashTime();
  if (!blink_timer_ && flash > 0) blink_timer_ = startTimer(flash / 2);
  caret_on_ = true;
  set_caret_pos(0, 0);
}

void ScreenWnd::hide_caret() {
  screen_windows& s = screens();
  if (ScreenWnd *owner = s.caret_owner) {
    if (owner->blink_timer_) owner->killTimer(owner->blink_timer_);
    owner->blink_timer_ = 0;
    owner->caret_on_ = false;
    owner->update();
  }
  s.caret_owner = nullptr;
  caret_wanted_ = false;
}

void ScreenWnd::set_caret_pos(int row, int column) {
  if (!window_) return;
  int old_row = caret_row_, old_column = caret_column_;
  if (column >= 0 && column < window_->width) caret_column_ = static_cast<int16_t>(column);
  if (row >= 0 && row < window_->height) caret_row_ = static_cast<int16_t>(row);
  if (screens().caret_owner != this) {
    int want_row = caret_row_, want_column = caret_column_;
    show_caret();
    if (screens().caret_owner != this) return;
    caret_row_ = want_row < 0 ? 0 : want_row;
    caret_column_ = want_column < 0 ? 0 : want_column;
    place_caret();
    return;
  }
  const screen_metrics& m = fonts().metrics;
  if (old_row > 0 && old_column > 0) {
    last_invalidated_ = QRect(old_column * m.W, old_row * m.H, m.W, m.H);
    update(last_invalidated_);
  }
  if (caret_row_ < 0) caret_row_ = 0;
  if (caret_column_ < 0) caret_column_ = 0;
  place_caret();
}

// The caret's cell is painted anew.
void ScreenWnd::place_caret() {
  const screen_metrics& m = fonts().metrics;
  update(caret_column_ * m.W, caret_row_ * m.H, m.W, m.H);
}

void ScreenWnd::timerEvent(QTimerEvent *e) {
  if (e->timerId() != blink_timer_) return QWidget::timerEvent(e);
  caret_on_ = !caret_on_;
  place_caret();
}

void ScreenWnd::on_set_focus() {
  screen_windows& s = screens();
  if (s.clear_hot_button) s.clear_hot_button();
  if (!window_) return;
  if (caret_wanted_ && s.caret_owner != this) {
    int row = caret_row_, column = caret_column_;
    show_caret();
    set_caret_pos(row, column);
  }
  // While a wait runs the current object's control takes the focus.
  if (input().input_mode != 0 && window_->focus)
    if (ScreenControl *c = screen_control(window_->focus); c && c->widget() && c->widget()->isVisible())
      c->widget()->setFocus(Qt::OtherFocusReason);
}

void ScreenWnd::focusInEvent(QFocusEvent *e) {
  QWidget::focusInEvent(e);
  on_set_focus();
}

bool focus_current_screen() {
  ScreenWnd *s = screen_of(model().current);
  if (s && s->created() && !s->hidden()) {
    if (MainFrame *f = main_frame(); f && s->frame()) f->area()->setActiveSubWindow(s->frame());
    s->activateWindow();
    s->setFocus();
    return true;
  }
  // The menu tree takes the focus once it exists.
  return false;
}

}  // namespace kor::qt
