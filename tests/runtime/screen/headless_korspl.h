// What the end-to-end screen tests share: a test installation, a
// directory of their own, korcmp and headless korspl run there with the
// key script "keys" of that directory (with a test's own variables added).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

struct HeadlessKorspl : ::testing::Test {
  static kor_test::TestInstall& install() {
    static kor_test::TestInstall shared;
    return shared;
  }
  kor_test::TempDir dir;
  // Settings added to (or overriding) the environment below.
  std::vector<std::pair<std::string, std::string>> extra_env;

  kor_test::RunResult run(const std::vector<std::string>& argv) const {
    kor_test::RunOptions o;
    o.cwd = dir.path();
    o.env = {{"KORVEL", install().root()}, {"KORPATH", dir.path()}, {"TMPDIR", dir.path()},
             {"KORCMPINC", ""}, {"KORVMTDIR", ""}, {"KORQVDPATH", ""}, {"KORBATCHLOG", ""},
             {"NETKORVEL", ""}, {"KORVEL_HEADLESS", "1"}, {"KORVEL_KEYS", dir.file("keys")}};
    o.env.insert(o.env.end(), extra_env.begin(), extra_env.end());
    return kor_test::run(argv, o);
  }
  void compile(const std::string& name, const std::string& source) {
    dir.write(name + ".spl", source);
    kor_test::RunResult r = run({"korcmp", "-l", "-n", name + ".spl"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
};
