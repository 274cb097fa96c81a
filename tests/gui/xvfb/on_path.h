// Finding a program (xvfb-run) on the search path.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace kor_test {

// A program on the search path, "" when there is none.
inline std::string on_path(const std::string& name) {
  std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string d; std::getline(path, d, ':');)
    if (!d.empty() && access((d + "/" + name).c_str(), X_OK) == 0) return d + "/" + name;
  return "";
}

}  // namespace kor_test
