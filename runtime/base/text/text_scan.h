// Small pieces the text readers (dates, times, numbers) share.
#pragma once
#include <cstddef>
#include <string_view>

namespace kor::scan {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A text ends at its first NUL.
inline std::string_view up_to_nul(std::string_view s) {
  std::size_t n = s.find('\0');
  return n == std::string_view::npos ? s : s.substr(0, n);
}

inline void skip_blanks(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
}

// Digits at pos (none reads 0); values beyond limit are held at limit.
template <typename T>
T read_digits(std::string_view s, std::size_t& pos, T limit) {
  T n = 0;
  while (pos < s.size() && is_digit(s[pos])) {
    T d = s[pos] - '0';
    n = n > (limit - d) / 10 ? limit : n * 10 + d;
    ++pos;
  }
  return n;
}

}  // namespace kor::scan
