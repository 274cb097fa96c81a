// The geometry of a screen window as plain arithmetic over the cell
// metrics of the screen fonts and the frame metrics: cells to pixels,
// the frame allowance, the size the user left in WindowSize, the full
// screen, the nine places of the work area and the work area itself.
// The screen windows call these; nothing here touches a widget.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/screen/model.h"

namespace kor::qt {

// The character cell of the screen fonts: W, Wf, T, Tf, H = T + 4, M.
struct screen_metrics {
  int W = 8, Wf = 8, T = 16, Tf = 16, H = 20, M = 16;
};

// The frame of a screen window and the screen around it.
struct frame_metrics {
  int cx_frame = 4, cy_frame = 4, caption = 20, vscroll = 16;
  int screen_width = 1024, screen_height = 768;
};

// The integer part of v, plus 1 when its fraction is at least 0.49999998.
int near_cells(double v);

// A window's computed pixel size and place.
struct window_geometry {
  int pixel_width = 0, pixel_height = 0;  // outer size with the frame
  int x = 0, y = 0;                       // cell-derived, then placed
  int extra_width = 0, extra_height = 0;  // what the stored size adds
  int total_width() const { return pixel_width + extra_width; }
  int total_height() const { return pixel_height + extra_height; }
};

// Cells to pixels with the frame allowance (a full-screen window is sized
// by place_window).
window_geometry cell_geometry(const model_window& w, const screen_metrics& m,
                              const frame_metrics& f);

// A stored WindowSize: leading digits the width, after a "/" the height.
struct stored_size {
  int width = 0, height = 0;
  bool has_height = false;
};
stored_size parse_window_size(const std::string& text);
std::string window_size_text(int width, int height);
// Takes the stored size where it is larger than the computed one.
void apply_stored_size(window_geometry& g, const stored_size& s);

// The work area: left L, right R, bottom B (the top is 0).
struct work_area {
  int left = 0, right = 0, bottom = 0;
};
// The MDI client of width x height; beside a tree pane of tree_width
// (0 when none is shown) at least default_width + 2 frames stay free.
work_area get_work_area(int client_width, int client_height, int tree_width,
                        int default_width, int cx_frame);

// Places the window by its placement code (0 and others: right of and
// below its cell place, pulled back inside); negative results become 0.
void place_window(window_geometry& g, int code, const work_area& a);
// A full-screen window: the screen plus the frame, at 0, 0.
void full_screen_geometry(window_geometry& g, const frame_metrics& f);

// The window's key in the key store: the help topic with "\" for "/",
// and the data-grid view's name when one is current.
std::string window_settings_key(const std::string& help_topic, const std::string& view);

}  // namespace kor::qt
