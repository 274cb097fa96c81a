// The screen window's frame: limits, close, size, keys, activation.
#include "gui/qt/mdi_frame.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QPainter>
#include <QPixmap>

#include "gui/qt/qt_keys.h"
#include "gui/qt/screen_paint.h"
#include "gui/qt/screen_wnd.h"
#include "gui/qt/system_metric.h"
#include "gui/records/record_bridge.h"

namespace kor::qt {

// No icon in the caption: a transparent one, so Qt puts none of its own.
static QIcon no_icon() {
  QPixmap blank(16, 16);
  blank.fill(Qt::transparent);
  return QIcon(blank);
}

KorvelMDIWin::KorvelMDIWin(ScreenWnd *screen) : screen_(screen) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setOption(QMdiSubWindow::RubberBandResize, false);
  setWindowIcon(no_icon());
}

void KorvelMDIWin::apply_limits() {
  if (!screen_ || !screen_->window()) return;
  const model_window *w = screen_->window();
  setMinimumSize(w->pixel_width, w->pixel_height);
  int sw = system_metric(SM_CXSCREEN), sh = system_metric(SM_CYSCREEN);
  if (sw > 0 && sh > 0)
    setMaximumSize(std::max<int>(sw, w->pixel_width), std::max<int>(sh, w->pixel_height));
}

void KorvelMDIWin::closeEvent(QCloseEvent *e) {
  e->ignore();  // the frame never closes itself
  if (screen_) screen_->on_close();
}

void KorvelMDIWin::resizeEvent(QResizeEvent *e) {
  QMdiSubWindow::resizeEvent(e);
  if (screen_ && !isMinimized()) screen_->frame_resized(0, width(), height());
}

void KorvelMDIWin::changeEvent(QEvent *e) {
  QMdiSubWindow::changeEvent(e);
  if (e->type() != QEvent::WindowStateChange || !screen_) return;
  if (isMinimized() && !minimised_) {
    minimised_ = true;
    screen_->frame_resized(1, width(), height());
  } else if (!isMinimized() && minimised_) {
    minimised_ = false;
    screen_->frame_resized(0, width(), height());
  }
}

void KorvelMDIWin::keyPressEvent(QKeyEvent *e) {
  frontend::RecordBridge *records = frontend::installed_records();
  if (!records || !deliver_key_event(*records, *e)) QMdiSubWindow::keyPressEvent(e);
}

void KorvelMDIWin::focusInEvent(QFocusEvent *e) {
  // The focus goes on to the screen window, whose focus handling runs.
  if (screen_) screen_->setFocus();
  else QMdiSubWindow::focusInEvent(e);
}

void KorvelMDIWin::paintEvent(QPaintEvent *e) {
  {
    QPainter p(this);
    p.fillRect(e->rect(), qcolour(window_background(screen_ ? screen_->window() : nullptr)));
  }
  QMdiSubWindow::paintEvent(e);
}

void refuse_foreign_activations(QMdiArea *area) {
  if (area->property("kor_refusing").toBool()) return;
  area->setProperty("kor_refusing", true);
  QObject::connect(area, &QMdiArea::subWindowActivated, area, [area](QMdiSubWindow *sw) {
    auto *frame = dynamic_cast<KorvelMDIWin *>(sw);
    if (!frame || !frame->screen() || frame->screen()->window() == model().current) return;
    // Qt has no veto: the focus goes back once the activation is over.
    QMetaObject::invokeMethod(area, [] { focus_current_screen(); }, Qt::QueuedConnection);
  });
}

}  // namespace kor::qt
