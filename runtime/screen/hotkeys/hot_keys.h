// The hot keys: the keys that act at once wherever a program waits
// (hot_key_action in runtime/screen/keys.h), their re-entry guards and the
// hooks of the actions that other parts of the screen runtime supply.
#pragma once

namespace kor {

struct hot_key_hooks_t {
  // F7: the screen customiser; 0 when done.  Null: the key passes to
  // the program unchanged.
  int (*screen_customiser)() = nullptr;
};
hot_key_hooks_t& hot_key_hooks();

// Forget the guards (start of a run, tests).
void reset_hot_keys();

}  // namespace kor
