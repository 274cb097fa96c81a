// Display texts typed on the grid: the "Insert text" box, a new DISPLAY
// statement at the end of the before section (the detail section of a
// procedure), a changed text written into its statement, and the
// deletion of a text or a menu option with its statement.  Each change
// is made in the screen's lines; its objects are then loaded again.
#include <string>
#include <vector>

#include "runtime/screen/dialogs.h"
#include "tools/korpaint/commands/answer_box.h"
#include "tools/korpaint/source/clause_texts.h"
#include "tools/korpaint/source/clause_writer.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/source/objects.h"
#include "tools/korpaint/commands/paint_editor.h"

namespace kor::korpaint {

namespace {

constexpr uint16_t KIND_MASK = 0xfe00;

// Yes preselected; true for Yes.
bool asked_yes(int question) {
  return yes_no_box(msg(M_YES_NO_TITLE).c_str(), 0, msg(question).c_str()) == 0;
}

// An answer without its trailing blanks (an emptied one holds a blank).
std::string typed_text(const char *v) {
  std::string t = v;
  std::size_t end = t.find_last_not_of(' ');
  return end == std::string::npos ? "" : t.substr(0, end + 1);
}

// A text longer than the room is cut when the developer says so; the
// box is drawn again with the cut text (and its Correct button still
// leads back to it).
int check_text_width(char *v, int limit) {
  std::string t = typed_text(v);
  if (limit < 0 || static_cast<int>(t.size()) <= limit) return 0;
  if (!asked_yes(M_TEXT_TOO_LONG)) return 0;
  v[limit] = 0;
  return 3;
}

// The "Insert text" box; false after Escape.
bool text_box(int limit, std::string& text) {
  std::vector<Answer> a;
  a.push_back(answer_at(M_TEXT_LABEL, 1, 80, [limit](char *v) { return check_text_width(v, limit); }));
  a[0].row = 2, a[0].column = 0;
  a[0].set(text);
  if (!run_box(M_TEXT_TITLE, 7, 80, a)) return false;
  text = typed_text(a[0].value.data());
  return true;
}

// Whether a text can stand in a literal: one quoted with `quote`, or
// (quote 0) a new one, which takes the other quote when the text holds a
// double one.
bool fits_in_literal(const std::string& text, char quote) {
  if (quote) return text.find(quote) == std::string::npos;
  return text.find('"') == std::string::npos || text.find('\'') == std::string::npos;
}

// The literal of a new DISPLAY statement: in double quotes, in single
// ones when the text holds a double quote.
std::string literal_of(const std::string& text) {
  char q = text.find('"') != std::string::npos ? '\'' : '"';
  return q + text + q;
}

void add_text(const std::string& text, bool right) {
  const EditorState& ed = editor();
  const ScreenEntry *e = current_entry();
  int ro = e ? e->row_offset : 0, co = e ? e->column_offset : 0;
  int length = static_cast<int>(text.size());
  int column = ed.column;
  if (right) {
    if (ed.column - co - length + 1 < 0) paint_message(msg(M_LEFT_COORDINATE));
    else column = ed.column - length + 1;
  }
  bool procedure = e && e->kind == EntryKind::procedure;
  int at = procedure ? find_detail_insert_point() : before_insert_line();
  if (at < 0) return;
  if (!insert_line(at, "\tdisplay " + literal_of(text) + " " + coord_text(ed.row - ro, column - co) + "\n"))
    return;
  settle_change(true);
}

// The text's new wording; a text ending in a colon keeps its last column.
void change_text(int index, const std::string& old, const std::string& text) {
  if (!find_statement(index, KIND_TEXT)) return;
  pass().wanted = 0;
  int line = statement().start_line, column = statement().start_column;
  int first = object_start_column();
  replace_statement_text(line, column, text);
  int moved = first;
  if (ends_with_colon(text)) {
    moved = first + static_cast<int>(old.size()) - static_cast<int>(text.size());
    if (moved < 0) {
      paint_message(msg(M_SAME_START));
      moved = first;
    }
  }
  if (moved != first) rewrite_statement_position(line, column, editor().row, moved);
  settle_change(true);
}

}  // namespace

int free_width_at(int row, int column) {
  const TopCodeMap& map = top_codes();
  uint16_t code = map.code[row][column];
  int from = column;
  while (code && from > 0 && map.code[row][from - 1] == code) --from;
  int width = 0;
  for (int c = from; c < kGridColumns; ++c, ++width)
    if (map.code[row][c] != 0 && map.code[row][c] != code) break;
  return width;
}

int edit_display_text(int modify) {
  EditorState& ed = editor();
  uint16_t code = code_under_cursor();
  int index = code & INDEX_MASK;
  const PaintText *t = table_row(tables().texts, index);
  if (modify && ((code & KIND_MASK) != KIND_TEXT || !t)) return -1;
  std::string old;
  if (modify) old = t->translation == 1 ? t->default_text : t->text;
  int limit = free_width_at(ed.row, ed.column);
  std::string text = old;
  ed.mode = 'i';
  paint_state().status_redraw = true;
  bool taken = text_box(limit, text);
  ed.mode = 'c';
  if (!taken || text == old) return -1;
  if (modify && text.empty()) return delete_text_or_option();
  if (!fits_in_literal(text, modify ? ((t->flags & OF_SINGLE_QUOTES) ? '\'' : '"') : 0)) {
    paint_message(msg(M_UPDATING_ERROR));
    return -1;
  }
  if (modify) change_text(index, old, text);
  else add_text(text, ends_with_colon(text) && asked_yes(M_RIGHT_COORDINATE));
  return 1;
}

int delete_text_or_option() {
  uint16_t code = code_under_cursor();
  uint16_t kind = code & KIND_MASK;
  int index = code & INDEX_MASK;
  if (kind != KIND_TEXT && kind != KIND_OPTION) return 0;
  int length = object_length(kind, index);
  int gone = kind == KIND_TEXT ? remove_text_statement(index) : remove_option_statement(index);
  if (!gone) return 0;
  editor().column = object_start_column();
  settle_change(true);
  return length;
}

}  // namespace kor::korpaint
