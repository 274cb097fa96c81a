// One screen's text: cut out of the work file (the lines before it into
// P2, its own lines into the line store or P1) and put back (the new text
// into P2, then the rest of the work file, then P2 over the work file).
// Lines are copied with every byte they had: a CR before the newline, a
// last line without one, any length.
#include <unistd.h>

#include <cerrno>
#include <new>

#include "runtime/base/os/fd_write.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/text/text_helpers.h"
#include "runtime/base/verb_codes.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/run/painter.h"
#include "tools/paintkit/scanner.h"

namespace kor::korpaint {

namespace {

bool p2_failed = false;

// The next line of the work file, as it stands in the file.
bool read_work_line(std::string& line) {
  if (paint::read_src_line() == 0) return false;
  ++paint::scan_state().file_lines;
  line = paint::scan_state().buffer;
  return true;
}

// The characters of a line without its newline and a CR before it.
std::size_t shown_length(const std::string& line) {
  std::size_t n = line.size();
  if (n && line[n - 1] == '\n') --n;
  if (n && line[n - 1] == '\r') --n;
  return n;
}

// The header line of the screen after the current one, 0 for the last.
int next_header_line() {
  const PaintSession& s = session();
  std::size_t next = static_cast<std::size_t>(s.current) + 1;
  return next < s.screens.size() ? s.screens[next].line : 0;
}

// Copies the lines before the current screen to P2; false when the work
// file ends before the screen's header line.
bool copy_lines_before() {
  int header = session().screens[static_cast<std::size_t>(session().current)].line;
  std::string line;
  for (int n = 1; n < header; ++n) {
    if (!read_work_line(line)) return false;
    write_p2(line);
  }
  return true;
}

// Reads the screen's own lines, from its header line up to the next
// screen's, handing each to `take` (false stops with a failure).
template <typename Take>
bool read_screen_lines(Take take) {
  int next = next_header_line();
  PaintSession& s = session();
  s.place_saved = false;
  std::string line;
  int n = s.screens[static_cast<std::size_t>(s.current)].line;
  bool any = false;
  for (; next == 0 || n < next; ++n) {
    if (!read_work_line(line)) break;
    any = true;
    if (!take(line)) return false;
  }
  if (next != 0) {
    s.place = paint::save_read_place();
    s.place_saved = true;
  }
  return any;
}

bool has_current_screen() {
  const PaintSession& s = session();
  return s.current >= 0 && static_cast<std::size_t>(s.current) < s.screens.size();
}

void abandon_p2() {
  close_temp(Temp::p2);
  remove_temp(Temp::p2);
}

}  // namespace

bool write_p2(const std::string& bytes) {
  int fd = files().temp_fd[static_cast<int>(Temp::p2)];
  if (p2_failed || fd < 0 || write_all(fd, bytes.data(), bytes.size()) < 0) p2_failed = true;
  return !p2_failed;
}

void mark_p2_failed() { p2_failed = true; }

int load_screen_text() {
  p2_failed = false;
  if (!has_current_screen()) return 0;
  if (create_temp(Temp::p2) < 0) {
    show(msg(M_CANT_CREATE_TEMP));
    return 0;
  }
  open_source_scan();
  LineStore& store = line_store();
  store.lines.clear();
  int refused = 0;  // the message that refuses the screen
  bool loaded = copy_lines_before() && read_screen_lines([&](const std::string& line) {
    if (shown_length(line) > kLineMax) {
      refused = M_LINE_TOO_LONG;
      return false;
    }
    try {
      store.lines.push_back(line);
    } catch (const std::bad_alloc&) {
      // A screen loaded in part would be written back without its tail.
      refused = M_MEMORY_FULL;
      return false;
    }
    return true;
  });
  if (!loaded) {
    show(msg(refused ? refused : M_ERROR_LOADING_TEXT));
    store.lines.clear();
    abandon_p2();
    return 0;
  }
  return 1;
}

int extract_screen_text() {
  p2_failed = false;
  if (!has_current_screen()) return 0;
  int p1 = create_temp(Temp::p1);
  if (p1 < 0) {
    show(msg(M_CANT_CREATE_WORK) + " '" + temp_path(Temp::p1) + "' - " + msg(M_ERROR) + " " +
         std::string(num_text(static_cast<unsigned>(errno)).view()));
    return 0;
  }
  if (create_temp(Temp::p2) < 0) {
    show(msg(M_CANT_CREATE_TEMP) + " '" + temp_path(Temp::p2) + "' - " + msg(M_ERROR) + " " +
         std::string(num_text(static_cast<unsigned>(errno)).view()));
    remove_temp(Temp::p1);
    return 0;
  }
  open_source_scan();
  bool p1_ok = true;
  bool loaded = copy_lines_before() && read_screen_lines([&](const std::string& line) {
    p1_ok = p1_ok && write_all(p1, line.data(), line.size()) == 0;
    return true;
  });
  close_temp(Temp::p1);
  if (!loaded || !p1_ok || p2_failed) {
    show(msg(loaded ? M_CANT_CREATE_WORK : M_ERROR_LOADING_WORK));
    remove_temp(Temp::p1);
    abandon_p2();
    return 0;
  }
  return 1;
}

void write_back_screen(int mode) {
  if (mode == 2 || mode == 3) {
    write_sorted_screen(static_cast<SortMode>(mode), session().sort_keyword);
  } else {
    for (const std::string& line : line_store().lines) write_p2(line);
  }
  session().screen_changed = true;
  copy_rest_of_work_file();
}

void copy_rest_of_work_file() {
  PaintSession& s = session();
  if (s.place_saved) {
    paint::restore_read_place(s.place);
    std::string line;
    while (read_work_line(line)) write_p2(line);
    s.place_saved = false;
  }
  if (p2_failed) {
    // Nothing of the new text reaches the work file: it keeps the old one.
    show(msg(M_CANT_CREATE_TEMP) + " '" + temp_path(Temp::p2) + "'");
    abandon_p2();
    p2_failed = false;
    open_source_scan();
    return;
  }
  replace_work_file();
}

std::string text_span(int from_line, int from_column, int to_line, int to_column) {
  const std::vector<std::string>& lines = line_store().lines;
  int count = static_cast<int>(lines.size());
  std::string out;
  for (int i = std::max(from_line, 0); i <= to_line && i < count; ++i) {
    const std::string& l = lines[static_cast<std::size_t>(i)];
    std::size_t start = i == from_line ? std::min<std::size_t>(from_column, l.size()) : 0;
    std::size_t end = i == to_line ? std::min<std::size_t>(to_column, l.size()) : l.size();
    if (end > start) out.append(l, start, end - start);
  }
  return out;
}

int paint_screen() {
  PaintSession& s = session();
  PainterHooks& h = painter_hooks();
  if (!has_current_screen()) return -1;
  s.screen_changed = false;
  if (!load_screen_text()) return -1;
  int loaded = h.load_screen_objects ? h.load_screen_objects(s.display_only) : 1;
  if (!loaded) {
    line_store().lines.clear();
    abandon_p2();
    return 0;
  }
  int answer = 0;
  if (!s.display_only && h.edit_painting) answer = h.edit_painting();
  if (answer >= 1 && answer <= 3) {
    ScreenServices& sc = screen();
    screen_window *w = sc.new_window(nullptr, 0, 4, 30, -1, -1);
    if (w) {
      sc.show_window(w, "");
      sc.print_at(w, 0, 1, 1, msg(M_UPDATING).c_str());
    }
    write_back_screen(answer);
    if (w) sc.free_window(w);
    return 1;
  }
  line_store().lines.clear();
  abandon_p2();
  return 1;
}

}  // namespace kor::korpaint
