// The user's own command for the hot-key menu: through the shell the
// environment names, or /bin/sh.  Nothing else of the painter runs a shell.
#include <cstdlib>

#include "runtime/base/os/process.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/services/screen.h"
#include "tools/report_painter/run/painter.h"

namespace kor::rpaint {

namespace {

// The value the maintenance program gives SHELL for a user without the
// right to a shell.
constexpr const char *kNoShell = "notallowed";

}  // namespace

int run_shell(const std::string& command) {
  const char *env = std::getenv("SHELL");
  std::string shell = env && *env ? env : "/bin/sh";
  if (shell == kNoShell) {
    screen().display_message_fmt("Can't execute '%s'", shell.c_str());
    screen().flush_message_line();
    return -1;
  }
  arg_vector argv = command.empty() ? arg_vector{shell} : arg_vector{shell, "-c", command};
  hold_signals();
  int status = run_wait_report(argv);
  release_signals();
  return status;
}

}  // namespace kor::rpaint
