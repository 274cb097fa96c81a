// F7's screen customiser: found through the key store, started on the
// program, its customisation file, the screen and the modes the
// customiser may change, with the launch note unless it is switched off.
#include <chrono>
#include <thread>

#include "runtime/base/platform/registry.h"
#include "runtime/screen/hotkeys/hot_keys.h"
#include "tests/runtime/screen/actions/actions_fixture.h"

namespace {

using namespace actions_test;

constexpr const char *kPath = "/HKEY_LOCAL_MACHINE/Software/KORVEL/KORSCR/Path_op6";
constexpr const char *kLaunch = "/HKEY_CURRENT_USER/Software/KORVEL/KorScreen/LaunchMessage";
const std::string kNote =
    "Screen Customiser Launch|NOTE: Changes made to a screen will not take effect until you exit "
    "back to the main menu.";

struct Customiser : ActionsTest {
  void SetUp() override {
    ActionsTest::SetUp();
    // The flags decide what the customiser is offered. Normally the modes with a non-zero value
    // here are left out, which leaves find, entry, correct and remove; ~-custom is left out
    // although its flags are 0.
    for (auto [name, flags] : {std::pair{"find", 0}, {"entry", 0}, {"next", 0x20}, {"prev", 0x40},
                               {"next-scr", 0x80}, {"prev-scr", 0x100}, {"~-show", 0x1000},
                               {"~-custom", 0}, {"correct", 0}, {"remove", 0}})
      top.modes.push_back(b.add_mode(name, static_cast<uint16_t>(flags)));
  }
  // The one run the customiser made (it is not waited for).
  std::vector<std::string> launched() {
    // Waits up to 500 times 10 ms, about five seconds, and stops at the first recorded run.
    for (int i = 0; i < 500 && runs().empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto r = runs();
    // No run, or more than one, gives an empty vector, so the caller's comparison fails.
    return r.size() == 1 ? r[0] : std::vector<std::string>{};
  }
};

TEST_F(Customiser, StartedOnTheProgramScreenAndItsModes) {
  ASSERT_EQ(kor::registry_set(kPath, recorder().c_str()), 1);
  ready();
  frame.custom_path = "/q/p.qvd";
  kor::install_screen_actions();
  ASSERT_TRUE(kor::hot_key_hooks().screen_customiser);
  EXPECT_EQ(kor::hot_key_hooks().screen_customiser(), 0);
  EXPECT_EQ(launched(), (std::vector<std::string>{recorder(), frame.path, "-m", "/q/p.qvd", "-s",
                                                  "main", "-c", "find,entry,correct,remove"}));
  EXPECT_EQ(model_screen.boxes, std::vector<std::string>{kNote});
}

TEST_F(Customiser, PromptForSearchListsEveryModeButTheCustomOne) {
  ASSERT_EQ(kor::registry_set(kPath, recorder().c_str()), 1);
  ASSERT_EQ(kor::registry_set(kLaunch, "no"), 1);
  // The value replaces all the procedure's flags, so SCREEN has to be given again beside 0x0800.
  b.set(proc, ot::proc::proc_flags, ot::proc::SCREEN | 0x0800);
  ready();
  EXPECT_EQ(kor::launch_screen_customiser(), 0);
  EXPECT_EQ(launched(), (std::vector<std::string>{
                            recorder(), frame.path, "-s", "main", "-c",
                            "find,entry,next,prev,next-scr,prev-scr,~-show,correct,remove"}));
  EXPECT_TRUE(model_screen.boxes.empty());  // the note is switched off
}

TEST_F(Customiser, WithoutItsPathNothingStarts) {
  ready();
  EXPECT_EQ(kor::launch_screen_customiser(), 0);
  EXPECT_TRUE(said_has("Can't locate KORSCR.EXE on workstation")) << said();
  // An absence cannot be polled for: the pause gives a child started by mistake time to reach the
  // log.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(runs().empty());
}

}  // namespace
