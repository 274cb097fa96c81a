// The help keys of the object boxes: a strip under the painting with one
// line of help (the attribute letters, the sections, the picture a value
// shows) and an ENTER button that closes it; other keys beep.
#include <algorithm>
#include <string>

#include "runtime/base/services/screen.h"
#include "runtime/screen/dialogs.h"
#include "runtime/screen/model.h"
#include "tools/korpaint/source/clause_texts.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/commands/paint_editor.h"
#include "tools/korpaint/run/painter.h"

namespace kor::korpaint {

namespace {

void help_strip(const std::string& text) {
  ScreenServices& s = screen();
  // Two rows below the painting, kept on the screen.
  int row = std::min(paint_state().last_row + 2, s.state().screen_rows - 3);
  model_window *w = dialog_window(WIN_DEFAULT, 3, 80, std::max(row, 0), 0, "");
  if (!w) return;
  dialog_text line;
  line.row = 0;
  line.column = 1;
  line.text = text.c_str();
  draw_text_items(w, &line, 1);
  static std::string label;
  label = msg(M_ENTER_BUTTON);
  menu_item button;
  button.row = 1;
  button.column = 8;
  button.label = label.c_str();
  for (int guard = 0; guard < 100000; ++guard) {
    int key = button_row_select(w, &button, 1, 0, 0, 70);
    if (key >= 0) break;
    s.beep();
  }
  free_window(w);
}

}  // namespace

int show_attribute_help() {
  help_strip(msg(M_ATTRIBUTE_LETTERS));
  return 0;
}

int show_section_help() {
  help_strip(msg(M_SECTION_HELP));
  return 0;
}

int show_picture_help(uint16_t type, char letter) {
  std::string none;
  help_strip(msg(M_ACTUAL_PICTURE) + ": " + default_picture(static_cast<type_word>(type), letter, none, false));
  return 0;
}

}  // namespace kor::korpaint
