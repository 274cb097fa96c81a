// The section editor's frame: the start, the command loop and its keys,
// the view's movement, and the result that tells the session whether to
// save and whether to load the section again.
#include "tools/report_painter/section_editor/section_editor.h"

#include <algorithm>

#include "runtime/base/services/screen.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/services.h"
#include "tools/report_painter/source/line_store.h"
#include "tools/report_painter/main_screen/main_screen.h"
#include "tools/report_painter/run/messages.h"
#include "tools/report_painter/run/painter.h"
#include "tools/report_painter/source/report_model.h"
#include "tools/report_painter/section_editor/section_model.h"

namespace kor::rpaint {

namespace {

// The section picture fills window rows 0 to 21; row 22, just below it, carries the cursor
// position and the question of the line listing.
constexpr int kViewRows = 22;
constexpr int kLastRow = kGridRows - 1, kLastColumn = kGridColumns - 1;
// A loop result that edit_section tests for neither 1 nor 66, so it takes the plain leaving path.
constexpr int kLeaveViewOnly = -10;

// The cursor commands keep the cursor at this column or to the right of it; the objects' columns
// are shifted by the same amount when they are placed.
int margin() { return report_model().report_margin; }

// Clipped to the grid: a view of 80 columns that starts at 100 ends at 179, the last column there
// is.
int last_shown_column() {
  EditorState& e = editor();
  return std::min(e.view_left + e.view_width - 1, kLastColumn);
}

// Snaps the view to one of a few fixed starts, 0, 52 and 100 at width 80 or 0 and 48 at width 132,
// the same stops cursor_left and cursor_right step through. At width 80, column 90 gives 80, which
// becomes 52, so columns 52 to 131 are shown.
void set_view_left() {
  EditorState& e = editor();
  if (e.view_width == 80) {
    e.view_left = e.cursor_col / 80 * 80;
    if (e.view_left >= 100) e.view_left = 100;
    else if (e.view_left > 51) e.view_left = 52;
  } else {
    e.view_left = e.cursor_col / 132 * 132;
    if (e.view_left >= 48) e.view_left = 48;
  }
}

// A transfer or a swap waiting for its target holds the cursor on its
// row; they come with the commands that move objects, none is started yet.
bool pending_move() { return false; }

// From row 0 the cursor wraps to row 21, the bottom of the first view, not to the end of the grid.
// The view follows when the cursor leaves it at the top.
void cursor_up() {
  EditorState& e = editor();
  if (pending_move()) return beep();
  if (e.cursor_row == 0) {
    e.cursor_row = kViewRows - 1;
  } else {
    --e.cursor_row;
  }
  if (e.cursor_row < e.view_top) {
    e.view_top = e.cursor_row;
    // Raised through max so that a level 2 already asked for is not lowered to 1.
    e.redraw_level = std::max(e.redraw_level, 1);
  } else if (e.cursor_row > e.view_top + kViewRows - 1) {
    e.view_top = std::max(0, e.cursor_row - kViewRows + 1);
    e.redraw_level = std::max(e.redraw_level, 1);
  }
}

// Past grid row 175 the cursor wraps to the top row of the current view, which does not scroll;
// otherwise the view moves by one row when the cursor drops below it.
void cursor_down() {
  EditorState& e = editor();
  if (pending_move()) return beep();
  ++e.cursor_row;
  if (e.cursor_row > kLastRow) e.cursor_row = e.view_top;
  if (e.cursor_row > e.view_top + kViewRows - 1) {
    ++e.view_top;
    e.redraw_level = std::max(e.redraw_level, 1);
  }
}

void cursor_left() {
  EditorState& e = editor();
  --e.cursor_col;
  // The margin is tested before the view's edge: stepping past it wraps to the right end of the
  // same view and scrolls nothing.
  if (e.cursor_col < margin()) {
    e.cursor_col = last_shown_column();
    return;
  }
  if (e.cursor_col < e.view_left) {
    e.view_left = e.view_width == 80 ? (e.view_left == 100 ? 52 : 0) : 0;
    e.redraw_level = std::max(e.redraw_level, 1);
  }
}

void cursor_right() {
  EditorState& e = editor();
  ++e.cursor_col;
  if (e.cursor_col > kLastColumn) {
    e.cursor_col = std::max(e.view_left, margin());
    return;
  }
  // The next stop always contains the new column: from 79 the cursor goes to 80 and the view to
  // 52, from 131 to 132 and the view to 100.
  if (e.cursor_col >= e.view_left + e.view_width) {
    e.view_left = e.view_width == 80 ? (e.view_left == 0 ? 52 : 100) : 48;
    e.redraw_level = std::max(e.redraw_level, 1);
  }
}

// The column is set inside the present view, so only the row step in cursor_down can scroll.
void cursor_next_line() {
  EditorState& e = editor();
  e.cursor_col = std::max(e.view_left, margin());
  cursor_down();
}

void page_down() {
  EditorState& e = editor();
  // A view starting at 154 or later already reaches row 175, so only the cursor moves. From a top
  // of 150 the view still goes to 172 and its lower rows lie past the grid, which is why other
  // commands limit the row to kLastRow.
  if (e.view_top > kLastRow - kViewRows) {
    e.cursor_row = kLastRow;
    return;
  }
  e.view_top += kViewRows;
  e.cursor_row = e.view_top;
  e.redraw_level = std::max(e.redraw_level, 1);
}

void page_up() {
  EditorState& e = editor();
  if (e.view_top == 0) {
    e.cursor_row = 0;
    return;
  }
  e.view_top = std::max(0, e.view_top - kViewRows);
  // The cursor lands on the bottom row, so paging up from top 30 gives top 8 and row 29, the row
  // just above the old view.
  e.cursor_row = e.view_top + kViewRows - 1;
  e.redraw_level = std::max(e.redraw_level, 1);
}

void cursor_to_click() {
  EditorState& e = editor();
  // The click is turned from screen to window coordinates first; one outside the picture, left of
  // the margin or past the last column leaves the cursor where it was.
  int row = input().click_row - (e.window ? e.window->row : 0);
  int column = input().click_column - (e.window ? e.window->column : 0);
  if (row < 0 || row >= kViewRows || column < 0 || column >= e.view_width) return;
  if (e.view_left + column < margin() || e.view_left + column > kLastColumn) return;
  e.cursor_row = std::min(e.view_top + row, kLastRow);
  e.cursor_col = e.view_left + column;
}

// The kind bits and table index of the object lying on top at the cursor, or 0 on an empty cell.
uint16_t code_at_cursor() {
  const EditorState& e = editor();
  return top_code(e.cursor_row, e.cursor_col);
}

// The next (step 1) or previous (-1) expression or text.
void next_object(int step) {
  EditorState& e = editor();
  uint16_t start_code = code_at_cursor();
  if ((start_code & kKindMask) == kKindSkip) start_code = 0;
  int row = e.cursor_row, col = e.cursor_col;
  // The search stays inside the visible rows and columns and wraps at both ends, so it never
  // scrolls.
  int first = std::max(e.view_left, margin()), last = last_shown_column();
  int bottom = std::min(e.view_top + kViewRows - 1, kLastRow);
  for (int guard = 0; guard < kGridRows * kGridColumns + 1; ++guard) {
    col += step;
    if (col > last) {
      col = first;
      row = row + 1 > bottom ? e.view_top : row + 1;
    } else if (col < first) {
      col = last;
      row = row - 1 < e.view_top ? bottom : row - 1;
    }
    if (row == e.cursor_row && col == e.cursor_col) break;
    uint16_t code = top_code(row, col);
    // The cells of one object share a code, so comparing with the start code passes over the rest
    // of the current object. Going backward, the stop is therefore the last cell of the object
    // before it.
    if ((code & (kKindText | kKindExpr)) && code != start_code) break;
  }
  e.cursor_row = row;
  e.cursor_col = col;
}

void print_status_position() {
  const EditorState& e = editor();
  std::string pos = std::to_string(e.cursor_row + 1) + "-" + std::to_string(e.cursor_col + 1);
  // Seven characters hold the longest position, 176-180, and the padding wipes what a longer one
  // left behind.
  pos.resize(7, ' ');
  print_at(e.window, 0, kViewRows, 57, pos.c_str());
}

// Z and d read a second key.
int second_key() { return get_window_key(editor().window); }

void rotate_at_cursor() {
  EditorState& e = editor();
  uint16_t code = code_at_cursor();
  if (code == 0 || (code & kKindMask) == kKindSkip) return;
  // The code is repeated over the object's cells, so the walk to the left finds its first shown
  // cell, and the stack there is the one rotated.
  int c = e.cursor_col;
  while (c > e.view_left && top_code(e.cursor_row, c - 1) == code) --c;
  paint::PaintCell& cell = report_grid().at(e.cursor_row, c);
  if (cell.count() < 2) return;
  cell_queue_rotate(cell, 1);
  uint16_t top = static_cast<uint16_t>(paint::cell_top(cell));
  // The new top is laid out again from that cell. place_on_grid counts rows and columns from 1,
  // the cursor from 0.
  place_on_grid(e.cursor_row + 1, c + 1, top & kKindMask, top & kIndexMask);
  e.redraw_level = std::max(e.redraw_level, 1);
}

// The name is a by-product of locate_statement, whose walk notes each heading it passes. Asking
// again for the same object makes no new walk and uses the name kept from the last one.
void show_within_section() {
  uint16_t code = code_at_cursor();
  if (code == 0) return editor_message(M_INVALID_POSITION);
  if (!locate_statement(code & kIndexMask, code & kKindMask)) return;
  display_message((msg(M_WITHIN_SECTION) + " '" + section_model().within_section_name + "'").c_str());
  editor().message_shown = true;
}

void edit_in_editor() {
  EditorState& e = editor();
  // From here on, leaving by anything but ZZ or W asks whether to save.
  e.section_changed = true;
  uint16_t code = code_at_cursor();
  SectionModel& m = section_model();
  if (code != 0) {
    if (!locate_statement(code & kIndexMask, code & kKindMask)) return;  // its message shown
    statement_extent();
  } else {
    // An empty cell selects the whole store: the range runs from stmt_line up to, but not
    // including, extent_end.
    m.stmt_line = 0;
    m.extent_end = line_store().line_count();
  }
  edit_lines_in_editor(false);
  e.redraw_level = 2;
}

// One screen of the line store listing; false when the user quit.
bool page_question() {
  EditorState& e = editor();
  print_at(e.window, 0, kViewRows, 0, msg(M_CONTINUE_OR_QUIT).c_str());
  int r = plain_field_input(e.window, kViewRows, 50, 1, " ");
  clear_window(e.window);
  // A failed input counts as quitting; only q or Q does so among the answers.
  if (r < 0) return false;
  const std::string& a = field_entry().answer;
  return !(a == "q" || a == "Q");
}

void show_section_lines() {
  EditorState& e = editor();
  // Set before the listing starts, so that quitting halfway also brings the picture back.
  e.redraw_level = 2;
  clear_window(e.window);
  int row = 0;
  bool asked = false;
  for (const std::string& line : line_store().lines) {
    // Tested before printing, so the question appears only when another line remains: 21 lines fit
    // one page, the 22nd asks first.
    if (row >= kViewRows - 1) {
      asked = true;
      if (!page_question()) return;
      row = 0;
    }
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    print_at(e.window, 0, row++, 0, text.c_str());
  }
  if (!asked) wait_acknowledge(e.window);
}

// A repeat count and the command it goes with; the commands that take a
// count come with the editing commands.
void repeat_command(int key) {
  int count = key - '0';
  for (;;) {
    int k = get_window_key(editor().window);
    if (k >= '0' && k <= '9' && count < 3276) {
      count = count * 10 + (k - '0');
      continue;
    }
    break;
  }
  editor_message(M_UNKNOWN_COMMAND);
}

// A command key; a result other than 0 ends the loop with it.
int command(int key) {
  EditorState& e = editor();
  switch (key) {
    case 'B':
      // Already at the view's left end, B goes one column further and so reaches the previous
      // view: from column 52 in the view at 52 to column 51 in the view at 0. F does the same to
      // the right.
      if (e.cursor_col == std::max(e.view_left, margin())) cursor_left();
      else e.cursor_col = std::max(e.view_left, margin());
      return 0;
    case 'D': page_down(); return 0;
    case 'E': edit_in_editor(); return 0;
    case 'F':
      if (e.cursor_col >= last_shown_column()) cursor_right();
      else e.cursor_col = last_shown_column();
      return 0;
    case 'H': e.cursor_row = e.view_top; return 0;
    case 'J': case 'j': cursor_down(); return 0;
    case 'K': case 'k': cursor_up(); return 0;
    case 'L': e.cursor_row = std::min(e.view_top + kViewRows - 1, kLastRow); return 0;
    case 'M': case 'm':
      section_model().branch_layout = key == 'M' ? 1 : 0;
      // With changes pending edit_section asks about saving first, so the wait message is left
      // out. The 66 makes it call for a new load, because the layout is applied while the grid is
      // built.
      if (!e.section_changed) editor_message(M_WAIT);
      return 66;
    case 'N': case 'n': next_object(1); return 0;
    case 'P': case 'p': next_object(-1); return 0;
    case 'Q': case 'q': e.redraw_level = 2; return 0;
    case 'S': show_section_lines(); return 0;
    case 'U': page_up(); return 0;
    case 'V': case 'v':
      e.help_line_on = !e.help_line_on;
      if (!e.help_line_on) clear_message_line();
      return 0;
    case 'W':
      e.width_toggled = true;
      // The loop turns this into 0, and edit_section returns on width_toggled before the save
      // question; section_changed stays set.
      return 0x7fff;
    case 'Z': {
      int k = second_key();
      if (k == 'Z') return 1;
      if (k > 0) editor_message(M_UNKNOWN_COMMAND);
      return 0;
    }
    case 'g': rotate_at_cursor(); return 0;
    case 'h': cursor_left(); return 0;
    case 'l': cursor_right(); return 0;
    case 'w': show_within_section(); return 0;
    default:
      if (key >= '1' && key <= '9') repeat_command(key);
      else editor_message(M_UNKNOWN_COMMAND);
      return 0;
  }
}

// A key that is not a character; a result other than 0 ends the loop.
int movement_key(int key) {
  switch (key) {
    case KEY_UP: cursor_up(); return 0;
    case KEY_DOWN: cursor_down(); return 0;
    case KEY_LEFT: cursor_left(); return 0;
    case KEY_RIGHT: cursor_right(); return 0;
    case -19: case KEY_CLICK: cursor_to_click(); return 0;
    case -23: return 0;
    // These keys end the loop with their own code.
    case KEY_ESCAPE: case KEY_PAGE_UP: case -3: case -4: case -5: case -6: return key;
    default: cursor_next_line(); return 0;
  }
}

bool view_only_leaves(int key) {
  return key == KEY_ENTER || key == KEY_ESCAPE || key == KEY_CLICK || key == KEY_UP ||
         key == KEY_DOWN || key == KEY_LEFT || key == KEY_RIGHT;
}

}  // namespace

// One state for the whole program; edit_section resets the cursor and view but leaves
// section_changed, paint_mode and screen_setting as they were.
EditorState& editor() {
  static EditorState e;
  return e;
}

void editor_message(int number) {
  clear_message_line();
  show(msg(number));
  editor().message_shown = true;
}

// Expects the view to be drawn already. Each round reads a key, runs it, and then redraws before
// the cursor's kind and the status line are brought up to date.
int report_command_loop() {
  EditorState& e = editor();
  for (;;) {
    print_status_position();
    e.repeat_count = 1;
    if (e.paint_mode == 2) show(msg(M_VIEW_ONLY));
    int key;
    // Repeats only in paint mode 2, where keys that do not leave are dropped; in other modes the
    // first key goes on to its command.
    for (;;) {
      show_caret(e.window);
      key = get_window_key(e.window);
      hide_caret(e.window);
      e.message_shown = false;
      if (e.paint_mode != 2) break;
      if (view_only_leaves(key)) return kLeaveViewOnly;
      if (key == KEY_ESCAPE_ALL || key == KEY_INTERRUPTED) return key;
    }
    int r = key > 0 ? command(key) : movement_key(key);
    if (r == 0x7fff) return 0;
    if (r != 0) return r;
    if (e.redraw_level) draw_section();
    e.cursor_kind = code_at_cursor() & kKindMask;
    show_status_line();
    e.redraw_level = 0;
  }
}

int edit_section(model_window *w) {
  EditorState& e = editor();
  e.window = w;
  e.cursor_row = e.view_top = 0;
  e.help_line_on = true;
  e.repeat_count = 1;
  e.cursor_col = margin();
  e.width_toggled = false;
  e.view_width = e.screen_setting == 132 ? 132 : 80;
  // Needs cursor_col and view_width, so both are set above.
  set_view_left();
  e.edit_mode = 'c';
  e.last_kind = e.last_object = -1;
  e.redraw_level = 2;
  draw_section();
  e.cursor_kind = code_at_cursor() & kKindMask;
  show_status_line();
  e.redraw_level = 0;
  int r = report_command_loop();
  // The order matters: W leaves without a question, an unchanged section has nothing to save, and
  // ZZ saves without asking.
  if (e.width_toggled) return 0;
  bool reload = r == 66;
  if (!e.section_changed) return reload ? 65 : 0;
  if (r == 1) return 1;
  int answer;
  do {
    answer = ask_confirm(msg(M_SAVE_CHANGES), false);
  } while (answer < 0);
  clear_window(w);
  // After M or m, yes gives 66 and no gives 65; after other ways of leaving they give 1 and 0.
  if (answer == 1) return reload ? 66 : 1;
  return reload ? 65 : 0;
}

}  // namespace kor::rpaint
