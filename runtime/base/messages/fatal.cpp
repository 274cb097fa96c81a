// Ending the program through the replaceable end-of-program hook.
#include "runtime/base/messages/fatal.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/base/services/screen.h"

namespace kor {

static end_program_hook current_hook = nullptr;
static close_request_hook close_hook = nullptr;
static fatal_error_hook error_hook = nullptr;

fatal_error_hook set_fatal_error_hook(fatal_error_hook hook) {
  fatal_error_hook old = error_hook;
  error_hook = hook;
  return old;
}

close_request_hook set_close_request_hook(close_request_hook hook) {
  close_request_hook old = close_hook;
  close_hook = hook;
  return old;
}

// The hook is expected to end the run itself; when it returns, or none is installed, the program
// ends here.
void request_close(int status) {
  if (close_hook) close_hook(status);
  end_program(status);
}

end_program_hook set_end_program_hook(end_program_hook hook) {
  end_program_hook old = current_hook;
  current_hook = hook;
  return old;
}

void end_program(int code) {
  if (current_hook) current_hook(code);
  std::fflush(nullptr);
  // The parent process sees only the low eight bits of the code, so -1 arrives as 255.
  std::exit(code);
}

void fatal_error(const char *text) {
  // A hook that throws skips the message and the ending below; one that returns falls through to
  // both.
  if (error_hook) error_hook(text);
  // The "%s" keeps percent signs in the text from being read as formats.
  screen().display_message_fmt("%s", text);
  end_program(-1);
}

}  // namespace kor
