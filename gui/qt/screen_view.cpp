// The character view: painting, caret, keys and clicks.
#include "gui/qt/screen_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cstring>

#include "gui/qt/qt_keys.h"
#include "gui/records/record_bridge.h"
#include "runtime/base/text/code_page.h"

namespace kor::qt {

// The screen colours of the default scheme: normal text on its ground.
static const QColor kNormalText(0, 0, 128), kNormalGround(192, 192, 192);

ScreenView::ScreenView(frontend::RecordBridge& records, model_window *w, const QFont& font,
                       cell_metrics cells)
    : records_(records), window_(w), cells_(cells) {
  setFont(font);
  setFocusPolicy(Qt::StrongFocus);
  // Qt does not erase the background of an opaque widget, so paintEvent must fill the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFixedSize(w->width * cells.width, w->height * cells.height);
}

// With the default cell of 8 by 16, row 2 and column 3 give x = 3 * 8 + 4 = 28 and y = 2 * 16 + 8
// = 40.
QPoint ScreenView::cell_centre(int row, int column) const {
  return QPoint(column * cells_.width + cells_.width / 2, row * cells_.height + cells_.height / 2);
}

// The caret's column in the window, -1 when no field of it is entered.
int ScreenView::caret_column() const {
  const display_object *o = records_.editing_field();
  if (!o || o->window != window_) return -1;
  const frontend::control_record *c = frontend::control_rec(o);
  int width = static_cast<int>(effective_width(o));
  // The length is capped at the field's width, so the offset below cannot go negative. A text of 4
  // in a field of 10 starts at offset 6 when right-aligned, at 3 when centred and at 0 otherwise.
  int length = c ? static_cast<int>(std::min<size_t>(c->text.size(), width)) : 0;
  int offset = o->flags & DF_RIGHT ? width - length : o->flags & DF_CENTRED ? (width - length) / 2 : 0;
  return o->column + offset + static_cast<int>(records_.editing_caret());
}

// Takes a snapshot of the cells and the caret, which paintEvent then draws. The size is set before
// the early return, so a changed window size takes effect even when the cells are the same.
void ScreenView::refresh() {
  std::vector<std::string> cells = frontend::window_cells(window_);
  int caret = caret_column();
  QSize size(window_->width * cells_.width, window_->height * cells_.height);
  if (size != this->size()) setFixedSize(size);
  if (cells == painted_ && caret == painted_caret_) return;
  painted_ = std::move(cells);
  painted_caret_ = caret;
  update();
}

void ScreenView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), kNormalGround);
  p.setPen(kNormalText);
  for (size_t r = 0; r < painted_.size(); ++r) {
    QString line;
    line.reserve(static_cast<int>(painted_[r].size()));
    for (unsigned char b : painted_[r]) line += QChar(static_cast<char16_t>(kCodePage[b]));
    int y = static_cast<int>(r) * cells_.height + cells_.ascent + 2;
    // One cell a character: the fixed font's advance may differ slightly.
    for (int c = 0; c < line.size(); ++c)
      if (line[c] != QLatin1Char(' ')) p.drawText(c * cells_.width, y, QString(line[c]));
  }
  // The caret's column comes from the last refresh but its row from the field being entered now,
  // so both must exist before it is drawn.
  const display_object *o = records_.editing_field();
  if (painted_caret_ >= 0 && o) {
    int x = painted_caret_ * cells_.width, y = o->row * cells_.height + 1;
    p.fillRect(x, y, 2, cells_.height - 2, kNormalText);
  }
}

void ScreenView::keyPressEvent(QKeyEvent *e) {
  if (!deliver_key_event(records_, *e)) QWidget::keyPressEvent(e);
}

void ScreenView::click(const QPoint& at, bool twice) {
  int row = at.y() / cells_.height, column = at.x() / cells_.width;
  // Clicks outside the window's cells are dropped. The window's own position is then added: column
  // 5 in a window at column 10 is passed on as 15.
  if (row < 0 || column < 0 || row >= window_->height || column >= window_->width) return;
  records_.click_cell(window_->row + row, window_->column + column, twice);
}

void ScreenView::mousePressEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton) click(e->position().toPoint(), false);
}

// Qt sends a press before the double click, so the cell has already had its single click when this
// one arrives.
void ScreenView::mouseDoubleClickEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton) click(e->position().toPoint(), true);
}

}  // namespace kor::qt
