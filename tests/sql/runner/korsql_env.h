// The environment korsql and the 4GL tools run in for the tests over
// fixture files: an installation, an application directory that is the
// search path, the working and the temporary directory, and one
// dictionary in it; headless, with no keys.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace kor_test {

inline RunOptions korsql_env(const TestInstall& inst, const TempDir& dir, const std::string& dict) {
  RunOptions o;
  o.cwd = dir.path();
  o.env = {{"KORVEL", inst.root()}, {"KORPATH", dir.path()},  {"TMPDIR", dir.path()},
           {"KORDICT", dir.file(dict)}, {"KORUSRDICT", ""},  {"KORDISTDICT", ""},
           {"NETKORVEL", ""},        {"KORSERVER", ""},        {"KORVEL_HEADLESS", "1"},
           {"KORCMPINC", ""},        {"KORVEL_KEYS", "/dev/null"}};
  return o;
}

// Compiles the 4GL program NAME.spl of the directory and runs it in batch
// (with the arguments after -b); false, with what it said, on a failure.
inline testing::AssertionResult compile_and_run(const TestInstall& inst, const RunOptions& o,
                                                const std::string& name,
                                                const std::vector<std::string>& batch_args = {}) {
  RunResult r = run({inst.path("bin/korcmp"), "-l", name + ".spl"}, o);
  if (r.exit_code != 0) return testing::AssertionFailure() << r.out << r.err;
  std::vector<std::string> argv = {inst.path("bin/korspl"), "-b"};
  argv.insert(argv.end(), batch_args.begin(), batch_args.end());
  argv.push_back(name);
  r = run(argv, o);
  if (r.exit_code != 0) return testing::AssertionFailure() << r.out << r.err;
  return testing::AssertionSuccess();
}

}  // namespace kor_test
