// What the keyboard-macro tests of both front ends start from: a key
// store of their own, an empty command file for the hot-key menu, no
// macros and no capture (and the same again at the end).
#pragma once
#include <cstdlib>
#include <vector>

#include "runtime/base/platform/settings.h"
#include "runtime/screen/hotkeys/hot_keys.h"
#include "runtime/screen/hotkeys/key_macros.h"
#include "tests/support/install.h"

struct MacroWorkstation {
  kor_test::TempDir dir;
  MacroWorkstation() {
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    setenv("KORCMND", dir.file("korcmnd").c_str(), 1);
    dir.write("korcmnd", "");
    forget();
    kor::reset_hot_keys();
  }
  ~MacroWorkstation() {
    forget();
    unsetenv("KORCMND");
  }
  static void forget() {
    kor::settings().key_macros.clear();
    kor::reset_macro_capture();
  }
  // A macro put at the head of the list, as a later stored value is.
  static void define(int key, int modifiers, std::vector<int16_t> codes) {
    auto& list = kor::settings().key_macros;
    list.insert(list.begin(), kor::key_macro{key, modifiers, codes});
  }
};
