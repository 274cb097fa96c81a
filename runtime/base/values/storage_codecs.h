// The decimal storage formats one kind at a time: readers of zoned
// decimal (an overpunched or leading '-' sign), IEEE floats (least
// significant byte first) and sortable base-100 decimals, and their
// stores.  storage.cpp converts through these, and the executor calls the
// one its field's kind needs.  A store here does not look at whether the
// storage holds the value: dbl_to_fld does that first.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "runtime/base/values/numeric.h"
#include "runtime/base/values/type_word.h"

namespace kor {

// A zoned decimal: one digit a byte, the sign a leading '-' or overpunched
// on the last digit.
inline double read_zoned(const unsigned char *p, type_word t) {
  int n = value_size(t);
  int i = 0;
  bool minus = n > 0 && p[0] == '-';
  if (minus) i = 1;
  uint64_t u = 0;
  double big = 0;
  for (int k = 0; i < n; ++i, ++k) {
    int digit = p[i] & 0x0F;
    if (k < 19)
      u = u * 10 + digit;
    else
      big = (k == 19 ? static_cast<double>(u) : big) * 10 + digit;
  }
  double d = n - (minus ? 1 : 0) > 19 ? big : static_cast<double>(u);
  int dec = tw_decimals(t);
  if (dec) d /= power_of_ten(dec);
  if (tw_signed(t) && n > 0 && (p[n - 1] >= 0x40 || minus) && d != 0) d = -d;
  return d;
}

// An IEEE float or double, least significant byte first.
inline double read_float(const unsigned char *p, type_word t) {
  unsigned char b[8];
  int n = value_size(t);
  for (int i = 0; i < n; ++i) b[i] = (std::endian::native == std::endian::little) ? p[i] : p[n - 1 - i];
  if (n == 4) {
    float f;
    std::memcpy(&f, b, 4);
    return f;
  }
  double d;
  std::memcpy(&d, b, 8);
  return d;
}

// A sortable decimal: an exponent byte (its top bit set for positive
// values), then base-100 digit pairs, complemented for negative ones.
inline double read_sortable(const unsigned char *p, type_word t) {
  int n = value_size(t);
  bool negative = !(p[0] & 0x80);
  int exponent = negative ? 63 - (p[0] & 0x7F) : (p[0] & 0x7F) - 64;
  uint64_t u = 0;
  double big = 0;
  for (int i = 1; i < n; ++i) {
    int digit = negative ? 99 - p[i] : p[i];
    if (i <= 9)
      u = u * 100 + digit;
    else
      big = (i == 10 ? static_cast<double>(u) : big) * 100 + digit;
    --exponent;
  }
  double d = n > 10 ? big : static_cast<double>(u);
  if (exponent < 0) d /= power_of_ten(-2 * exponent);
  return negative && d != 0 ? -d : d;
}

// Stores by kind, with the rounding rule; see dbl_to_fld for the values
// that do not fit.
void store_zoned(unsigned char *p, double v, type_word t);
void store_float(unsigned char *p, double v, type_word t);
void store_sortable(unsigned char *p, double v, type_word t);

}  // namespace kor
