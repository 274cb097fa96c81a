// The line store: the lines of the sections being painted or rewritten,
// each a whole line of the source as read, its line feed kept (a last
// line without one gets one).  At most kLineStoreMax lines.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace kor::rpaint {

inline constexpr int kLineStoreMax = 500;

struct LineStore {
  std::vector<std::string> lines;
  int line_count() const { return static_cast<int>(lines.size()); }
};
LineStore& line_store();

// Makes room for n more lines; false when the store would pass its limit.
bool reserve_lines(int n);

// The lines of a text, each with its line feed; a last line without one
// gets one.  Carriage returns and every other byte stay.
std::vector<std::string> split_lines(const std::string& text);

}  // namespace kor::rpaint
