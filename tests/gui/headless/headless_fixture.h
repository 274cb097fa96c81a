// A headless run inside a test: the headless screen, bridge and clock over
// a key script, an end-of-program hook that throws, and the model, keys and
// input state reset before and after.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "gui/headless/headless.h"
#include "runtime/base/os/alarm.h"
#include "runtime/base/install/regional.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "tests/support/recording_services.h"

struct HeadlessRun : testing::Test {
  kor_test::RecordingServices rec;  // puts the services and the hook back afterwards
  kor::headless::HeadlessGui clock;
  std::unique_ptr<kor::headless::HeadlessBridge> bridge;
  std::unique_ptr<kor::headless::HeadlessScreen> screen;
  kor::GuiBridge *old_bridge = nullptr;

  void SetUp() override {
    kor::reset_keys();
    kor::reset_input();
    kor::batch_log_reset();
    kor::regional().timeout_minutes = 0;
  }
  void TearDown() override {
    if (screen) kor::free_root_window();
    kor::set_bridge(old_bridge);
    kor::reset_keys();
    kor::reset_input();
    kor::batch_log_reset();
    kor::regional().timeout_minutes = 0;
    kor::alarm_set(0);
    kor::alarm_handler_set(nullptr);
  }
  // Starts the run with the script.
  void script(const std::string& text) {
    bridge = std::make_unique<kor::headless::HeadlessBridge>(
        kor::headless::KeyScript::from_text(text), &clock);
    screen = std::make_unique<kor::headless::HeadlessScreen>(bridge.get());
    kor::set_screen(screen.get());
    kor::set_gui(&clock);
    old_bridge = kor::set_bridge(bridge.get());
  }
  // A shown window.
  kor::model_window *window(int height, int width, int row = 0, int column = 0,
                            uint32_t flags = 0, const char *title = "") {
    kor::model_window *w = kor::new_window(nullptr, flags, height, width, row, column);
    kor::show_window(w, title);
    return w;
  }
  // The code the program ended with (-1000 when it did not end).
  template <typename F>
  int ended(F f) {
    try {
      f();
    } catch (const kor_test::ProgramEnded& e) {
      return e.code;
    }
    return -1000;
  }
};
