// The box commands: b on a blank position starts a box and b again at
// its other corner writes the BOX statement; t on a box picks the corner
// that moves and t again puts it at the cursor; dd on a box deletes its
// statement.  After each change the screen's objects are loaded again
// from its lines, which draws the outlines and codes them on the grid.
#include <string>

#include "tools/korpaint/source/clause_texts.h"
#include "tools/korpaint/source/clause_writer.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/source/objects.h"
#include "tools/korpaint/commands/paint_editor.h"
#include "tools/korpaint/run/painter.h"

namespace kor::korpaint {

namespace {

constexpr uint16_t KIND_MASK = 0xfe00;


// The cursor as a statement position (1-based, relative to the window).
void cursor_position(int& row, int& column) {
  const EditorState& ed = editor();
  const ScreenEntry *e = current_entry();
  row = ed.row + 1 - (e ? e->row_offset : 0);
  column = ed.column + 1 - (e ? e->column_offset : 0);
}

// Another object than a box stands at the cursor.
bool occupied() {
  uint16_t code = code_under_cursor();
  if (code == 0 || (code & KIND_MASK) == KIND_BOX) return false;
  paint_message(msg(M_POSITION_OCCUPIED));
  return true;
}

void end_pending() {
  EditorState& ed = editor();
  ed.box_add = ed.box_corner = ed.pending = false;
  ed.box_index = -1;
  paint_state().status_redraw = true;
}

void changed() {
  reload_screen_objects();
  editor().changed = true;
  editor().shown_kind = 0xffff;
  paint_state().redraw = true;
}

}  // namespace

void start_box() {
  EditorState& ed = editor();
  ed.box_add = true;
  ed.pending = true;
  cursor_position(ed.corner1_row, ed.corner1_column);
  paint_state().status_redraw = true;
  show_help_row(msg(M_BOX_CORNER));
}

void finish_box() {
  EditorState& ed = editor();
  if (occupied()) return;
  int row2 = 0, column2 = 0;
  cursor_position(row2, column2);
  const ScreenEntry *e = current_entry();
  bool procedure = e && e->kind == EntryKind::procedure;
  int at = procedure ? find_detail_insert_point() : before_insert_line();
  std::string text = "\tbox " + coord_text(ed.corner1_row - 1, ed.corner1_column - 1) + " to " +
                     coord_text(row2 - 1, column2 - 1) + "\n";
  bool written = at >= 0 && insert_line(at, text);
  end_pending();
  if (written) changed();
}

void pick_box(bool remove) {
  EditorState& ed = editor();
  ed.box_add = false;
  uint16_t code = code_under_cursor();
  int index = code & INDEX_MASK;
  if ((code & KIND_MASK) != KIND_BOX || !find_statement(index, KIND_BOX)) return;
  pass().wanted = 0;
  paint_state().status_redraw = true;
  const StatementState& st = statement();
  if (remove) {
    delete_box_statement(st.start_line, st.start_column);
    changed();
    return;
  }
  const PaintBox *b = table_row(tables().boxes, index);
  if (!b) return;
  int row = 0, column = 0;
  cursor_position(row, column);
  // The second corner moves unless the cursor is on the first one's row
  // or column (and not on the second corner itself).
  bool on_second = row == b->row2 && column == b->column2;
  ed.first_corner = !on_second && (row == b->row1 || column == b->column1);
  const ScreenEntry *e = current_entry();
  int ro = e ? e->row_offset : 0, co = e ? e->column_offset : 0;
  ed.row = (ed.first_corner ? b->row1 : b->row2) + ro - 1;
  ed.column = (ed.first_corner ? b->column1 : b->column2) + co - 1;
  ed.box_index = index;
  ed.box_corner = true;
  ed.pending = true;
  show_help_row(msg(M_NEW_CORNER));
}

void move_box_corner() {
  EditorState& ed = editor();
  if (occupied()) return;
  PaintBox *b = table_row(tables().boxes, ed.box_index);
  if (!b || !find_statement(ed.box_index, KIND_BOX)) {
    end_pending();
    return;
  }
  pass().wanted = 0;
  int row = 0, column = 0;
  cursor_position(row, column);
  (ed.first_corner ? b->row1 : b->row2) = row;
  (ed.first_corner ? b->column1 : b->column2) = column;
  const StatementState& st = statement();
  int done = rewrite_box_statement(st.start_line, st.start_column, ed.box_index);
  end_pending();
  if (done) changed();
  else reload_screen_objects();
}

}  // namespace kor::korpaint
