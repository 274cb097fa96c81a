// A Qt run inside a test: the application on the offscreen platform, the
// Qt bridge without a key script (the test types into the views through
// QTest), an end-of-program hook that throws, and the model, keys and
// input state reset before and after.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// Runs act; a popup menu it opens is handed to inspect (which may choose
// an entry), then closed.  The labels of its entries come back ("-" for a
// separator; with greyed, "~" before a greyed entry); none when no menu
// opened.
inline std::vector<std::string> menu_opened_by(const std::function<void()>& act,
                                               const std::function<void(QMenu *)>& inspect = {},
                                               bool greyed = false) {
  std::vector<std::string> labels;
  QTimer t;
  t.setSingleShot(true);
  QObject::connect(&t, &QTimer::timeout, [&] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction *a : menu->actions())
      labels.push_back(a->isSeparator() ? "-"
                                        : (greyed && !a->isEnabled() ? "~" : "") + a->text().toStdString());
    if (inspect) inspect(menu);
    if (menu->isVisible()) menu->close();
  });
  t.start(20);
  act();
  return labels;
}

// Chooses the menu's entry as the user does: the pointer on it, a click.
inline void choose_entry(QMenu *menu, const char *label) {
  for (QAction *a : menu->actions())
    if (a->text() == label) {
      QTest::mouseMove(menu, menu->actionGeometry(a).center());
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
      return;
    }
  ADD_FAILURE() << "no entry " << label;
}
