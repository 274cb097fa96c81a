// The shared pieces' way out, set by the program that links them.
#include "sql/runner/run/runner_end.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/base/messages/messages.h"
#include "sql/runner/run/sql_messages.h"

namespace kor::sql {

namespace {

void default_message(const std::string& text) {
  // The text goes out with a newline of its own, so callers pass it without one, and the flush
  // puts it out before the exit that follows in runner_fail.
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

// The mask keeps the low 8 bits, so a status of -1 ends as exit code 255.
void default_exit(int status) { std::exit(status & 0xff); }

runner_message_fn message_fn = default_message;
runner_exit_fn exit_fn = default_exit;

}  // namespace

// A null argument restores the default for that half alone, so neither pointer is ever null when
// called.
void set_runner_end(runner_message_fn message, runner_exit_fn exit) {
  message_fn = message ? message : default_message;
  exit_fn = exit ? exit : default_exit;
}

void runner_message(const std::string& text) { message_fn(text); }

void runner_exit(int status) {
  exit_fn(status);
  std::exit(status & 0xff);  // an end that came back
}

void runner_fail(const std::string& text, int status) {
  runner_message(text);
  runner_exit(status);
}

void work_file_fail(const char *what, const std::string& name, int err) {
  runner_fail(std::string(what) + " '" + name + "' (" + get_msg(MSG_ERRNO) + "=" + std::to_string(err) + ")");
}

}  // namespace kor::sql
