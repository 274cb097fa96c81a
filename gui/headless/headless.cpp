// The headless user: key-script answers for inputs, keys and questions,
// the program clock, and the ending at the end of the script.
#include "gui/headless/headless.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/base/fatal.h"

namespace kor::headless {

HeadlessScreen::HeadlessScreen(KeyScript script, HeadlessGui *clock)
    : script_(std::move(script)), clock_(clock) {}

bool HeadlessScreen::next_key(int& code, bool counts) {
  script_event e;
  while (script_.next(e)) {
    switch (e.kind) {
      case script_event::CLOCK:
        if (clock_) clock_->advance(e.ms);
        continue;
      case script_event::DUMP:
        dump_screen(stderr);
        continue;
      case script_event::CLICK:
        state_.mouse_row = e.row;
        state_.mouse_column = e.col;
        code = KEY_CLICK;
        return true;
      case script_event::KEY:
        code = e.code == 27 ? KEY_ESCAPE : e.code;
        return true;
    }
  }
  if (!counts) return false;
  if (closing_) end_program(kClosedExitCode);
  closing_ = true;
  code = KEY_ESCAPE_ALL;
  return true;
}

int HeadlessScreen::confirm_box(const char *title, int first_button, const char *text,
                                bool with_cancel, bool bottom_right) {
  if (no_user()) return PlainScreen::confirm_box(title, first_button, text, with_cancel,
                                                 bottom_right);
  say(text ? text : "");
  int code;
  while (next_key(code, false)) {
    if (code == 'Y' || code == 'y') return 1;
    if (code == 'N' || code == 'n') return 0;
    if (code == KEY_ENTER) {
      if (first_button == 0) return 1;
      if (first_button == 1 || !with_cancel) return 0;
      return -1;
    }
    if (with_cancel && (code == KEY_ESCAPE || code == KEY_ESCAPE_ALL || code == 'C' ||
                        code == 'c'))
      return -1;
    // Any other key leaves the box up.
  }
  return 0;
}

int HeadlessScreen::wait_acknowledge(screen_window *w) {
  if (no_user()) return PlainScreen::wait_acknowledge(w);
  int code;
  next_key(code, true);
  if (code == KEY_ESCAPE || code == KEY_PAGE_UP || code == KEY_ESCAPE_ALL) return -1;
  if (code == KEY_HELP || code == KEY_F1_HELP || code == -30) return code;
  return 0;
}

int HeadlessScreen::input_at(screen_window *sw, uint32_t flags, int row, int column,
                             char *buffer, int length) {
  if (no_user() || !buffer || length < 0)
    return PlainScreen::input_at(sw, flags, row, column, buffer, length);
  if (!state_.input_help_line.empty()) {
    say(state_.input_help_line);
    state_.input_help_line.clear();
  }
  cell_window *w = window_or_default(sw);
  std::string typed;
  int code;
  for (;;) {
    next_key(code, true);
    if (code > 0 && code != 8 && code != 9 && code != 10 && code != 13) {
      if (static_cast<int>(typed.size()) < length) typed += static_cast<char>(code);
      continue;
    }
    if (code == 8) {
      if (!typed.empty()) typed.pop_back();
      continue;
    }
    break;
  }
  if (code < 0) {
    // End is taken as Page-down unless the window asks for End itself.
    if (code == KEY_END && !(w->flags & 0x2000)) return KEY_PAGE_DOWN;
    return code;
  }
  if (typed.empty()) return 0;
  std::memcpy(buffer, typed.data(), typed.size());
  buffer[typed.size()] = 0;
  print_text_at(w, flags, row, column, buffer, length);
  return static_cast<int>(typed.size());
}

int HeadlessScreen::get_window_key(screen_window *w) {
  if (state_.batch_mode) return PlainScreen::get_window_key(w);
  int code;
  next_key(code, true);
  return code;
}

void install() {
  static HeadlessGui gui_services;
  const char *keys = std::getenv("KORVEL_KEYS");
  static HeadlessScreen screen_services(
      keys && *keys ? KeyScript::from_file(keys) : KeyScript::from_stdin(), &gui_services);
  set_gui(&gui_services);
  set_screen(&screen_services);
}

}  // namespace kor::headless
