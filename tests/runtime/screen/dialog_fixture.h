// Dialogs under test: the screen model over the recording bridge, with
// the dialog's window and objects taken at each button wait.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/install/user.h"
#include "runtime/screen/dialogs.h"
#include "tests/runtime/screen/screen_fixture.h"

using Strings = std::vector<std::string>;

// The window and its objects: "window HxW at R,C 0xF" and
// "type R,C HxW 0xF text" for each object, oldest first.
inline Strings snapshot(const kor::model_window *w) {
  char b[80];
  std::snprintf(b, sizeof b, "window %dx%d at %d,%d 0x%x", w->height, w->width, w->row,
                w->column, w->flags);
  Strings out{b};
  for (const kor::display_object *o = w->oldest; o; o = o->newer) {
    const std::string *t = static_cast<const std::string *>(o->control);
    std::snprintf(b, sizeof b, "%d %d,%d %dx%d 0x%x ", o->type, o->row, o->column, o->height,
                  o->width, o->flags);
    out.push_back(b + (t ? *t : std::string()));
  }
  return out;
}

struct Dialogs : ScreenModel {
  std::vector<Strings> waits;  // the box at each wait
  std::vector<uint32_t> ids;   // the button waited on
  void SetUp() override {
    ScreenModel::SetUp();
    bridge.on_wait = [this](kor::model_window *w, uint32_t id) {
      waits.push_back(snapshot(w));
      ids.push_back(id);
    };
    kor::user_profile().security_level = 0;
  }
  void TearDown() override {
    bridge.on_wait = nullptr;
    kor::user_profile().security_level = 0;
    kor::screen_state().batch_mode = false;
    ScreenModel::TearDown();
  }
};

