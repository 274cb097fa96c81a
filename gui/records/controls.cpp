// The records of windows and controls beside the model's: made, shown,
// changed and freed as the screen runtime asks; the screen metrics from
// the front end's cell size; the control factories.
#include "gui/records/record_bridge.h"

#include <algorithm>
#include <cstring>

#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/services.h"

namespace kor::frontend {

// Keeps the front end's records behind the runtime's windows and controls. Each model object
// carries an untyped pointer, gui_window or control, and null means it has no record. The show and
// create calls make the record on first use, the update and grid calls change it, and the destroy
// and remove calls free it and null the pointer. A grid's cells live in the records of its
// columns, which are found through their owner id.
window_record *window_rec(const model_window *w) {
  return static_cast<window_record *>(w->gui_window);
}
control_record *control_rec(const display_object *o) {
  return static_cast<control_record *>(o->control);
}
static window_record *rec(const model_window *w) { return window_rec(w); }
static control_record *ctl(const display_object *o) { return control_rec(o); }

// Entries start out null, which gui_create_control takes as a plain control_record. The table is
// built on the first call, so it can be filled during static initialisation.
std::array<control_factory, kObjectTypes>& control_factories() {
  static std::array<control_factory, kObjectTypes> table{};
  return table;
}

static RecordBridge *the_records = nullptr;
RecordBridge *installed_records() { return the_records; }
void set_installed_records(RecordBridge *b) { the_records = b; }

void RecordBridge::enlarge_root(const model_window *w) {
  model_window *root = model().root;
  if (!root || w == root) return;
  // A window at row 20 with 10 rows makes the root at least 30 rows high, up to kWindowLimit.
  root->height = std::min(std::max(root->height, w->row + w->height), kWindowLimit);
  root->width = std::min(std::max(root->width, w->column + w->width), kWindowLimit);
  root->dheight = root->height;
  root->dwidth = root->width;
  if (w->flags & WIN_SCROLL_BAR) root->flags |= WIN_SCROLL_BAR;
}

int RecordBridge::gui_show_window(model_window *w, const char *title, int) {
  // A second show of the same window keeps its record and only renews the title and the shown
  // state.
  if (!w->gui_window) {
    gui_progress(0);
    w->gui_window = make_window_record(w);
  }
  window_record *r = rec(w);
  r->title = title ? title : "";
  // The root gets a record and a title but is not marked as shown here. A hidden window waits for
  // gui_window_flags.
  if (w != model().root && !(w->flags & WIN_HIDDEN)) {
    r->shown = true;
    enlarge_root(w);
    set_current_window(w, 0);
    window_shown(w);
  }
  return 0;
}

void RecordBridge::gui_destroy_window(model_window *w) {
  // Called while the record still exists; it is deleted below.
  if (w->gui_window) window_going(w);
  if (model().current == w) set_current_window(w->parent, 0);
  delete rec(w);
  w->gui_window = nullptr;
}

// Acts only when flags names WIN_HIDDEN. Bit 2 of mode then decides: 2 or 3 shows the window, 0 or
// 1 hides it. Unlike gui_show_window, this leaves the current window as it is.
void RecordBridge::gui_window_flags(model_window *w, int mode, uint32_t flags, int, int,
                                      int) {
  if (!w->gui_window || !(flags & WIN_HIDDEN)) return;
  rec(w)->shown = (mode & 2) != 0;
  if (rec(w)->shown) {
    enlarge_root(w);
    window_shown(w);
  }
}

void RecordBridge::set_current_window(model_window *w, int) {
  model().current = model().active = w;
}

// The pointer belongs to the record's string and holds only until the title changes or the window
// is destroyed.
const char *RecordBridge::gui_window_title(model_window *w) {
  return w->gui_window ? rec(w)->title.c_str() : "";
}

bool has_control_class(uint8_t type) {
  switch (type) {
    case OBJ_FIELD: case OBJ_TEXT: case OBJ_BUTTON: case OBJ_BOX: case OBJ_REGION:
    case OBJ_PICTURE: case OBJ_GRID: case OBJ_GRID_COLUMN: case OBJ_RADIO: case OBJ_CHECK:
      return true;
    default:
      return false;
  }
}

// A field's text as its edit holds it: right-aligned ones lose leading
// blanks, one-row ones trailing blanks; a multi-row edit takes its text
// whole, a control of one row at most 1023 characters.
std::string edit_text(const display_object *o, const char *text) {
  bool multi_row = o->type == OBJ_FIELD && o->height >= 2;
  std::string t = multi_row ? std::string(text) : std::string(text, strnlen(text, 1023));
  if (o->type != OBJ_FIELD) return t;
  // Text of blanks alone has no first other character, so all of it goes. In a right-aligned
  // one-row field "  42 " becomes "42".
  if (o->flags & DF_RIGHT) t.erase(0, t.find_first_not_of(' ') == std::string::npos
                                          ? t.size()
                                          : t.find_first_not_of(' '));
  // For an all-blank text npos + 1 wraps to 0, and the erase empties the string.
  if (o->height <= 1) t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

// May be called again for a control that has its record: the record is reused, displays counts the
// call, and a null text leaves the old one in place.
int RecordBridge::gui_create_control(display_object *o, const char *text, int, int focus) {
  if (!has_control_class(o->type)) return -1;
  if (!o->control) {
    // The range test guards the table index.
    control_factory make = o->type < kObjectTypes ? control_factories()[o->type] : nullptr;
    o->control = make ? make(o) : new control_record;
  }
  control_record *c = ctl(o);
  ++c->displays;
  if (text) c->text = edit_text(o, text);
  if (focus) o->window->focus = o;
  return 0;
}

// gui_update_control's flag for a grid row's highlight mark.
static constexpr uint32_t kGridRowMark = 0x20;

int RecordBridge::gui_update_control(display_object *o, int mode, uint32_t flags, double row,
                                       double column, uint16_t, uint16_t, const char *text) {
  if (!o->control) return 0;
  if (!has_control_class(o->type)) return -1;
  if (o->type == OBJ_GRID_COLUMN) {
    // A row names the cell the text goes in (the grid's row, its title
    // row 0); without one the text is what the next cell entry starts with.
    if (!text) return 0;
    if (row >= 0) {
      auto& cells = ctl(o)->cells;
      // Rows past 255 share cell 255. Writing row 3 of an empty column grows it to four cells, the
      // first three empty.
      size_t r = static_cast<size_t>(std::min(row, 255.0));
      if (cells.size() <= r) cells.resize(r + 1);
      cells[r] = text;
    } else {
      ctl(o)->entry = text;
      ctl(o)->has_entry = true;
    }
    return 0;
  }
  if (row >= 0 && column >= 0) {
    // drow and dcolumn keep the exact position, while the integer pair is cut and capped: 4.5
    // gives row 4, 300 gives row 255. A negative row leaves both untouched.
    o->drow = row;
    o->dcolumn = column;
    o->row = static_cast<int>(std::min(row, 255.0));
    o->column = static_cast<int>(std::min(column, 255.0));
  } else if (row >= 0) {
    o->drow = row;
    o->row = static_cast<int>(std::min(row, 255.0));
  }
  if (o->type == OBJ_GRID && (flags & kGridRowMark)) {
    // The highlight mark of a grid row: set (mode 0) or taken off.
    auto& marked = ctl(o)->marked_rows;
    int r = static_cast<int>(row);
    // Taken out first in either mode, so a row is listed once at most: marking 5 again in {2, 5}
    // leaves {2, 5}.
    marked.erase(std::remove(marked.begin(), marked.end(), r), marked.end());
    if (mode == 0) {
      marked.push_back(r);
      std::sort(marked.begin(), marked.end());
    }
    return 0;
  }
  if (text) {
    std::string t = edit_text(o, text);
    if (t != ctl(o)->text || (mode & 4)) ctl(o)->text = t;
    // Comes after the record holds the new text, and also runs when the text is the same as
    // before.
    if (editing_field() == o) new_edit_text();
  }
  return 0;
}

void RecordBridge::gui_remove_control(display_object *o, int) {
  delete ctl(o);
  // Nulled so that later calls see no control and a new create makes a fresh record.
  o->control = nullptr;
}

// The copy is cut to fit and ends in a NUL: "screen" into a size of 5 stores "scre" and returns 4,
// but a box returns its full length, 6. Without a control or room the buffer is not touched.
int RecordBridge::gui_control_text(display_object *o, char *buffer, int size) {
  if (!o->control || size <= 0) return 0;
  const std::string& t = ctl(o)->text;
  size_t n = std::min(t.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, t.data(), n);
  buffer[n] = 0;
  return o->type == OBJ_BOX ? static_cast<int>(t.size()) : static_cast<int>(n);
}

void RecordBridge::gui_grid_column_property(display_object *column, int mark) {
  if (column->control && column->type == OBJ_GRID_COLUMN) ctl(column)->sort_mark = mark;
}

// Only the name is kept; the file is not opened here. The record is freed through
// gui_free_picture.
void *RecordBridge::gui_load_picture(const char *file) {
  if (!file) return nullptr;
  auto *p = new picture_record;
  p->name = file;
  return p;
}

void RecordBridge::gui_free_picture(void *picture) { delete static_cast<picture_record *>(picture); }

// The grid columns of a grid, oldest first.
static std::vector<display_object *> columns_of(const display_object *grid) {
  std::vector<display_object *> out;
  for (display_object *o = grid->window->oldest; o; o = o->newer)
    if (o->type == OBJ_GRID_COLUMN && static_cast<uint32_t>(o->owner_id) == grid->id)
      out.push_back(o);
  return out;
}

// Moves the cells of rows from to to, both included, by one row in each column. With A, B, C in
// the range, a nonzero direction gives B, C, blank and zero gives blank, A, B; the cell pushed out
// is lost.
void RecordBridge::gui_grid_shift_rows(display_object *grid, int from, int to, int direction) {
  if (!grid->control || from < 0 || to < from) return;
  for (display_object *c : columns_of(grid)) {
    if (!c->control) continue;
    auto& cells = ctl(c)->cells;
    // Columns grow only as far as they were written, so a short one is extended before iterators
    // up to row to are formed.
    if (static_cast<int>(cells.size()) <= to) cells.resize(to + 1);
    auto b = cells.begin() + from, e = cells.begin() + to + 1;
    if (direction) {
      std::rotate(b, b + 1, e);
      cells[to].clear();
    } else {
      std::rotate(b, e - 1, e);
      cells[from].clear();
    }
  }
}

// Empties the cells without shortening the column; rows it never reached need no work.
void RecordBridge::gui_grid_clear_rows(display_object *grid, int from, int to) {
  if (!grid->control) return;
  for (display_object *c : columns_of(grid))
    if (c->control)
      for (int r = std::max(from, 0); r <= to && r < static_cast<int>(ctl(c)->cells.size()); ++r)
        ctl(c)->cells[r].clear();
}

int RecordBridge::gui_scroll_percent(display_object *o, int percent) {
  if (o->control) ctl(o)->scroll_percent = percent;
  return 0;
}

// Selectors 5 and 6 follow the root window but never fall below the standard screen of 3 and 4,
// which they equal when there is no root.
int RecordBridge::gui_screen_metric(int selector) {
  model_window *root = model().root;
  int rows = root ? std::max(root->height, kScreenRows) : kScreenRows;
  int columns = root ? std::max(root->width, kScreenColumns) : kScreenColumns;
  switch (selector) {
    case 1: return cell_width();
    case 2: return cell_height();
    case 3: return kScreenColumns * cell_width();
    case 4: return kScreenRows * cell_height();
    case 5: return columns * cell_width();
    case 6: return rows * cell_height();
    default: return 0;
  }
}

}  // namespace kor::frontend
