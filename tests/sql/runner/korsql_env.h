// The environment korsql and the 4GL tools run in for the tests over
// fixture files: an installation, an application directory that is the
// search path, the working and the temporary directory, and one
// dictionary in it; headless, with no keys.
#pragma once
#include <string>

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

}  // namespace kor_test
