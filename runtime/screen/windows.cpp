// Windows of the model: the root, the default and current windows, making,
// showing, flagging and freeing windows.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "runtime/base/services/gui.h"
#include "runtime/screen/bridge.h"
#include "runtime/screen/io.h"
#include "runtime/screen/model.h"

namespace kor {

// Keeps the tree of screen windows and mirrors it to the GUI through the bridge, which drawing
// calls leave out in batch mode. The model holds the root, the default, the current and the active
// window; children hang off first_child and next_sibling. The root is made on demand, and the
// default window is a child of it that stands in wherever a null window is passed. Freeing a
// window takes its whole subtree along and repairs the model's pointers.
static screen_model the_model;

screen_model& model() { return the_model; }
ScreenState& screen_state() { return screen().state(); }

// Values closer than a millionth count as equal, so 1.0 and 1.0000005 give 0.
int compare_coords(double a, double b) {
  if (a < b - 0.000001) return -1;
  if (a > b + 0.000001) return 1;
  return 0;
}

static bool batch() { return screen_state().batch_mode; }

// Clamps first and then cuts the fraction: 24.7 gives 24, 300 gives 255 and -3 gives 0.
static int cells(double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0)); }

// The exact values are kept beside whole cells, so fractions survive in the d-fields while cell
// arithmetic uses the clamped ones.
static void store_geometry(model_window *w, double height, double width, double row,
                           double column) {
  w->dheight = height;
  w->dwidth = width;
  w->drow = row;
  w->dcolumn = column;
  w->height = cells(height);
  w->width = cells(width);
  w->row = cells(row);
  w->column = cells(column);
}

void init_root_window() {
  screen_model& m = the_model;
  // Calling this again is harmless while a root exists. If allocation fails the root stays null,
  // which callers must test.
  if (m.root && !m.root_missing) return;
  auto *root = new (std::nothrow) model_window;
  if (!root) return;
  root->flags = WIN_HIDDEN;
  store_geometry(root, 1, 1, 0, 0);
  m.root = root;
  m.row_limit = m.column_limit = kWindowLimit;
  m.root_missing = false;
  if (!batch()) bridge().gui_show_window(root, "", 0);
}

// The loop ends only because freeing an object takes it off the front of the window's list.
static void free_objects(model_window *w) {
  while (w->oldest) free_display_object(w->oldest, 0);
}

// Frees a window and everything under it; the root and its state too.
static void destroy_window(model_window *w) {
  screen_model& m = the_model;
  if (m.default_window == w) m.default_window = nullptr;
  if (m.active == w) m.active = nullptr;
  if (model_window *p = w->parent) {
    // Walking by the address of each link lets the first child and a later sibling be unlinked the
    // same way.
    model_window **link = &p->first_child;
    while (*link && *link != w) link = &(*link)->next_sibling;
    if (*link) *link = w->next_sibling;
  }
  while (w->first_child) destroy_window(w->first_child);
  // Hiding also ends a forced escape tied to the window and clears that flag, so the test further
  // down does not end it twice. The root skips this step and relies on that later test.
  if (w != m.root) set_window_flags(w, 0, WIN_HIDDEN);
  free_objects(w);
  if (!batch() && w->gui_window) bridge().gui_destroy_window(w);
  // Children go first, so a current window deep in the subtree moves up one parent at a time until
  // it lies outside what is freed.
  if (m.current == w) m.current = w->parent;
  if (w->flags & WIN_ENDS_ESCAPE) end_forced_escape();
  delete w;
}

void free_root_window() {
  screen_model& m = the_model;
  if (m.root) destroy_window(m.root);
  // The root pointer still holds the freed address at this point, so it must be cleared. Marking
  // the root as missing lets the next new window build a fresh one.
  m.root = m.default_window = m.current = m.active = nullptr;
  m.root_missing = true;
  if (batch()) batch_log_close();
}

void set_screen_size_d(double rows, double columns) {
  init_root_window();
  model_window *r = the_model.root;
  if (!r) return;
  // A size of 0, a negative one or one above the limit leaves that dimension as it is; the other
  // is still applied.
  if (rows > 0 && rows <= the_model.row_limit) {
    r->dheight = rows;
    r->height = cells(rows);
  }
  if (columns > 0 && columns <= the_model.column_limit) {
    r->dwidth = columns;
    r->width = cells(columns);
  }
  if (!batch()) bridge().gui_resize_screen(0);
}

void set_screen_size(int rows, int columns) { set_screen_size_d(rows, columns); }

model_window *default_window(const char *title) {
  screen_model& m = the_model;
  if (m.default_window) return m.default_window;
  init_root_window();
  if (!m.root) return nullptr;
  model_window *w = new_window(m.root, WIN_DEFAULT, kScreenRows - 1, kScreenColumns, 0, 0);
  if (!w) return nullptr;
  // Stored before showing, so a request for the default window made meanwhile finds this one and
  // does not create another.
  m.default_window = w;
  show_window(w, title ? title : "");
  return w;
}

model_window *window_or_default(model_window *w) { return w ? w : default_window(""); }

model_window *new_window_d(model_window *parent, uint32_t flags, double height, double width,
                           double row, double column) {
  screen_model& m = the_model;
  if (m.root_missing) init_root_window();
  if (!m.root) return nullptr;
  auto *w = new (std::nothrow) model_window;
  if (!w) return nullptr;
  // Without a given parent the current window is used, and the root if there is none.
  model_window *p = parent ? parent : m.current ? m.current : m.root;
  w->parent = p;
  // New children go to the front, so the sibling list runs from newest to oldest.
  w->next_sibling = p->first_child;
  p->first_child = w;
  w->flags = flags;
  if (flags & WIN_FULL) {
    height = width = kWindowLimit;
    row = column = 0;
  }
  // A negative row or column asks for centring: height 10 on a screen of 25 rows would give row 7.
  // A window larger than the screen starts at 0.
  if (row < 0) row = std::max(0.0, std::trunc((kScreenRows - height) / 2));
  if (column < 0) column = std::max(0.0, std::trunc((kScreenColumns - width) / 2));
  store_geometry(w, std::min(height, 255.0), std::min(width, 255.0), std::min(row, 255.0),
                 std::min(column, 255.0));
  return w;
}

model_window *new_window(model_window *parent, uint32_t flags, int height, int width, int row,
                         int column) {
  return new_window_d(parent, flags, height, width, row, column);
}

int show_window(model_window *w, const char *title) {
  if (screen_state().forced_escape < 0) end_forced_escape();
  if (batch()) return 0;
  if (!w) {
    w = default_window("");
    if (!w) return -1;
  }
  return bridge().gui_show_window(w, title ? title : "", 0) < 0 ? -1 : 0;
}

void free_window(model_window *w) {
  // Null stands for the default window, which is created here if it does not exist yet, and then
  // freed.
  if (!w) w = default_window("");
  if (!w) return;
  if (w == the_model.root) {
    free_root_window();
    return;
  }
  destroy_window(w);
}

void set_window_flags(model_window *w, int mode, uint32_t flags) {
  w = window_or_default(w);
  if (!w) return;
  // Bit 2 of the mode clears the flags; without it they are set.
  if (mode & 2)
    w->flags &= ~flags;
  else
    w->flags |= flags;
  // A window that is hidden gives up its forced escape. The flag is dropped before the call so the
  // escape is ended once.
  if ((w->flags & WIN_HIDDEN) && (w->flags & WIN_ENDS_ESCAPE)) {
    w->flags &= ~WIN_ENDS_ESCAPE;
    end_forced_escape();
  }
  if (!batch()) bridge().gui_window_flags(w, mode, flags, 0, 0, 0);
}

// The topic (help_topic_of), at most 303 characters.
void set_window_help_topic(model_window *w, const char *program_path, const char *topic) {
  w = window_or_default(w);
  // The first topic that is not empty stays; later calls do not replace it.
  if (!w || !w->help_topic.empty()) return;
  w->help_topic = help_topic_of(program_path, topic);
  if (w->help_topic.size() > 303) w->help_topic.resize(303);
}

void set_current_window(model_window *w, int flag) {
  // With a GUI window the bridge handles the change and this function leaves the model's pointers
  // alone. Null goes to the lines below and clears both.
  if (w && w->gui_window) {
    bridge().set_current_window(w, flag);
    return;
  }
  the_model.current = the_model.active = w;
}

void set_fkey_mask(model_window *w, uint32_t mask) {
  w = window_or_default(w);
  if (w) w->fkey_mask = mask;
}

void set_window_cursor(model_window *w, int row, int column) {
  w = window_or_default(w);
  if (!w) return;
  // A negative coordinate leaves that part of the cursor unchanged.
  if (row >= 0) w->cursor_row = std::min(row, 255);
  if (column >= 0) w->cursor_column = std::min(column, 255);
}

void get_window_title(model_window *w, char *buffer, int size) {
  if (!buffer || size <= 0) return;
  w = window_or_default(w);
  const char *t = w ? bridge().gui_window_title(w) : "";
  std::strncpy(buffer, t ? t : "", size - 1);
  // strncpy writes no terminator when the title fills the space, so the last byte is set by hand.
  buffer[size - 1] = 0;
}

int restore_initial_view(model_window *w) {
  GuiServices& g = gui();
  // Sorting and filters are dropped before the window is looked up, so they are reset even when
  // there is no window and the answer is 0.
  g.sort_request = grid_sort_request{};
  g.filter_count = 0;
  w = window_or_default(w);
  return w ? bridge().gui_restore_initial_view(w) : 0;
}

}  // namespace kor
