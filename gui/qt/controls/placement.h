// Placement of display objects: the cells of an object turned into its
// pixel rectangle in the window it lives in, and the neighbour pass that
// marks the prompts and fields touching it so that they re-place
// themselves.  Plain arithmetic over one metrics record; the controls pass
// in the screen window's metrics.
#pragma once
#include <functional>

#include "runtime/screen/model.h"

namespace kor::qt {

// The character cell: W, H, T, the widest character M, the fixed-pitch
// Wf and Tf, and the width of a vertical scroll bar.
// picture_size gives the pixel size of a picture an object holds (false
// when it has none or its size is unknown).
struct control_metrics {
  int W = 8, H = 20, T = 16, M = 16, Wf = 8, Tf = 16, vscroll = 16;
  bool (*picture_size)(const void *picture, int& width, int& height) = nullptr;
};

// Layout flags an object's control keeps in display_object::layout_flags.
enum : int16_t {
  LF_FONT_REDUCED = 1,    // the font was reduced to fit the text
  LF_LEFT_TOUCH = 2,      // a field or prompt touches it on its left
  LF_RIGHT_TOUCH = 4,     // touched on its right, or widened by one cell
  LF_REPLACE = 8,         // a neighbour's pass asks for a re-placement
};

// Re-places a neighbour marked by the pass (the bridge's update with its
// own row and column).
using replace_fn = std::function<void(display_object *)>;

// The newest scroll region of the window holding the object's cell
// (compared as doubles), or null.
display_object *region_of(const display_object *o);
// The newest scroll region whose cells hold the object's cell (compared
// as cell counts), or null: the region whose window the control lives in.
display_object *region_window_of(const display_object *o);
// The pixel rectangle of the object (x, y, width, height written into
// it).  Runs the neighbour pass first unless LF_REPLACE is set.  Returns
// the minimum width it applied, 0 when none.
int place_object(display_object *o, const control_metrics& m, const replace_fn& replace);
// Marks the fields and prompts that touch the object and re-places them.
void mark_neighbours(display_object *o, const replace_fn& replace);

}  // namespace kor::qt
