// The recording stand-in as the action tests use it: its path among the
// built programs, and the runs its log holds, each its argument vector
// (one entry a line, a run ended by a line "--").
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/install.h"

namespace kor_test {

inline std::string recorder() { return build_bin() + "/standin-recorder"; }

inline std::vector<std::vector<std::string>> recorded_runs(const std::string& log) {
  std::vector<std::vector<std::string>> out;
  if (!std::filesystem::exists(log)) return out;
  std::string text = read_file(log);
  std::vector<std::string> one;
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line == "--") out.push_back(one), one.clear();
    else one.push_back(line);
  }
  return out;
}

}  // namespace kor_test
