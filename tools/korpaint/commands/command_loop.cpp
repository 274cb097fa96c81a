// The paint editor's command loop: one key at a time, the cursor moves,
// the repeat count, the pending states of the two-position commands, and
// the table of single-letter commands.
#include <algorithm>

#include "runtime/base/services/screen.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/model.h"
#include "runtime/screen/services.h"
#include "tools/korpaint/source/clause_writer.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/source/objects.h"
#include "tools/korpaint/commands/paint_editor.h"

namespace kor::korpaint {

namespace {

// The top seven bits of a grid code are the object's kind; INDEX_MASK takes the index of the
// object within that kind.
constexpr uint16_t KIND_MASK = 0xfe00;

model_window *painter_window() { return static_cast<model_window *>(paint_state().window); }

// A position outside the grid reads as 0, the same as a blank one, so callers need no range check
// of their own.
uint16_t code_at(int row, int column) {
  if (row < 0 || row >= kGridRows || column < 0 || column >= kGridColumns) return 0;
  return top_codes().code[row][column];
}

// The kind is a cached copy of what lies under the cursor. Whoever moves the cursor and then runs
// a command by kind must call this in between, as the double click does.
void take_kind() { editor().kind = code_at(editor().row, editor().column) & KIND_MASK; }

void say(int number) { paint_message(msg(number)); }

bool in_menu() {
  const ScreenEntry *e = current_entry();
  return e && e->kind == EntryKind::menu;
}

// The key read with the caret at the cursor.
int read_key() {
  model_window *w = painter_window();
  EditorState& ed = editor();
  show_caret(w);
  set_caret_pos(w, ed.row, ed.column);
  int key = input_button(w, 0);
  hide_caret(w);
  return key;
}

// The right column of the screen's window, as a grid column.
int right_column() {
  // The window's right column is 1-based and relative to the window: 60 with an offset of 5 is
  // grid column 64. It is capped at the painting's last column, which also serves when the entry
  // has no window of its own.
  const ScreenEntry *e = current_entry();
  if (e && e->top_row != 0 && e->right_column > 0)
    return std::min(e->right_column - 1 + e->column_offset, paint_state().last_column);
  return paint_state().last_column;
}

// A positive count pushes the rest of the row right, a negative one pulls it left. The block
// pushed right reaches to the painting's edge, the one pulled left only to the window's, so that
// what stands beyond the window keeps its place.
void shift_row(int columns) {
  EditorState& ed = editor();
  int last = columns > 0 ? paint_state().last_column : right_column();
  move_block(ed.row, ed.column, ed.row, last, 0, columns);
}

// The statement under the cursor handed to the external editor (the
// whole text on a blank position).
void edit_statement() {
  // A statement that cannot be found ends the command before the external editor starts. CONFIRM
  // has no index to look up and is found by walking the text; only the result 1 will do there,
  // since 0 gives a place to insert and not a statement.
  EditorState& ed = editor();
  uint16_t code = code_at(ed.row, ed.column);
  if (ed.kind != 0 && ed.kind != KIND_CONFIRM) {
    if (!find_statement(code & INDEX_MASK, code & KIND_MASK)) return;
    find_statement_end();
    pass().wanted = 0;
  } else if (ed.kind == KIND_CONFIRM) {
    int line = 0, column = 0;
    if (find_confirm_statement(line, column) != 1) return;
    statement().start_line = line, statement().start_column = column;
    find_statement_end();
  }
  update_work_file(0);
}

// Commands that change the text keep the text as it was for U first.
void undoable(void (*command)()) {
  // The command is a plain function pointer, so only lambdas without captures fit. The copy is
  // taken before the command runs, even if the command then changes nothing.
  save_undo_copy();
  command();
}

void second_key(int expected, void (*then)()) {
  int k = read_key();
  if (k == expected) then();
  else say(M_UNKNOWN_COMMAND);
}

void invalid() { say(M_INVALID_POSITION); }

// dd: the field or expression under the cursor deleted.
void delete_under_cursor() {
  uint16_t kind = editor().kind;
  if (kind == KIND_FIELD) undoable(delete_field);
  else if (kind == KIND_EXPR) undoable(delete_expression);
  else if (kind == KIND_BOX) undoable([] { pick_box(true); });
  else if (kind == KIND_TEXT || kind == KIND_OPTION) undoable([] { delete_text_or_option(); });
  else invalid();
}

// t: the pending move it completes, else a box corner or an object taken.
void transfer_key() {
  // The pending states are tested before the kind, because the t that completes a move may be
  // pressed on any position and would otherwise start a new transfer. Only the starting t saves
  // the undo copy, so U goes back to the text before the whole move.
  EditorState& ed = editor();
  if (ed.block_step) block_transfer();
  else if (ed.box_corner) move_box_corner();
  else if (ed.transfer) finish_transfer();
  else if (ed.kind == KIND_BOX) undoable([] { pick_box(false); });
  else if (ed.kind != 0) undoable(start_transfer);
  else invalid();
}

// A started box is finished whatever the kind under the cursor; finish_box itself refuses an
// occupied corner. The undo copy dates from the first b.
void box_key() {
  EditorState& ed = editor();
  if (ed.box_add) finish_box();
  else if (ed.kind == 0 || ed.kind == KIND_BOX) undoable(start_box);
  else invalid();
}

// A blank or a box is refused even while a swap is pending; the swap then stays pending, and the
// cursor can go on to a proper partner.
void swap_key() {
  EditorState& ed = editor();
  if (ed.kind == 0 || ed.kind == KIND_BOX) invalid();
  else if (ed.swap) finish_swap();
  else undoable(start_swap);
}

// The command table.
int run_command(int key) {
  // Returns 1 for ZZ and 0 for everything else. The kind is the one cached at entry, so a caller
  // that has moved the cursor must have refreshed it.
  EditorState& ed = editor();
  PaintState& ps = paint_state();
  uint16_t kind = ed.kind;
  switch (key) {
    case ' ': shift_row(ed.repeat); break;
    case 'h': case 'H': cursor_left(); break;
    case 'j': case 'J': cursor_down(); break;
    case 'k': case 'K': cursor_up(); break;
    case 'l': case 'L': cursor_right(); break;
    case 'n': case 'N':
      if (ps.translation) next_translatable_object(1);
      else next_object(1);
      break;
    case 'p':
      if (ps.translation) next_translatable_object(-1);
      else next_object(-1);
      break;
    case 'd': second_key('d', delete_under_cursor); break;
    case 'Z':
      if (read_key() == 'Z') return 1;
      say(M_UNKNOWN_COMMAND);
      break;
    case 'E': edit_statement(); break;
    case 'f': case 'F':
      if (in_menu() && kind != KIND_FIELD) say(M_NO_FIELDS_IN_MENU);
      else if (kind == KIND_FIELD) undoable([] { modify_field(); });
      else if (kind == 0) undoable(pick_and_add_field);
      else invalid();
      break;
    case 'm': case 'M':
      if (kind == KIND_OPTION) undoable([] { modify_option(); });
      else if (!in_menu()) say(M_NO_OPTIONS_IN_SCREEN);
      else if (kind == 0) undoable(add_option);
      else invalid();
      break;
    case 'g': case 'G':
      if (!ps.translation) {
        cycle_stacked_objects(ed.row, ed.column);
        ps.redraw = true;
      }
      break;
    case 'P': paint_options(); break;
    case 'q': case 'Q':
      // Renders at once and clears the redraw flag, or the command loop would draw the screen a
      // second time after this key.
      reload_screen_objects();
      render_screen(1);
      ps.redraw = false;
      break;
    case 'S': show_source_lines(); break;
    case 'T': block_transfer(); break;
    case 'U':
      if (ed.undo_present) undo_last_change();
      break;
    case 'W':
      toggle_wide_mode();
      ps.redraw = true;
      break;
    case 'x': case 'X':
      // On a text x opens the text; elsewhere, prompts apart, it pulls the row left by the repeat
      // count, so 3x removes three columns.
      if (kind == KIND_TEXT) undoable([] { edit_display_text(1); });
      else if (kind == KIND_PROMPT) invalid();
      else shift_row(-ed.repeat);
      break;
    case 'e':
      if (kind == KIND_EXPR) undoable([] { modify_expression(); });
      else if (kind == 0 && !in_menu()) undoable([] { add_expression(false); });
      else invalid();
      break;
    case 'C': confirm_dialog(); break;
    case 'a': case 'A':
      if (kind == KIND_TEXT) undoable(change_text_attributes);
      else invalid();
      break;
    case 'b': case 'B':
      if (!ps.translation) box_key();
      break;
    case 'o': case 'O':
      // open_rows needs the key, which a function pointer without captures cannot carry, so the
      // undo copy is saved here and not through undoable.
      save_undo_copy();
      open_rows(key);
      break;
    case 'R': undoable(delete_rows); break;
    case 's': swap_key(); break;
    case 't':
      if (!ps.translation) transfer_key();
      break;
    case 'i': case 'I': case 'c': case 'r':
      // The lambda cannot capture the local kind and reads it again from the editor: 1 for an
      // existing text, 0 for a blank position.
      if (kind == 0 || kind == KIND_TEXT) undoable([] { edit_display_text(editor().kind == KIND_TEXT); });
      else invalid();
      ps.status_redraw = true;
      break;
    case 'u':
      if (kind == KIND_FIELD) translate_field_help();
      else if (kind == KIND_OPTION) translate_option_help();
      else invalid();
      break;
    case 'v':
      ps.translation = !ps.translation;
      switch_translation_display();
      break;
    case 'y':
      if (ps.translation && (kind == KIND_TEXT || kind == KIND_OPTION || kind == KIND_CONFIRM))
        translate_object_text();
      else invalid();
      break;
    default:
      say(M_UNKNOWN_COMMAND);
      break;
  }
  return 0;
}

// A character key against the pending state; 1 for ZZ.
int character_key(int key) {
  EditorState& ed = editor();
  // Moving keys such as h, j, k, l and n pass first, since a pending command needs the cursor
  // brought to its second position.
  if (ed.pending && std::string("npNPhjkl").find(static_cast<char>(key)) != std::string::npos)
    return run_command(key);
  if (ed.swap && key != 's') return say(M_DURING_SWAP), 0;
  if (ed.box_add && key != 'b' && key != 'B') return say(M_DURING_BOX), 0;
  // start_box sets pending too, so without the box_add test the b that finishes a box would be
  // refused here as a key during a transfer.
  if (ed.pending && !ed.box_add && !ed.swap && key != 't' && key != 'T')
    return say(M_DURING_TRANSFER), 0;
  // On a menu option these keys change the option; further down they would reach the text commands
  // or the row shift.
  if (ed.kind == KIND_OPTION && (key == 'i' || key == 'c' || key == 'r' || key == 'x')) {
    say(M_MENU_OPTION_KEYS);
    save_undo_copy();
    modify_option();
    return 0;
  }
  // A count starts with 1 to 9, so a leading 0 is an unknown command. The key that ends the count
  // is the command itself; 0 means it takes no count, and it is dropped.
  if (key >= '1' && key <= '9') {
    int ending = read_repeat_count(key);
    if (!ending) return say(M_UNKNOWN_COMMAND), 0;
    return run_command(ending);
  }
  return run_command(key);
}

// Enter and the codes below -6; false when the code is none of them.
bool moving_code(int key) {
  // Returns true when the code was used up here. Zero and the codes from -1 to -6 that have no
  // case of their own, Enter apart, go back to the loop, which decides on leaving.
  EditorState& ed = editor();
  switch (key) {
    case KEY_UP: cursor_up(); break;
    case KEY_DOWN: cursor_down(); break;
    case KEY_LEFT: cursor_left(); break;
    case KEY_RIGHT: cursor_right(); break;
    case KEY_FOCUS_MOVED: case KEY_CLICK: case KEY_BUTTON: cursor_to_click(); break;
    case KEY_DOUBLE_CLICK:
      // The object's own command, as if typed.
      if (cursor_to_click()) {
        // The loop took the kind at the old cursor position, so it is taken again at the clicked
        // one. Prompts, boxes and blanks map to 0 and do nothing.
        take_kind();
        int key = ed.kind == KIND_FIELD ? 'f' : ed.kind == KIND_EXPR ? 'e'
                  : ed.kind == KIND_OPTION ? 'm' : ed.kind == KIND_TEXT ? 'x'
                  : ed.kind == KIND_CONFIRM ? 'C' : 0;
        if (key) run_command(key);
      }
      break;
    default:
      if (key != KEY_ENTER && key > -7) return false;
      cursor_next_line();
      break;
  }
  return true;
}

}  // namespace

void cursor_up() {
  EditorState& ed = editor();
  ed.row = ed.row > 0 ? ed.row - 1 : paint_state().last_row;
}
void cursor_down() {
  EditorState& ed = editor();
  ed.row = ed.row < paint_state().last_row ? ed.row + 1 : 0;
}
// Wraps within its own row, unlike walk_objects, which carries on into the row above.
void cursor_left() {
  EditorState& ed = editor();
  ed.column = ed.column > 0 ? ed.column - 1 : paint_state().last_column;
}
void cursor_right() {
  EditorState& ed = editor();
  ed.column = ed.column < paint_state().last_column ? ed.column + 1 : 0;
}
void cursor_next_line() {
  EditorState& ed = editor();
  ed.column = 0;
  cursor_down();
}

// Turns the screen position of the click into one in the painting: row 5 with the window's origin
// at 2 is row 3. A click outside returns 0 and leaves the cursor alone.
int cursor_to_click() {
  const input_state& in = input();
  const model_window *w = painter_window();
  int row = in.click_row - (w ? w->origin_row : 0);
  int column = in.click_column - (w ? w->origin_column : 0);
  const PaintState& ps = paint_state();
  if (row < 0 || column < 0 || row > ps.last_row || column > ps.last_column) return 0;
  editor().row = row;
  editor().column = column;
  return 1;
}

namespace {

// Steps cell by cell in reading order, wrapping at the row ends and from the last row to the
// first, until it meets another object. Going backward it therefore stops on the last cell of the
// object before, not its first.
void walk_objects(int direction, bool texts_only) {
  EditorState& ed = editor();
  const PaintState& ps = paint_state();
  uint16_t start = code_at(ed.row, ed.column);
  uint16_t kind = start & KIND_MASK;
  int index = kind ? start & INDEX_MASK : -1;
  int row = ed.row, column = ed.column;
  // With texts_only, expressions and boxes are walked over like blanks.
  auto counts = [&](uint16_t k) {
    if (!texts_only) return k != 0;
    return k == KIND_PROMPT || k == KIND_OPTION || k == KIND_TEXT || k == KIND_CONFIRM ||
           k == KIND_FIELD;
  };
  int cells = (ps.last_row + 1) * (ps.last_column + 1);
  for (int step = 0; step < cells; ++step) {
    column += direction;
    if (column > ps.last_column) column = 0, row = row < ps.last_row ? row + 1 : 0;
    if (column < 0) column = ps.last_column, row = row > 0 ? row - 1 : ps.last_row;
    uint16_t c = code_at(row, column);
    uint16_t k = c & KIND_MASK;
    bool back = row == ed.row && column == ed.column;
    // Cells of the starting object are passed over by kind and index, so a long field is left in
    // one step. From a blank the index is -1, which matches none. With no other object the walk
    // ends where it began, after 1920 steps on 24 by 80.
    if (back || (counts(k) && (k != kind || (c & INDEX_MASK) != index))) break;
  }
  ed.row = row, ed.column = column;
  take_kind();
}

}  // namespace

void next_object(int direction) { walk_objects(direction, false); }
void next_translatable_object(int direction) { walk_objects(direction, true); }

int read_repeat_count(int first_digit) {
  EditorState& ed = editor();
  long count = first_digit - '0';
  for (;;) {
    int k = read_key();
    if (k >= '0' && k <= '9') {
      // Capped on each digit, so a long run cannot overflow: 12345 gives 1234 * 10 + 5, cut to
      // 9999. The loop sets the count back to 1 before the next key.
      count = std::min(count * 10 + (k - '0'), 9999L);
      continue;
    }
    ed.repeat = static_cast<int>(count);
    if (k == ' ' || k == 'O' || k == 'o' || k == 'X' || k == 'x') return k;
    return 0;
  }
}

void block_transfer() {
  EditorState& ed = editor();
  if (ed.block_step == 0) {
    ed.corner1_row = ed.row, ed.corner1_column = ed.column;
    show_help_row(msg(M_BLOCK_CORNER));
    ed.pending = true;
    ed.block_step = 1;
  } else if (ed.block_step == 1) {
    // The larger values must be taken before the first corner is overwritten with the smaller
    // ones. Corners (5,10) and (2,30) become (2,10) and (5,30), whichever was marked first.
    ed.corner2_row = std::max(ed.corner1_row, ed.row);
    ed.corner2_column = std::max(ed.corner1_column, ed.column);
    ed.corner1_row = std::min(ed.corner1_row, ed.row);
    ed.corner1_column = std::min(ed.corner1_column, ed.column);
    // The cursor goes to the upper left corner, from which the last step measures how far the
    // block moves.
    ed.row = ed.corner1_row, ed.column = ed.corner1_column;
    show_help_row(msg(M_BLOCK_TARGET));
    ed.block_step = 2;
  } else {
    move_block(ed.corner1_row, ed.corner1_column, ed.corner2_row, ed.corner2_column,
               ed.row - ed.corner1_row, ed.column - ed.corner1_column);
    ed.changed = true;
    ed.pending = false;
    ed.block_step = 0;
  }
  paint_state().status_redraw = true;
}

int paint_command_loop() {
  EditorState& ed = editor();
  PaintState& ps = paint_state();
  for (;;) {
    ed.repeat = 1;
    // Noted before the key is read, so that it tells of the state the key found and not of what
    // reading it left behind.
    bool waiting = screen().state().pending_acknowledge;
    int key = read_key();
    if (waiting && !ed.verbose) ps.status_redraw = true;
    take_kind();
    int ended = 0;
    if (key > 0) {
      ended = character_key(key);
    } else if (!moving_code(key)) {
      // Outside mode 'c' the first of these keys only returns to that mode. The next one drops a
      // pending block, box or swap, or else leaves the loop.
      if (key <= KEY_ESCAPE && key >= KEY_PAGE_DOWN && ed.mode != 'c') {
        ed.mode = 'c';
        ps.status_redraw = true;
        ps.redraw = true;
      } else if ((key == KEY_ESCAPE || key == KEY_PAGE_UP) &&
                 (ed.block_step || ed.box_add || ed.swap)) {
        // All the pending flags go together; a pending left set would make character_key refuse
        // ordinary commands.
        ed.block_step = 0, ed.box_add = false, ed.swap = false, ed.pending = false;
        ed.box_corner = ed.transfer = false;
        ps.status_redraw = true;
      } else {
        // The codes returned here are never positive, so the caller can tell them from the 1 of
        // ZZ.
        return key;
      }
    }
    if (ended == 1) return 1;
    if (ps.redraw) {
      render_screen(0);
      ps.redraw = false;
    }
    show_key_help();
  }
}

}  // namespace kor::korpaint
