// The hot keys: each key reaches its action and is used up, escape-all
// queues Escape and leaves the timer stopped, the guards beep, and the
// help keys pass to a form field that gives help itself.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/base/install/user.h"
#include "runtime/screen/hotkeys/help.h"
#include "runtime/screen/hotkeys/hot_keys.h"
#include "tests/runtime/screen/screen_fixture.h"

using namespace kor;

namespace {

struct HotKeys : ScreenModel {
  RecordingBridge tools;
  void SetUp() override {
    ScreenModel::SetUp();
    kor::set_bridge(&tools);
    reset_hot_keys();
    reset_help_state();
    screen_state().forced_escape = 0;
    screen_state().quiet = false;
  }
  void TearDown() override {
    screen_state().forced_escape = 0;
    screen_state().quiet = false;
    regional().timeout_minutes = 0;
    hot_key_hooks() = hot_key_hooks_t{};
    user_profile().security_level = 0;
    ScreenModel::TearDown();
  }
};

// The hot-key menu asks for its key and the mail key says it has no
// program; both are used up.  (The keys that start programs are run from
// a test installation, in korspl_launch_test.)
TEST_F(HotKeys, TheMenuAndMailKeysRunTheirActionsAndAreUsedUp) {
  EXPECT_EQ(hot_key_action(KEY_HOT_MENU), 0);
  EXPECT_EQ(tools.count("show Hot key:"), 1) << testing::PrintToString(tools.calls);
  EXPECT_EQ(hot_key_action(KEY_MAIL), 0);
  EXPECT_EQ(screen.boxes.back(), std::string(app_title()) +
                                     "|Sorry, KORVEL mail/desk is not available for Windows");
}

TEST_F(HotKeys, TheCustomiserKeyRunsItsHookWhenOneIsInstalled) {
  EXPECT_EQ(hot_key_action(KEY_CUSTOMISER), KEY_CUSTOMISER);
  static int runs = 0;
  hot_key_hooks().screen_customiser = [] { return ++runs, 0; };
  EXPECT_EQ(hot_key_action(KEY_CUSTOMISER), 0);
  EXPECT_EQ(runs, 1);
}

TEST_F(HotKeys, InstalledInformationAndHelpHooksReplaceTheRuntimesActions) {
  static std::vector<int> seen;
  seen.clear();
  hot_key_hooks().program_info = [] { seen.push_back(KEY_PROGRAM_INFO); };
  hot_key_hooks().help = [](int code) { return seen.push_back(code), 0; };
  EXPECT_EQ(hot_key_action(KEY_PROGRAM_INFO), 0);
  for (int key : {KEY_HELP, KEY_CTRL_HELP, KEY_F1_HELP}) EXPECT_EQ(hot_key_action(key), 0);
  EXPECT_EQ(seen, (std::vector<int>{KEY_PROGRAM_INFO, KEY_HELP, KEY_CTRL_HELP, KEY_F1_HELP}));
  EXPECT_EQ(tools.count("show Program/Session Information"), 0);  // no window of its own
  EXPECT_EQ(screen_state().pending_message, "");                    // no runtime help
  // A help hook that hands the key back queues it, and the guard is free again.
  hot_key_hooks().help = [](int code) { return code; };
  EXPECT_EQ(hot_key_action(KEY_HELP), KEY_HELP);
  EXPECT_EQ(hot_key_action(KEY_F1_HELP), KEY_F1_HELP);
  EXPECT_EQ(tools.count("beep"), 0);
}

TEST_F(HotKeys, KeysOutsideTheTablePassUnchanged) {
  for (int key : {-4, -46, 5, KEY_UP, KEY_FIND}) EXPECT_EQ(hot_key_action(key), key);
  EXPECT_TRUE(tools.calls.empty());
}

TEST_F(HotKeys, EscapeAllQueuesEscapeArmsTheAlarmAndLeavesTheTimerStopped) {
  regional().timeout_minutes = 5;
  start_inactivity_timer();
  ASSERT_EQ(inactivity_timeout(), 300);
  EXPECT_EQ(hot_key_action(KEY_ESCAPE_ALL), KEY_ESCAPE);
  EXPECT_EQ(screen_state().forced_escape, -1);
  EXPECT_TRUE(screen_state().quiet);
  EXPECT_EQ(inactivity_timeout(), 0);
  EXPECT_TRUE(alarm_pending());
  EXPECT_EQ(alarm_set(0), 10);
  EXPECT_EQ(alarm_handler_set(nullptr), end_forced_escape_alarm);
}

TEST_F(HotKeys, TheTimerRunsAgainAfterTheInformationWindow) {
  regional().timeout_minutes = 5;
  start_inactivity_timer();
  tools.keys = {KEY_ENTER};
  EXPECT_EQ(hot_key_action(KEY_PROGRAM_INFO), 0);
  EXPECT_EQ(inactivity_timeout(), 300);
  EXPECT_TRUE(alarm_pending());
  EXPECT_EQ(alarm_handler_set(nullptr), inactivity_alarm);
}

TEST_F(HotKeys, InformationKeyWhileItsWindowWaitsBeepsAndOpensNothing) {
  std::vector<int> again;
  tools.on_wait = [&](model_window *, uint32_t) {
    if (again.empty()) again.push_back(hot_key_action(KEY_PROGRAM_INFO));
  };
  tools.keys = {KEY_ENTER};
  EXPECT_EQ(hot_key_action(KEY_PROGRAM_INFO), 0);
  EXPECT_EQ(again, std::vector<int>{0});
  EXPECT_EQ(tools.count("beep"), 1);
  EXPECT_EQ(tools.count("show Program/Session Information"), 1);
}

TEST_F(HotKeys, HelpKeysPassToAFormFieldWithItsOwnHelp) {
  input().help_pass = true;
  EXPECT_EQ(hot_key_action(KEY_HELP), KEY_HELP);
  EXPECT_EQ(hot_key_action(KEY_CTRL_HELP), KEY_HELP);
  input().help_pass = false;
  help_state().field_own_help = true;
  EXPECT_EQ(hot_key_action(KEY_HELP), KEY_HELP);
  EXPECT_EQ(hot_key_action(KEY_CTRL_HELP), KEY_HELP);
  EXPECT_TRUE(tools.calls.empty() || tools.count("status") == int(tools.calls.size()));
}

TEST_F(HotKeys, HelpWithNothingToShowSaysSoAndIsUsedUp) {
  EXPECT_EQ(hot_key_action(KEY_HELP), 0);
  EXPECT_EQ(screen_state().pending_message, "Sorry, no help found on this topic");
}

}  // namespace
