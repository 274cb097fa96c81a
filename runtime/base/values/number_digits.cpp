// The decimal digits of a magnitude, as the formatters take them.
#include <cmath>
#include <cstdint>

#include "runtime/base/edit/edit.h"
#include "runtime/base/edit/edit_internal.h"
#include "runtime/base/values/numeric.h"
#include "runtime/base/install/regional.h"

namespace kor {

namespace {

// Digits of an integer-valued double, most significant first; their count.
int integer_digits(double ip, char *out) {
  // Digits come out lowest first, so they are collected here and reversed into out at the end. A
  // value of 0 yields no digits.
  char tmp[NumberDigits::kMaxInt];
  int k = 0;
  // 1.8e19 lies just below 2^64, so the cast fits; larger values are divided down in long double.
  if (ip < 1.8e19) {
    for (std::uint64_t u = static_cast<std::uint64_t>(ip); u != 0; u /= 10) tmp[k++] = static_cast<char>('0' + u % 10);
  } else {
    for (long double x = ip; x >= 1 && k < NumberDigits::kMaxInt; ) {
      long double q = floorl(x / 10);
      int d = static_cast<int>(x - q * 10);
      // The clamp keeps the character a digit even if the long double division was inexact.
      tmp[k++] = static_cast<char>('0' + (d < 0 ? 0 : d > 9 ? 9 : d));
      x = q;
    }
  }
  for (int i = 0; i < k; ++i) out[i] = tmp[k - 1 - i];
  return k;
}

}  // namespace

bool number_digits(double magnitude, int decimals, NumberDigits& out) {
  out = NumberDigits{};
  if (!std::isfinite(magnitude)) return false;
  double mag = std::fabs(magnitude);
  int dec = decimals < 0 ? 0 : decimals > NumberDigits::kMaxDec ? NumberDigits::kMaxDec : decimals;
  // Decimals beyond 18 are past a double's precision: they are zeros.
  int exact = dec < 18 ? dec : 18;
  std::uint64_t scale = 1;
  for (int i = 0; i < exact; ++i) scale *= 10;
  double ip = std::floor(mag);
  // The fraction becomes a whole number by the rounding rule, which can carry it up to scale.
  std::uint64_t frac = round_to_u64((mag - ip) * static_cast<double>(scale));
  // With 2 decimals, 9.996 gives frac 100, equal to scale, so frac becomes 0 and ip 10: "10.00".
  if (frac >= scale) {
    frac -= scale;
    ip += 1;
  }
  out.n_int = integer_digits(ip, out.d);
  char *dd = out.d + out.n_int;
  // Filling from the right keeps leading zeros: frac 5 with two decimals gives "05".
  for (int i = exact - 1; i >= 0; --i, frac /= 10) dd[i] = static_cast<char>('0' + frac % 10);
  for (int i = exact; i < dec; ++i) dd[i] = '0';
  out.n_dec = dec;
  for (int i = 0; i < out.n_int + out.n_dec; ++i)
    if (out.d[i] != '0') out.zero = false;
  return true;
}

char edit_decimal_point() {
  if (edit_flags().plain_point) return '.';
  char c = regional().decimal_point;
  return c != '\0' ? c : '.';
}

}  // namespace kor
