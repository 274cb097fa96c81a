// A program run in an application directory of a test installation, with
// the environment of its own (nothing from the test's: no display unless
// given, settings under the directory).
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "tests/gui/xvfb/on_path.h"
#include "tests/support/run.h"

namespace kor_test {

inline RunResult run_in_app(const std::string& root, const std::string& app,
                            std::vector<std::string> argv,
                            std::vector<std::pair<std::string, std::string>> more = {}) {
  RunOptions o = app_run_options(root, app);
  o.env.insert(o.env.end(), more.begin(), more.end());
  return run(argv, o);
}

}  // namespace kor_test
