// An environment variable set (an empty value: unset) for as long as the
// object lives, then put back as it was.
#pragma once
#include <cstdlib>
#include <string>

namespace kor_test {

struct ScopedEnv {
  std::string name, old;
  bool had = false;
  ScopedEnv(const char *n, const std::string& value) : name(n) {
    if (const char *o = std::getenv(n)) had = true, old = o;
    if (value.empty()) unsetenv(n);
    else setenv(n, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had) setenv(name.c_str(), old.c_str(), 1);
    else unsetenv(name.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
};

}  // namespace kor_test
