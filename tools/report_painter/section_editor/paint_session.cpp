// A painting session: the selected sections loaded into the line store,
// their picture built, the editor run over it, and the new text saved
// whole (or dropped); and the round trip of a statement range through
// the external editor.
#include <unistd.h>

#include "runtime/base/services/screen.h"
#include "runtime/screen/io.h"
#include "tools/report_painter/run/alloc_list.h"
#include "tools/report_painter/source/line_store.h"
#include "tools/report_painter/main_screen/main_screen.h"
#include "tools/report_painter/run/messages.h"
#include "tools/report_painter/run/painter.h"
#include "tools/report_painter/section_editor/section_editor.h"
#include "tools/report_painter/section_editor/section_model.h"
#include "tools/report_painter/source/source_rewrite.h"
#include "tools/report_painter/source/statement_parser.h"

namespace kor::rpaint {

namespace {

// Runs painting sessions and replaces statement lines through the external editor. A session marks
// the allocation list, loads the report, builds the chosen sections, lets the user edit them, and
// then either writes the section back or frees everything since the mark. The section model's
// tables point into those records, so they are emptied before the records go. The editor round
// trip works on the line store instead, and replaces its lines only after every file step and size
// check has passed.
constexpr int kEditorRoomWarning = 20;

// Frees what the session allocated; the tables pointed into it.
void release_session() {
  SectionModel& m = section_model();
  m.texts.clear();
  m.exprs.clear();
  m.skips.clear();
  alloc_list_release(painter().session_mark);
  // alloc_list_release merely lowers the mark, 5 to 4, which would still be a valid position; -1
  // turns a further release into a no-op.
  painter().session_mark = -1;
}

void discard_session() {
  release_session();
  remove_work_files(false);
}

// A width toggle closes the window and opens another at the other width, 80 or 132, dropping that
// round's result. If no window can be had, the 0 makes paint_section discard the session.
int run_editor_window() {
  EditorState& e = editor();
  for (;;) {
    if (e.screen_setting == 0) e.screen_setting = screen_state().screen_columns >= 132 ? 132 : 80;
    model_window *w = new_window(nullptr, WIN_TITLED, 23, e.screen_setting, 0, 0);
    if (!w) {
      show(msg(M_NO_WINDOW));
      return 0;
    }
    show_window(w, msg(M_PAINTER_TITLE).c_str());
    int result = edit_section(w);
    free_window(w);
    e.window = nullptr;
    if (!e.width_toggled) return result;
    e.screen_setting = e.screen_setting == 80 ? 132 : 80;
  }
}

bool write_file(WorkFile which, const std::string& text) {
  int fd = open_work_file(which);
  // A failed write leaves the descriptor and path in the work file's state; the callers'
  // reopen_failed closes and removes it.
  if (fd < 0 || !write_all(fd, text)) return false;
  close(fd);
  // Marks the descriptor as closed so that drop does not close it a second time; the path stays
  // for reading back and removal.
  work_file(which).fd = -1;
  return true;
}

// Joins the lines from `from` up to but not including `to`, with nothing put between them.
std::string store_lines(int from, int to) {
  std::string text;
  const LineStore& store = line_store();
  for (int i = from; i < to; ++i) text += store.lines[static_cast<std::size_t>(i)];
  return text;
}

void reopen_failed() {
  clear_message_line();
  show(msg(M_CANT_REOPEN_TEMP));
  remove_work_files(true);
}

}  // namespace

int paint_section(int mode) {
  PainterState& p = painter();
  const int kept_index = p.section_index, kept_count = p.section_count;
  editor().paint_mode = mode;
  for (;;) {
    // Taken before the load, so that the release also covers what the load registers.
    p.session_mark = alloc_list_mark();
    if (!load_report()) {
      release_session();
      return -1;
    }
    p.main_screen_redraw = true;
    parse_state().report_mode = mode == 5 ? 0 : 1;
    int built = load_report_section();
    parse_state().report_mode = 0;
    if (!built) {
      discard_session();
      return 0;
    }
    editor().section_changed = false;
    int result = 0;
    if (mode == 5)
      build_background_image();
    else
      result = run_editor_window();
    // 1 saves and ends, 66 saves and paints again, 65 drops the changes and paints again; other
    // results, including the 0 of mode 5, drop the session and end.
    if (result == 1 || result == 66) {
      section_model().texts.clear();
      section_model().exprs.clear();
      section_model().skips.clear();
      write_back_section();  // the reparse frees the session's records with its own
      // The marked records are gone, so a later release by the old index would cut into newer
      // ones.
      p.session_mark = -1;
    } else {
      discard_session();
    }
    p.main_screen_redraw = true;
    if (result != 65 && result != 66) return 1;
    // The next pass must load the same sections the caller selected.
    p.section_index = kept_index;
    p.section_count = kept_count;
  }
}

// Replaces the current statement's lines with what the editor leaves in a file, then splits the
// whole text afresh and reloads the section. With plain no editor runs: the empty range 0 to 0
// makes the joined text the entire store. Returns 1 once the store is replaced, 0 with its lines
// untouched.
int edit_lines_in_editor(bool plain) {
  PainterState& p = painter();
  SectionModel& m = section_model();
  LineStore& store = line_store();
  int first = plain ? 0 : m.stmt_line;
  int end = plain ? 0 : std::min(m.extent_end, store.line_count());
  std::vector<std::string> edited;
  if (!plain) {
    // The replaced lines give their room back: 10 free lines and a range of 5 allow 15 edited
    // lines.
    int room = kLineStoreMax - store.line_count(), allowed = room + (end - first);
    if (room <= kEditorRoomWarning)
      show(msg(M_SAVE_WARN_ONLY) + " '" + std::to_string(room) + "' " + msg(M_LINES_CAN_BE_ADDED));
    if (!write_file(WorkFile::editor_in, store_lines(first, end))) {
      reopen_failed();
      return 0;
    }
    // A copy, since the message below still needs the name after the work file's path is cleared.
    const std::string path = work_file(WorkFile::editor_in).path;
    run_child({p.editor_command, path});
    p.main_screen_redraw = true;
    std::string text;
    if (!read_all(path, text)) {
      reopen_failed();
      return 0;
    }
    edited = split_lines(text);
    if (static_cast<int>(edited.size()) > allowed) {
      // The store stays; the editor's file is kept so that nothing typed is lost.
      work_file(WorkFile::editor_in).path.clear();
      clear_message_line();
      show(msg(M_EDITOR_TOO_MANY) + " '" + path + "'");
      editor().message_shown = true;
      return 0;
    }
    unlink(path.c_str());
    work_file(WorkFile::editor_in).path.clear();
  }
  std::string whole = store_lines(0, first);
  for (const std::string& line : edited) whole += line;
  whole += store_lines(end, store.line_count());
  if (!write_file(WorkFile::editor_out, whole)) {
    reopen_failed();
    return 0;
  }
  std::string back;
  const std::string out_path = work_file(WorkFile::editor_out).path;
  if (!read_all(out_path, back)) {
    reopen_failed();
    return 0;
  }
  unlink(out_path.c_str());
  work_file(WorkFile::editor_out).path.clear();
  std::vector<std::string> lines = split_lines(back);
  if (static_cast<int>(lines.size()) > kLineStoreMax) {
    // Splitting would pass the store's room: the joined lines stay, still valid text.
    clear_message_line();
    show(msg(M_SCREEN_TOO_MANY));
    editor().message_shown = true;
    return 0;
  }
  store.lines = std::move(lines);
  parse_state().report_mode = 2;
  load_report_section();
  parse_state().report_mode = 0;
  editor().redraw_level = 2;
  return 1;
}

}  // namespace kor::rpaint
