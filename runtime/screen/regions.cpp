// Scroll regions and data grids: the current row, row marks, the scroll
// indicator, inserting and deleting lines, clearing rows, and the column
// stops of a region's fields.
#include <cstring>
#include <vector>

#include "runtime/screen/bridge.h"
#include "runtime/screen/model.h"

namespace kor {

static constexpr int kMapColumns = 132;
// One byte per window column: 0 free, 1 where a field starts, 2 where it continues. The map is
// shared state: clear it, mark the fields, then save the stops.
static unsigned char column_map[kMapColumns];

// The given object, or the window's first region or grid (oldest first).
static display_object *region_of(model_window *w, display_object *o, bool grids_only = false) {
  // A given object is returned without a type check, so callers test for OBJ_GRID themselves.
  if (o) return o;
  w = window_or_default(w);
  if (!w) return nullptr;
  for (display_object *p = w->oldest; p; p = p->newer)
    if (p->type == OBJ_GRID || (!grids_only && p->type == OBJ_REGION)) return p;
  return nullptr;
}

// Only the object's starting column counts, not its row or width: a region at column 10 with width
// 20 takes objects starting at 10 to 29.
static bool in_columns(const display_object *o, const display_object *region) {
  return o->column >= region->column && o->column <= region->column + region->width - 1;
}

void set_region_current_row(model_window *w, display_object *o, int row) {
  o = region_of(w, o);
  if (!o) return;
  if (o->type == OBJ_GRID) {
    // A grid keeps its current row in width_percent; a row outside 0 to height - 1 becomes 0.
    o->width_percent = static_cast<int16_t>(row >= 0 && row < o->height ? row : 0);
    bridge().gui_mark_row(o, o->width_percent);
    return;
  }
  int old = o->width_percent;
  // For a region the row is a window row, and 0 means no current row.
  int now = row >= o->row && row < o->row + o->height ? row : 0;
  o->width_percent = static_cast<int16_t>(now);
  // The fields' marks change first, so that the rows repainted at once
  // show them.
  std::vector<display_object *> marked;
  for (display_object *p = o->window->oldest; p; p = p->newer) {
    if (p == o || !in_columns(p, o)) continue;
    // Marks come off only when row is negative; a call with another row adds marks and leaves
    // earlier ones set.
    if (row < 0 ? (p->flags & DF_REGION_ROW) != 0
                : (p->row == row && (p->type == OBJ_FIELD || p->type == OBJ_TEXT)))
      marked.push_back(p);
  }
  for (display_object *p : marked) {
    if (row < 0) p->flags &= ~DF_REGION_ROW; else p->flags |= DF_REGION_ROW;
    change_display_object(p, 0, 0, -1, -1, nullptr);
  }
  if (old > 0) bridge().gui_mark_row(o, old);
  if (now > 0 && now != old) bridge().gui_mark_row(o, now);
}

void mark_region_row(model_window *w, display_object *o, int row, int set) {
  o = region_of(w, o, true);
  if (o && o->type == OBJ_GRID)
    bridge().gui_update_control(o, set ? 0 : 2, 0x20, row, -1, 0, 0, nullptr);
}

void set_region_scroll(model_window *w, display_object *o, int percent) {
  o = region_of(w, o);
  if (o) bridge().gui_scroll_percent(o, percent);
}

// The objects of one row of a region, the region itself excepted.
static void move_region_row(display_object *region, int from, int to) {
  std::vector<display_object *> row;
  // The row is collected before anything moves, so the walk does not depend on the list while
  // objects change.
  for (display_object *p = region->window->oldest; p; p = p->newer)
    if (p != region && p->row == from && in_columns(p, region)) row.push_back(p);
  for (display_object *p : row) change_display_object(p, 0, 0, to, -1, nullptr);
}

static void clear_region_line(display_object *region, int row) {
  clear_window_area_coloured(region->window, row, region->column, 1, region->width, 11,
                             region->foreground, region->background);
}

void scroll_region_rows(model_window *w, display_object *o, int from, int to, int remove) {
  o = region_of(w, o);
  if (!o) return;
  if (o->type == OBJ_GRID) {
    bridge().gui_grid_shift_rows(o, from, to, remove);
  } else if (remove) {
    clear_region_line(o, from);
    // Ascending order moves each row into the one just emptied. With from 3 and to 5: 3 is
    // cleared, 4 goes to 3, 5 to 4, and 5 is cleared. Descending order would merge rows, since
    // moved objects would be picked up again.
    for (int r = from + 1; r <= to; ++r) move_region_row(o, r, r - 1);
    clear_region_line(o, to);
  } else {
    clear_region_line(o, to);
    // The mirror case runs downwards for the same reason: with 3 and 5, row 4 goes to 5, then 3 to
    // 4, and 3 is left blank.
    for (int r = to - 1; r >= from; --r) move_region_row(o, r, r + 1);
    clear_region_line(o, from);
  }
  set_region_scroll(o->window, o, 50);
}

void clear_region_rows(model_window *w, display_object *o, int from, int to) {
  o = region_of(w, o);
  if (!o) return;
  if (o->type == OBJ_GRID)
    bridge().gui_grid_clear_rows(o, from, to);
  else
    clear_window_area(o->window, from, o->column, to - from + 1, o->width, 0);
}

void clear_column_map() { std::memset(column_map, 0, sizeof column_map); }

void mark_columns(int column, int width) {
  if (column < 0 || column >= kMapColumns) return;
  // A column already inside an earlier field stays 2, so a field starting there adds no stop.
  if (!column_map[column]) column_map[column] = 1;
  for (int c = column + 1; c < column + width && c < kMapColumns; ++c) column_map[c] = 2;
}

int column_map_entry(int column) {
  return column >= 0 && column < kMapColumns ? column_map[column] : 0;
}

void save_column_stops(display_object *o) {
  if (!o) return;
  std::vector<unsigned char> stops(4, 0);
  // Column 0 is skipped because 0 ends the list. Stops at 5 and 20 give 11 bytes: four zeros, 5,
  // 20, five zeros.
  for (int c = 1; c < kMapColumns; ++c)
    if (column_map[c] == 1) stops.push_back(static_cast<unsigned char>(c));
  size_t count = stops.size() - 4;
  stops.resize(count + 9, 0);  // the stops' 0 and room for the scroll bar
  o->aux = std::move(stops);
}

}  // namespace kor
