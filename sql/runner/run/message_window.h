// korsql's message window: the default window over every screen row but
// the last, titled "KORVEL-SQL - <name>".  Row 0 is kept for the state of
// the run; messages begin at row 2 and scroll: a full window waits for the
// user's acknowledgement and starts again at row 2.  Without the window
// (rows to standard output, HTML output) messages go to standard error.
#pragma once
#include <cstdint>
#include <string>

namespace kor {
struct screen_window;
}  // namespace kor

namespace kor::sql {

inline constexpr int kFirstSqlMessageRow = 2;

// Whether the key input has run out for good (a headless run past its
// script): acknowledgements then answer at once.
using SqlInputEnded = bool (*)();
void set_sql_input_ended(SqlInputEnded probe);
// Every text written in the window also goes to standard error, so that
// a run without a display is never silent.
void set_sql_window_echo(bool on);

void sql_window_open(const std::string& title);
bool sql_window_active();
// The window itself (null without it), the parent of korsql's dialogs.
screen_window *sql_window_handle();
// The window's current row and its last message row.
int sql_window_row();
int sql_window_last_row();
// Text at the cursor, in the window or on standard error; each '\n'
// starts a new line.
void sql_output(const std::string& text);
// A message on a line of its own (a new line, then the text).
void sql_message(const std::string& text);
// A text at a place of the window (nothing without the window).
void sql_window_print_at(int row, int column, std::uint32_t flags, const std::string& text);
// Rows of the window cleared over the columns (0: the full width).
void sql_window_clear(int first_row, int rows, int columns);
// A line of a report at a place of the window, and on standard error as
// a line of its own (there only, without the window).
void sql_window_print_line(int row, int column, const std::string& text);
// An entry field of the width at a place of the window: the length of
// the answer, or a negative key code (-1 also when the keys have run
// out).  Without the window the answer is a line of standard input.
int sql_window_input(int row, int column, int width, std::string& answer);
// Waits for the user's acknowledgement: 0 OK, -1 refused.
int sql_window_acknowledge();
// The root window removed with every window, the message window too
// (also when none was shown).
void sql_window_close();

}  // namespace kor::sql
