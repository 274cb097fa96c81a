// A Qt run inside a test: the application on the offscreen platform, the
// Qt bridge without a key script (the test types into the views through
// QTest), an end-of-program hook that throws, and the model, keys and
// input state reset before and after.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <memory>

#include "gui/headless/headless.h"
#include "gui/qt/main_frame.h"
#include "gui/qt/qt_app.h"
#include "gui/qt/qt_bridge.h"
#include "runtime/base/install/regional.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "tests/support/recording_services.h"

struct QtRun : testing::Test {
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "qt_test";
    static char *argv[] = {name, nullptr};
    ASSERT_TRUE(kor::qt::start_application(argc, argv, false));
  }
  kor_test::RecordingServices rec;  // puts the services and the hook back afterwards
  kor::qt::QtGui clock;
  std::unique_ptr<kor::qt::QtBridge> bridge;
  std::unique_ptr<kor::headless::HeadlessScreen> screen;
  kor::GuiBridge *old_bridge = nullptr;

  void SetUp() override {
    kor::reset_keys();
    kor::reset_input();
    kor::regional().timeout_minutes = 0;
    bridge = std::make_unique<kor::qt::QtBridge>(kor::frontend::KeyScript(), false);
    screen = std::make_unique<kor::headless::HeadlessScreen>(bridge.get());
    kor::set_screen(screen.get());
    kor::set_gui(&clock);
    old_bridge = kor::set_bridge(bridge.get());
    kor::frontend::set_installed_records(bridge.get());
  }
  void TearDown() override {
    kor::free_root_window();
    kor::frontend::set_installed_records(nullptr);
    kor::set_bridge(old_bridge);
    kor::reset_keys();
    kor::reset_input();
  }
  // A shown window and its view.
  kor::model_window *window(int height, int width, int row = 1, int column = 1) {
    kor::model_window *w = kor::new_window(nullptr, 0, height, width, row, column);
    kor::show_window(w, "Test");
    kor::qt::pump_pending();
    return w;
  }
  QWidget *view() { return bridge->key_target(); }
  // Runs f from a timer once a wait pumps.
  template <typename F>
  static void soon(F f, int ms = 1) {
    QTimer::singleShot(ms, qApp, f);
  }
  std::vector<int> queued() {
    std::vector<int> out;
    int k;
    while (kor::take_key(k)) out.push_back(k);
    return out;
  }
};
