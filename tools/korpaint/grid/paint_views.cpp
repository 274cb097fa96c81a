// The paint editor's views and switches: the help file, the screen's
// source lines, the display options box, wide mode and the verbose rows;
// and the editor joined to the run.
#include <cstdio>
#include <cstring>

#include "runtime/base/install/install.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/dialogs.h"
#include "runtime/screen/hotkeys/hot_keys.h"
#include "runtime/screen/io.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/source/objects.h"
#include "tools/korpaint/commands/paint_editor.h"

namespace kor::korpaint {

namespace {

constexpr uint32_t kFixedPitch = 0x2000000;

// Waits for the message line's acknowledgement ("Press OK to continue"
// when no message waits); false after Escape.
bool acknowledged() {
  ScreenState& s = screen().state();
  // The pending text is copied before the message line is cleared.
  std::string text = s.pending_message.empty() ? "Press OK to continue" : s.pending_message;
  screen().clear_message_line();
  return message_box(app_title(), text.c_str()) >= 0;
}

std::string help_path() { return with_slash(install_dirs().root) + "bin/korpaint.hlp"; }

// While a picker is open the key code goes back unchanged; otherwise help is shown and 0 returned.
int help_hook(int code) {
  if (editor().picker_open) return code;
  show_help();
  return 0;
}

}  // namespace

int show_help() {
  if (editor().picker_open) return -1;
  std::string path = help_path();
  FILE *f = std::fopen(path.c_str(), "r");
  if (!f) {
    paint_message(msg(M_HELP_FILE) + " '" + path + "' " + msg(M_NOT_FOUND));
    return 0;
  }
  ScreenServices& s = screen();
  screen_window *w = s.new_window(nullptr, 0, 24, 80, 0, 0);
  if (!w) {
    std::fclose(f);
    return 0;
  }
  s.show_window(w, "");
  s.clear_window(w);
  char line[81];
  int row = 0;
  bool ended = false;
  // Reads at most 79 characters, so a line of 120 characters takes two rows of the window.
  while (std::fgets(line, 80, f)) {
    std::size_t n = std::strlen(line);
    if (n && line[n - 1] == '\n') line[--n] = 0;
    // Rows 0 to 22 hold text; the page is acknowledged only when another line is waiting, so a
    // file of exactly 23 lines pauses just once, at the end.
    if (row == 23) {
      if (!acknowledged()) {
        ended = true;
        break;
      }
      s.clear_window(w);
      row = 0;
    }
    s.print_at(w, kFixedPitch, row++, 0, line);
  }
  // Escape has already closed the help, so it is not asked for again.
  if (!ended) acknowledged();
  s.free_window(w);
  std::fclose(f);
  return 0;
}

void show_source_lines() {
  ScreenServices& s = screen();
  PaintState& ps = paint_state();
  screen_window *w = ps.window;
  if (!w) return;
  s.clear_window(w);
  int row = 0;
  bool broke = false;
  int last_answer = 0;
  int status_row = ps.last_row + 1;
  int prompt_row = status_row - 1;
  for (const std::string& l : line_store().lines) {
    // Counts the line breaks inside the entry but not one that ends it: "a\nb\n" takes two rows.
    int rows = 1;
    for (std::size_t i = 0; i + 1 < l.size(); ++i)
      if (l[i] == '\n') ++rows;
    // An entry is not split between pages: at row 19, one of three rows starts a new page. The
    // test for row > 0 lets an entry taller than a page print without a prompt on an empty one.
    if (row > 0 && row + rows > 21) {
      broke = true;
      s.print_at(w, 0, prompt_row, 0, msg(M_SOURCE_PAGE).c_str());
      int key = input_button(static_cast<model_window *>(w), 0);
      // Enter is kept as 0, so the last page still waits for an acknowledgement; after any other
      // key that goes on, the final wait is left out.
      last_answer = key == KEY_ENTER ? 0 : key;
      if (key == KEY_ESCAPE || key == 'q' || key == 'Q') {
        ps.redraw = true;
        return;
      }
      s.clear_window(w);
      row = 0;
    }
    // Works on a copy, so the stored line keeps its tabs and line ends.
    std::string shown = l;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
    for (char& c : shown)
      if (c == '\t') c = ' ';
    s.print_line_at(w, 0, row, 1, shown.c_str(), static_cast<int>(shown.size()));
    row += rows;
  }
  if (!broke || last_answer == 0) acknowledged();
  ps.redraw = true;
}

void paint_options() {
  PaintState& ps = paint_state();
  EditorState& ed = editor();
  static const char *const kTexts[] = {"- Show Attributesc :", "- Show Pictures    :",
                                       "- Verbose          :", "- Show Length      :"};
  bool now[4] = {ps.show_attributes, ps.show_pictures, ed.verbose, ps.show_lengths};
  dialog_text texts[4];
  dialog_field fields[4];
  char values[4][8];
  for (int i = 0; i < 4; ++i) {
    texts[i].row = static_cast<uint32_t>(i + 1);
    // Column 0: a text at column 1 would reach the answer's first cell.
    texts[i].column = 0;
    texts[i].text = kTexts[i];
    std::snprintf(values[i], sizeof values[i], "%s", now[i] ? "Y" : "N");
    fields[i].row = i + 1;
    fields[i].column = 20;
    fields[i].value = values[i];
    fields[i].width = 6;
    fields[i].input_length = 5;
    // The checked answer is written back into the field, cut to the five characters it accepts; 2
    // reports an answer that check_yes_no refuses.
    fields[i].check = [](char *v) {
      std::string answer = v;
      int r = check_yes_no(answer);
      std::snprintf(v, 6, "%s", answer.c_str());
      return r < 0 ? 2 : 0;
    };
  }
  menu_item buttons[2];
  buttons[0].row = buttons[1].row = 7;
  buttons[0].label = "&Accept";
  buttons[1].label = "&Correct";
  int rc = dialog_form_box(8, 27, -1, -1, msg(M_OPTION_TITLE).c_str(), texts, 4, fields, 4,
                           buttons, 2, 0, correct_form_callback, 1);
  // Escape leaves all four switches as they were, but the window is still drawn again.
  if (rc != KEY_ESCAPE) {
    // Only the first letter counts, and an empty answer means no.
    auto yes = [&](int i) { return values[i][0] == 'Y' || values[i][0] == 'y'; };
    ps.show_attributes = yes(0);
    ps.show_pictures = yes(1);
    ps.show_lengths = yes(3);
    // toggle_verbose_rows flips the switch instead of setting it, so it may run only when the
    // answer differs. Translation mode is left first, which loads the objects again from the lines
    // while the old row count still holds.
    if (yes(2) != ed.verbose) {
      leave_translation_mode();
      toggle_verbose_rows();
      update_work_file(1);
    }
  }
  ps.redraw = true;
  ps.status_redraw = true;
  ed.shown_kind = 0xffff;
}

// Verbose mode gives up one grid row: last_row goes from 22 to 21, and a cursor on row 22 moves up
// to 21. Since last_row is counted up and down, each call must be a real change of mode.
void toggle_verbose_rows() {
  EditorState& ed = editor();
  PaintState& ps = paint_state();
  ed.verbose = !ed.verbose;
  if (!ed.verbose) {
    ++ps.last_row;
  } else {
    --ps.last_row;
    if (ed.row > ps.last_row) ed.row = ps.last_row;
  }
  ps.status_redraw = true;
  ed.shown_kind = 0xffff;
}

// A screen that already has 132 columns or more gets a message and nothing changes. Otherwise the
// window is replaced by a new one, so a pointer to the old window must not be kept across this
// call.
void toggle_wide_mode() {
  ScreenServices& s = screen();
  PaintState& ps = paint_state();
  EditorState& ed = editor();
  int columns = s.state().screen_columns;
  if (columns >= 132) {
    paint_message(msg(M_NO_WIDE_MODE));
    return;
  }
  if (ps.window) s.free_window(ps.window);
  ps.wide = !ps.wide;
  ps.window = s.new_window(nullptr, 0, s.state().screen_rows, ps.wide ? 132 : columns, 0, 0);
  ps.last_column = ps.wide ? 131 : 79;
  ed.status_column = ps.wide ? 99 : 79;
  // Going back from wide mode can leave the cursor beyond the edge: column 100 becomes 79.
  if (ed.column > ps.last_column) ed.column = ps.last_column;
  if (ps.window) s.show_window(ps.window, msg(M_PAINTER_TITLE).c_str());
  ps.status_redraw = true;
  ed.shown_kind = 0xffff;
}

// An edit_painting hook set earlier is kept, while the help hook is replaced whatever it was.
void install_paint_editor() {
  if (!painter_hooks().edit_painting) painter_hooks().edit_painting = edit_painting;
  hot_key_hooks().help = help_hook;
}

}  // namespace kor::korpaint
