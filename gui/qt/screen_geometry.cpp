// Screen-window geometry: cells, frame, stored size, placement.
#include "gui/qt/screen_geometry.h"

#include <cmath>
#include <cstdlib>

#include "gui/qt/main_frame.h"

namespace kor::qt {

// Works out a screen window's outer size and place by filling one window_geometry in steps.
// cell_geometry sets the computed size and the cell place, apply_stored_size may add extra pixels,
// and place_window then moves the whole. Placement reads the total size, so both sizes must be
// settled before it. full_screen_geometry replaces size and place outright.
int near_cells(double v) {
  double whole = std::floor(v);
  return static_cast<int>(whole) + (v - whole >= 0.49999998 ? 1 : 0);
}

window_geometry cell_geometry(const model_window& w, const screen_metrics& m,
                              const frame_metrics& f) {
  window_geometry g;
  // With W 8, H 20 and the default frame, 10 by 5 cells without a scroll bar give 80 + 16 = 96
  // wide and 100 + 16 + 20 = 136 high.
  g.pixel_width = near_cells(w.dwidth * (w.flags & WIN_SECOND_CELLS ? m.Wf : m.W));
  g.pixel_height = near_cells(w.dheight * m.H);
  g.x = near_cells(w.dcolumn * m.W);
  g.y = near_cells(w.drow * m.H);
  if (w.flags & WIN_SCROLL_BAR) g.pixel_width += f.vscroll;
  g.pixel_width += 4 * f.cx_frame;
  g.pixel_height += 4 * f.cy_frame + f.caption;
  return g;
}

// The decimal digits at text[at...], capped well inside an int.
static int digits_at(const std::string& text, size_t& at) {
  long n = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    // Digits past the cap are still stepped over, so that a "/" after an overlong width is found.
    // The result stays below 10000000.
    if (n < 1000000) n = n * 10 + (text[at] - '0');
    ++at;
  }
  return static_cast<int>(n);
}

// "800/600" gives both sizes, "800" leaves has_height false, and text without leading digits gives
// width 0, which apply_stored_size ignores.
stored_size parse_window_size(const std::string& text) {
  stored_size s;
  size_t at = 0;
  s.width = digits_at(text, at);
  if (at < text.size() && text[at] == '/') {
    ++at;
    s.height = digits_at(text, at);
    s.has_height = true;
  }
  return s;
}

std::string window_size_text(int width, int height) {
  return std::to_string(width) + "/" + std::to_string(height);
}

void apply_stored_size(window_geometry& g, const stored_size& s) {
  if (s.width > g.pixel_width) g.extra_width = s.width - g.pixel_width;
  if (s.has_height && s.height > g.pixel_height) g.extra_height = s.height - g.pixel_height;
}

work_area get_work_area(int client_width, int client_height, int tree_width,
                        int default_width, int cx_frame) {
  work_area a;
  a.right = client_width - 1;
  a.bottom = client_height - 1;
  if (tree_width > 0) {
    a.left = tree_width;
    // With a client 1000 wide, a tree of 700, a default width of 640 and frames of 4, room is 648;
    // only 299 pixels are free, so left moves back to 351.
    int room = default_width + 2 * cx_frame;
    if (a.right - a.left < room) a.left = a.right - room;
    if (a.left < 0) a.left = 0;
  }
  return a;
}

void place_window(window_geometry& g, int code, const work_area& a) {
  int across = a.right - a.left - g.total_width(), down = a.bottom - g.total_height();
  // Codes 1 to 9 run row by row from the top left: code 6 gives column 2 and row 1, the right edge
  // at half height.
  int column = (code - 1) % 3, row = (code - 1) / 3;
  if (code >= 1 && code <= 9) {
    g.x = column == 0 ? 0 : column == 1 ? across / 2 : across;
    g.y = row == 0 ? 0 : row == 1 ? down / 2 : down;
  } else {
    // Goes halfway into the room right of the cell place: x 100 and width 300 in an area from 0 to
    // 1000 give 400.
    g.x = g.x + (a.right - a.left - g.x - g.total_width()) / 2 + a.left;
    if (g.x + g.total_width() > a.right) g.x = a.right - g.total_width() - 2;
    g.y = g.y + (a.bottom - g.y - g.total_height()) / 2;
    if (g.y + g.total_height() > a.bottom) g.y = a.bottom - g.total_height() - 1;
  }
  // A window larger than the area comes out negative above and is held at the top left corner.
  if (g.x < 0) g.x = 0;
  if (g.y < 0) g.y = 0;
}

void full_screen_geometry(window_geometry& g, const frame_metrics& f) {
  g.x = g.y = 0;
  g.pixel_width = f.screen_width + 4 * f.cx_frame;
  g.pixel_height = f.screen_height + 4 * f.cy_frame;
  // Cleared so that a stored size taken earlier cannot enlarge the full-screen window.
  g.extra_width = g.extra_height = 0;
}

std::string window_settings_key(const std::string& help_topic, const std::string& view) {
  std::string key = std::string(kScreenSettingsKey) + "\\";
  for (char c : help_topic) key += c == '/' ? '\\' : c;
  // The view's name is added as it is; only the topic has its slashes turned.
  if (!view.empty()) key += "\\" + view;
  return key;
}

}  // namespace kor::qt
