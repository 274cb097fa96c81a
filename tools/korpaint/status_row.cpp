// The paint editor's status row (what is under the cursor, the mode, the
// cursor position), its help row, and its messages.
#include <cstdio>

#include "runtime/base/services/screen.h"
#include "tools/korpaint/clause_texts.h"
#include "tools/korpaint/grid.h"
#include "tools/korpaint/messages.h"
#include "tools/korpaint/objects.h"
#include "tools/korpaint/paint_editor.h"

namespace kor::korpaint {

namespace {

// Keeps the rows under the painted screen in step with the cursor. The grid code under the cursor
// gives a kind and a table index, and these choose the name, attribute letters and key help. The
// last pair shown is remembered in the editor state, so moving within one object redraws nothing
// but the position.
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
  // The order matters: swap, box addition and a pending transfer hide the plain mode letter.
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

void show_cursor_position() {
  const EditorState& ed = editor();
  screen_window *w = paint_state().window;
  if (!w) return;
  char pos[32];
  // Row and column count from 0 inside and from 1 on the screen: row 0, column 9 shows as
  // (001:010).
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
  // During a transfer the kind and help stay as they were.
  if (!ed.pending) {
    uint16_t code = top_codes().code[ed.row][ed.column];
    uint16_t kind = code & 0xfe00;
    // Blank cells get -1, so they can't match the index of a real object.
    int index = kind ? code & INDEX_MASK : -1;
    ed.kind = kind;
    if (kind != ed.shown_kind || index != ed.shown_index || ps.status_redraw) {
      s.clear_window_area(w, status_row, 1, 1, 56, 1);
      s.print_at(w, kInverse, status_row, 2, kind_name(kind));
      ed.help_text = help_text(kind);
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
  // The mode name is drawn on request, so code that changes the mode must set status_redraw. The
  // flag is cleared here, after the kind part above has tested it too.
  if (ps.status_redraw) {
    s.clear_window_area(w, status_row, ed.status_column - 12, 1, 11, 1);
    s.print_at(w, kInverse, status_row, ed.status_column - 11, mode_name());
    ps.status_redraw = false;
  }
  if (ed.verbose) {
    int help_row = status_row + 1;
    s.clear_window_area(w, help_row, 0, 1, ps.last_column + 1, 1);
    // In these modes the help row is cleared and left empty.
    if (ed.mode != 'o' && ed.mode != 'i' && ed.mode != 'O')
      s.print_at(w, 0, help_row, 2, ed.help_text.c_str());
  }
  show_cursor_position();
}

}  // namespace kor::korpaint
