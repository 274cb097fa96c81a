// The screen dump: each shown window with a header, its cells as the
// objects draw them (oldest first, hidden ones left out) and one line per
// object.  The Qt front end's screen windows paint the same cells.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/records/record_bridge.h"
#include "runtime/screen/dialogs.h"

namespace kor::frontend {

namespace {

const char *type_name(uint8_t t) {
  switch (t) {
    case OBJ_FIELD: return "field";
    case OBJ_TEXT: return "text";
    case OBJ_BUTTON: return "button";
    case OBJ_BOX: return "box";
    case OBJ_REGION: return "region";
    case OBJ_PICTURE: return "picture";
    case OBJ_GRID: return "grid";
    case OBJ_GRID_COLUMN: return "column";
    case OBJ_RADIO: return "radio";
    case OBJ_CHECK: return "check";
    default: return "object";
  }
}

std::string text_of(const display_object *o) {
  // A picture shows the file its record was loaded from.
  if (o->type == OBJ_PICTURE && o->pictures[0]) return static_cast<const picture_record *>(o->pictures[0])->name;
  auto *c = control_rec(o);
  return c ? c->text : "";
}

struct canvas {
  std::vector<std::string> rows;
  int top = 0, left = 0;  // the cell of rows[0][0]
  void put(int r, int c, const std::string& s, int width) {
    r -= top;
    c -= left;
    for (int i = 0; i < static_cast<int>(s.size()) && i < width; ++i)
      if (r >= 0 && r < static_cast<int>(rows.size()) && c + i >= 0 &&
          c + i < static_cast<int>(rows[r].size()))
        rows[r][c + i] = s[i];
  }
};

// The text placed in its width by the object's alignment.
std::string aligned(const display_object *o, std::string t) {
  int width = static_cast<int>(effective_width(o));
  if (o->flags & DF_PASSWORD) t.assign(t.size(), '*');
  if (static_cast<int>(t.size()) > width) t.resize(std::max(width, 0));
  int gap = width - static_cast<int>(t.size());
  if (o->flags & DF_RIGHT) return std::string(gap, ' ') + t;
  if (o->flags & DF_CENTRED) return std::string(gap / 2, ' ') + t + std::string(gap - gap / 2, ' ');
  return t + std::string(gap, ' ');
}

void draw_box(canvas& cv, const display_object *o) {
  int h = o->height, w = o->width;
  if (w == 1 && h > 1) {
    // A one-column box is a vertical line between its corners.
    for (int r = 0; r < h; ++r) cv.put(o->row + r, o->column, r == 0 || r == h - 1 ? "+" : "|", 1);
    return;
  }
  if (w < 2) return;
  std::string top = "+" + std::string(w - 2, '-') + "+";
  std::string title = text_of(o);
  for (size_t i = 0; i < title.size() && i + 1 < top.size() - 1; ++i) top[i + 1] = title[i];
  cv.put(o->row, o->column, top, w);
  if (h < 2) return;
  for (int r = 1; r < h - 1; ++r) {
    cv.put(o->row + r, o->column, "|", 1);
    cv.put(o->row + r, o->column + w - 1, "|", 1);
  }
  cv.put(o->row + h - 1, o->column, "+" + std::string(w - 2, '-') + "+", w);
}

// A multi-row field: its lines (ending in CR LF) on its rows.
void draw_lines(canvas& cv, const display_object *o, int width) {
  std::string t = text_of(o);
  int r = 0;
  for (size_t at = 0; at <= t.size() && r < o->height; ++r) {
    size_t lf = t.find('\n', at);
    std::string line = t.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    cv.put(o->row + r, o->column, line, width);
    if (lf == std::string::npos) break;
    at = lf + 1;
  }
}

// An object's text on its one line of the dump: line ends as "\n".
std::string one_line(const std::string& t) {
  std::string out;
  for (char c : t) {
    if (c == '\r') continue;
    if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// The grid a grid column belongs to.
const display_object *grid_of(const display_object *column) {
  for (const display_object *o = column->window->oldest; o; o = o->newer)
    if (o->type == OBJ_GRID && o->id == static_cast<uint32_t>(column->owner_id)) return o;
  return nullptr;
}

void draw(canvas& cv, const display_object *o) {
  int width = static_cast<int>(effective_width(o));
  switch (o->type) {
    case OBJ_FIELD: case OBJ_TEXT:
      if (o->type == OBJ_FIELD && o->height >= 2) {
        draw_lines(cv, o, width);
        break;
      }
      cv.put(o->row, o->column, aligned(o, text_of(o)), width);
      break;
    case OBJ_BUTTON:  // the label as shown: markers gone
      cv.put(o->row, o->column, aligned(o, menu_label_shown(text_of(o).c_str())), width);
      break;
    case OBJ_BOX:
      draw_box(cv, o);
      break;
    case OBJ_CHECK: case OBJ_RADIO: {
      bool on = o->flags & DF_CHECKED;
      std::string mark = o->type == OBJ_CHECK ? (on ? "[x] " : "[ ] ") : (on ? "(*) " : "( ) ");
      cv.put(o->row, o->column, mark + text_of(o), width);
      break;
    }
    case OBJ_GRID_COLUMN: {
      // The title on the grid's top row, cell r on the grid's row r.
      const display_object *grid = grid_of(o);
      int top = grid ? grid->row : o->row;
      int rows = grid ? grid->height : 256;
      cv.put(top, o->column, aligned(o, text_of(o)), width);
      auto *c = control_rec(o);
      if (!c) break;
      for (int r = 1; r < rows && r < static_cast<int>(c->cells.size()); ++r)
        cv.put(top + r, o->column, aligned(o, c->cells[static_cast<size_t>(r)]), width);
      break;
    }
    default:
      break;
  }
}

// A region's or grid's state: its current (marked) row, 0 none, its
// scroll position and a grid's highlighted rows.
void dump_region(std::FILE *out, const display_object *o) {
  auto *c = control_rec(o);
  std::fprintf(out, "  current %d scroll %d", o->width_percent, c ? c->scroll_percent : 0);
  if (c && !c->marked_rows.empty()) {
    std::fprintf(out, " marked");
    for (int r : c->marked_rows) std::fprintf(out, " %d", r);
  }
  std::fprintf(out, "\n");
}

}  // namespace

std::vector<std::string> window_cells(const model_window *w) {
  canvas cv;
  cv.rows.assign(std::max(w->height, 0), std::string(std::max(w->width, 0), ' '));
  for (const display_object *o = w->oldest; o; o = o->newer)
    if (!(o->flags & DF_HIDDEN)) draw(cv, o);
  return cv.rows;
}

std::vector<std::string> object_cells(const display_object *o) {
  canvas cv;
  const display_object *grid = o->type == OBJ_GRID_COLUMN ? grid_of(o) : nullptr;
  cv.top = grid ? grid->row : o->row;
  cv.left = o->column;
  int width = std::max({static_cast<int>(effective_width(o)), o->width, 0});
  cv.rows.assign(std::max(grid ? grid->height : o->height, 1), std::string(width, ' '));
  draw(cv, o);
  return cv.rows;
}

void RecordBridge::dump(std::FILE *out) const {
  for (model_window *w : shown_windows()) {
    window_record *r = window_rec(w);
    // Flags that change what the window takes; the default-window flag is left out.
    uint32_t flags = w->flags & ~(WIN_DEFAULT | WIN_HIDDEN);
    char shown_flags[24] = "";
    if (flags) std::snprintf(shown_flags, sizeof shown_flags, " flags 0x%x", flags);
    std::fprintf(out, "=== window %dx%d at %d,%d%s%s%s\n", w->height, w->width, w->row,
                 w->column, shown_flags, r->title.empty() ? "" : ": ", r->title.c_str());
    for (const std::string& row : window_cells(w)) {
      size_t end = row.find_last_not_of(' ');
      std::fprintf(out, "|%s\n", end == std::string::npos ? "" : row.substr(0, end + 1).c_str());
    }
    for (const display_object *o = w->oldest; o; o = o->newer) {
      if (o->flags & DF_HIDDEN) continue;
      std::fprintf(out, "- %s %u %d %d %d %d 0x%x %s\n", type_name(o->type), o->id, o->row,
                   o->column, o->height, o->width, o->flags, one_line(text_of(o)).c_str());
      if (o->type == OBJ_REGION || o->type == OBJ_GRID) dump_region(out, o);
    }
  }
  std::fprintf(out, "===\n");
  std::fflush(out);
}

void RecordBridge::write_dump(const std::string& file) {
  if (file.empty()) {
    dump(stderr);
    return;
  }
  std::FILE *f = std::fopen(file.c_str(), "a");
  if (!f) {
    std::fprintf(stderr, "Cannot write the screen dump %s\n", file.c_str());
    return;
  }
  dump(f);
  std::fclose(f);
}

}  // namespace kor::frontend
