// The commands that move objects and rows: t carries one object to the
// cursor, s exchanges two, O and o open empty rows, R deletes a row's
// objects and closes it up, and a changes a display text's attributes.
// Each writes the statements in the lines; the screen's objects are then
// loaded again from them, which puts the grid in step.
#include <algorithm>
#include <string>

#include "runtime/base/services/screen.h"
#include "runtime/base/verb_codes.h"
#include "runtime/screen/dialogs.h"
#include "tools/korpaint/source/clause_texts.h"
#include "tools/korpaint/source/clause_writer.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/source/objects.h"
#include "tools/korpaint/commands/paint_editor.h"
#include "tools/korpaint/run/painter.h"
#include "tools/paintkit/scanner.h"

namespace kor::korpaint {

namespace {

constexpr uint16_t KIND_MASK = 0xfe00;

uint16_t code_at(int row, int column) {
  if (row < 0 || row >= kGridRows || column < 0 || column >= kGridColumns) return 0;
  return top_codes().code[row][column];
}

void settled(bool done) { settle_change(done); }
void changed() { settle_change(true); }

// The object's statement found again; the confirm's is its CONFIRM.
bool find_object_statement(uint16_t code, int& line, int& column) {
  uint16_t kind = code & KIND_MASK;
  if (kind == KIND_CONFIRM) return find_confirm_statement(line, column) == 1;
  if (!find_statement(code & INDEX_MASK, kind)) return false;
  pass().wanted = 0;
  line = statement().start_line, column = statement().start_column;
  return true;
}

// Writes the object's new grid position into its statement.
int write_position(uint16_t code, int row, int column) {
  int line = 0, at = 0;
  if (!find_object_statement(code, line, at)) return 0;
  uint16_t kind = code & KIND_MASK;
  if (kind == KIND_CONFIRM) {
    PaintConfirm& c = tables().confirm;
    c.row = row + 1, c.column = column + 1;
    return rewrite_confirm(line, at);
  }
  if (kind == KIND_PROMPT) return rewrite_prompt_position(line, at, row, column);
  return rewrite_statement_position(line, at, row, column);
}

// Takes the object at a grid position off the grid: its codes cleared,
// its cells popped, the objects below shown again.
void lift_object(int row, int first) {
  uint16_t code = code_at(row, first);
  for (int c = first; c <= paint_state().last_column && code_at(row, c) == code; ++c)
    top_codes().code[row][c] = 0;
  remove_object_at(row, first);
  paint_state().redraw = true;
}

int start_column_at(int row, int column) {
  uint16_t code = code_at(row, column);
  while (column > 0 && code_at(row, column - 1) == code) --column;
  return column;
}

bool statement_kind(uint16_t kind) {
  return kind == KIND_FIELD || kind == KIND_TEXT || kind == KIND_OPTION || kind == KIND_EXPR;
}

}  // namespace

uint16_t code_under_cursor() { return code_at(editor().row, editor().column); }

void settle_change(bool done) {
  reload_screen_objects();
  if (done) editor().changed = true;
  editor().shown_kind = 0xffff;
  paint_state().redraw = true;
  paint_state().status_redraw = true;
}

int object_start_column() {
  const EditorState& ed = editor();
  return start_column_at(ed.row, ed.column);
}

void start_transfer() {
  EditorState& ed = editor();
  uint16_t code = code_under_cursor();
  int line = 0, column = 0;
  if (!find_object_statement(code, line, column)) return;
  ed.moving = code;
  ed.column = object_start_column();
  lift_object(ed.row, ed.column);
  ed.transfer = true;
  ed.pending = true;
  paint_state().status_redraw = true;
  show_help_row(msg(M_TRANSFER_HINT));
}

// The objects put at their new places, the last one on top; when the
// lines changed in number (a clause added) or a position could not be
// written, the objects are loaded again from the lines.
void put_down(bool done, std::size_t lines_before, const uint16_t *codes, const int (*at)[2],
              int count) {
  if (!done || line_store().lines.size() != lines_before) {
    settled(done);
    return;
  }
  for (int i = 0; i < count; ++i)
    place_object(at[i][0] + 1, at[i][1] + 1, codes[i] & KIND_MASK, codes[i] & INDEX_MASK);
  session().screen_changed = true;
  editor().changed = true;
  editor().shown_kind = 0xffff;
  paint_state().redraw = true;
  paint_state().status_redraw = true;
}

void finish_transfer() {
  EditorState& ed = editor();
  std::size_t before = line_store().lines.size();
  int done = write_position(ed.moving, ed.row, ed.column);
  ed.transfer = ed.pending = false;
  const int at[1][2] = {{ed.row, ed.column}};
  put_down(done, before, &ed.moving, at, 1);
}

void start_swap() {
  EditorState& ed = editor();
  uint16_t code = code_under_cursor();
  int line = 0, column = 0;
  if (!find_object_statement(code, line, column)) return;
  ed.moving = code;
  ed.moving_row = ed.row;
  ed.moving_column = object_start_column();
  ed.swap = ed.pending = true;
  paint_state().status_redraw = true;
  show_help_row(msg(M_SWAP_HINT));
}

void finish_swap() {
  EditorState& ed = editor();
  uint16_t second = code_under_cursor();
  int line = 0, column = 0;
  if (second == ed.moving || (second & KIND_MASK) == KIND_BOX ||
      !find_object_statement(second, line, column))
    return;
  int row1 = ed.moving_row, first1 = ed.moving_column;
  int row2 = ed.row, first2 = object_start_column();
  int new_row1 = row2, new_column1 = first2, new_row2 = row1, new_column2 = first1;
  if (row1 == row2) {
    // On one row with only blanks between: the gap keeps its width.
    bool first_left = first1 < first2;
    int left = first_left ? first1 : first2, right = first_left ? first2 : first1;
    uint16_t left_code = first_left ? ed.moving : second;
    uint16_t right_code = first_left ? second : ed.moving;
    int left_length = object_length(left_code & KIND_MASK, left_code & INDEX_MASK);
    int right_length = object_length(right_code & KIND_MASK, right_code & INDEX_MASK);
    bool blanks = true;
    for (int c = left + left_length; c < right; ++c)
      if (code_at(row1, c)) blanks = false;
    if (blanks && left + left_length <= right) {
      int right_end = right + right_length - 1;
      int left_to = right_end + 1 - left_length;
      new_column1 = first_left ? left_to : left;
      new_column2 = first_left ? left : left_to;
    }
  }
  std::size_t before = line_store().lines.size();
  int done = write_position(ed.moving, new_row1, new_column1);
  if (done) done = write_position(second, new_row2, new_column2);
  ed.swap = ed.pending = false;
  if (done && line_store().lines.size() == before) {
    lift_object(row1, first1);
    lift_object(row2, first2);
  }
  const uint16_t codes[2] = {ed.moving, second};
  const int at[2][2] = {{new_row1, new_column1}, {new_row2, new_column2}};
  put_down(done, before, codes, at, 2);
}

void open_rows(int key) {
  EditorState& ed = editor();
  const PaintState& ps = paint_state();
  int first = key == 'O' ? ed.row : ed.row + 1;
  if (first > ps.last_row) return;
  move_block(first, 0, ps.last_row, ps.last_column, ed.repeat, 0);
  changed();
}

int remove_option_statement(int index) {
  if (!find_statement(index, KIND_OPTION)) return 0;
  pass().wanted = 0;
  const StatementState& st = statement();
  int line = st.start_line, column = st.start_column;
  // The option's clauses and its action statements go with it, up to the
  // next option, section or the menu's end.
  paint::rescan_from(line, column);
  next_token();
  paint::clear_token_flags();
  int to_line = static_cast<int>(line_store().lines.size()), to_column = 0;
  for (int guard = 0; guard < 10000000; ++guard) {
    uint32_t c = next_token();
    if (c == paint::TOK_END) break;
    if (c == VERB_OPTION || c == VERB_CONFIRM || c == VERB_BEFORE || c == VERB_AFTER ||
        c == VERB_DETAIL || c == VERB_END_MENU || c == VERB_END_SCREEN ||
        c == VERB_END_PROCEDURE) {
      to_line = paint::scan_state().line, to_column = paint::scan_state().column;
      break;
    }
  }
  delete_text_range(line, column, to_line, to_column);
  return 1;
}

void delete_rows() {
  EditorState& ed = editor();
  const PaintState& ps = paint_state();
  int row = ed.row;
  auto first_object = [&](bool any) {
    for (int c = 0; c <= ps.last_column; ++c) {
      uint16_t k = code_at(row, c) & KIND_MASK;
      if (k && (any || statement_kind(k))) return c;
    }
    return -1;
  };
  if (first_object(true) >= 0) {
    screen().clear_window_area(ps.window, ps.last_row + 1, 67, 1, 13, 1);
    paint_state().status_redraw = true;
    if (yes_no_box(msg(M_YES_NO_TITLE).c_str(), 1, msg(M_CONFIRM_QUESTION).c_str()) != 0) return;
  }
  // One statement at a time, the objects loaded again after each.
  bool removed = false;
  for (int guard = 0; guard < 4 * kIndexMax; ++guard) {
    int c = first_object(false);
    if (c < 0) break;
    uint16_t code = code_at(row, c);
    int line = 0, column = 0;
    bool gone = (code & KIND_MASK) == KIND_OPTION ? remove_option_statement(code & INDEX_MASK)
                                                  : find_object_statement(code, line, column) &&
                                                        delete_statement_text(line, column);
    if (!gone) {
      if (removed) changed();
      return;
    }
    reload_screen_objects();
    removed = true;
  }
  if (row < ps.last_row) move_block(row + 1, 0, ps.last_row, ps.last_column, -1, 0);
  changed();
}

void change_text_attributes() {
  uint16_t code = code_under_cursor();
  int index = code & INDEX_MASK;
  PaintText *t = table_row(tables().texts, index);
  if ((code & KIND_MASK) != KIND_TEXT || !t || !find_statement(index, KIND_TEXT)) return;
  pass().wanted = 0;
  int line = statement().start_line, column = statement().start_column;
  paint_state().status_redraw = true;
  InlineInput& in = inline_input_state();
  in.change_mode = true;
  in.taking_defaults = false;
  uint16_t flags = t->attributes;
  int r = enter_attributes(paint_state().window, paint_state().last_row + 1, 13,
                           attribute_letters(t->attributes), flags);
  in.change_mode = false;
  if (r < 0 || flags == t->attributes) return;
  rewrite_attribute_clauses(line, column, flags);
  changed();
}

}  // namespace kor::korpaint
