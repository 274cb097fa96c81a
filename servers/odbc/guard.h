// The error text and the protected point of the ODBC server.  The fatal
// reports of the shared runtime, data-access and compiler code write
// their text into the error text; while a step runs under the protected
// point they then throw back to it (the step fails and the request is
// answered with the text), else the process ends with -1.
#pragma once
#include <cstddef>
#include <functional>

namespace kor::odbc {

inline constexpr size_t kErrorTextMax = 200;

// The text of the last fatal report ("" when none).
const char *error_text();
void set_error_text(const char *text);
void clear_error_text();

// What a fatal report throws to the active protected point.
struct protected_return {};

// Runs the step under the protected point: true when it ran through,
// false when a fatal report or an exit request came back to the point.
bool run_protected(const std::function<void()>& step);
bool protected_active();

// Keeps the text; throws to the protected point when it is active, else
// ends the process with tidy_up(-1).
[[noreturn]] void fatal_text(const char *text);

// Puts the server's versions of the fatal reports in place of the framed
// windows and the error log, and the exit routine in place of the
// program's end.
void install_fatal_reports();

}  // namespace kor::odbc
