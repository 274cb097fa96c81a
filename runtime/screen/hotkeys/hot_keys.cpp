// The hot-key table: which action each key runs, the re-entry guard of
// each action, the help-pass switch, and the inactivity timer stopped
// around every action and started again when the key is used up.
#include "runtime/screen/hotkeys/hot_keys.h"

#include <cstdint>

#include "runtime/base/services/screen.h"
#include "runtime/screen/bridge.h"
#include "runtime/screen/hotkeys/help.h"
#include "runtime/screen/hotkeys/launch.h"
#include "runtime/screen/hotkeys/quick_links.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"

namespace kor {

namespace {

// The guards: set while an action runs; its key then only beeps.
struct guards {
  bool help = false, menu = false, reports = false, f6 = false, info = false, mail = false;
};
guards guard;
hot_key_hooks_t hooks;

// hot_key_action replaces this value with the key's own code, so it never reaches a caller.
constexpr int kNotTable = 0x10000;  // the key has no action here

// Runs a guarded action; a second press meanwhile beeps.
template <typename Fn>
int guarded(bool& flag, Fn fn) {
  // Both ways out return 0, so a refused press also counts as used up and the timer starts again.
  if (flag) {
    beep();
    return 0;
  }
  flag = true;
  fn();
  flag = false;
  return 0;
}

int help_key(int code) {
  // With the switch on, the help keys come back as KEY_HELP for the program; only F1, while no
  // help runs, goes on to the help below.
  if (input().help_pass) {
    if (code != KEY_F1_HELP || guard.help) return KEY_HELP;
  }
  if (guard.help) {
    beep();
    return 0;
  }
  guard.help = true;
  clear_message_line();
  // The hook's result is returned as it is, and on this path the screen is not resumed here.
  if (hooks.help) {
    int own = hooks.help(code);
    guard.help = false;
    return own;
  }
  int r = code == KEY_HELP ? help_on_help_key()
          : code == KEY_CTRL_HELP ? help_on_ctrl_f1() : help_on_f1();
  guard.help = false;
  screen().resume_screen(0);
  // Only the low 16 bits decide: 65535 reads as -1, so the key is handed back, Ctrl help in the
  // form of KEY_HELP. Zero or a positive value uses the key up.
  if (int16_t(r) < 0) return code == KEY_CTRL_HELP ? KEY_HELP : code;
  return 0;
}

int action(int code) {
  switch (code) {
    case KEY_QUICK_LINKS_ADMIN: run_quick_links(1); return 0;
    case KEY_QUICK_LINKS: run_quick_links(0); return 0;
    case KEY_FAVOURITES: run_favourites(); return 0;
    case KEY_SHORTCUTS: run_shortcuts(); return 0;
    case KEY_CUSTOMISER:
      if (!hooks.screen_customiser) return kNotTable;
      hooks.screen_customiser();
      return 0;
    // A nonzero result: the caller gets KEY_ESCAPE to act on, and the inactivity timer stays
    // stopped.
    case KEY_ESCAPE_ALL: start_escape_all(); return KEY_ESCAPE;
    case KEY_MAIL:
      return guarded(guard.mail, [] {
        clear_message_line();
        mail_desk_not_available();
      });
    case KEY_PROGRAM_INFO: return guarded(guard.info, [] {
        if (hooks.program_info) hooks.program_info();
        else show_program_info();
      });
    case KEY_F6_UTILITY: return guarded(guard.f6, [] { run_f6_utility(); });
    case KEY_PRINT_REPORTS:
      return guarded(guard.reports, [] {
        clear_message_line();
        if (hooks.print_reports) hooks.print_reports();
        else run_report_manager();
      });
    case KEY_HOT_MENU:
      return guarded(guard.menu, [] {
        flush_message_line();
        hot_key_menu();
        screen().resume_screen(1);
      });
    case KEY_HELP: case KEY_CTRL_HELP: case KEY_F1_HELP: return help_key(code);
    default: return kNotTable;
  }
}

// Asked before the timer is touched, so a key without an action leaves it alone. A key added to
// action() must be added here too, or hot_key_action returns it before action() is reached.
bool in_table(int code) {
  switch (code) {
    case KEY_QUICK_LINKS_ADMIN: case KEY_QUICK_LINKS: case KEY_FAVOURITES: case KEY_SHORTCUTS:
    case KEY_ESCAPE_ALL: case KEY_MAIL: case KEY_PROGRAM_INFO: case KEY_F6_UTILITY:
    case KEY_PRINT_REPORTS: case KEY_HOT_MENU: case KEY_HELP: case KEY_CTRL_HELP:
    case KEY_F1_HELP:
      return true;
    case KEY_CUSTOMISER: return hooks.screen_customiser != nullptr;
    default: return false;
  }
}

}  // namespace

hot_key_hooks_t& hot_key_hooks() { return hooks; }
void reset_hot_keys() { guard = guards{}; }

int hot_key_action(int code) {
  if (!in_table(code)) return code;
  // Read before the timer is stopped, because the same value starts it again below.
  int timeout = inactivity_timeout();
  stop_inactivity_timer();
  int r = action(code);
  if (r == kNotTable) r = code;
  if (r == 0) restart_inactivity_timer(timeout);
  return r;
}

}  // namespace kor
