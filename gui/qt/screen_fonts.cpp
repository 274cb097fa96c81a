// Screen fonts from the font descriptions, and their cell.
#include "gui/qt/screen_fonts.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdlib>

#include "runtime/base/platform/key_store.h"

namespace kor::qt {

namespace {

// Faces whose metric-compatible twins Debian installs.
const struct { const char *face, *twin; } kFaceTwins[] = {
    {"Arial", "Liberation Sans"},
    {"Courier New", "Liberation Mono"},
    {"Times New Roman", "Liberation Serif"},
};

QString face_of(const std::string& face) {
  for (const auto& t : kFaceTwins)
    if (same_name(face, t.face)) return QString::fromLatin1(t.twin);
  return QString::fromLatin1(face.c_str());
}

}  // namespace

QFont font_from_description(const font_description& d) {
  QFont f(face_of(d.face));
  bool fixed = (d.pitch_family & 3) == kFixedPitch;
  f.setFixedPitch(fixed);
  f.setStyleHint(fixed || (d.pitch_family & 0xf0) == kFamilyModern ? QFont::Monospace
                                                                    : QFont::SansSerif);
  int height = d.height == 0 ? 15 : std::abs(d.height);
  if (d.height > 0) {
    // The cell height: the largest pixel size whose height still fits.
    int size = height;
    f.setPixelSize(size);
    while (size > 1 && QFontMetrics(f).height() > height) f.setPixelSize(--size);
  } else {
    f.setPixelSize(height);
  }
  if (d.weight > 0) f.setWeight(static_cast<QFont::Weight>(std::clamp(d.weight, 100, 900)));
  if (d.width > 0) {
    // A width becomes the stretch against the font's own average width.
    int average = QFontMetrics(f).averageCharWidth();
    if (average > 0) f.setStretch(std::clamp(d.width * 100 / average, 1, 4000));
  }
  return f;
}

int cell_width_of(const QFont& f) {
  QFontMetrics m(f);
  if (QFontInfo(f).fixedPitch()) return std::max(m.averageCharWidth(), 1);
  int w = m.horizontalAdvance(QLatin1Char('M')) - 1;
  if (w <= 0) w = (m.averageCharWidth() + m.maxWidth()) / 2;
  return std::max(w, 1);
}

int line_height_of(const QFont& f) {
  QFontMetrics m(f);
  return m.height() + m.leading();
}

namespace {
screen_fonts& font_store() {
  static screen_fonts s;
  return s;
}
bool fonts_made = false;
}  // namespace

// Made when first asked for: a run that shows no screen loads no font
// files for them.
screen_fonts& fonts() {
  if (!fonts_made) create_screen_fonts();
  return font_store();
}

void create_screen_fonts() {
  fonts_made = true;
  screen_fonts& s = font_store();
  // Without descriptions yet: the built-in ones for the primary screen.
  if (settings().font_norm.face.empty() && settings().font_fixed.face.empty()) {
    QScreen *screen = QGuiApplication::primaryScreen();
    set_default_fonts(screen ? screen->geometry().width() : 1024);
  }
  const workstation_settings& set = settings();
  const font_description &normal = set.font_norm, &fixed = set.font_fixed;
  s.normal = font_from_description(normal);
  s.bold = s.normal;
  s.bold.setWeight(QFont::Bold);
  s.fixed = font_from_description(fixed);
  s.metrics.Wf = cell_width_of(s.fixed);
  s.metrics.Tf = line_height_of(s.fixed);
  s.metrics.W = cell_width_of(s.normal);
  s.metrics.T = line_height_of(s.normal);
  s.metrics.H = s.metrics.T + 4;
  s.metrics.M = QFontMetrics(s.normal).maxWidth();
}

}  // namespace kor::qt
