// Writing texts, clearing areas and windows, moving rows, and boxes.
#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/screen/bridge.h"
#include "runtime/screen/io.h"
#include "runtime/screen/model.h"

namespace kor {

// Clearing, scrolling and boxes return at once in batch mode, while the print functions carry on,
// because set_display_text writes their text to the batch log.
static bool batch() { return screen_state().batch_mode; }

// Longest line print_line_at writes; a greater length is cut to this.
static constexpr int kLineMax = 511;

// Row and column: a negative one is the cursor's, a given one becomes it.
static void take_place(model_window *w, double& row, double& column) {
  // The cursor takes the whole part, at most 255, while the caller's value keeps its fraction for
  // the placement.
  if (column < 0) column = w->cursor_column; else w->cursor_column = std::min(int(column), 255);
  if (row < 0) row = w->cursor_row; else w->cursor_row = std::min(int(row), 255);
}

// Stops at column 255 and does not wrap to the next row.
static void advance_cursor(model_window *w, int by) {
  w->cursor_column = std::min(w->cursor_column + by, 255);
}

// Writes exactly length cells at one place and returns the cursor column after them. Without a
// window or text it returns 0.
int print_line_at(model_window *w, uint32_t flags, int row, int column, const char *text,
                  int length) {
  w = window_or_default(w);
  if (!w || !text) return 0;
  double r = row, c = column;
  take_place(w, r, c);
  length = std::clamp(length, 0, kLineMax);
  std::string copy;
  // The text ends at the first line break, and any other control character becomes one blank, so a
  // tab takes a single cell here.
  for (int i = 0; i < length && text[i] && text[i] != '\r' && text[i] != '\n'; ++i) {
    unsigned char ch = text[i];
    copy += ch < 32 ? ' ' : static_cast<char>(ch);
  }
  if (copy.empty() && length == 0) return w->cursor_column;
  // Padding makes a short text cover its whole width: "AB" with length 5 is written with three
  // blanks behind it, replacing what stood there.
  copy.resize(length, ' ');
  if (copy.empty()) return w->cursor_column;
  display_object *o = new_display_object_d(OBJ_TEXT, w, 0, flags, 1, length, r, c, 0, 0, 0);
  if (!o) return w->cursor_column;
  set_display_text(o, copy.c_str(), 0);
  // Taken from the object, not from the arguments, so it follows the place after alignment: an
  // object at column 10 with width 5 leaves the cursor at 15.
  w->cursor_column = std::min(o->column + o->width, 255);
  return w->cursor_column;
}

// Writes the rest of a text after its last newline at the cursor.
static void print_rest(model_window *w, uint32_t flags, const std::string& rest, double width,
                       int percent, uint16_t fg, uint16_t bg, bool controls) {
  int length = width > 0 ? static_cast<int>(width) : static_cast<int>(rest.size());
  // print_line_at turns the control characters into blanks. This way takes neither percentage nor
  // colours.
  if (controls) {
    print_line_at(w, flags, -1, -1, rest.c_str(), length);
    return;
  }
  bool blanks = rest.find_first_not_of(' ') == std::string::npos;
  // Blanks with no flag other than DF_LOOSE need no object: the cells are cleared and the cursor
  // moves on as if they had been written.
  if (blanks && (flags & ~DF_LOOSE) == 0) {
    clear_window_area(w, w->cursor_row, w->cursor_column, 1, length, 1);
    advance_cursor(w, length);
    return;
  }
  display_object *o = new_display_object_d(OBJ_TEXT, w, 0, flags, 1, length, w->cursor_row,
                                           w->cursor_column, percent, fg, bg);
  if (!o) return;
  set_display_text(o, rest.c_str(), 0);
  advance_cursor(w, o->width);
}

// Splits the text at newlines and tracks the place through the window's cursor. Lines ended by a
// newline go out through print_line_at with the flags alone; percentage and colours reach only the
// part after the last newline.
void print_text_at_d(model_window *w, uint32_t flags, double row, double column,
                     const char *text, double width, int percent, uint16_t fg, uint16_t bg) {
  w = window_or_default(w);
  if (!w || !text) return;
  take_place(w, row, column);
  std::string line;
  bool controls = false;
  bool line_start = true;
  for (const char *p = text; *p; ++p) {
    unsigned char ch = *p;
    if (ch == '\n') {
      // An empty line writes nothing and leaves what stands there, but the cursor still goes down
      // a row.
      if (!line.empty()) {
        int len = width > 0 ? static_cast<int>(width) : static_cast<int>(line.size());
        print_line_at(w, flags, -1, -1, line.c_str(), len);
      }
      line.clear();
      w->cursor_column = 0;
      // Below the last row the output continues at the top: in a window of 25 rows, row 24 is
      // followed by row 0.
      w->cursor_row = w->cursor_row + 1 >= w->height ? 0 : w->cursor_row + 1;
      line_start = true;
      continue;
    }
    // Tabs count only before the first character of a line, each moving the cursor 4 columns, so
    // two of them indent by 8. A later tab joins the text and ends up as a blank.
    if (ch == '\t' && line_start && line.empty()) {
      advance_cursor(w, 4);
      continue;
    }
    line_start = false;
    if (ch < 32) controls = true;
    line += static_cast<char>(ch);
  }
  if (line.empty()) return;
  print_rest(w, flags, line, width, percent, fg, bg, controls);
}

void print_text_at(model_window *w, uint32_t flags, int row, int column, const char *text,
                   int width) {
  print_text_at_d(w, flags, row, column, text, width, 0, 0, 0);
}

void print_at(model_window *w, uint32_t flags, int row, int column, const char *text) {
  print_text_at_d(w, flags, row, column, text, 0, 0, 0, 0);
}

// Frees the oldest object until none is left; each free unlinks it, which is what ends the loop.
// The cursor then goes back to the top left.
void clear_window(model_window *w) {
  if (batch()) return;
  w = window_or_default(w);
  if (!w) return;
  while (w->oldest) free_display_object(w->oldest, 0);
  w->cursor_row = w->cursor_column = 0;
}

static bool framed_text(const display_object *o) {
  return o->type == OBJ_TEXT && (o->flags & DF_FRAME_MASK);
}

// Whether clearing an area treats the object.
static bool treated(const display_object *o, double row, double column, double height,
                    double width, int mode) {
  // All zeros stand for the whole window, the one case where grid columns are treated by
  // themselves. Otherwise they go with their grid.
  if (row == 0 && column == 0 && height == 0 && width == 0) return true;
  if (o->type == OBJ_GRID_COLUMN) return false;
  // The object has to lie within the rows entirely; one that reaches above or below the area is
  // left alone in every mode.
  if (compare_coords(o->drow, row) < 0 ||
      compare_coords(o->drow + o->dheight, row + height) > 0)
    return false;
  double ow = effective_width(o);
  if (compare_coords(o->dcolumn, column) >= 0 &&
      compare_coords(o->dcolumn + ow, column + width) <= 0)
    return true;
  bool meets = compare_coords(o->dcolumn, column + width) < 0 &&
               compare_coords(column, o->dcolumn + ow) < 0;
  if (!meets || o->type == OBJ_BOX || o->type == OBJ_AREA) return false;
  // For an object only partly inside the columns, a negative mode takes it, mode 0 takes it if
  // loose, and a positive mode leaves it. A text on columns 8 to 12 thus survives clearing from
  // column 10 with mode 1 but not with -1.
  return mode < 0 || (mode == 0 && (o->flags & DF_LOOSE));
}

static void free_grid_columns(model_window *w, const display_object *grid) {
  for (display_object *c = w->oldest; c;) {
    // The link is read first, since the column may be freed.
    display_object *next = c->newer;
    if (c->type == OBJ_GRID_COLUMN && static_cast<uint32_t>(c->owner_id) == grid->id)
      free_display_object(c, 0);
    c = next;
  }
}

// Mode 0 on one object: decorations go, data are blanked, regions stay.
static void blank_object(display_object *o, uint16_t fg, uint16_t bg) {
  switch (o->type) {
    case OBJ_REGION: case OBJ_GRID:
      return;
    case OBJ_FIELD:
      break;
    case OBJ_TEXT:
      // A framed text is kept and emptied like a field, so its frame stays.
      if (framed_text(o)) break;
      free_display_object(o, 0);
      return;
    case OBJ_BUTTON: case OBJ_BOX: case OBJ_PICTURE: case OBJ_AREA:
      free_display_object(o, 0);
      return;
    default:
      break;
  }
  // Mode 2 takes the attribute flags away, and the negative row and column leave the place alone.
  change_display_object_d(o, 2, DF_ATTR_MASK, -1, -1, fg, bg, "");
}

void clear_window_area_d(model_window *w, double row, double column, double height,
                         double width, int mode, uint16_t fg, uint16_t bg) {
  if (batch()) return;
  w = window_or_default(w);
  if (!w) return;
  // A colour of 0 would mean unchanged further down, and blanked objects would keep their old
  // colours.
  if (!fg) fg = kDefaultColour;
  if (!bg) bg = kDefaultColour;
  // Objects freed along the way are never the next one: take the next
  // one first, and start again when a grid's columns were freed.
  for (display_object *o = w->oldest; o;) {
    display_object *next = o->newer;
    if (!treated(o, row, column, height, width, mode)) {
      o = next;
      continue;
    }
    if (mode != 0) {
      if (o->type == OBJ_GRID) {
        free_grid_columns(w, o);
        free_display_object(o, 0);
        // Each restart has one grid fewer, so the walk still comes to an end.
        o = w->oldest;
        continue;
      }
      free_display_object(o, 0);
    } else {
      blank_object(o, fg, bg);
    }
    o = next;
  }
}

void clear_window_area(model_window *w, int row, int column, int height, int width, int mode) {
  clear_window_area_d(w, row, column, height, width, mode, 0, 0);
}

void clear_window_area_coloured(model_window *w, int row, int column, int height, int width,
                                int mode, uint16_t fg, uint16_t bg) {
  clear_window_area_d(w, row, column, height, width, mode, fg, bg);
}

// Moves the objects of one row (all columns) to another row.
static void move_row(model_window *w, int from, int to) {
  // Gathered before anything is changed, so the walk over the list does not depend on what a
  // change does to it. Regions and grids stay where they are.
  std::vector<display_object *> row;
  for (display_object *o = w->oldest; o; o = o->newer)
    if (o->row == from && o->type != OBJ_REGION && o->type != OBJ_GRID) row.push_back(o);
  for (display_object *o : row) change_display_object(o, 0, 0, to, -1, nullptr);
}

// A nonzero direction moves the contents up and empties the last row; 0 moves them down and
// empties the first.
void scroll_window_lines(model_window *w, int first_row, int last_row, int direction) {
  if (batch()) return;
  w = window_or_default(w);
  if (!w) return;
  int width = std::max(w->width, 1);
  if (direction) {
    clear_window_area(w, first_row, 0, 1, width, 11);
    // Going upward in ascending order, rows 3 to 5 send 4 to 3 and then 5 to 4, so no row lands on
    // one still waiting to move.
    for (int r = first_row + 1; r <= last_row; ++r) move_row(w, r, r - 1);
    clear_window_area(w, last_row, 0, 1, width, 11);
  } else {
    clear_window_area(w, last_row, 0, 1, width, 11);
    // The reverse order for the same reason: 4 goes to 5 before 3 goes to 4.
    for (int r = last_row - 1; r >= first_row; --r) move_row(w, r, r + 1);
    clear_window_area(w, first_row, 0, 1, width, 11);
  }
  set_region_scroll(w, nullptr, 50);
}

void draw_box_d(model_window *w, const char *title, uint32_t flags, double row, double column,
                double height, double width, uint16_t fg, uint16_t bg) {
  if (batch()) return;
  w = window_or_default(w);
  if (!w || height <= 0 || width <= 0) return;
  // A box that would cover the whole window from its top left corner is not drawn.
  if (row == 0 && column == 0 && compare_coords(height, w->dheight) >= 0 &&
      compare_coords(width, w->dwidth) >= 0)
    return;
  clear_window_area_d(w, row, column, 1, width, 1, 0, 0);
  // Only the two edge rows are cleared, and only of objects wholly inside them, so what stands
  // within the box stays. With a height of 1 both edges are the same row.
  if (height > 1) clear_window_area_d(w, row + height - 1, column, 1, width, 2, 0, 0);
  display_object *o =
      new_display_object_d(OBJ_BOX, w, 0, flags, height, width, row, column, 0, fg, bg);
  // The object may be null here, which set_display_text accepts. An untitled box gets an empty
  // text, as this call is what creates its control.
  set_display_text(o, title ? title : "", 0);
}

void draw_box(model_window *w, uint32_t flags, int row, int column, int height, int width) {
  draw_box_d(w, nullptr, flags, row, column, height, width, 0, 0);
}

void draw_box_titled(model_window *w, const char *title, uint32_t flags, int row, int column,
                     int height, int width) {
  draw_box_d(w, title, flags, row, column, height, width, 0, 0);
}

}  // namespace kor
