// The paint editor's status row (what is under the cursor, the mode, the
// cursor position), its help row, and its messages.
#include <cstdio>

#include "runtime/base/services/screen.h"
#include "tools/korpaint/source/clause_texts.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/source/objects.h"
#include "tools/korpaint/commands/paint_editor.h"

namespace kor::korpaint {

namespace {

// Keeps the rows under the painted area in step with the cursor. show_key_help looks up the top
// code at the cursor, writes the object's kind and details on the status row, then the mode, the
// help text and the position. It remembers the last object shown in the editor state and rewrites
// only on a change or when status_redraw is set, as render_screen does. The status row is last_row
// + 1 and the help row the one below.
constexpr uint32_t kInverse = 0x20;
const char *const kTail = "t transfer, F2 full help";

struct KindText {
  uint16_t kind;
  const char *name;
};
const KindText kKindNames[] = {
    {KIND_FIELD, "Field"},          {KIND_EXPR, "Expression:"}, {KIND_OPTION, "Menu option"},
    {KIND_BOX, "Box"},              {0, "Blank"},               {KIND_PROMPT, "Prompt"},
    {KIND_CONFIRM, "Confirm"},      {KIND_TEXT, "Attributes"},
};

const char *kind_name(uint16_t kind) {
  for (const KindText& k : kKindNames)
    if (k.kind == kind) return k.name;
  // A kind without an entry reads the same as an empty cell.
  return "Blank";
}

std::string help_text(uint16_t kind) {
  std::string tail = kTail;
  switch (kind) {
    case KIND_FIELD: return "f Change, dd delete, " + tail;
    case KIND_EXPR: return "e Change, dd delete, " + tail;
    case KIND_OPTION: return "m Change, dd delete, x delete one character, " + tail;
    case KIND_BOX: return "dd delete, " + tail;
    case KIND_PROMPT: return "dd delete, x delete one character, " + tail;
    case KIND_CONFIRM: return "C Change, " + tail;
    case KIND_TEXT: return "a Attributes, dd delete, delete one character, " + tail;
    default: return "n/p move to next/previous non-blank position, F2 full help";
  }
}

const char *mode_name() {
  const EditorState& ed = editor();
  // The order matters: a swap, a box addition or a waiting transfer hides the plain mode letter.
  if (ed.swap) return "Swap";
  if (ed.box_add) return "Box addition";
  if (ed.pending) return "Transfering";
  if (ed.mode == 'c') return "Command";
  if (ed.mode == 'i') return "Insert";
  return "Change";
}

}  // namespace

void paint_message(const std::string& text) {
  screen().clear_message_line();
  screen().display_message(text.c_str());
}

namespace {

// A text on the status row, cut or padded to its width.
void status_text(int column, int width, std::string text) {
  text.resize(static_cast<std::size_t>(width), ' ');
  screen().print_at(paint_state().window, 0, paint_state().last_row + 1, column, text.c_str());
}

// Found in a dictionary, or defined LIKE a dictionary's field.
bool dictionary_field(const std::string& name) {
  paint::FieldType t = lookup_field(name);
  if (!t.found) return false;
  // A field found without this flag comes straight from a dictionary. A defined one counts only if
  // its definition carries dict_flag, which the search below finds by the name cut to
  // kFieldNameMax.
  if (!(t.flags & OF_DEFINED)) return true;
  auto like_dict = [&](const std::vector<paint::FieldDef>& list) {
    for (const paint::FieldDef& d : list)
      if (d.name == name.substr(0, paint::kFieldNameMax)) return d.dict_flag != 0;
    return false;
  };
  const ScreenEntry *e = current_entry();
  return (e && like_dict(e->local_fields)) || like_dict(tables().defined);
}

}  // namespace

void show_expression_status(int index) {
  if (const PaintExpr *x = table_row(tables().exprs, index)) status_text(13, 43, x->text);
}

void show_field_status(int index) {
  const PaintField *f = table_row(tables().fields, index);
  if (!f) return;
  status_text(8, 30, f->name + subscript_text(f->subscript));
  // statement() is read only after find_statement has succeeded, and the help mark is shown only
  // in translation mode.
  if (!paint_state().translation || !find_statement(index, KIND_FIELD)) return;
  pass().wanted = 0;
  // H: the field has its own help; L: the dictionary's help serves.
  const char *mark = " ";
  if (!statement().help.empty()) mark = "H";
  else if (dictionary_field(f->name)) mark = "L";
  status_text(56, 1, mark);
}

void show_option_status(int index) {
  const PaintOption *o = table_row(tables().options, index);
  if (!o) return;
  status_text(14, 42, unquoted_option(o->text));
  if (!paint_state().translation || !find_statement(index, KIND_OPTION)) return;
  pass().wanted = 0;
  status_text(56, 1, statement().option_help.empty() ? " " : "H");
}

void show_help_row(const std::string& text) {
  screen_window *w = paint_state().window;
  // Without the verbose help row, or without a window, the text goes to the message line instead.
  if (!editor().verbose || !w) {
    screen().message_line(text.c_str());
    return;
  }
  int help_row = paint_state().last_row + 2;
  screen().clear_window_area(w, help_row, 0, 1, paint_state().last_column + 1, 1);
  screen().print_at(w, 0, help_row, 2, text.c_str());
}

void show_cursor_position() {
  const EditorState& ed = editor();
  screen_window *w = paint_state().window;
  if (!w) return;
  char pos[32];
  // The editor counts from zero and the display from one: row 4, column 11 shows as (005:012).
  // These nine characters end just before the mode area, which starts at status_column - 12.
  std::snprintf(pos, sizeof pos, "(%03d:%03d)", ed.row + 1, ed.column + 1);
  screen().print_at(w, 0, paint_state().last_row + 1, ed.status_column - 21, pos);
}

void show_key_help() {
  EditorState& ed = editor();
  PaintState& ps = paint_state();
  screen_window *w = ps.window;
  if (!w) return;
  ScreenServices& s = screen();
  int status_row = ps.last_row + 1;
  // While a command waits for its position, the status and help rows keep describing it and not
  // the object under the cursor; only the mode and position can change.
  if (!ed.pending) {
    uint16_t code = top_codes().code[ed.row][ed.column];
    uint16_t kind = code & 0xfe00;
    int index = kind ? code & INDEX_MASK : -1;
    ed.kind = kind;
    // The index is compared as well as the kind, so moving between two neighbouring fields
    // refreshes the row, while moving within one leaves it alone.
    if (kind != ed.shown_kind || index != ed.shown_index || ps.status_redraw) {
      s.clear_window_area(w, status_row, 1, 1, 56, 1);
      s.print_at(w, kInverse, status_row, 2, kind_name(kind));
      ed.help_text = help_text(kind);
      if (kind == KIND_EXPR) show_expression_status(index);
      if (kind == KIND_FIELD) show_field_status(index);
      if (kind == KIND_OPTION) show_option_status(index);
      if (kind == KIND_TEXT)
        if (const PaintText *t = table_row(tables().texts, index)) {
          std::string letters = attribute_letters(t->attributes);
          letters.resize(7, ' ');
          s.print_at(w, 0, status_row, 13, letters.c_str());
        }
      ed.shown_kind = kind;
      ed.shown_index = index;
    }
  }
  if (ps.status_redraw) {
    s.clear_window_area(w, status_row, ed.status_column - 12, 1, 11, 1);
    s.print_at(w, kInverse, status_row, ed.status_column - 11, mode_name());
    // Cleared only here, after both the object part above and the mode part have had the chance to
    // see it.
    ps.status_redraw = false;
  }
  // While a command waits for its position the help row keeps its hint.
  if (ed.verbose && !ed.pending) {
    int help_row = status_row + 1;
    s.clear_window_area(w, help_row, 0, 1, ps.last_column + 1, 1);
    // In these modes the row has just been cleared and stays blank.
    if (ed.mode != 'o' && ed.mode != 'i' && ed.mode != 'O')
      s.print_at(w, 0, help_row, 2, ed.help_text.c_str());
  }
  show_cursor_position();
}

}  // namespace kor::korpaint
