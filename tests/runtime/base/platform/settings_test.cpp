// The workstation settings read at start-up: each setting's reader by a
// table of texts, macros by name and value, the installation's environment
// (the process's variables win) and the enumeration that stops at a value
// too large for its buffers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "runtime/base/install/install.h"
#include "runtime/base/platform/key_store.h"
#include "runtime/base/platform/settings.h"
#include "tests/runtime/base/platform/store_fixture.h"
#include "tests/support/install.h"

using namespace kor;

namespace {

// Checks how setting names and texts become the values held in settings(). A test passes a name
// and text to apply_setting, or stores keys and calls load_settings or load_registry_environment,
// and then reads the outcome back. The settings object outlives a single call, so values carry
// over from one step to the next inside a test, and several checks rely on that. SetUp and
// TearDown put the defaults back around each test, on top of the private key store of the base
// fixture.
struct Settings : OwnKeyStore {
  void SetUp() override {
    OwnKeyStore::SetUp();
    settings() = workstation_settings{};
    // Has to follow the assignment above, which replaces the font fields together with the rest.
    set_default_fonts();
  }
  void TearDown() override {
    settings() = workstation_settings{};
    OwnKeyStore::TearDown();
  }
};

TEST_F(Settings, CalculatorPrecision) {
  EXPECT_EQ(settings().calc_prec, 6);  // no value: the default
  // Text without a usable number gives 0, not the default 6 and not the value of the case before.
  // 99 is still accepted while 150 and -1 are refused, and 7x yields its leading 7.
  const struct { const char *text; int prec; } cases[] = {
      {"150", 0}, {"-1", 0}, {"letters", 0}, {"12", 12}, {"99", 99}, {"7x", 7}, {" 3", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    apply_setting("calc_prec", c.text);
    EXPECT_EQ(settings().calc_prec, c.prec);
  }
}

TEST_F(Settings, SwitchesTakeWordsAndNumbers) {
  const struct { const char *text; bool on; } cases[] = {
      {"YES", true}, {"yEs", true}, {"No", false}, {"0", false}, {"7", true},
      {"true", true}, {"FALSE", false}, {"maybe", false}, {"", false}, {"00", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from the opposite value proves that the text was acted on. Without it, maybe and
    // the empty text could pass by being ignored, while they must switch the setting off.
    settings().korvel_vscroll = !c.on;
    apply_setting("KORVEL_VSCROLL", c.text);  // names compare in lower case
    EXPECT_EQ(settings().korvel_vscroll, c.on);
    settings().copy_progs = !c.on;
    apply_setting("copy_progs", c.text);
    EXPECT_EQ(settings().copy_progs, c.on);
  }
}

TEST_F(Settings, FontDescriptions) {
  font_description& f = settings().font_norm;
  EXPECT_EQ(f.face, "Arial");
  EXPECT_EQ(f.height, 15);
  EXPECT_EQ(settings().font_fixed.face, "Courier New");
  EXPECT_EQ(settings().font_fixed.width, 8);
  apply_setting("font_norm", "Liberation Sans");  // the face alone
  EXPECT_EQ(f.face, "Liberation Sans");
  EXPECT_EQ(f.height, 15);
  EXPECT_EQ(f.weight, 400);
  // An empty field keeps what is already there, so the face and the height 15 survive and only the
  // third field, the weight, changes.
  apply_setting("Font_Norm", ",,700");  // an empty height, then the weight
  EXPECT_EQ(f.face, "Liberation Sans");
  EXPECT_EQ(f.height, 15);
  EXPECT_EQ(f.weight, 700);
  apply_setting("font_norm", ",-13");
  EXPECT_EQ(f.height, -13);
  // The x inside the number is skipped and the digits around it join up, hence 16 and not 1.
  apply_setting("font_norm", ",1x6");
  EXPECT_EQ(f.height, 16);
  // The fields after the face are height, weight, charset, pitch_family and width. The charset
  // keeps eight bits, so 256 becomes 0.
  apply_setting("font_norm", "X,10,400,256,49,9,77");  // low bits; a sixth field ignored
  EXPECT_EQ(f.charset, 0);
  EXPECT_EQ(f.pitch_family, 49);
  EXPECT_EQ(f.width, 9);
  // A face is cut to 31 characters, and the cut does not disturb the field after it: the height 20
  // is still read.
  apply_setting("font_fixed", std::string(40, 'F') + ",20");
  EXPECT_EQ(settings().font_fixed.face, std::string(31, 'F'));
  EXPECT_EQ(settings().font_fixed.height, 20);
  // With this argument other defaults apply, 12 in place of 15 for font_norm, and they replace the
  // heights 10 and 20 set above.
  set_default_fonts(640);
  EXPECT_EQ(settings().font_norm.height, 12);
  EXPECT_EQ(settings().font_fixed.height, 15);
  EXPECT_EQ(settings().font_fixed.width, 0);
}

TEST_F(Settings, MacrosByNameAndValue) {
  // Keys run from 1 to 16, so f0 and f17 are refused, as are a missing number and trailing
  // letters. An s before the f adds 1 to modifiers and a c adds 2, which makes csf4 key 4 with
  // modifiers 3.
  const struct { const char *name; bool kept; int key, modifiers; } cases[] = {
      {"macro_f16", true, 16, 0}, {"macro_f17", false, 0, 0}, {"macro_f0", false, 0, 0},
      {"macro_f1x", false, 0, 0}, {"macro_g1", false, 0, 0}, {"MACRO_SF2", true, 2, 1},
      {"macro_cf3", true, 3, 2}, {"macro_csf4", true, 4, 3}, {"macro_f", false, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Macros accumulate, so without this the size check would also count those of earlier cases.
    settings().key_macros.clear();
    apply_setting(c.name, "27,0");
    ASSERT_EQ(settings().key_macros.size(), c.kept ? 1u : 0u);
    if (!c.kept) continue;
    const key_macro& m = settings().key_macros.front();
    EXPECT_EQ(m.key, c.key);
    EXPECT_EQ(m.modifiers, c.modifiers);
    EXPECT_EQ(m.codes, (std::vector<int16_t>{27, 0}));
  }
  settings().key_macros.clear();
  apply_setting("macro_f1", ",65,,-3,");  // empty pieces skipped
  apply_setting("macro_f2", "66");        // a later value comes first
  ASSERT_EQ(settings().key_macros.size(), 2u);
  EXPECT_EQ(settings().key_macros[0].key, 2);
  EXPECT_EQ(settings().key_macros[1].codes, (std::vector<int16_t>{65, -3}));
}

TEST_F(Settings, AMacroKeepsItsFirst200Codes) {
  std::string text;
  // Each code equals its position, so a last code of 200 shows that the tail was dropped and not
  // the head.
  for (int i = 1; i <= 250; ++i) text += std::to_string(i) + ",";
  apply_setting("macro_f5", text);
  ASSERT_EQ(settings().key_macros.size(), 1u);
  const std::vector<int16_t>& codes = settings().key_macros[0].codes;
  ASSERT_EQ(codes.size(), 200u);
  EXPECT_EQ(codes.front(), 1);
  EXPECT_EQ(codes.back(), 200);
}

TEST_F(Settings, TheProcesssVariableWinsOverTheRegistry) {
  kor_test::ScopedEnv mine("KORTEST_SET", "process");
  kor_test::ScopedEnv theirs("KORTEST_UNSET", "");
  // Both names get the same stored text, so a difference afterwards can come only from what the
  // process held before.
  ASSERT_TRUE(set_key_values(kEnvironmentKey, {{"KORTEST_SET", "registry"},
                                               {"KORTEST_UNSET", "registry"}}));
  load_registry_environment();
  EXPECT_STREQ(std::getenv("KORTEST_SET"), "process");
  ASSERT_NE(std::getenv("KORTEST_UNSET"), nullptr);
  EXPECT_STREQ(std::getenv("KORTEST_UNSET"), "registry");
}

TEST_F(Settings, AFiftyCharacterNameEndsTheEnumeration) {
  // The order of the three values matters: calc_prec stands before the long name and is applied,
  // korvel_vscroll stands after it and keeps its default of true.
  ASSERT_TRUE(set_key_values(kSettingsKey, {{"calc_prec", "9"},
                                            {std::string(50, 'x'), "1"},
                                            {"korvel_vscroll", "no"}}));
  load_settings();
  EXPECT_EQ(settings().calc_prec, 9);
  EXPECT_TRUE(settings().korvel_vscroll);  // after the long name: not read
  ASSERT_TRUE(set_key_values(kSettingsKey, {{std::string(50, 'x'), std::string(49, 'y')}}));
  // The 50-character name has to go, or it would end the second enumeration before korvel_vscroll
  // as well.
  ASSERT_TRUE(delete_key_tree(kSettingsKey));
  ASSERT_TRUE(set_key_values(kSettingsKey, {{std::string(49, 'x'), "1"},
                                            {"korvel_vscroll", "no"}}));
  load_settings();
  EXPECT_FALSE(settings().korvel_vscroll);  // 49 characters fit
}

}  // namespace
