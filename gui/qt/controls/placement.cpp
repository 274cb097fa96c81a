// Cells to pixels for every kind of display object, and the neighbour
// pass between touching prompts and fields.
#include "gui/qt/controls/placement.h"

#include <algorithm>

#include "gui/qt/screen_geometry.h"

namespace kor::qt {

namespace {

// The left edge in cells: the column, or counted back from an anchor.
double left_edge(const display_object *o) {
  // An anchored object's column names its last or middle cell, so the left edge is counted back.
  // With column 10 and width 4, DF_RIGHT gives 7 and DF_CENTRED gives 8.
  if (!(o->flags & DF_ANCHOR)) return o->column;
  if (o->flags & DF_RIGHT) return o->column - (o->width - 1);
  if (o->flags & DF_CENTRED) return o->column - o->width / 2;
  return o->column;
}

// Row spans are half open and a height below 1 counts as one row: an object at row 3 with height 2
// covers rows 3 and 4 and does not overlap one at row 5.
bool rows_overlap(const display_object *a, const display_object *b) {
  int ah = std::max(a->height, 1), bh = std::max(b->height, 1);
  return a->row < b->row + bh && b->row < a->row + ah;
}

// The start belongs to the span, the end does not, so of two regions side by side just one holds
// the shared edge.
bool inside(double v, double start, double length) {
  return compare_coords(v, start) >= 0 && compare_coords(v, start + length) < 0;
}

// The cell size the object is drawn with: w, h and t.
struct cell {
  int w, h, t;
};

// Fixed pitch swaps the width and text height but keeps H. The percentage then scales the result
// in whole numbers: at 75, a cell of 8, 20 and 16 becomes 6, 15 and 12. Both 0 and 100 mean
// unscaled, and objects of several rows are not scaled.
cell cell_of(const display_object *o, const control_metrics& m) {
  cell c{m.W, m.H, m.T};
  if (o->flags & DF_FIXED_PITCH) {
    c.w = m.Wf;
    c.t = m.Tf;
  }
  int p = o->width_percent;
  if (p != 0 && p != 100 && o->height <= 1) {
    c.w = c.w * p / 100;
    c.h = c.h * p / 100;
    c.t = c.t * p / 100;
  }
  return c;
}

// The working rectangle of one placement.
struct rect {
  int x, y, width, height;
};

// Does the object end on a column stop of its region?  Shrinks the width
// of an object that passes the region's right end.
bool region_stops(const display_object *o, const display_object *r, rect& px,
                  const control_metrics& m) {
  bool touching = false;
  int end = o->column + o->width;
  // The stops start at index 5 and end at a zero or at the end of the array. They must ascend,
  // since the walk stops at the first one beyond the object's end.
  for (size_t i = 5; i < r->aux.size() && r->aux[i]; ++i) {
    if (r->aux[i] == end) touching = true;
    if (r->aux[i] > end) break;
  }
  int d = end - (r->column + r->width);
  // For a region at column 10 with width 20, an object at column 25 with width 8 ends at 33, 3
  // cells too far, and loses 24 pixels when W is 8. An object starting at or past the region's end
  // keeps its width, which would otherwise fall to zero or below.
  if (d > 0 && d < o->width) px.width -= d * m.W;
  return touching;
}

// Works on the caller's copy of the flags: the 0x2 frame given to an unframed field, reserved area
// or check steers the placement but is not stored in the object.
bool follows_prompt_rules(const display_object *o, uint32_t& f) {
  bool like_prompt = o->type == OBJ_TEXT || o->type == OBJ_FIELD || o->type == OBJ_RESERVED ||
                     o->type == OBJ_CHECK;
  if (o->type != OBJ_TEXT && like_prompt &&
      !(f & (DF_FRAME_MASK | DF_NO_FRAME | DF_LOOSE)))
    f |= 0x2;
  return like_prompt;
}

void place_framed(const display_object *o, uint32_t f, rect& px, int m, const cell& c,
                  const control_metrics& cm) {
  int16_t lf = o->layout_flags;
  // Grows by one pixel upwards with the bottom edge kept; at the window's top there is no room for
  // it.
  if ((f & 0x4) && px.y > 0) {
    px.height += 1;
    px.y -= 1;
  }
  if (o->height <= 1) px.width += 4;
  if (o->type == OBJ_FIELD && !(lf & LF_RIGHT_TOUCH)) px.width += 2;
  px.width = std::max(px.width, std::max(m, 16));
  // Cuts the height to whole text rows of T + 1 plus 4 for the frame, at least one row. With T 16,
  // a height of 60 holds (60 - 4) / 17 = 3 rows and becomes 55.
  if (o->height > 1 && cm.T < cm.H) {
    int n = std::max(1, (px.height - 4) / (cm.T + 1));
    px.height = (cm.T + 1) * n + 4;
  }
  if (o->type == OBJ_FIELD && o->height > 1 && (o->flags & DF_FIXED_PITCH)) {
    if (o->window && px.width < o->window->pixel_width) px.width += c.w;
    px.width += cm.vscroll;
  }
}

void place_bordered(const display_object *o, uint32_t f, rect& px, int m, const cell& c,
                    const control_metrics& cm) {
  int16_t lf = o->layout_flags;
  // Without 0x2 or 0x4 the border sits one pixel inside the cell at top and bottom.
  if (!(f & 0x6)) {
    px.height -= 2;
    px.y += 1;
  }
  if (!(o->type == OBJ_TEXT && (f & 0x6) && (lf & LF_RIGHT_TOUCH))) px.width += 1;
  // With no minimum passed in, one and a half cells serve, capped at M + 4 and then raised to 16:
  // w 8 and M 16 give 12, hence 16.
  if (m == 0) m = std::min(3 * c.w / 2, cm.M + 4);
  m = std::max(m, 16);
  if (!(lf & LF_RIGHT_TOUCH)) {
    px.width = std::max(px.width + 3, m);
  } else if (!(lf & LF_LEFT_TOUCH) && px.x >= 3) {
    // The right side is taken, so the 3 extra pixels go to the left; moving x by the same 3 keeps
    // the right edge where it was unless the minimum is larger. Touched on both sides, the object
    // gets no extra.
    px.x -= 3;
    px.width = std::max(px.width + 3, m);
  }
}

void place_unframed(const display_object *o, rect& px, int m, bool widened, const cell& c,
                    const control_metrics& cm) {
  int16_t lf = o->layout_flags;
  if (lf & LF_LEFT_TOUCH) {
    // One pixel is given up on the touching side; the right edge stays put.
    px.width -= 1;
    px.x += 1;
  }
  if (!(lf & LF_RIGHT_TOUCH)) {
    int least = m ? m - ((lf & LF_LEFT_TOUCH) && widened ? 1 : 0) : 2 * c.w - 1;
    px.width = std::max(px.width, std::max(16, least));
  }
  int rows = std::max(o->height, 1);
  // The height follows the text and not the cell: two rows with T 16 take 32 pixels. A font taller
  // than T starts at the cell's top and uses its own height per row.
  if (c.t <= cm.T) {
    px.y += 2;
    px.height = rows * cm.T;
  } else {
    px.height = rows * c.t;
  }
}

void place_like_prompt(const display_object *o, uint32_t f, rect& px, int m, bool widened,
                       bool touching, const cell& c, const control_metrics& cm) {
  // DF_LOOSE is tested first, so frame bits do not change the size of a loose object here.
  if (f & DF_LOOSE) {
    px.y += 2;
    px.height -= 1;
    if (touching) {
      if (cm.M != cm.W) px.width -= 1;
    } else if (o->width == 1 && (o->type == OBJ_FIELD || !(o->layout_flags & LF_RIGHT_TOUCH))) {
      px.width = 2 * c.w - 1;
    } else if (m > 0) {
      px.width = m;
    }
  } else if (((f & 0x2) && o->type != OBJ_TEXT) || (f & 0x4)) {
    // 0x4 leads here for each prompt-like type, 0x2 for those other than OBJ_TEXT; a text with 0x2
    // alone is placed by place_bordered.
    place_framed(o, f, px, m, c, cm);
  } else if (f & DF_FRAME_MASK) {
    place_bordered(o, f, px, m, c, cm);
  } else {
    place_unframed(o, px, m, widened, c, cm);
  }
}

bool picture_pixels(const void *picture, const control_metrics& cm, int& w, int& h) {
  // The sizes are zeroed first, and success requires both to be positive, so place_button can
  // divide by them.
  w = h = 0;
  return picture && cm.picture_size && cm.picture_size(picture, w, h) && w > 0 && h > 0;
}

// A button with pictures: a one-cell button takes its first picture's
// size (4 more each way without a pushed picture); a larger one shrinks
// its longer side to the picture's aspect unless stretched.
void place_button(const display_object *o, rect& px, const control_metrics& cm) {
  int pw, ph;
  if (!o->pictures[0]) {
    px.width += 6;
    return;
  }
  if (!picture_pixels(o->pictures[0], cm, pw, ph)) return;
  if (o->width <= 1 && o->height <= 1) {
    int frame = o->pictures[1] ? 0 : 4;
    px.width = pw + frame;
    px.height = ph + frame;
  } else if (!(o->flags & DF_STRETCH)) {
    // Compares the two aspects by cross-multiplying in 64 bits, without fractions. A 100 by 50
    // picture in 80 by 60 gives 6000 > 4000, so the height shrinks to 40; a 50 by 50 picture gives
    // 3000 and the width shrinks to 60.
    if (int64_t(pw) * px.height > int64_t(ph) * px.width)
      px.height = static_cast<int>(int64_t(px.width) * ph / pw);
    else
      px.width = static_cast<int>(int64_t(px.height) * pw / ph);
  }
}

// A picture: a one-cell object, or one whose rectangle holds its picture,
// takes the picture's height for one row and its width for one cell, with
// the frame around it; then the rectangle stays inside the window.
void place_picture(const display_object *o, rect& px, const control_metrics& cm) {
  int pw, ph;
  if (!picture_pixels(o->pictures[0], cm, pw, ph)) return;
  int b = (o->flags & 0x6) ? 4 : (o->flags & 0x1) ? 2 : 0;
  bool one_cell = o->width <= 1 && o->height <= 1;
  if (one_cell || (px.width >= pw && px.height >= ph)) {
    if (o->height <= 1) px.height = ph + b;
    if (o->width <= 1) px.width = pw + b;
  }
  const model_window *w = o->window;
  // Cuts at the window's right edge; a picture starting beyond it ends with width 0 rather than a
  // negative one.
  if (w && w->pixel_width > 0) px.width = std::max(0, std::min(px.width, w->pixel_width - px.x));
  if (w && w->pixel_height > 0)
    px.height = std::max(0, std::min(px.height, w->pixel_height - px.y));
}

void place_by_type(const display_object *o, rect& px, int m, bool widened, bool touching,
                   const cell& c, const control_metrics& cm) {
  uint32_t f = o->flags;
  if (follows_prompt_rules(o, f)) {
    place_like_prompt(o, f, px, m, widened, touching, c, cm);
    return;
  }
  switch (o->type) {
    case OBJ_BUTTON:
      place_button(o, px, cm);
      break;
    case OBJ_PICTURE:
      place_picture(o, px, cm);
      break;
    case OBJ_BOX:
      // Off the grid, the lines run through cell centres. With W 8 and 10 cells, x moves by 4 and
      // the width is 80 - 6 = 74, so the 2-pixel right line starts at the last cell's centre, 76.
      if (!(o->flags & DF_ON_GRID)) {
        px.x += cm.W / 2;
        px.y += cm.H / 2;
      }
      px.width = o->width <= 1 ? 2 : px.width - (cm.W - 2);
      px.height = o->height <= 1 ? 2 : px.height - (cm.H - 2);
      break;
    case OBJ_REGION:
      if (px.y > 0) px.y -= 1;
      px.x += 1;
      px.height += 1;
      px.width += cm.vscroll;
      break;
    case OBJ_GRID_COLUMN:
      // The extra pixels shrink as the column widens: with w 8, width 1 gets 8, width 2 gets 4 and
      // width 4 gets 2. The lower bound also keeps a zero width out of the division.
      if (o->width >= 1 && o->width <= 4) px.width += c.w / o->width;
      break;
    default:
      break;
  }
}

}  // namespace

display_object *region_of(const display_object *o) {
  if (!o->window) return nullptr;
  // Walks from newest to oldest, so where regions overlap the latest wins. A region is never its
  // own region.
  for (display_object *r = o->window->newest; r; r = r->older)
    if (r != o && r->type == OBJ_REGION && inside(o->dcolumn, r->dcolumn, r->dwidth) &&
        inside(o->drow, r->drow, r->dheight))
      return r;
  return nullptr;
}

display_object *region_window_of(const display_object *o) {
  if (!o->window) return nullptr;
  for (display_object *r = o->window->newest; r; r = r->older)
    if (r != o && r->type == OBJ_REGION && o->column >= r->column &&
        o->column < r->column + r->width && o->row >= r->row && o->row < r->row + r->height)
      return r;
  return nullptr;
}

int place_object(display_object *o, const control_metrics& m, const replace_fn& replace) {
  // LF_REPLACE means a neighbour's pass has just set the touch bits. Running the pass here would
  // wipe them and could send the two objects re-placing each other in turn; the bit is used up by
  // the next line.
  if (!(o->layout_flags & LF_REPLACE)) mark_neighbours(o, replace);
  o->layout_flags &= ~LF_REPLACE;
  cell c = cell_of(o, m);
  // The position uses the grid's cell and the size the object's own, so a scaled or fixed-pitch
  // object still starts on its grid column.
  rect px{near_cells(m.W * o->dcolumn), near_cells(m.H * o->drow), near_cells(c.w * o->dwidth),
          near_cells(c.h * o->dheight)};
  bool touching = false;
  if (o->flags & DF_LOOSE) {
    if (const display_object *r = region_of(o)) {
      // From here the rectangle is relative to the region, inset by 4 and 3. ScreenControl::Place
      // adds the same amounts back when the region has no widget.
      px.x -= r->pixel_x + 4;
      px.y -= r->pixel_y + 3;
      touching = region_stops(o, r, px, m);
    }
  }
  int least = 0;
  if (!(o->layout_flags & LF_RIGHT_TOUCH) && !touching && o->width <= 4 &&
      (o->flags & DF_ON_GRID)) {
    // A narrow object on the grid with a free right side may spread one cell: width 2 with W 8
    // gives 24, or 23 when loose. LF_RIGHT_TOUCH is then set so that the type rules don't widen it
    // again; the next neighbour pass clears it.
    least = (o->width + 1) * m.W - ((o->flags & DF_LOOSE) ? 1 : 0);
    o->layout_flags |= LF_RIGHT_TOUCH;
  }
  place_by_type(o, px, least, least > 0, touching, c, m);
  // Must follow the type rules, since it needs the final width. With W 8, x 80 and width 40,
  // DF_RIGHT gives 48, ending at 88 with the anchor cell, and DF_CENTRED gives 60.
  if (o->flags & DF_ANCHOR) {
    if (o->flags & DF_RIGHT)
      px.x -= px.width - m.W;
    else if (o->flags & DF_CENTRED)
      px.x -= px.width / 2;
  }
  o->pixel_x = static_cast<int16_t>(px.x);
  o->pixel_y = static_cast<int16_t>(px.y);
  o->pixel_width = static_cast<int16_t>(px.width);
  o->pixel_height = static_cast<int16_t>(px.height);
  return least;
}

void mark_neighbours(display_object *o, const replace_fn& replace) {
  model_window *w = o->window;
  // The object's own bits are rebuilt from nothing, so a side that is no longer touched loses its
  // mark.
  o->layout_flags &= ~(LF_LEFT_TOUCH | LF_RIGHT_TOUCH | LF_REPLACE);
  if (!w) return;
  double left = left_edge(o);
  bool marked = false;
  for (display_object *n = w->oldest; n; n = n->newer) {
    if (n == o || (n->type != OBJ_FIELD && n->type != OBJ_TEXT) || (n->flags & DF_NO_FRAME) ||
        !rows_overlap(o, n))
      continue;
    double nl = left_edge(n);
    // Touching means the edges are equal: an object at column 10 with width 5 meets a neighbour at
    // column 4 with width 6, and one at column 15.
    if (compare_coords(nl + n->width, left) == 0) {
      // A neighbour that already knows of the touch is not marked again, which spares it a
      // needless re-placement.
      if (!(n->layout_flags & LF_RIGHT_TOUCH)) {
        n->layout_flags |= LF_RIGHT_TOUCH | LF_REPLACE;
        marked = true;
      }
      o->layout_flags |= LF_LEFT_TOUCH;
    } else if (compare_coords(nl, left + o->width) == 0) {
      if (!(n->layout_flags & LF_LEFT_TOUCH)) {
        n->layout_flags |= LF_LEFT_TOUCH | LF_REPLACE;
        marked = true;
      }
      o->layout_flags |= LF_RIGHT_TOUCH;
    }
  }
  if (!marked) return;
  // A second walk, so that both sides' touch bits are complete before a neighbour is re-placed.
  // One without a control keeps LF_REPLACE, and its first place_object then uses the bits set
  // here.
  for (display_object *n = w->oldest; n; n = n->newer) {
    if (!(n->layout_flags & LF_REPLACE) || !n->control) continue;
    if (replace) replace(n);
    n->layout_flags &= ~LF_REPLACE;
  }
}

}  // namespace kor::qt
