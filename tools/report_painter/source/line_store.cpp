// The line store and the split of a text into whole lines.
#include "tools/report_painter/source/line_store.h"

namespace kor::rpaint {

// Holds the one line store shared by its callers, checks its limit before lines are added, and
// cuts a text into the whole lines it takes.
LineStore& line_store() {
  static LineStore s;
  return s;
}

bool reserve_lines(int n) {
  LineStore& s = line_store();
  // With 480 lines stored, 20 more pass and 21 do not.
  if (n < 0 || s.line_count() + n > kLineStoreMax) return false;
  // Only capacity grows; the line count stays until lines are added.
  s.lines.reserve(s.lines.size() + static_cast<std::size_t>(n));
  return true;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  // "a\nb" gives "a\n" and "b\n"; an empty text gives no lines, and a final line feed adds no
  // empty one.
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      out.push_back(text.substr(at) + "\n");
      break;
    }
    out.push_back(text.substr(at, end + 1 - at));
    at = end + 1;
  }
  return out;
}

}  // namespace kor::rpaint
