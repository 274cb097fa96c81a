// What the formatters share inside the library: a bounded writer and the
// decimal digits of a magnitude.
#pragma once
#include <cstddef>

namespace kor {

// Writes into a caller's buffer, never past its capacity; positions past
// the capacity are counted but dropped.
struct EditOut {
  char *p;
  std::size_t cap;
  std::size_t n = 0;

  EditOut(char *out, std::size_t capacity) : p(out), cap(capacity) {}
  void put(char c) {
    if (n < cap) p[n] = c;
    ++n;
  }
  void put(const char *s, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) put(s[i]);
  }
  void repeat(char c, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) put(c);
  }
  void set(std::size_t i, char c) {
    if (i < n && i < cap) p[i] = c;
  }
  void fill(char c) {
    for (std::size_t i = 0; i < n && i < cap; ++i) p[i] = c;
  }
  char get(std::size_t i) const { return i < n && i < cap ? p[i] : '\0'; }
  std::size_t done() const { return n < cap ? n : cap; }
};

// Two and four decimal digits.
inline void put2(EditOut& o, int v) {
  o.put(static_cast<char>('0' + v / 10 % 10));
  o.put(static_cast<char>('0' + v % 10));
}
inline void put4(EditOut& o, int v) {
  put2(o, v / 100);
  put2(o, v % 100);
}

// The digits of a magnitude times 10^decimals, rounded by the rounding
// rule: the integer part's digits (none for 0) then exactly `decimals`
// decimal digits.
struct NumberDigits {
  static constexpr int kMaxInt = 310;  // a double has at most 309
  static constexpr int kMaxDec = 31;
  char d[kMaxInt + kMaxDec];
  int n_int = 0;  // integer digits
  int n_dec = 0;  // decimal digits (d[n_int .. n_int + n_dec))
  bool zero = true;  // every digit is 0
};
// False for a value that is not finite.
bool number_digits(double magnitude, int decimals, NumberDigits& out);

// The currency, decimal point and thousands separator in force.
char edit_decimal_point();

}  // namespace kor
