// The hot keys' programs end to end: headless korspl runs a program that
// sets its module and function codes and waits in a field; the key script
// presses F11, F5, F6 and F3 with an entry of the command file.  The
// installation's bin/korspl, bin/korprint and bin/f6 are the recording
// stand-in, which logs each argument vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/runtime/screen/actions/recorder_log.h"
#include "tests/runtime/screen/headless_korspl.h"

namespace {

using Strings = std::vector<std::string>;
using kor_test::recorder;

struct KorsplLaunch : HeadlessKorspl {
  void SetUp() override {
    for (const char *p : {"bin/korspl", "bin/korprint", "bin/f6"}) {
      std::filesystem::remove(install().path(p));
      std::filesystem::create_symlink(recorder(), install().path(p));
    }
    extra_env = {{"RECORDER_LOG", dir.file("log")}, {"KORCMND", dir.file("korcmnd")}};
  }
  void TearDown() override {
    std::filesystem::remove(install().path("bin/korspl"));
    std::filesystem::create_symlink(kor_test::build_bin() + "/korspl", install().path("bin/korspl"));
  }
  void program(const std::string& module) {
    std::string codes = module.empty() ? "" : "SET n = set_module_code('" + module + "')\n";
    compile("codes", "PROCEDURE main\nDEFINE n PIC 9\nDEFINE entered PIC X(10)\n" + codes +
                         "SET n = set_function_code('10')\nDO scr\nEND-PROCEDURE\n"
                         "SCREEN scr\nACCEPT entered @ 2,2 PROMPT 'Code'\nEND-SCREEN\n");
  }
  // The runs logged, in order of their vectors (programs not waited for
  // may log after a later one).
  std::vector<Strings> runs() const {
    std::vector<Strings> all = kor_test::recorded_runs(dir.file("log"));
    std::sort(all.begin(), all.end());
    return all;
  }
  static std::vector<Strings> sorted(std::vector<Strings> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  std::string bin(const char *name) const { return install().path("bin/") + name; }
};

TEST_F(KorsplLaunch, TheHotKeysStartTheirProgramsWithTheirArguments) {
  program("AR");
  dir.write("korcmnd", "a|" + recorder() + " x;rm y|0||c|A command\n");
  dir.write("keys", "key f11\nkey f5\nkey f6\nkey f3\ntext a\nkey esc\n");
  kor_test::RunResult r = run({"korspl", "codes"});
  EXPECT_EQ(r.err.find("Can't execute"), std::string::npos) << r.err;
  EXPECT_EQ(runs(), sorted({{bin("korspl"), "shortcut", "AR", "10"},
                            {bin("korprint")},
                            {bin("f6"), "0"},
                            {recorder(), "x;rm", "y"}}))
      << r.err;
}

TEST_F(KorsplLaunch, WithoutAModuleCodeTheMenusGetNoCodes) {
  program("");
  dir.write("keys", "key f11\nkey f10\nkey esc\n");
  kor_test::RunResult r = run({"korspl", "codes"});
  EXPECT_EQ(runs(), sorted({{bin("korspl"), "shortcut"}, {bin("korspl"), "favourites"}})) << r.err;
}

// The installation's own bin/f6 is the stand-in of the outside tool: it
// says which window it was started for, and refuses an id that is no
// number.
TEST_F(KorsplLaunch, TheInstalledF6ToolIsToldTheWindow) {
  std::filesystem::remove(install().path("bin/f6"));
  std::filesystem::create_symlink(kor_test::build_bin() + "/f6-standin", install().path("bin/f6"));
  program("AR");
  dir.write("keys", "key f6\nkey esc\n");
  kor_test::RunResult r = run({"korspl", "codes"});
  EXPECT_HAS(r.err, "F6 tool for window 0\n");
  kor_test::RunResult bad = kor_test::run({bin("f6"), "12x"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.err, "usage: f6 WINDOW-ID\n");
}

}  // namespace
