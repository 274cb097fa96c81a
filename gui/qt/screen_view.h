// The provisional character view of a screen window: an MDI subwindow
// painting the window's cells as the dump draws them, in the fixed screen
// font, with the caret of the field being entered.  Keys typed into it go
// to the key queue; a click does what a click on that cell does.
#pragma once
#include <QWidget>

#include <string>
#include <vector>

#include "runtime/screen/model.h"

class QMdiSubWindow;

namespace kor::frontend {
class RecordBridge;
}

namespace kor::qt {

struct cell_metrics {
  int width = 8, height = 16, ascent = 12;
};

class ScreenView : public QWidget {
 public:
  ScreenView(frontend::RecordBridge& records, model_window *w, const QFont& font,
             cell_metrics cells);
  model_window *window() const { return window_; }
  // Repaints when the cells, the caret or the size changed.
  void refresh();
  // The centre of a window cell in the view.
  QPoint cell_centre(int row, int column) const;

 protected:
  void paintEvent(QPaintEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseDoubleClickEvent(QMouseEvent *e) override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab is the program's

 private:
  int caret_column() const;
  void click(const QPoint& at, bool twice);

  frontend::RecordBridge& records_;
  model_window *window_;
  cell_metrics cells_;
  std::vector<std::string> painted_;
  int painted_caret_ = -2;
};

}  // namespace kor::qt
