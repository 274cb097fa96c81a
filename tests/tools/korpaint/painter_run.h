// korpaint run headless from the test installation: the program's path,
// the demo sources, and a fixture with the demo dictionary built and the
// run's environment (key script, temporary directory, dictionaries).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace painter_test {

inline std::string installed_painter() {
  const char *k = std::getenv("KORVEL");
  return std::string(k ? k : "") + "bin/korpaint";
}

inline std::string demo_source(const std::string& name) {
  return kor_test::read_file(kor_test::source_dir() + "/tools/demo/" + name);
}

class PainterRun : public ::testing::Test {
 protected:
  void SetUp() override {
    kor_test::RunResult r = kor_test::run({"kordict-standin", "build",
                                           kor_test::source_dir() + "/tools/demo/orders.dict",
                                           dict.file("orders")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  // The run's options: the keys written to the key script; the extra
  // environment comes last and wins.
  kor_test::RunOptions options(const std::string& keys) {
    dir.write("keys", keys);
    kor_test::RunOptions o;
    o.cwd = dir.path();
    o.env = {{"KORVEL_HEADLESS", "1"}, {"KORVEL_KEYS", dir.file("keys")},
             {"TMPDIR", tmp.path()},   {"KORDICT", dict.file("orders")},
             {"KORUSRDICT", ""},       {"EDIT", ""}};
    for (auto& e : extra_env) o.env.push_back(e);
    return o;
  }

  kor_test::TempDir dir, tmp, dict;
  std::vector<std::pair<std::string, std::string>> extra_env;
};

// Paints a source from its own directory with a key script; the source
// afterwards, and what the run showed.
class PaintedSource : public PainterRun {
 protected:
  // Paints the source with the keys (the list's second entry when it has
  // several); the source afterwards.
  std::string paint(const std::string& source, const std::string& keys) {
    dir.write("prog.spl", source);
    last = kor_test::run({installed_painter(), "-S", "prog.spl"}, options(keys));
    EXPECT_EQ(last.exit_code, 0) << last.err;
    return kor_test::read_file(dir.file("prog.spl"));
  }
  bool shows(const std::string& text) const { return last.err.find(text) != std::string::npos; }
  static std::string replaced(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }
  kor_test::RunResult last;
};

}  // namespace painter_test
