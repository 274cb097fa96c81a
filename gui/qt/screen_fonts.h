// The screen fonts: the normal font, its bold copy and the fixed-pitch
// font, made from the two font descriptions of the settings, and the
// character cell measured from them (W, Wf, T, Tf, H, M).
#pragma once
#include <QFont>

#include "gui/qt/screen_geometry.h"
#include "runtime/base/platform/settings.h"

namespace kor::qt {

// A font description as a QFont: the common Windows faces by their
// metric twins, a positive height the cell height, a negative one the
// character height, the weight as given, a width as a stretch.
QFont font_from_description(const font_description& d);
// W or Wf: the average width of a fixed-pitch font, else "M" less 1.
int cell_width_of(const QFont& f);
// T or Tf: the height plus the leading.
int line_height_of(const QFont& f);

struct screen_fonts {
  QFont normal, bold, fixed;
  screen_metrics metrics;
};
// The process's fonts, made at the first call; create_screen_fonts
// (re)measures them.
screen_fonts& fonts();
void create_screen_fonts();

}  // namespace kor::qt
