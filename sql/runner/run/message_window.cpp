// The message window: its rows, scrolling by pages, acknowledgements and
// the echo of its texts on standard error.
#include "sql/runner/run/message_window.h"

#include <algorithm>
#include <cstdio>

#include "runtime/base/services/screen.h"
#include "runtime/screen/model.h"

namespace kor::sql {

namespace {

struct Window {
  screen_window *w = nullptr;
  int row = kFirstSqlMessageRow - 1;  // the first message starts a new line
  int column = 0;
  bool echo = false;
  bool echo_open = false;  // the echo's current line has text
  SqlInputEnded input_ended = nullptr;
};

Window win;

void echo(const std::string& text) {
  if (text.empty() || (win.w && !win.echo)) return;
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  win.echo_open = text.back() != '\n';
}

// The echo's line ended before a wait and at the end, so that what the
// window shows stands on lines of its own.
void end_echo_line() {
  if (win.w && win.echo_open) echo("\n");
}

// Rows cleared over the widest a text may run (past the window's width:
// only objects that lie wholly inside are removed).
constexpr int kWidestText = 255;

void clear_rows(int first, int count) {
  screen().clear_window_area(win.w, first, 0, count, kWidestText, 1);
}

void clear_message_rows() {
  clear_rows(kFirstSqlMessageRow, sql_window_last_row() - kFirstSqlMessageRow + 1);
}

void new_line() {
  win.column = 0;
  if (!win.w || ++win.row <= sql_window_last_row()) return;
  sql_window_acknowledge();
  clear_message_rows();
  win.row = kFirstSqlMessageRow;
}

void put(const std::string& piece) {
  if (piece.empty()) return;
  if (win.w) {
    win.row = std::max(win.row, kFirstSqlMessageRow);
    screen().print_at(win.w, 0, win.row, win.column, piece.c_str());
    win.column += static_cast<int>(piece.size());
  }
}

}  // namespace

screen_window *sql_window_handle() { return win.w; }

void set_sql_input_ended(SqlInputEnded probe) { win.input_ended = probe; }
void set_sql_window_echo(bool on) { win.echo = on; }

void sql_window_open(const std::string& title) {
  screen().init_root_window();
  model_window *w = default_window(title.c_str());
  if (!w) return;
  screen().show_window(w, title.c_str());
  win.w = w;
  clear_rows(0, 1);
  win.row = kFirstSqlMessageRow - 1;
  win.column = 0;
}

bool sql_window_active() { return win.w != nullptr; }
int sql_window_row() { return win.row; }
// The last row keeps the acknowledge button.
int sql_window_last_row() { return win.w ? win.w->height - 2 : 0; }

void sql_output(const std::string& text) {
  echo(text);
  std::size_t from = 0;
  for (;;) {
    std::size_t nl = text.find('\n', from);
    put(text.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
    if (nl == std::string::npos) break;
    new_line();
    from = nl + 1;
  }
}

void sql_message(const std::string& text) { sql_output("\n" + text); }

void sql_window_print_at(int row, int column, std::uint32_t flags, const std::string& text) {
  if (!win.w) return;
  echo(text);
  screen().print_at(win.w, flags, row, column, text.c_str());
  win.row = row;
  win.column = column + static_cast<int>(text.size());
}

void sql_window_clear(int first_row, int rows, int columns) {
  if (win.w) screen().clear_window_area(win.w, first_row, 0, rows, columns > 0 ? columns : kWidestText, 1);
}

void sql_window_print_line(int row, int column, const std::string& text) {
  if (!win.w || win.echo) {
    std::fputs(((win.echo_open ? "\n" : "") + text + "\n").c_str(), stderr);
    std::fflush(stderr);
    win.echo_open = false;
  }
  if (!win.w) return;
  screen().print_at(win.w, 0, row, column, text.c_str());
  win.row = row;
  win.column = column + static_cast<int>(text.size());
}

int sql_window_input(int row, int column, int width, std::string& answer) {
  answer.clear();
  if (!win.w) {
    char line[256];
    if (!std::fgets(line, sizeof line, stdin)) return -1;
    answer = line;
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    answer.resize(std::min<std::size_t>(answer.size(), static_cast<std::size_t>(width)));
    return static_cast<int>(answer.size());
  }
  end_echo_line();
  if (win.input_ended && win.input_ended()) return -1;
  std::string buffer(static_cast<std::size_t>(width) + 1, '\0');
  int n = screen().input_at(win.w, 0, row, column, buffer.data(), width);
  if (n < 0) return n;
  answer = buffer.c_str();
  win.row = row;
  win.column = column + width;
  return n;
}

int sql_window_acknowledge() {
  if (!win.w) return 0;
  end_echo_line();
  if (win.input_ended && win.input_ended()) return 0;
  int answer = screen().wait_acknowledge(win.w);
  return answer == -1 ? -1 : 0;
}

void sql_window_close() {
  end_echo_line();
  win.w = nullptr;
  screen().free_root_window();
}

}  // namespace kor::sql
