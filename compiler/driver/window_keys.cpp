// korcmp's answers to the hot keys while its message window waits.
#include "compiler/driver/window_keys.h"

#include <unistd.h>

#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/os/small_services.h"
#include "runtime/base/services/screen.h"

namespace kor {

namespace {

constexpr int kCannotCustomise = 5051;
constexpr const char *kNoMoreHelp = "Sorry, no more help available";

std::string current_directory() {
  char buf[4096];
  // getcwd gives null when the path does not fit in the buffer or the directory cannot be read;
  // the empty string then leaves nothing after "CWD=".
  return getcwd(buf, sizeof buf) ? buf : "";
}

}  // namespace

int no_customize() {
  screen().display_message(get_msg(kCannotCustomise));
  return 0;
}

void show_user_info() {
  std::string user = login_name(), cwd = current_directory();
  const char *tty = tty_name();
  if (tty && *tty)
    screen().display_message_fmt("USER=%s, TTY=%s, CWD=%s", user.c_str(), tty, cwd.c_str());
  else
    screen().display_message_fmt("USER=%s, CWD=%s", user.c_str(), cwd.c_str());
}

int no_more_help(std::string& pending) {
  if (pending.empty()) {
    screen().display_message(kNoMoreHelp);
    return 0;
  }
  // The text is moved out and pending cleared before the display, so the next help key finds it
  // empty. The clear is needed because a moved-from string has no guaranteed content.
  std::string text = std::move(pending);
  pending.clear();
  screen().display_message(text.c_str());
  return 0;
}

}  // namespace kor
