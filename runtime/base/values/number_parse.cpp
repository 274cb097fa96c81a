// parse_number: reading a number a user typed, with currency, sign, CR or
// DR, thousands separators and either decimal point.
#include <cstdint>

#include "runtime/base/edit/edit.h"
#include "runtime/base/values/numeric.h"
#include "runtime/base/install/regional.h"
#include "runtime/base/text/text_scan.h"

namespace kor {

namespace {

// Reads typed text into a double and a type word in one pass from left to right. Leading currency
// and sign come first, then a loop gathers the digits into one integer and notes where the points
// fell, and last the real decimal point is chosen. The outputs are written only on success.
constexpr int kMaxDigits = 18;

// The decimal points met: how many, and the count of digits before the
// first one.
struct Points {
  int count = 0;
  int digits_before = 0;
  void met(int digits) {
    if (count++ == 0) digits_before = digits;
  }
};

bool letters_at(std::string_view s, std::size_t pos, char upper) {
  return pos + 1 < s.size() && (s[pos] == upper || s[pos] == upper + 32) &&
         (s[pos + 1] == 'R' || s[pos + 1] == 'r');
}

}  // namespace

int parse_number(std::string_view text, double *value, type_word *tw) {
  bool debit = edit_flags().debit;
  // The debit flag is cleared before any return, so it serves one call only, even a failed one.
  edit_flags().debit = false;
  const RegionalSettings& rs = regional();
  char point = rs.decimal_point != '\0' ? rs.decimal_point : '.';
  char thousands = rs.thousands_sep != '\0' ? rs.thousands_sep : ',';
  auto is_currency = [&](char c) { return c == '$' || c == rs.currency; };

  std::string_view s = scan::up_to_nul(text);
  std::size_t pos = 0;
  scan::skip_blanks(s, pos);
  if (pos < s.size() && is_currency(s[pos])) ++pos;
  int signs = 0;
  bool neg = false;
  if (pos < s.size() && (s[pos] == '-' || s[pos] == '+')) {
    neg = s[pos] == '-';
    signs = 1;
    ++pos;
  }
  // Currency may stand on either side of the sign: "$-5" and "-$5" both pass.
  if (pos < s.size() && is_currency(s[pos])) ++pos;

  std::int64_t acc = 0;
  int digits = 0;
  Points dots, regional_points;
  char first_point = '\0';
  bool after_sign = false;  // a trailing sign, CR or DR: only blanks follow
  for (; pos < s.size(); ++pos) {
    char c = s[pos];
    if (c == ' ') continue;
    if (after_sign) return -1;
    if (scan::is_digit(c)) {
      // Eighteen digits fit in a signed 64-bit integer, so acc cannot overflow. Leading zeros
      // count too.
      if (digits == kMaxDigits) return -1;
      acc = acc * 10 + (c - '0');
      ++digits;
    } else if (c == '.' || c == point) {
      if (c == '.') dots.met(digits);
      if (c == point && point != '.') regional_points.met(digits);
      if (first_point == '\0') first_point = c;
    } else if (c == thousands) {
      // Grouping is not checked: with ',' as separator "1,23" reads as 123.
      continue;
    } else if (c == '-' || letters_at(s, pos, 'C') || letters_at(s, pos, 'D')) {
      if (signs != 0) return -1;
      signs = 1;
      after_sign = true;
      if (c == '-') {
        neg = true;
      } else {
        // With debit set DR is negative and CR positive; without it the reverse.
        neg = (c == 'D' || c == 'd') ? debit : !debit;
        ++pos;
      }
    } else {
      return -1;
    }
  }
  if (digits == 0) return -1;
  // When both kinds occur, the kind met first is grouping. With ',' as regional point, "1.234,56"
  // meets '.' first, so the comma counts: 6 digits less 4 before it leave 2 decimals.
  bool dot_is_point = dots.count > 0 && (regional_points.count == 0 || first_point == point);
  const Points& chosen = dot_is_point ? dots : regional_points;
  // A repeated decimal point fails, so "1.234.567" without a regional point is refused.
  if (chosen.count > 1) return -1;
  int decimals = chosen.count == 1 ? digits - chosen.digits_before : 0;
  *tw = make_type_word(TW_FLOAT, neg, digits - decimals, decimals);
  double v = static_cast<double>(acc) / power_of_ten(decimals);
  *value = neg && acc != 0 ? -v : v;
  return 0;
}

}  // namespace kor
