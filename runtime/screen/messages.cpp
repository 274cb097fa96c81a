// The message line, message boxes, the acknowledge button and the
// application title.
#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/base/messages/messages.h"
#include "runtime/screen/bridge.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"

namespace kor {

// Shows messages on the status line or in a box, waits for an acknowledge button and keeps the
// application title. The message functions share two flags and the pending text in the screen
// state. A new line message first flushes the old one, which moves to a box if it still needs
// acknowledging. In batch mode or during a forced escape no box or button is shown.
static std::string title = "KORVEL-Ru";

static bool no_user() {
  ScreenState& s = screen_state();
  return s.batch_mode || s.forced_escape != 0;
}

void clear_message_line() {
  ScreenState& s = screen_state();
  s.pending_acknowledge = false;
  s.status_message_shown = false;
  s.pending_message.clear();
  if (!s.batch_mode) bridge().gui_status_text("", 0, 0);
}

int flush_message_line() {
  ScreenState& s = screen_state();
  if (no_user()) {
    // The flags are dropped here too, so the message is not boxed once a user is present again.
    s.pending_acknowledge = s.status_message_shown = false;
    return -1;
  }
  if (s.pending_acknowledge && !s.pending_message.empty()) {
    std::string text = s.pending_message;
    // Cleared before the box opens, so a flush reached while it is up finds nothing to
    // acknowledge.
    s.pending_acknowledge = false;
    screen().message_box(app_title(), text.c_str());
    clear_message_line();
  } else if (s.status_message_shown || s.pending_acknowledge) {
    clear_message_line();
  }
  return 0;
}

void message_line(const char *text) {
  ScreenState& s = screen_state();
  flush_message_line();
  if (!text) text = "";
  if (s.batch_mode) {
    print_at(nullptr, 0, -1, -1, (std::string("\n") + text).c_str());
  } else {
    bridge().gui_status_text(text, 1, 0);
    // The status line gets the whole text, but a later box shows at most kPendingMessageMax bytes
    // of it.
    s.pending_message.assign(text, std::min(std::strlen(text), kPendingMessageMax));
  }
  s.status_message_shown = true;
}

void display_message(const char *text) {
  if (no_user())
    message_line(text);
  else
    screen().message_box(app_title(), text ? text : "");
  ScreenState& s = screen_state();
  // The user has already answered the box, so the next flush must find nothing waiting.
  s.pending_acknowledge = s.status_message_shown = false;
}

// The screen's own OK and Cancel buttons are hidden while the
// acknowledge button waits.
static void hide_screen_buttons(model_window *w) {
  for (uint32_t id : {kOkButtonId, kCancelButtonId}) {
    display_object *b = find_display_object(w, OBJ_BUTTON, id, -1, -1);
    // The id is compared again so that no other object gets hidden; mode 0 sets the flag without
    // moving the button.
    if (b && b->id == id && !(b->flags & DF_HIDDEN))
      change_display_object(b, 0, DF_HIDDEN, -1, -1, nullptr);
  }
}

int wait_acknowledge(model_window *w) {
  ScreenState& s = screen_state();
  if (no_user()) return -1;
  if (!w) w = model().current ? model().current : default_window("");
  if (!w) return -1;
  if (w->width < 4) {
    screen().message_box(app_title(), get_msg(26));
    return 0;
  }
  const char *label = kScreenColumns > 20 ? get_msg(3) : "<OK>";
  hide_screen_buttons(w);
  int width = std::max<int>(std::strlen(label), 8);
  // Right-aligned with one cell to spare: in an 80-column window a width of 8 gives column 71. A
  // 5-column window gives -4, which is raised to 0 below.
  int column = std::min(w->width, kScreenColumns) - width - 1;
  int key;
  for (;;) {
    display_object *b = new_display_object(OBJ_BUTTON, w, kAcknowledgeButtonId, 0xd000, 1,
                                           width, std::max(w->height - 1, 0),
                                           std::max(column, 0));
    if (!b) return -1;
    set_display_text(b, label, 1);
    s.input_help_line.clear();
    key = input_button(w, 0);
    if (key == KEY_ENTER || key == KEY_ESCAPE || key == KEY_PAGE_DOWN || key == KEY_PAGE_UP ||
        key == KEY_BUTTON || key == KEY_HELP)
      break;
  }
  free_display_object(find_display_object(w, OBJ_BUTTON, kAcknowledgeButtonId, -1, -1), 0);
  // Escape and Page Up count as refusal; Enter, Page Down and the button itself return 0.
  if (key == KEY_ESCAPE || key == KEY_PAGE_UP) return -1;
  return key == KEY_HELP ? KEY_HELP : 0;
}

int set_app_title(const char *t) {
  std::string next = t && *t ? t : "KORVEL-Ru";
  // Cut before comparing, so an overlong title equal to the current one after the cut returns 0
  // and sends nothing.
  if (next.size() > kAppTitleMax) next.resize(kAppTitleMax);
  if (next == title) return 0;
  title = next;
  bridge().gui_app_title(title.c_str());
  return 1;
}

// The pointer refers to the shared string and may dangle once set_app_title changes it.
const char *app_title() { return title.c_str(); }

}  // namespace kor
