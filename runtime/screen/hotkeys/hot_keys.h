// The hot keys: the keys that act at once wherever a program waits
// (hot_key_action in runtime/screen/keys.h), their re-entry guards and the
// hooks of the actions that other parts of the screen runtime supply.
#pragma once

namespace kor {

struct hot_key_hooks_t {
  // F7: the screen customiser; 0 when done.  Null: the key passes to
  // the program unchanged.
  int (*screen_customiser)() = nullptr;
  // F9: in place of the program-information window when set.
  void (*program_info)() = nullptr;
  // The help keys (-5, -30, -15): in place of the runtime's help when
  // set; 0 when done, else the code to queue.
  int (*help)(int code) = nullptr;
  // The hot-key menu's "shell" (an empty command: the shell alone) and
  // "Command" entries: runs the user's command; its exit status.  Null:
  // the menu's own way.
  int (*shell)(const char *command) = nullptr;
  // Print Reports: in place of starting the report manager when set (the
  // report manager itself only beeps).
  void (*print_reports)() = nullptr;
};
hot_key_hooks_t& hot_key_hooks();

// Forget the guards (start of a run, tests).
void reset_hot_keys();

}  // namespace kor
