// What the end-to-end screen tests share: a test installation, a
// directory of their own, korcmp and headless korspl run there with the
// key script "keys" of that directory (with a test's own variables added).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace kor_test {

using EnvList = std::vector<std::pair<std::string, std::string>>;

// How korcmp and headless korspl run in dir with the installation at root:
// dir is the current directory, KORPATH and TMPDIR, the key script is the
// file keys of dir (none where keys is empty), and no setting of the
// caller's own environment reaches in.
inline RunOptions headless_options(const std::string& root, const TempDir& dir,
                                   const std::string& keys = "keys") {
  RunOptions o;
  o.cwd = dir.path();
  o.env = {{"KORVEL", root}, {"KORPATH", dir.path()}, {"TMPDIR", dir.path()},
           {"KORCMPINC", ""}, {"KORVMTDIR", ""}, {"KORQVDPATH", ""}, {"KORBATCHLOG", ""},
           {"NETKORVEL", ""}, {"KORVEL_HEADLESS", "1"},
           {"KORVEL_KEYS", keys.empty() ? "" : dir.file(keys)}};
  return o;
}

inline bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The dumps a key script's "dump FILE" lines appended to one file, one
// string each: its windows, then the line "===".
inline std::vector<std::string> split_dumps(const std::string& all) {
  std::vector<std::string> out;
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find("\n===\n", at);
    if (end == std::string::npos) break;
    out.push_back(all.substr(at, end + 5 - at));
    at = end + 5;
  }
  return out;
}

}  // namespace kor_test

#define EXPECT_HAS(text, part) \
  EXPECT_TRUE(kor_test::has(text, part)) << "no \"" << (part) << "\" in\n" << (text)
#define EXPECT_HAS_NOT(text, part) \
  EXPECT_FALSE(kor_test::has(text, part)) << "\"" << (part) << "\" in\n" << (text)

struct HeadlessKorspl : ::testing::Test {
  static kor_test::TestInstall& install() {
    static kor_test::TestInstall shared;
    return shared;
  }
  kor_test::TempDir dir;
  // Settings added to (or overriding) the environment below.
  kor_test::EnvList extra_env;

  // The options of a run: the headless environment, extra_env, then more.
  kor_test::RunOptions options(const kor_test::EnvList& more = {}) const {
    kor_test::RunOptions o = kor_test::headless_options(install().root(), dir);
    o.env.insert(o.env.end(), extra_env.begin(), extra_env.end());
    o.env.insert(o.env.end(), more.begin(), more.end());
    return o;
  }
  kor_test::RunResult run(const std::vector<std::string>& argv,
                          const kor_test::EnvList& more = {}) const {
    return kor_test::run(argv, options(more));
  }
  void compile(const std::string& name, const std::string& source) {
    dir.write(name + ".spl", source);
    kor_test::RunResult r = run({"korcmp", "-l", "-n", name + ".spl"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
};
