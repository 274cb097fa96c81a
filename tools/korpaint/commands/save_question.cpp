// The paint editor's run over one screen and the question that ends it:
// save, drop, or save with one section's statements sorted; and the
// answer check and message box the painter's dialogs share.
#include <cctype>
#include <string>

#include "runtime/base/services/screen.h"
#include "runtime/base/verb_codes.h"
#include "runtime/screen/dialogs.h"
#include "runtime/screen/io.h"
#include "runtime/screen/services.h"
#include "tools/korpaint/source/clause_texts.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/source/objects.h"
#include "tools/korpaint/commands/paint_editor.h"

namespace kor::korpaint {

// The three words fill the format's %s places in a fixed order: enter, or, only. A format may hold
// other text between them but must not ask for more than three strings.
std::string only_these(const char *format) {
  char text[160];
  std::snprintf(text, sizeof text, format, msg(M_ENTER).c_str(), msg(M_OR).c_str(),
                msg(M_ONLY).c_str());
  return text;
}

namespace {

// Uses edit_painting's result codes, 2 for by row and 3 for by column, so save_question can return
// it as it stands.
int session_sort_mode = 2;  // what the sort questions chose

// One character read at a place of the window; 0 for an empty answer,
// a negative key code for a key that ends the question.
int read_answer(screen_window *sw, int row, int column) {
  model_window *w = static_cast<model_window *>(sw);
  for (;;) {
    show_caret(w);
    set_caret_pos(w, row, column);
    int key = input_button(w, 0);
    hide_caret(w);
    if (key == KEY_ENTER || key == ' ') return 0;
    // Other function keys are ignored and the question waits on. Escape, PgUp and escape-all are
    // folded into KEY_ESCAPE, so callers need only test for a negative value.
    if (key < 0 && key != KEY_ESCAPE && key != KEY_PAGE_UP && key != KEY_ESCAPE_ALL) continue;
    if (key < 0) return KEY_ESCAPE;
    char shown[2] = {static_cast<char>(key), 0};
    screen().print_at(sw, 0, row, column, shown);
    return std::toupper(key);
  }
}

// The answers after S: the section's keyword and the order; 0 when Escape
// went back to the first question.
int sort_answers(screen_window *w) {
  ScreenServices& s = screen();
  bool menu = current_entry() && current_entry()->kind == EntryKind::menu;
  for (;;) {
    s.clear_window_area(w, 2, 0, 1, 80, 1);
    s.print_at(w, 0, 2, 2, msg(menu ? M_SORT_MENU : M_SORT_SCREEN).c_str());
    s.print_at(w, 0, 2, 50, msg(M_SORT_BY).c_str());
    int section = read_answer(w, 2, 48);
    if (section < 0) return 0;
    // Enter takes the usual section: options on a menu, ACCEPT on a screen. With no current entry
    // the screen's wording and default are used.
    if (section == 0) section = menu ? 'O' : 'A';
    uint32_t keyword = section == 'D' ? VERB_DISPLAY : section == 'A' ? VERB_ACCEPT
                       : section == 'O' ? VERB_OPTION : 0;
    if (!keyword) {
      show_message(only_these("%s D %s A %s"));
      continue;
    }
    for (;;) {
      int order = read_answer(w, 2, 74);
      // Escape here leaves only the inner loop, so the section is asked again on a cleared row;
      // Escape at the section goes back to the save question.
      if (order < 0) break;
      if (order == 0) order = 'C';
      if (order == 'C' || order == 'R') {
        // Stored only once both answers are valid, so backing out leaves the session's sort
        // keyword as it was.
        session().sort_keyword = keyword;
        session_sort_mode = order == 'C' ? 3 : 2;
        return session_sort_mode;
      }
      show_message(only_these("%s C %s R %s"));
    }
  }
}

// The save question; -1 when Escape asks for the editor again.
int save_question() {
  ScreenServices& s = screen();
  screen_window *w = s.new_window(nullptr, 0, 4, 80, 19, 0);
  // Without a window the question cannot be asked, and the answer is to save, so no changes are
  // lost.
  if (!w) return 1;
  s.show_window(w, "");
  int answer = -1;
  // -1 means no answer yet. A wrong key, or Escape out of the sort questions, clears the window
  // and asks again; Escape at the question itself breaks out and returns the -1.
  while (answer == -1) {
    s.clear_window(w);
    s.print_at(w, 0, 1, 2, msg(M_SAVE_QUESTION).c_str());
    std::string hint = msg(M_SORT_HINT);
    hint.resize(76, ' ');
    s.print_at(w, 0, 2, 2, hint.c_str());
    int key = read_answer(w, 1, 28);
    if (key < 0) break;
    if (key == 0 || key == 'Y') answer = 1;
    else if (key == 'N') answer = 0;
    else if (key == 'S') answer = sort_answers(w) ? session_sort_mode : -1;
    else show_message(only_these("%s Y, N %s S %s"));
  }
  s.free_window(w);
  return answer;
}

// Run on each way out of the editor. With translation off it does nothing, so no redraw is spent.
void leave_translation() {
  if (!paint_state().translation) return;
  leave_translation_mode();
  render_screen(0);
}

}  // namespace

// A blank answer passes unchanged, and the caller supplies the default. " y " becomes "Y"; "yes"
// is refused because text follows the first letter, and the answer is then reset to "Y" for the
// next try.
int check_yes_no(std::string& answer) {
  if (answer.empty() || answer.find_first_not_of(' ') == std::string::npos) return 0;
  std::size_t first = answer.find_first_not_of(' ');
  char c = static_cast<char>(std::toupper(static_cast<unsigned char>(answer[first])));
  if ((c == 'Y' || c == 'N') && answer.find_first_not_of(' ', first + 1) == std::string::npos) {
    answer = std::string(1, c);
    return 0;
  }
  show_message(only_these("%s Y %s N %s"));
  answer.assign(1, 'Y');
  return -1;
}

void show_message(const std::string& text) {
  message_box(msg(M_MESSAGE_BOX).c_str(), text.c_str());
}

int edit_painting() {
  EditorState& ed = editor();
  PaintState& ps = paint_state();
  // Only the verbose rows and the status column, which follows wide mode, carry over from one
  // screen to the next; all other editor state starts afresh.
  bool verbose = ed.verbose;
  int status_column = ed.status_column;
  ed = EditorState{};
  ed.verbose = verbose, ed.status_column = status_column;
  ps.translation = false;
  const PaintSession& s = session();
  std::size_t next = static_cast<std::size_t>(s.current) + 1;
  // Taken before any editing, as the place to which the next screen's header must return. It is 0
  // for the last screen, where nothing follows that could need moving.
  int next_header = next < s.screens.size() ? s.screens[next].line : 0;
  // Undoes the shift of the following lines when the painting is dropped. The saving exits skip
  // it, since they keep the changed lines.
  auto put_back_lines = [&] {
    if (session().lines_moved && next_header)
      shift_screen_lines(session().current, next_header, 0);
  };
  render_screen(0);
  ps.status_redraw = true;
  show_key_help();
  for (;;) {
    int ended = paint_command_loop();
    if (!ed.changed) {
      leave_translation();
      put_back_lines();
      return 0;
    }
    // ZZ saves without asking. This comes after the test for changes, so ZZ on an untouched screen
    // still returns 0.
    if (ended == 1) {
      leave_translation();
      return 1;
    }
    int answer = save_question();
    if (answer >= 1) {
      leave_translation();
      return answer;
    }
    if (answer == 0) {
      leave_translation();
      put_back_lines();
      return 0;
    }
    // The question's window covered part of the painting, so all of it is drawn again. The shown
    // kind is set to a value that stands for none, so the status row is described afresh.
    render_screen(0);
    ps.status_redraw = true;
    ed.shown_kind = 0xffff;
    show_key_help();
  }
}

}  // namespace kor::korpaint
