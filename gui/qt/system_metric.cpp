// One table of the system metrics: each from the style or the screen.
#include "gui/qt/system_metric.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

namespace kor::qt {

namespace {

// Answers a metric query by scanning kMetrics for the id; the row says whether the number comes
// from the widget style or from the primary screen's full or available geometry. Rows that read
// the screen carry PM_CustomBase only to fill the pm field, which is read for STYLE rows alone.
enum source { STYLE, SCREEN_WIDTH, SCREEN_HEIGHT, FREE_WIDTH, FREE_HEIGHT };

struct metric_row {
  int id;
  source from;
  QStyle::PixelMetric pm;
};

const metric_row kMetrics[] = {
    {SM_CXSCREEN, SCREEN_WIDTH, QStyle::PM_CustomBase},
    {SM_CYSCREEN, SCREEN_HEIGHT, QStyle::PM_CustomBase},
    {SM_CXVSCROLL, STYLE, QStyle::PM_ScrollBarExtent},
    {SM_CYHSCROLL, STYLE, QStyle::PM_ScrollBarExtent},
    {SM_CYCAPTION, STYLE, QStyle::PM_TitleBarHeight},
    {SM_CXBORDER, STYLE, QStyle::PM_DefaultFrameWidth},
    {SM_CYBORDER, STYLE, QStyle::PM_DefaultFrameWidth},
    {SM_CXFULLSCREEN, FREE_WIDTH, QStyle::PM_CustomBase},
    {SM_CYFULLSCREEN, FREE_HEIGHT, QStyle::PM_CustomBase},
    {SM_CXFRAME, STYLE, QStyle::PM_MdiSubWindowFrameWidth},
    {SM_CYFRAME, STYLE, QStyle::PM_MdiSubWindowFrameWidth},
    {SM_CXEDGE, STYLE, QStyle::PM_DefaultFrameWidth},
    {SM_CYEDGE, STYLE, QStyle::PM_DefaultFrameWidth},
};

}  // namespace

int system_metric(int id) {
  for (const metric_row& m : kMetrics) {
    if (m.id != id) continue;
    QScreen *screen = QGuiApplication::primaryScreen();
    // Style metrics return before the null check on the screen, so they still work when there is
    // no primary screen.
    if (m.from == STYLE) return QApplication::style()->pixelMetric(m.pm);
    if (!screen) return 0;
    switch (m.from) {
      case SCREEN_WIDTH: return screen->geometry().width();
      case SCREEN_HEIGHT: return screen->geometry().height();
      case FREE_WIDTH: return screen->availableGeometry().width();
      // The client height of a full-screen window: the room above the
      // task bar less the caption.
      case FREE_HEIGHT:
        // With 1040 pixels available and a caption of 30, this gives 1010.
        return screen->availableGeometry().height() -
               QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
      default: return 0;
    }
  }
  // An unknown id gives 0, the same answer as a screen metric without a screen.
  return 0;
}

}  // namespace kor::qt
