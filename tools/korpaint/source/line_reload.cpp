// The screen's lines written out and read back: the reload after a
// rewrite (through P4), the statement handed to the external editor
// (through P3), and the one-level undo copy (P5).  Lines keep every byte
// they had; a line longer than the line store takes is refused and the
// text stays as it was.
#include <unistd.h>

#include <cerrno>

#include "runtime/base/os/fd_write.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/text/text_helpers.h"
#include "tools/korpaint/source/clause_texts.h"
#include "tools/korpaint/run/file_copy.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/source/objects.h"
#include "tools/korpaint/commands/paint_editor.h"

namespace kor::korpaint {

namespace {

using Lines = std::vector<std::string>;

bool write_lines(int fd, const Lines& lines, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < lines.size(); ++i)
    if (write_all(fd, lines[i].data(), lines[i].size()) < 0) return false;
  return true;
}

// A file's lines, each with its newline when it had one; false after
// "Line is too long".
bool split_lines(const std::string& bytes, Lines& out) {
  out.clear();
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t nl = bytes.find('\n', at);
    std::size_t end = nl == std::string::npos ? bytes.size() : nl + 1;
    std::string line = bytes.substr(at, end - at);
    std::size_t shown = line.size();
    if (shown && line[shown - 1] == '\n') --shown;
    if (shown && line[shown - 1] == '\r') --shown;
    if (shown > kLineMax) {
      show(msg(M_LINE_TOO_LONG));
      return false;
    }
    out.push_back(std::move(line));
    at = end;
  }
  return true;
}

void cant_open(Temp t) {
  show(msg(M_CANT_OPEN_TEMP) + " '" + temp_path(t) + "' -" + msg(M_ERROR) + " " +
       std::string(num_text(static_cast<unsigned>(errno)).view()));
}

// Reads a temporary file back into the line store; false leaves the
// store as it was.
bool load_from(Temp t) {
  int fd = open_for_reading(temp_path(t));
  if (fd < 0) {
    show(msg(M_CANT_REOPEN_TEMP));
    return false;
  }
  close(fd);
  Lines lines;
  if (!split_lines(file_bytes(temp_path(t)), lines)) return false;
  line_store().lines = std::move(lines);
  return true;
}

// Runs the editor on the lines [first, end) through P3; false when the
// text was left unchanged.
bool edited_statement(std::size_t first, std::size_t end, Lines& edited) {
  const Lines& lines = line_store().lines;
  int p3 = create_temp(Temp::p3);
  if (p3 < 0) {
    cant_open(Temp::p3);
    return false;
  }
  bool ok = write_lines(p3, lines, first, end);
  close_temp(Temp::p3);
  std::string path = temp_path(Temp::p3);
  FileStamp before = stamp_of(path);
  std::string bytes = file_bytes(path);
  bool changed = ok && run_editor(path) &&
                 (stamp_of(path) != before || file_bytes(path) != bytes);
  bool taken = changed && split_lines(file_bytes(path), edited);
  remove_temp(Temp::p3);
  return taken;
}

}  // namespace

EditorState& editor() {
  static EditorState e;
  return e;
}

void reload_screen_objects() {
  PassState& p = pass();
  LoadMode mode = p.mode;
  p.mode = LoadMode::reload;
  load_screen_objects();
  p.mode = mode;
  reapply_translations();
  paint_state().redraw = true;
  session().screen_changed = true;
}

int update_work_file(int flag) {
  Lines& lines = line_store().lines;
  std::size_t first = 0, end = 0;
  Lines edited;
  if (flag == 0) {
    const PassState& p = pass();
    bool whole = editor().kind == 0;
    first = whole ? 0 : static_cast<std::size_t>(std::max(p.stmt_first_line, 0));
    end = whole ? lines.size()
                : std::min(lines.size(), first + static_cast<std::size_t>(
                                                     std::max(p.stmt_line_count, 1)));
    if (!edited_statement(first, end, edited)) {
      screen().clear_message_line();
      return 1;
    }
  }
  int p4 = create_temp(Temp::p4);
  if (p4 < 0) {
    cant_open(Temp::p4);
    return 0;
  }
  bool ok = true;
  if (flag == 0) ok = write_lines(p4, lines, 0, first) && write_lines(p4, edited, 0, edited.size());
  ok = ok && write_lines(p4, lines, flag == 0 ? end : 0, lines.size());
  close_temp(Temp::p4);
  if (!ok) {
    cant_open(Temp::p4);
    remove_temp(Temp::p4);
    return 0;
  }
  bool loaded = load_from(Temp::p4);
  remove_temp(Temp::p4);
  if (!loaded) return 0;
  if (flag == 0) {
    int moved = static_cast<int>(edited.size()) - static_cast<int>(end - first);
    if (moved > 0) shift_screen_lines(session().current, moved, 1);
    if (moved < 0) shift_screen_lines(session().current, -moved, -1);
    files().work_written = true;
    editor().changed = true;
    screen().clear_message_line();
  }
  reload_screen_objects();
  return 1;
}

int save_undo_copy() {
  EditorState& ed = editor();
  const PaintSession& s = session();
  std::size_t next = static_cast<std::size_t>(s.current) + 1;
  ed.undo_next_header = next < s.screens.size() ? s.screens[next].line : 0;
  int p5 = create_temp(Temp::p5);
  if (p5 < 0) {
    cant_open(Temp::p5);
    return 0;
  }
  const Lines& lines = line_store().lines;
  bool ok = write_lines(p5, lines, 0, lines.size());
  close_temp(Temp::p5);
  if (!ok) {
    cant_open(Temp::p5);
    remove_temp(Temp::p5);
    return 0;
  }
  ed.undo_present = true;
  return 1;
}

int undo_last_change() {
  EditorState& ed = editor();
  if (!ed.undo_present) return 0;
  if (!load_from(Temp::p5)) return 0;
  if (ed.undo_next_header) shift_screen_lines(session().current, ed.undo_next_header, 0);
  remove_temp(Temp::p5);
  reload_screen_objects();
  ed.changed = true;
  ed.undo_present = false;
  return 1;
}

}  // namespace kor::korpaint
