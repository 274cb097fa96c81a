// The message window of window mode: its title, the message rows and
// their paging, the acknowledgements, and the echo of every written line
// on standard error.
#include "compiler/driver/window.h"

#include <algorithm>
#include <cstdio>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/driver.h"
#include "compiler/driver/recovery.h"
#include "runtime/base/services/screen.h"

namespace kor {

namespace {

// A framed text: the title's box.
constexpr std::uint32_t kFramedText = 0x1;

struct MessageWindow {
  screen_window *window = nullptr;
  bool active = false;
  int row = kFirstMessageRow - 1;
  int column = 0;
  std::string line;        // the current row's text, for the echo
  std::size_t echoed = 0;  // how much of it went to standard error
  bool echo_ended = false;  // and that part was ended with a newline
  bool echo = false;
  InputEndedProbe input_ended = nullptr;
};

MessageWindow win;

// The release text without its what-marker and blanks, and " Compiler".
std::string title_text() {
  std::string r = kReleaseString;
  std::size_t at = r.find_first_not_of("@(#) ");
  return (at == std::string::npos ? r : r.substr(at)) + " Compiler";
}

bool input_ended() { return win.input_ended && win.input_ended(); }

// The rest of the current row to standard error; a row ends with one
// newline, also when it was ended early (before a wait).
void echo_rest(bool end_of_line) {
  if (!win.echo) return;
  bool more = win.echoed < win.line.size();
  if (more) std::fputs(win.line.c_str() + win.echoed, stderr);
  if (end_of_line && (more || !win.echo_ended)) std::fputc('\n', stderr);
  win.echo_ended = end_of_line;
  std::fflush(stderr);
  win.echoed = win.line.size();
}

// A row's text so far ended on standard error before a wait.
void echo_before_wait() {
  if (win.echo && !win.line.empty()) echo_rest(true);
}

void clear_message_rows() {
  if (!win.window) return;
  screen().clear_window_area(win.window, kFirstMessageRow, 0,
                             kLastMessageRow - kFirstMessageRow + 1, win.window->width, 1);
}

// The message row moves on; the line echoed so far is ended.
void next_row() {
  echo_rest(true);
  win.line.clear();
  win.echoed = 0;
  win.echo_ended = false;
  win.column = 0;
  if (++win.row <= kLastMessageRow) {
    win.row = std::max(win.row, kFirstMessageRow);
    return;
  }
  int answer = window_acknowledge();
  clear_message_rows();
  win.row = kFirstMessageRow;
  if (answer == -1 && diag.error_count > 0 && compile_phase != CompilePhase::idle)
    compiler_exit(-1);
}

// A page of its own: the row written so far ended, the message rows
// cleared, the next message on the first message row.
void new_page() {
  echo_rest(!win.line.empty());
  win.line.clear();
  win.echoed = 0;
  win.echo_ended = false;
  clear_message_rows();
  win.row = kFirstMessageRow - 1;
  win.column = 0;
}

}  // namespace

void set_input_ended_probe(InputEndedProbe probe) { win.input_ended = probe; }
void set_window_echo(bool on) { win.echo = on; }
bool window_active() { return win.active; }

void window_open() {
  ScreenServices& s = screen();
  win.active = true;
  if (!win.window) {
    s.init_root_window();
    int rows = std::max<int>(s.state().screen_rows - 1, 1);
    int columns = std::min<int>(s.state().screen_columns, kMessageWindowColumns);
    win.window = s.new_window(nullptr, 0, rows, columns, 0, 0);
    if (win.window) s.show_window(win.window, "KORCMP");
  }
  if (!win.window) return;
  s.clear_window(win.window);
  s.print_at(win.window, kFramedText, 0, 0, title_text().c_str());
  win.row = kFirstMessageRow - 1;
  win.column = 0;
}

void window_show_program(const std::string& path) {
  if (!win.active) window_open();
  new_page();
  std::string text = "Program : " + path;
  int column = static_cast<int>(title_text().size()) + 3;
  if (win.window) {
    screen().clear_window_area(win.window, 0, column, 1, win.window->width - column, 1);
    screen().print_at(win.window, 0, 0, column, text.c_str());
  }
  if (win.echo) {
    std::fprintf(stderr, "%s\n%s\n", title_text().c_str(), text.c_str());
    std::fflush(stderr);
  }
}

void window_print(const std::string& text) {
  if (!win.active) window_open();
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t nl = text.find('\n', from);
    std::string piece = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
    if (!piece.empty()) {
      if (win.window)
        screen().print_at(win.window, 0, std::max(win.row, kFirstMessageRow), win.column,
                          piece.c_str());
      win.column += static_cast<int>(piece.size());
      win.line += piece;
    }
    if (nl == std::string::npos) break;
    next_row();
    from = nl + 1;
  }
}

void window_newline() {
  if (!win.active) window_open();
  next_row();
}

void window_need_rows(int rows) {
  if (!win.active) window_open();
  if (kLastMessageRow - win.row >= rows) return;
  window_acknowledge();
  new_page();
}

void window_flush() { echo_rest(false); }

int window_acknowledge() {
  echo_before_wait();
  if (input_ended()) return 0;
  int answer = screen().wait_acknowledge(win.window);
  if (answer == -1 && input_ended()) return 0;
  return answer;
}

int window_flush_pending() {
  if (input_ended()) {
    screen().clear_message_line();
    return 0;
  }
  return screen().flush_message_line() < 0 ? -1 : 0;
}

void window_close() {
  echo_rest(!win.line.empty());
  if (win.window) screen().free_window(win.window);
  if (win.active) screen().free_root_window();
  MessageWindow fresh;
  fresh.echo = win.echo;
  fresh.input_ended = win.input_ended;
  win = fresh;
}

}  // namespace kor
