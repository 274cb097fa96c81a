// The section editor: the picture of a section in the editor window, the
// cursor and the view over the report grid, the status line, and the
// single-key commands that walk it, show its statements and hand a
// statement (or the whole section) to the external editor.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/screen/model.h"

namespace kor::rpaint {

struct EditorState {
  model_window *window = nullptr;
  int cursor_row = 0, cursor_col = 0;
  int view_top = 0, view_left = 0, view_width = 80;
  uint16_t cursor_kind = 0;
  int last_kind = -1, last_object = -1;
  int repeat_count = 1;
  char edit_mode = 'c';
  bool section_changed = false;
  int redraw_level = 0;
  bool help_line_on = true, message_shown = false;
  int paint_mode = 3;
  bool width_toggled = false;
  int screen_setting = 0;  // 80 or 132 once known; W changes it
  std::string help_text;
};
EditorState& editor();

// 0 leave, 1 save, 65 load again, 66 save and load again; 0 with
// width_toggled after W.
int edit_section(model_window *w);
int report_command_loop();
// Draws the view (the background first in modes 4 and 5).
void draw_section();
void show_status_line();
// The help keys: the painter's help file in a window.
int show_help(int code);
// Shows a text on the message line as a command's message.
void editor_message(int number);

// The round trip of lines through the external editor (plain: the whole
// store rewritten without the editor): 1 done, 0 failed.
int edit_lines_in_editor(bool plain);

}  // namespace kor::rpaint
