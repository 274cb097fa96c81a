// Display objects: placing (reusing or replacing what stands there),
// looking up, changing, help lines and freeing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "runtime/screen/bridge.h"
#include "runtime/screen/io.h"
#include "runtime/screen/model.h"

namespace kor {

// In batch mode objects are still created, linked and freed in the window's list, but no controls
// are created, updated or removed, and text goes to the batch log instead.
static bool batch() { return screen_state().batch_mode; }

// Fractions are cut and the result is held to 0..255: 12.7 gives 12 and 300 gives 255.
static int cells(double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0)); }

// Which flag bits tell two objects apart depends on whether they are fields; bits outside the mask
// never prevent a match.
static uint32_t identity_mask(uint8_t type) {
  return type == OBJ_FIELD ? kFieldIdentityMask : kObjectIdentityMask;
}

// 100 and 0 both mean full width, so they are stored and compared as one value.
static int stored_percent(int p) { return p == 100 ? 0 : p; }

// A width of 40 at 50 percent counts as 20. Regions and grids keep their full width whatever their
// percentage, as do objects at 0 or at 100 and above.
double effective_width(const display_object *o) {
  if (o->width_percent > 0 && o->width_percent < 100 && o->type != OBJ_REGION &&
      o->type != OBJ_GRID)
    return o->dwidth * o->width_percent / 100;
  return o->dwidth;
}

// Takes the object out of its window's list without freeing it. A missing neighbour means it stood
// at an end, so the window's newest or oldest pointer is moved instead. Its own links are cleared,
// ready for link_newest.
static void unlink(display_object *o) {
  model_window *w = o->window;
  if (o->newer) o->newer->older = o->older; else w->newest = o->older;
  if (o->older) o->older->newer = o->newer; else w->oldest = o->newer;
  o->newer = o->older = nullptr;
}

// The object must be out of the list already, as both of its links are overwritten. In an empty
// list it becomes the oldest as well.
static void link_newest(display_object *o) {
  model_window *w = o->window;
  o->older = w->newest;
  o->newer = nullptr;
  if (w->newest) w->newest->newer = o; else w->oldest = o;
  w->newest = o;
}

// The newest end of the list is the front, and it is where most lookups begin.
void bring_to_front(display_object *o) {
  if (!o || o->window->newest == o) return;
  unlink(o);
  link_newest(o);
}

// The column after alignment by 0x4000 / 0x20000 under 0x800000, and the
// width cut by what falls left of column 0 (without a percentage).
static void align_column(uint32_t flags, double eff, bool with_percent, double& column,
                         double& width) {
  // Under right alignment the column given is the last one covered: column 20 with width 5 starts
  // at 16. Centred, the same values start at 18, as half of 5 is cut to 2.
  if (flags & DF_RIGHT)
    column -= eff - 1;
  else if (flags & DF_CENTRED)
    column -= std::trunc(eff / 2);
  // A width of 10 right-aligned on column 5 would start at -4, so it becomes column 0 with width 6
  // and still ends on column 5.
  if (column < 0) {
    if (!with_percent) width = std::max(0.0, width + column);
    column = 0;
  }
}

static void change_colours(display_object *o, uint16_t fg, uint16_t bg) {
  // A colour of 0 means leave as it is. kDefaultColour is stored as 0, yet goes to the front end
  // unconverted so that it is not taken for "unchanged".
  if ((fg && fg != o->foreground) || (bg && bg != o->background)) {
    if (fg) o->foreground = fg == kDefaultColour ? 0 : fg;
    if (bg) o->background = bg == kDefaultColour ? 0 : bg;
    if (!batch()) bridge().gui_update_control(o, 0, 0, -1, -1, fg, bg, nullptr);
  }
}

static bool same_geometry(const display_object *o, double h, double w, double r, double c,
                          int percent) {
  return compare_coords(o->drow, r) == 0 && compare_coords(o->dcolumn, c) == 0 &&
         compare_coords(o->dheight, h) == 0 && compare_coords(o->dwidth, w) == 0 &&
         stored_percent(o->width_percent) == stored_percent(percent);
}

static bool overlaps(const display_object *o, double h, double eff, double r, double c) {
  double oe = effective_width(o);
  // Edges that only touch do not overlap: an object at column 0 with width 5 leaves one at column
  // 5 alone.
  return compare_coords(o->drow, r + h) < 0 && compare_coords(r, o->drow + o->dheight) < 0 &&
         compare_coords(o->dcolumn, c + eff) < 0 && compare_coords(c, o->dcolumn + oe) < 0;
}

// Texts and fields: reuse one of the same geometry, free overlapping ones.
static display_object *reuse_text_or_field(model_window *w, uint8_t type, uint32_t flags,
                                           double h, double wd, double r, double c,
                                           int percent, double eff, uint16_t fg,
                                           uint16_t bg) {
  display_object *o = w->newest;
  while (o) {
    // Taken before the object can be freed below.
    display_object *next = o->older;
    if (same_geometry(o, h, wd, r, c, percent)) {
      uint32_t mask = identity_mask(type);
      bool same = o->type == type && (o->flags & mask) == (flags & mask);
      // A field already standing at the exact place serves for a text too, so the text is written
      // into the field rather than over it.
      bool field_for_text = type == OBJ_TEXT && o->type == OBJ_FIELD;
      if (same || field_for_text) {
        bring_to_front(o);
        if (o->type == OBJ_FIELD) {
          uint32_t gone = o->flags & DF_ATTR_MASK & ~flags;
          if (gone) o->flags &= ~gone; else o->flags |= flags & DF_ATTR_MASK;
        }
        change_colours(o, fg, bg);
        return o;
      }
    }
    // Placing a text removes overlapping texts but no fields; placing a field removes both. This
    // happens during the walk, so neighbours met before a reusable object are already gone when it
    // is returned.
    if ((o->type == type || o->type == OBJ_TEXT) && overlaps(o, h, eff, r, c))
      free_display_object(o, 0);
    o = next;
  }
  return nullptr;
}

// Returns an object linked into the window, which keeps it until free_display_object, or null
// without a window or memory. A new object has no control yet; set_display_text has the front end
// create it.
display_object *new_display_object_d(uint8_t type, model_window *w, uint32_t id,
                                     uint32_t flags, double height, double width, double row,
                                     double column, int percent, uint16_t fg, uint16_t bg) {
  w = window_or_default(w);
  if (!w) return nullptr;
  width = std::min(width, 255.0);
  row = std::min(row, 255.0);
  column = std::min(column, 255.0);
  height = std::min(height, 255.0);
  // A negative row or column centres the object: height 5 in a window of 25 rows gives row 10. An
  // object larger than the window starts at 0.
  if (row < 0) row = std::max(0.0, std::trunc((w->dheight - height) / 2));
  if (column < 0) column = std::max(0.0, std::trunc((w->dwidth - width) / 2));
  double eff = percent > 0 ? width * percent / 100 : width;
  if (flags & DF_ANCHOR) {
    align_column(flags, eff, percent > 0, column, width);
    // The column is now a plain left edge. Keeping the alignment bits would shift the object again
    // when it is placed or changed later.
    flags &= ~DF_ANCHOR;
    // Alignment may have cut the width, and the overlap test has to use what is left. With a
    // percentage the width is never cut, so eff still holds.
    if (percent <= 0) eff = width;
  }
  percent = stored_percent(percent);
  if (type == OBJ_TEXT || type == OBJ_FIELD) {
    if (display_object *o =
            reuse_text_or_field(w, type, flags, height, width, row, column, percent, eff, fg, bg))
      return o;
  } else if (display_object *o =
                 find_display_object_at(w, type, id, row, column, height, width, 0)) {
    // Only an object with the same percentage is taken over; one with another is freed and built
    // anew.
    if (stored_percent(o->width_percent) == percent) {
      change_colours(o, fg, bg);
      bring_to_front(o);
      return o;
    }
    free_display_object(o, 0);
  }
  auto *o = new (std::nothrow) display_object;
  if (!o) return nullptr;
  o->window = w;
  link_newest(o);
  o->id = id;
  o->flags = flags;
  o->type = type;
  o->width_percent = static_cast<int16_t>(percent);
  o->foreground = fg == kDefaultColour ? 0 : fg;
  o->background = bg == kDefaultColour ? 0 : bg;
  // The lookups above used the height as given; only a new object turns zero or less into one row.
  if (height <= 0) height = 1;
  o->dheight = height;
  o->dwidth = std::max(width, 0.0);
  o->drow = row;
  o->dcolumn = column;
  // The place is kept twice: exact values for comparing geometry, and whole cells within 0..255
  // for cursor and row work.
  o->height = cells(height);
  o->width = cells(o->dwidth);
  o->row = cells(row);
  o->column = cells(column);
  return o;
}

// Percentage 0 and colours 0 mean full width and, on a reused object, colours left as they are.
display_object *new_display_object(uint8_t type, model_window *w, uint32_t id, uint32_t flags,
                                   int height, int width, int row, int column) {
  return new_display_object_d(type, w, id, flags, height, width, row, column, 0, 0, 0);
}

display_object *new_display_object_full(uint8_t type, model_window *w, uint32_t id,
                                        uint32_t flags, int height, int width, int row,
                                        int column, int percent, uint16_t fg, uint16_t bg) {
  return new_display_object_d(type, w, id, flags, height, width, row, column, percent, fg, bg);
}

// Hands the object back and lets null through, so the result of a placement can be passed in
// unchecked. In batch mode a null text logs nothing.
display_object *set_display_text(display_object *o, const char *text, int focus) {
  if (!o) return o;
  if (batch()) {
    if (text) batch_log_write(o, text);
    return o;
  }
  bridge().gui_create_control(o, text, 0, focus);
  return o;
}

// Each criterion can be left open: 0 for id, type or flags, a negative row or column, and a height
// or width of 0 or less. The newest object that meets all the given ones wins.
display_object *find_display_object_at(model_window *w, uint8_t type, uint32_t id, double row,
                                       double column, double height, double width,
                                       uint32_t flags) {
  w = window_or_default(w);
  if (!w) return nullptr;
  if (flags & DF_ANCHOR) {
    align_column(flags, width, false, column, width);
    flags &= ~DF_ANCHOR;
  }
  if (flags) flags &= identity_mask(type);
  display_object *fallback = nullptr;
  for (display_object *o = w->newest; o; o = o->older) {
    if ((id && o->id != id) || (type && o->type != type)) continue;
    // Remembered before flags and geometry are tested: if nothing fits fully, the newest object
    // with this id is returned anyway, provided it is not loose or is a grid column. Callers that
    // need an exact place must check it themselves.
    if (id && !fallback && (!(o->flags & DF_LOOSE) || o->type == OBJ_GRID_COLUMN))
      fallback = o;
    if (flags && (o->flags & identity_mask(type)) != flags) continue;
    if (height > 0 && compare_coords(o->dheight, height) != 0) continue;
    if (width > 0 && compare_coords(o->dwidth, width) != 0) continue;
    if (row >= 0 && compare_coords(o->drow, row) != 0) continue;
    if (column >= 0 && compare_coords(o->dcolumn, column) != 0) continue;
    return o;
  }
  return fallback;
}

display_object *find_display_object(model_window *w, uint8_t type, uint32_t id, int row,
                                    int column) {
  return find_display_object_at(w, type, id, row, column, 0, 0, 0);
}

display_object *find_display_object_sized(model_window *w, uint8_t type, uint32_t id, int row,
                                          int column, int height, int width, uint32_t flags) {
  return find_display_object_at(w, type, id, row, column, height, width, flags);
}

display_object *find_grid_column(model_window *w, uint32_t grid_id, int column) {
  w = window_or_default(w);
  if (!w) return nullptr;
  // Matched by owning grid and whole-cell column, from the oldest on, so the first column created
  // wins.
  for (display_object *o = w->oldest; o; o = o->newer)
    if (o->type == OBJ_GRID_COLUMN && static_cast<uint32_t>(o->owner_id) == grid_id &&
        o->column == column)
      return o;
  return nullptr;
}

// A mark of 0 sends nothing to the front end, so it does not take an existing mark away.
void set_column_sort_mark(display_object *column, int mark) {
  if (column && mark && !batch()) bridge().gui_grid_column_property(column, mark);
}

int get_display_text(display_object *o, char *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // The buffer becomes an empty string before any other check, so it can be read even when 0 is
  // returned. The type test is a range and relies on the order of the object type values.
  buffer[0] = 0;
  if (!o || batch() || o->type < OBJ_FIELD || o->type > OBJ_BUTTON) return 0;
  return bridge().gui_control_text(o, buffer, size);
}

void *load_display_picture(const char *file) { return bridge().gui_load_picture(file); }

void free_picture(void *picture) {
  if (picture) bridge().gui_free_picture(picture);
}

// A real move places the object again by the placing rules.
static display_object *move_object(display_object *o, double row, double column, uint16_t fg,
                                   uint16_t bg, const char *text) {
  // Placing may free the object passed in, for instance when the old and new places of a text
  // overlap. Only the returned object may be used from here on.
  display_object *r = new_display_object_d(o->type, o->window, o->id, o->flags, o->dheight,
                                           o->dwidth, row, column, o->width_percent, 0, 0);
  if (!r) return r;
  if (fg) r->foreground = fg == kDefaultColour ? 0 : fg;
  if (bg) r->background = bg == kDefaultColour ? 0 : bg;
  return set_display_text(r, text, 0);
}

// A colour for the front end: stored when it differs (or on a grid column),
// else 0 for unchanged.
static uint16_t take_colour(display_object *o, uint16_t& field, uint16_t c) {
  // The stored form and the returned form differ: kDefaultColour is stored as 0 but returned as
  // itself, since a returned 0 tells the front end nothing changed.
  if (!c) return 0;
  uint16_t v = c == kDefaultColour ? 0 : c;
  if (v != field || o->type == OBJ_GRID_COLUMN) {
    field = v;
    return c;
  }
  return 0;
}

// Bit 1 of mode allows a real move and bit 2 removes the given flags instead of adding them. After
// a move the result can be another object, so callers must carry on with the returned pointer.
display_object *change_display_object_d(display_object *o, int mode, uint32_t flags,
                                        double row, double column, uint16_t fg, uint16_t bg,
                                        const char *text) {
  if (!o) return o;
  if (mode & 1) {
    // Both coordinates must be given and at least one must differ; otherwise the object is changed
    // in place.
    bool moves = row >= 0 && column >= 0 &&
                 (compare_coords(row, o->drow) != 0 || compare_coords(column, o->dcolumn) != 0);
    if (moves) return move_object(o, row, column, fg, bg, text);
  }
  if (mode & 2)
    o->flags &= ~flags;
  else
    o->flags |= flags;
  fg = take_colour(o, o->foreground, fg);
  bg = take_colour(o, o->background, bg);
  if ((o->flags & DF_ANCHOR) && column >= 0) {
    // A local copy, so alignment shifts the column passed on without cutting the stored width.
    double width = o->dwidth;
    align_column(o->flags, width, false, column, width);
    o->flags &= ~DF_ANCHOR;
  }
  if (batch()) {
    if (text) batch_log_write(o, text);
    return o;
  }
  bridge().gui_update_control(o, mode, flags, row, column, fg, bg, text);
  return o;
}

display_object *change_display_object(display_object *o, int mode, uint32_t flags, int row,
                                      int column, const char *text) {
  return change_display_object_d(o, mode, flags, row, column, 0, 0, text);
}

display_object *change_display_object_coloured(display_object *o, int mode, uint32_t flags,
                                               int row, int column, uint16_t fg, uint16_t bg,
                                               const char *text) {
  return change_display_object_d(o, mode, flags, row, column, fg, bg, text);
}

void free_display_object(display_object *o, int mode) {
  if (!o) return;
  model_window *w = o->window;
  unlink(o);
  // The window must not keep its focus on an object about to be deleted.
  if (w->focus == o) w->focus = nullptr;
  if (!batch() && o->control) bridge().gui_remove_control(o, mode);
  // The control is removed before the pictures are released. Each picture goes back through the
  // front end, which loaded it, and free_picture skips empty slots.
  if (o->type == OBJ_BUTTON || o->type == OBJ_PICTURE)
    for (void *&p : o->pictures) {
      free_picture(p);
      p = nullptr;
    }
  delete o;
}

void set_display_help(display_object *o, const char *help, bool copy) {
  if (!o) return;
  // An unchanged text returns before the flags are touched, so DF_OWNS_HELP then stays as it was,
  // whatever copy says.
  if (help && o->help_line == help) return;
  if (!help && o->help_line.empty()) return;
  o->flags &= ~DF_OWNS_HELP;
  o->help_line = help ? help : "";
  if (copy && help) o->flags |= DF_OWNS_HELP;
}

}  // namespace kor
