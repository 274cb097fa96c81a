// korcmp's answers to the hot keys: the customiser and program-information
// messages, and the pending help text shown once before the stock answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "compiler/driver/window_keys.h"
#include "runtime/base/install/user.h"
#include "tests/support/recording_services.h"

namespace {

// Each test runs against a recording screen. set_screen returns the screen it replaces, which old_
// keeps and TearDown puts back, so the program is not left pointing at screen_ once the fixture is
// destroyed.
class WindowKeys : public ::testing::Test {
 protected:
  void SetUp() override { old_ = kor::set_screen(&screen_); }
  void TearDown() override { kor::set_screen(old_); }
  std::vector<std::string> shown() const { return screen_.calls_of("display_message"); }

  kor_test::RecordingScreen screen_;
  kor::ScreenServices *old_ = nullptr;
};

TEST_F(WindowKeys, CustomiserAndProgramInformation) {
  EXPECT_EQ(kor::no_customize(), 0);
  kor::show_user_info();
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Compared as a whole list, so the order of the two messages counts and an extra one fails the
  // test.
  std::vector<std::string> want = {
      "display_message|Sorry, this screen cannot be customized",
      "display_message|USER=" + kor::login_name() + ", CWD=" + cwd};
  EXPECT_EQ(shown(), want);
}

TEST_F(WindowKeys, APendingHelpTextIsShownOnceThenTheStockAnswer) {
  std::string pending = "Press Enter to go on";
  // The call empties the caller's string after showing it, which is why the same variable brings
  // the stock answer on the second call.
  EXPECT_EQ(kor::no_more_help(pending), 0);
  EXPECT_EQ(pending, "");
  EXPECT_EQ(kor::no_more_help(pending), 0);
  std::vector<std::string> want = {"display_message|Press Enter to go on",
                                   "display_message|Sorry, no more help available"};
  EXPECT_EQ(shown(), want);
}

}  // namespace
