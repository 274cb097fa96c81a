// The plain screen: windows of character cells kept in memory, messages
// written to standard error, and no user (questions answer No, inputs
// Escape).
#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/services/plain.h"

namespace kor {

// Keeps a tree of windows under one root, each with its own grid of characters that the output
// calls change and that window_text and dump_screen read back. Calls given no window find one
// through window_or_default, which makes the root if need be. In batch mode the print calls go to
// stdout and leave the cells alone. Messages and boxes end in say(), and state_ holds one pending
// message between calls. Input calls return at once with a fixed answer.
static constexpr int kMaxWindowSide = 255;
static constexpr const char *kPressOk = "Press OK to continue";

PlainScreen::PlainScreen() = default;

PlainScreen::~PlainScreen() { free_root_window(); }

void PlainScreen::say(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

// The cast is unchecked: it holds only for windows that were created as cell_window.
static cell_window *as_cells(screen_window *w) { return static_cast<cell_window *>(w); }

// Replaces the whole grid with blanks, so cells always has height rows of width characters; the
// bounds checks elsewhere rely on that.
static void size_cells(cell_window *w) {
  w->cells.assign(w->height, std::string(w->width, ' '));
}

void PlainScreen::init_root_window() {
  if (state_.root_window) return;
  auto *root = new cell_window;
  root->height = std::min<int>(state_.screen_rows, kMaxWindowSide);
  root->width = std::min<int>(state_.screen_columns, kMaxWindowSide);
  size_cells(root);
  state_.root_window = root;
}

// Frees the subtree, children first, and clears the current and default pointers that would
// otherwise dangle. It does not unlink w from its parent, which lets the loop walk children
// unchanged; free_window unlinks the top window itself.
void PlainScreen::destroy(cell_window *w) {
  for (cell_window *c : w->children) destroy(c);
  if (state_.current_window == w) state_.current_window = nullptr;
  if (state_.default_window == w) state_.default_window = nullptr;
  delete w;
}

void PlainScreen::free_root_window() {
  if (!state_.root_window) return;
  destroy(as_cells(state_.root_window));
  state_.root_window = state_.current_window = state_.default_window = nullptr;
}

// The parent is the one given, else the current window, else the root. The new window becomes
// current only through show_window, but WF_DEFAULT makes it the default at once.
screen_window *PlainScreen::new_window(screen_window *parent, uint32_t flags, int height,
                                       int width, int row, int column) {
  init_root_window();
  cell_window *p = as_cells(parent ? parent
                                   : state_.current_window ? state_.current_window
                                                           : state_.root_window);
  cell_window *w = new (std::nothrow) cell_window;
  if (!w) return nullptr;
  if (flags & WF_FULL_SCREEN) {
    height = width = kMaxWindowSide;
    row = column = 0;
  }
  w->height = std::clamp(height, 0, kMaxWindowSide);
  w->width = std::clamp(width, 0, kMaxWindowSide);
  // A negative position centres the window: 5 rows on a 25-row screen start at (25 - 5) / 2 = 10.
  // A window larger than the screen starts at 0.
  w->row = row < 0 ? std::max(0, (state_.screen_rows - w->height) / 2) : row;
  w->column = column < 0 ? std::max(0, (state_.screen_columns - w->width) / 2) : column;
  w->flags = flags;
  // Until the insert succeeds no other window refers to w, so on a failed allocation it can simply
  // be deleted.
  try {
    size_cells(w);
    p->children.insert(p->children.begin(), w);
  } catch (const std::bad_alloc&) {
    delete w;
    return nullptr;
  }
  w->parent = p;
  if (flags & WF_DEFAULT) state_.default_window = w;
  return w;
}

void PlainScreen::free_window(screen_window *sw) {
  if (!sw) return;
  cell_window *w = as_cells(sw);
  if (w == state_.root_window) {
    free_root_window();
    return;
  }
  // Unlink before destroying, or the parent would keep a dangling pointer that a later dump or
  // destroy would follow.
  if (w->parent) {
    auto& sib = w->parent->children;
    sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
  }
  destroy(w);
}

// In batch mode this reports success but leaves the window unshown and the current window as it
// was.
int PlainScreen::show_window(screen_window *sw, const char *title) {
  if (state_.forced_escape < 0) end_forced_escape();
  if (state_.batch_mode) return 0;
  cell_window *w = window_or_default(sw);
  if (!w) return -1;
  w->shown = true;
  w->title = title ? title : "";
  state_.current_window = w;
  state_.screen_up = true;
  return 0;
}

void PlainScreen::set_window_flags(screen_window *w, int option, uint32_t flags) {
  if (!w) return;
  // Bit 0x2 of option selects clearing: options 2 and 3 remove the flags, 0 and 1 add them.
  if (option & 0x2)
    w->flags &= ~flags;
  else
    w->flags |= flags;
}

// Builds "directory/program/topic" from the last directory and the file name without its last
// extension: "C:\apps\stock\entry.run" with topic "main" gives "stock/entry/main", and a bare
// "entry.run" gives "entry/main".
std::string help_topic_of(const char *program_path, const char *topic) {
  std::string path = program_path ? program_path : "";
  std::replace(path.begin(), path.end(), '\\', '/');
  size_t last = path.rfind('/');
  std::string base = last == std::string::npos ? path : path.substr(last + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  std::string dir;
  // With the only slash at position 0, last - 1 would wrap round and the search would find that
  // same slash again, so such a path counts as having no directory.
  if (last != std::string::npos && last > 0) {
    size_t prev = path.rfind('/', last - 1);
    size_t from = prev == std::string::npos ? 0 : prev + 1;
    dir = path.substr(from, last - from);
  }
  return (dir.empty() ? "" : dir + "/") + base + "/" + (topic ? topic : "");
}

void PlainScreen::set_window_help_topic(screen_window *sw, const char *program_path,
                                        const char *screen_name) {
  cell_window *w = as_cells(sw);
  // The first topic stays. A built topic contains at least a "/", so it is never empty and later
  // calls change nothing.
  if (!w || !w->help_topic.empty() || !program_path) return;
  w->help_topic = help_topic_of(program_path, screen_name);
}

cell_window *PlainScreen::window_or_default(screen_window *w) {
  if (w) return as_cells(w);
  if (state_.default_window) return as_cells(state_.default_window);
  if (state_.current_window) return as_cells(state_.current_window);
  init_root_window();
  return as_cells(state_.root_window);
}

void PlainScreen::clear_window(screen_window *sw) {
  if (state_.batch_mode) return;
  cell_window *w = window_or_default(sw);
  size_cells(w);
  w->cursor_row = w->cursor_column = 0;
}

void PlainScreen::clear_window_area(screen_window *sw, int row, int column, int height,
                                    int width, int) {
  cell_window *w = window_or_default(sw);
  // The area is clipped to the window, so parts that lie outside are ignored; the cursor does not
  // move.
  for (int r = std::max(row, 0); r < std::min(row + height, w->height); ++r)
    for (int c = std::max(column, 0); c < std::min(column + width, w->width); ++c)
      w->cells[r][c] = ' ';
}

void PlainScreen::scroll_window_lines(screen_window *sw, int first_row, int last_row,
                                      int direction) {
  if (state_.batch_mode) return;
  cell_window *w = window_or_default(sw);
  first_row = std::max(first_row, 0);
  last_row = std::min(last_row, w->height - 1);
  // After clipping, a single row has nothing to move and is just blanked; an empty range is left
  // alone.
  if (first_row >= last_row) {
    if (first_row == last_row) w->cells[first_row].assign(w->width, ' ');
    return;
  }
  auto b = w->cells.begin() + first_row, e = w->cells.begin() + last_row + 1;
  // The row that leaves the range is rotated to the other end and blanked there. Rows A, B, C
  // become B, C, blank for direction 1, and blank, A, B for any other value.
  if (direction == 1) {
    std::rotate(b, b + 1, e);
    w->cells[last_row].assign(w->width, ' ');
  } else {
    std::rotate(b, e - 1, e);
    w->cells[first_row].assign(w->width, ' ');
  }
}

// A negative row or column keeps the old value. Positions beyond the window are accepted, as
// put_text checks each character before storing it.
void PlainScreen::set_window_cursor(screen_window *sw, int row, int column) {
  cell_window *w = window_or_default(sw);
  if (row >= 0) w->cursor_row = row;
  if (column >= 0) w->cursor_column = column;
}

void PlainScreen::put_text(cell_window *w, const char *text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\n') {
      w->cursor_column = 0;
      // A newline on the last row goes back to row 0; the window does not scroll.
      w->cursor_row = w->cursor_row + 1 >= w->height ? 0 : w->cursor_row + 1;
      continue;
    }
    if (w->cursor_row >= 0 && w->cursor_row < w->height && w->cursor_column >= 0 &&
        w->cursor_column < w->width)
      w->cells[w->cursor_row][w->cursor_column] = text[i];
    // The column advances even when the character was dropped, so long text is cut at the right
    // edge and not wrapped.
    ++w->cursor_column;
  }
}

void PlainScreen::print_at(screen_window *sw, uint32_t, int row, int column,
                           const char *text) {
  if (!text) return;
  if (state_.batch_mode) {
    std::fputs(text, stdout);
    return;
  }
  cell_window *w = window_or_default(sw);
  set_window_cursor(w, row, column);
  // Each leading tab moves 4 columns: two tabs from column 0 put the text at column 8. Tabs
  // further on are stored as ordinary characters.
  while (*text == '\t') {
    w->cursor_column += 4;
    ++text;
  }
  put_text(w, text, std::strlen(text));
}

void PlainScreen::print_text_at(screen_window *sw, uint32_t flags, int row, int column,
                                const char *text, int width) {
  std::string t(text ? text : "");
  // Pads or cuts to exactly width characters, so "AB" with width 4 also blanks the two cells after
  // it. A null text gives all blanks, a negative width gives nothing.
  t.resize(std::max(width, 0), ' ');
  std::replace(t.begin(), t.end(), '\0', ' ');
  if (state_.batch_mode) {
    std::fprintf(stdout, "%s\n", t.c_str());
    return;
  }
  cell_window *w = window_or_default(sw);
  set_window_cursor(w, row, column);
  put_text(w, t.data(), t.size());
  (void)flags;
}

// The text must end in a zero even if length is shorter, because print_text_at reads the whole
// string before cutting it.
void PlainScreen::print_line_at(screen_window *w, uint32_t flags, int row, int column,
                                const char *text, int length) {
  print_text_at(w, flags, row, column, text, length);
}

void PlainScreen::draw_box(screen_window *sw, uint32_t, int row, int column, int height,
                           int width) {
  // A box needs two rows and two columns for its corners. A box of height 3 and width 4 reads
  // "+--+", "|  |", "+--+", and the cells inside keep their contents.
  if (state_.batch_mode || height < 2 || width < 2) return;
  cell_window *w = window_or_default(sw);
  auto put = [w](int r, int c, char ch) {
    if (r >= 0 && r < w->height && c >= 0 && c < w->width) w->cells[r][c] = ch;
  };
  for (int c = column; c < column + width; ++c) {
    bool corner = c == column || c == column + width - 1;
    put(row, c, corner ? '+' : '-');
    put(row + height - 1, c, corner ? '+' : '-');
  }
  for (int r = row + 1; r < row + height - 1; ++r) {
    put(r, column, '|');
    put(r, column + width - 1, '|');
  }
}

void PlainScreen::beep() {}

const char *progress_text(int kind) {
  return kind == 1 ? "Sorting..." : kind == 3 ? "Filtering..." : "Processing...";
}

void PlainScreen::show_progress(int kind) {
  if (kind == 0) return;
  state_.progress_cancel = false;
  say(progress_text(kind));
}

void PlainScreen::gui_status_text(const char *text) {
  if (text && *text) say(text);
}

void PlainScreen::message_line(const char *text) {
  // Flushing first lets a message that still waits for acknowledgement reach its box before the
  // new text replaces it.
  flush_message_line();
  state_.pending_message = text ? text : "";
  state_.pending_acknowledge = false;
  if (!state_.pending_message.empty()) say(state_.pending_message);
}

void PlainScreen::clear_message_line() {
  state_.pending_message.clear();
  state_.pending_acknowledge = false;
}

// Without a user it returns -1 and leaves the pending message and its flag in place.
int PlainScreen::flush_message_line() {
  if (no_user()) return -1;
  if (state_.pending_acknowledge) {
    std::string text = state_.pending_message.empty() ? kPressOk : state_.pending_message;
    // The flag is dropped before the box opens, so a flush made from within the box does not open
    // it a second time.
    state_.pending_acknowledge = false;
    message_box(gui().app_title(), text.c_str());
  }
  clear_message_line();
  return 0;
}

// Without a user the text goes through message_line and stays pending; otherwise it goes straight
// to the box.
void PlainScreen::display_message(const char *text) {
  if (no_user()) {
    message_line(text);
  } else {
    message_box(gui().app_title(), text);
  }
  state_.pending_acknowledge = false;
}

void PlainScreen::message_box(const char *, const char *text) { say(text ? text : ""); }

int PlainScreen::confirm_box(const char *, int, const char *text, bool, bool) {
  say(text ? text : "");
  return 0;
}

int PlainScreen::wait_acknowledge(screen_window *) { return -1; }

// The buffer is left untouched. A help line is printed once and then cleared, so repeated inputs
// do not repeat it.
int PlainScreen::input_at(screen_window *, uint32_t, int, int, char *, int) {
  if (!state_.input_help_line.empty()) {
    say(state_.input_help_line);
    state_.input_help_line.clear();
  }
  // A program that keeps asking while it winds down after a time-out is
  // ended: the 51st such input ends it.
  if (state_.forced_escape == 1 && ++escape_inputs_ > 50) end_program(-1);
  return -1;
}

int PlainScreen::get_window_key(screen_window *) { return KEY_ESCAPE; }

void PlainScreen::trace_back_lines(char *out, int limit) {
  if (out && limit > 0) out[0] = 0;
}

void PlainScreen::end_forced_escape() {
  if (state_.forced_escape < 0) {
    // Reset before resume_screen, so that a show_window reached from there does not enter this
    // branch again.
    state_.forced_escape = 0;
    state_.quiet = false;
    resume_screen(0);
  }
}

void PlainScreen::program_info_window() {}

std::string PlainScreen::window_text(const screen_window *sw) const {
  const cell_window *w = static_cast<const cell_window *>(sw);
  std::string out;
  for (const std::string& row : w->cells) out += row + "\n";
  return out;
}

// Walks the tree with an explicit stack: a window comes before its children, and its whole subtree
// before its next sibling.
std::vector<cell_window *> PlainScreen::all_windows() const {
  std::vector<cell_window *> out, todo;
  if (state_.root_window) todo.push_back(as_cells(state_.root_window));
  while (!todo.empty()) {
    cell_window *w = todo.back();
    todo.pop_back();
    out.push_back(w);
    // Oldest child first, so the dump lists windows in the order made.
    for (cell_window *c : w->children) todo.push_back(c);
  }
  return out;
}

void PlainScreen::dump_screen(std::FILE *out) const {
  for (cell_window *w : all_windows()) {
    // The root is listed even if it was never shown. Each window's own flag decides, so a shown
    // child of an unshown parent still appears.
    if (w != state_.root_window && !w->shown) continue;
    std::fprintf(out, "=== window %dx%d at %d,%d%s%s\n", w->height, w->width, w->row,
                 w->column, w->title.empty() ? "" : ": ", w->title.c_str());
    for (const std::string& row : w->cells) {
      // Trailing blanks are trimmed; a row of blanks only prints as a bare "|".
      size_t end = row.find_last_not_of(' ');
      std::fprintf(out, "|%s\n", end == std::string::npos ? "" : row.substr(0, end + 1).c_str());
    }
  }
  std::fprintf(out, "===\n");
  std::fflush(out);
}

}  // namespace kor
