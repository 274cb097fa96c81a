// korcmp's message window (window mode, without -l): the window "KORCMP"
// with the release title boxed on row 0 and the program's path after it,
// the messages on rows 4 to 22 page by page, and the acknowledgements the
// user gives.  Everything goes through the screen services, so any front
// end (or a test's double) shows it.
#pragma once
#include <string>

namespace kor {

inline constexpr int kFirstMessageRow = 4;
inline constexpr int kLastMessageRow = 22;
// The window is at most this wide.
inline constexpr int kMessageWindowColumns = 100;

// Whether the screen's key input has run out for good (a headless run at
// the end of its keys): acknowledgements then answer OK at once.
using InputEndedProbe = bool (*)();
void set_input_ended_probe(InputEndedProbe probe);
// Each line written in the window also goes to standard error (a run
// without a display is never silent).
void set_window_echo(bool on);

// Whether messages go to the window (it is made on first use).
bool window_active();
// Window mode on: the root window and the message window, cleared, with
// the release title on row 0.
void window_open();
// A new source file: the message rows cleared and "Program : <path>"
// after the title; the next message goes on row 4.
void window_show_program(const std::string& path);
// Text at the window's cursor; each '\n' starts a new message row.
void window_print(const std::string& text);
// The next message row; past row 22 the user acknowledges the page and
// the rows are cleared.  A cancel while the file being compiled has
// errors abandons that file (compiler_exit(-1)).
void window_newline();
// Starts a new page unless at least rows message rows are left.
void window_need_rows(int rows);
// The written part of the current row to standard error (echo on).
void window_flush();
// The acknowledge button of the window: 0 OK, -1 cancel, -5 help.  Once
// the key input has run out it answers 0 without waiting.
int window_acknowledge();
// The pending message shown before a file; -1 when the user cancelled it.
int window_flush_pending();
// The windows freed (end of the run).
void window_close();

}  // namespace kor
