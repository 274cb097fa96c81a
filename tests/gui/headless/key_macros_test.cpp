// Keyboard macros on the headless front end: played with Shift, Ctrl or
// both and a function key into a key read and into a field entry,
// captured from what the user types, stored in and loaded from the key
// store of the workstation, deleted, and cancelled by a click.
#include <memory>
#include <string>
#include <vector>

#include "runtime/base/platform/key_store.h"
#include "runtime/base/platform/settings.h"
#include "runtime/screen/hotkeys/hot_keys.h"
#include "runtime/screen/hotkeys/key_macros.h"
#include "tests/gui/headless/headless_fixture.h"
#include "tests/gui/macro_workstation.h"

using namespace kor;

namespace {

struct KeyMacros : HeadlessRun {
  std::unique_ptr<MacroWorkstation> station;
  void SetUp() override {
    HeadlessRun::SetUp();
    station = std::make_unique<MacroWorkstation>();
  }
  void TearDown() override {
    station.reset();
    HeadlessRun::TearDown();
  }
  static void define(int key, int modifiers, std::vector<int16_t> codes) {
    MacroWorkstation::define(key, modifiers, std::move(codes));
  }
  std::vector<int> waiting() {
    std::vector<int> out;
    for (int k; take_key(k);) out.push_back(k);
    return out;
  }
  // Keys read in a window until the script's end (-1), at most ten.
  std::vector<int> reads(model_window *w) {
    std::vector<int> out;
    for (int k = 0; out.size() < 10 && k != KEY_ESCAPE;) out.push_back(k = get_window_key(w));
    return out;
  }
  static std::string stored(const char *name) { return key_text_value(kSettingsKey, name); }
};

TEST_F(KeyMacros, ShiftF3PlaysItsMacroAndF3AloneNeverDoes) {
  define(3, 1, {'x', 'y'});
  define(3, 0, {'z'});  // a value without a modifier is loaded but never plays
  script("key shift+f3\nkey f3\ndump\nkey esc\n");
  model_window *w = window(5, 30);
  testing::internal::CaptureStderr();
  std::vector<int> keys = reads(w);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(keys, (std::vector<int>{'x', 'y', KEY_INTERRUPTED, KEY_ESCAPE}));
  EXPECT_NE(err.find(": Hot key:\n"), std::string::npos) << err;  // F3 opened the prompt
}

TEST_F(KeyMacros, PlayedInAFieldEntryCharactersTypeEnterEndsAndTheRestIsQueued) {
  define(2, 2, {'a', 'b', 'c', 0, 'd'});
  script("key ctrl+f2\n");
  model_window *w = window(5, 30);
  char buffer[11] = {};
  EXPECT_EQ(input_at(w, 0, 1, 1, buffer, 10), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(waiting(), (std::vector<int>{100}));
}

TEST_F(KeyMacros, AMacroStartingWithASpecialKeyEndsTheFieldAtOnce) {
  define(5, 3, {KEY_UP, 'q'});
  script("text old\nkey ctrl+shift+f5\n");
  model_window *w = window(5, 30);
  char buffer[11] = {};
  EXPECT_EQ(input_at(w, 0, 1, 1, buffer, 10), KEY_UP);
  EXPECT_EQ(waiting(), (std::vector<int>{'q'}));
}

TEST_F(KeyMacros, PlayedIntoAFullRingTheRestIsDroppedWithABeep) {
  define(1, 1, std::vector<int16_t>(120, 'k'));
  script("");
  bridge->named_key(KN_F1, true, false);
  EXPECT_EQ(keys_waiting(), kKeyRingSlots - 1);
  EXPECT_EQ(bridge->beeps, 1);
}

TEST_F(KeyMacros, ACaptureRecordsWhatIsTypedAndTheDialogStoresIt) {
  // Each box of the capture waits for its Enter.
  script("key enter\ntext ab\nkey backspace\nkey enter\nkey up\nkey enter\n");
  model_window *w = window(5, 30);
  start_macro_capture(2);  // SHIFT-F3
  char buffer[11] = {};
  EXPECT_EQ(input_at(w, 0, 1, 1, buffer, 10), 1);
  EXPECT_EQ(get_window_key(w), KEY_UP);
  EXPECT_EQ(macro_capture().codes, (std::vector<int16_t>{'a', 'b', 8, 0, KEY_UP}));
  EXPECT_EQ(end_macro_capture_at_open(), 2);
  EXPECT_FALSE(macro_capturing());
  EXPECT_EQ(stored("macro_sf3"), "97,98,8,0,-7");
  ASSERT_NE(find_macro(3, 1), nullptr);
  EXPECT_EQ(macro_display_text(find_macro(3, 1)->codes), "'a' 'b' BS ENTER UP");
}

// Keys typed ahead are captured as they are queued, and not again when
// the field entry takes them into its edit.
TEST_F(KeyMacros, KeysTypedAheadOfAFieldEntryAreCapturedOnce) {
  script("key enter\ntext c\nkey enter\n");
  model_window *w = window(5, 30);
  start_macro_capture(2);  // SHIFT-F3
  bridge->type_char('a');
  bridge->type_char('b');
  bridge->type_control(8, false);
  char buffer[11] = {};
  EXPECT_EQ(input_at(w, 0, 1, 1, buffer, 10), 2);
  EXPECT_EQ(std::string(buffer, 2), "ac");
  EXPECT_EQ(macro_capture().codes, (std::vector<int16_t>{'a', 'b', 8, 'c', 0}));
}

TEST_F(KeyMacros, DuringACaptureAKeyWithAMacroOnlyBeeps) {
  define(4, 2, {'m'});
  script("key enter\n");
  start_macro_capture(0);
  bridge->beeps = 0;
  bridge->named_key(static_cast<key_name>(KN_F1 + 3), false, true);
  EXPECT_EQ(keys_waiting(), 0);
  EXPECT_EQ(bridge->beeps, 1);
  EXPECT_TRUE(macro_capture().codes.empty());
}

TEST_F(KeyMacros, AClickDuringACaptureCancelsItWithItsMessage) {
  script("key enter\nclick 2 3\nkey enter\n");
  model_window *w = window(5, 30);
  set_display_text(new_display_object(OBJ_BUTTON, w, 7, 0, 1, 6, 2, 3), "Save", 0);
  start_macro_capture(5);
  macro_capture().codes = {'a'};
  testing::internal::CaptureStderr();
  int k = KEY_INTERRUPTED;
  for (int n = 0; n < 5 && k == KEY_INTERRUPTED; ++n) k = input_button(w, 7);
  EXPECT_EQ(k, KEY_BUTTON);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(macro_capturing());
  EXPECT_TRUE(macro_capture().codes.empty());
  EXPECT_NE(err.find("KORVEL: Keyboard Macro Capture Cancelled!\n"), std::string::npos) << err;
}

// Capturing nothing deletes the key's macro: its value goes, the emptied
// macro still takes the key (nothing happens) until the next start, when
// the key acts again as it does without one.
TEST_F(KeyMacros, CapturingNothingDeletesTheMacroWhichTakesItsKeyUntilTheNextStart) {
  ASSERT_TRUE(set_key_values(kSettingsKey, {{"macro_sf3", "120"}}));
  load_settings();
  ASSERT_NE(find_macro(3, 1), nullptr);
  script("key enter\nkey enter\n");
  start_macro_capture(2);
  end_macro_capture_at_open();
  EXPECT_EQ(stored("macro_sf3"), "");
  ASSERT_NE(find_macro(3, 1), nullptr);
  EXPECT_TRUE(find_macro(3, 1)->codes.empty());
  script("key shift+f3\nkey enter\n");
  model_window *w = window(5, 30);
  EXPECT_EQ(get_window_key(w), KEY_ENTER);  // no macro, no hot-key prompt
  settings().key_macros.clear();
  load_settings();
  EXPECT_EQ(find_macro(3, 1), nullptr);
  script("key shift+f3\ndump\nkey esc\nkey enter\n");
  w = window(5, 30);
  testing::internal::CaptureStderr();
  std::vector<int> keys = reads(w);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(": Hot key:\n"), std::string::npos) << err;
  EXPECT_EQ(keys, (std::vector<int>{KEY_INTERRUPTED, KEY_ENTER, KEY_ESCAPE}));
}

TEST_F(KeyMacros, StoredValuesAreReadBackAsTheyWereWritten) {
  const struct {
    const char *text;
    std::vector<int16_t> codes;
  } cases[] = {
      {"0,,-1", {0, -1}},
      {"97,0,-1", {97, 0, -1}},
      {",5,", {5}},
  };
  for (const auto& c : cases) {
    settings().key_macros.clear();
    ASSERT_TRUE(set_key_values(kSettingsKey, {{"macro_csf12", c.text}}));
    load_settings();
    ASSERT_NE(find_macro(12, 3), nullptr) << c.text;
    EXPECT_EQ(find_macro(12, 3)->codes, c.codes) << c.text;
  }
  store_macro(2, 1, {0, -1});
  EXPECT_EQ(stored("macro_sf2"), "0,-1");
  // A long macro is written and read back whole.
  std::vector<int16_t> longest(kMacroCodesMax, -32768);
  store_macro(7, 2, longest);
  settings().key_macros.clear();
  load_settings();
  ASSERT_NE(find_macro(7, 2), nullptr);
  EXPECT_EQ(find_macro(7, 2)->codes, longest);
}

TEST_F(KeyMacros, TheDialogsKeysAndTheShownCodes) {
  EXPECT_EQ(macro_key_name(0), "SHIFT-F1");
  EXPECT_EQ(macro_key_name(11), "SHIFT-F12");
  EXPECT_EQ(macro_key_name(12), "CTRL-F1");
  EXPECT_EQ(macro_key_name(35), "CTRL/SHIFT-F12");
  EXPECT_EQ(macro_item_data(0), 256 + 112);
  EXPECT_EQ(macro_item_data(35), 3 * 256 + 123);
  EXPECT_EQ(macro_display_text({97, 0, -1}), "'a' ENTER HOME");
  EXPECT_EQ(macro_display_text({' ', '~', 127, 8, -2, -4, -5, -15, -30, -6, -7, -8, -9, -10}),
            "' ' '~' 127 BS PAGEUP PAGEDOWN HELP HELP HELP HOTKEY UP DOWN RIGHT LEFT");
  EXPECT_EQ(macro_display_text({-11, -12, -14, -18, -25, -27, -33, -42, -3, 9, -32765}),
            "PRINT PRINTSCR STATUS MAIL BACKTAB EXITALL MENU FAV -3 9 -32765");
}

}  // namespace
