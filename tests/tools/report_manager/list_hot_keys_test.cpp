// The runtime's hot keys inside the report manager, on the headless front
// end: the Print Reports key, which elsewhere starts the report manager,
// only beeps and the waiting input goes on.
#include <gtest/gtest.h>

#include <string>

#include "runtime/screen/hotkeys/hot_keys.h"
#include "tests/gui/headless/headless_fixture.h"
#include "tools/report_manager/list_screens.h"

namespace {

using namespace kor;

class ListHotKeys : public HeadlessRun {
 protected:
  void TearDown() override {
    hot_key_hooks().print_reports = nullptr;
    reset_hot_keys();
    HeadlessRun::TearDown();
  }
};

TEST_F(ListHotKeys, PrintReportsOnlyBeeps) {
  script("key f5\nkey f5\ntext x\n");
  model_window *w = window(5, 30);
  report_manager::take_list_hot_keys();
  testing::internal::CaptureStderr();
  EXPECT_EQ(get_window_key(w), 'x');
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(bridge->beeps, 2);
  EXPECT_EQ(err.find("Can't execute"), std::string::npos) << err;
}

// Without the report manager's keys the same key starts the report
// manager (here the hook that stands in place of starting it).
TEST_F(ListHotKeys, ElsewhereItStartsTheReportManager) {
  static int started = 0;
  started = 0;
  hot_key_hooks().print_reports = [] { ++started; };
  script("key f5\ntext x\n");
  model_window *w = window(5, 30);
  EXPECT_EQ(get_window_key(w), 'x');
  EXPECT_EQ(bridge->beeps, 0);
  EXPECT_EQ(started, 1);
}

}  // namespace
