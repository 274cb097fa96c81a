// The screen window's face: its cells as the dump draws them, in the
// screen fonts at the character cell, the field's edit caret and the text
// caret; keys and clicks typed into it.
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "gui/qt/qt_keys.h"
#include "gui/qt/screen_fonts.h"
#include "gui/qt/screen_wnd.h"
#include "gui/records/record_bridge.h"
#include "runtime/base/text/code_page.h"

namespace kor::qt {

// The screen colours of the default scheme: normal text on its ground.
static const QColor kNormalText(0, 0, 128), kNormalGround(192, 192, 192);

// The width of the window's own cells.
static int cell_width_in(const model_window *w) {
  const screen_metrics& m = fonts().metrics;
  return w && (w->flags & WIN_SECOND_CELLS) ? m.Wf : m.W;
}

QPoint ScreenWnd::cell_centre(int row, int column) const {
  int w = cell_width_in(window_), h = fonts().metrics.H;
  return QPoint(column * w + w / 2, row * h + h / 2);
}

// The edit caret's column in the window, -1 when no field of it is entered.
int ScreenWnd::field_caret_column() const {
  const display_object *o = records_.editing_field();
  if (!o || o->window != window_) return -1;
  const frontend::control_record *c = frontend::control_rec(o);
  int width = static_cast<int>(effective_width(o));
  int length = c ? static_cast<int>(std::min<size_t>(c->text.size(), width)) : 0;
  int offset = o->flags & DF_RIGHT ? width - length : o->flags & DF_CENTRED ? (width - length) / 2 : 0;
  return o->column + offset + static_cast<int>(records_.editing_caret());
}

void ScreenWnd::refresh() {
  if (!window_) return;
  std::vector<std::string> cells = frontend::window_cells(window_);
  int caret = field_caret_column();
  if (cells == painted_ && caret == painted_field_caret_) return;
  painted_ = std::move(cells);
  painted_field_caret_ = caret;
  update();
}

void ScreenWnd::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), kNormalGround);
  if (!window_) return;
  const screen_metrics& m = fonts().metrics;
  int cw = cell_width_in(window_);
  p.setFont(window_->flags & WIN_SECOND_CELLS ? fonts().fixed : fonts().normal);
  p.setPen(kNormalText);
  // Text runs (words apart by one space) start at their first cell.
  int baseline = (m.H + QFontMetrics(p.font()).ascent() - QFontMetrics(p.font()).descent()) / 2;
  for (size_t r = 0; r < painted_.size(); ++r) {
    const std::string& line = painted_[r];
    size_t c = 0;
    while (c < line.size()) {
      if (line[c] == ' ') {
        ++c;
        continue;
      }
      size_t end = c;
      while (end < line.size() && !(line[end] == ' ' && (end + 1 >= line.size() || line[end + 1] == ' ')))
        ++end;
      QString run;
      for (size_t i = c; i < end; ++i)
        run += QChar(static_cast<char16_t>(kCodePage[static_cast<unsigned char>(line[i])]));
      p.drawText(static_cast<int>(c) * cw, static_cast<int>(r) * m.H + baseline, run);
      c = end;
    }
  }
  const display_object *o = records_.editing_field();
  if (painted_field_caret_ >= 0 && o)
    p.fillRect(painted_field_caret_ * cw, o->row * m.H + 2, 2, m.H - 4, kNormalText);
  if (screens().caret_owner == this && caret_on_ && caret_row_ >= 0 && caret_column_ >= 0) {
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(caret_column_ * m.W, caret_row_ * m.H, m.W, m.H, Qt::white);
  }
}

void ScreenWnd::keyPressEvent(QKeyEvent *e) {
  if (!deliver_key_event(records_, *e)) QWidget::keyPressEvent(e);
}

void ScreenWnd::click(const QPoint& at, bool twice) {
  if (!window_) return;
  int row = at.y() / fonts().metrics.H, column = at.x() / cell_width_in(window_);
  if (row < 0 || column < 0 || row >= window_->height || column >= window_->width) return;
  records_.click_cell(window_->row + row, window_->column + column, twice);
}

void ScreenWnd::mousePressEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton) click(e->position().toPoint(), false);
}

void ScreenWnd::mouseDoubleClickEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton) click(e->position().toPoint(), true);
}

}  // namespace kor::qt
