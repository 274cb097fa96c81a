// How the pieces that korsql, korlst and korrpt share (the external sort
// and the extraction file's writer and readers) show a fatal message and
// end the program that links them: each program names its own message
// line and its own prog_exit once at its start.
#pragma once
#include <string>

namespace kor::sql {

using runner_message_fn = void (*)(const std::string& text);
using runner_exit_fn = void (*)(int status);  // never returns

// The program's message line and end; the defaults write to standard
// error and exit with the status.
void set_runner_end(runner_message_fn message, runner_exit_fn exit);

// Shows the text in the program's message line.
void runner_message(const std::string& text);
// The text, then the program's end with the status.
[[noreturn]] void runner_fail(const std::string& text, int status = -1);
[[noreturn]] void runner_exit(int status);
// A work file's failure: "<what> '<name>' (errno=<n>)" and the end with -1.
[[noreturn]] void work_file_fail(const char *what, const std::string& name, int err);

}  // namespace kor::sql
