// The rounding rule, rounded integer conversions, powers of ten and the
// big-endian byte helpers.
#include "runtime/base/values/numeric.h"

#include <cmath>

namespace kor {

// Rounds doubles, converts them to integers and moves integers in and out of big-endian bytes. The
// three integer conversions take the magnitude from round_rule and check its range before they
// cast, since an out-of-range cast is undefined. The 24-bit and 32-bit byte helpers go through
// get_be_n and put_be_n, whose shifts do not depend on the machine's byte order.
double round_rule(double v) {
  if (std::isnan(v)) return 0.0;
  if (std::isinf(v)) return v;
  double mag = std::fabs(v);
  double ip = std::floor(mag);
  if (mag - ip >= kRoundUpFraction) ip += 1.0;
  return v < 0 ? -ip : ip;
}

uint64_t round_to_u64(double v) {
  double mag = std::fabs(round_rule(v));
  // Infinity passes round_rule unchanged and is caught by the second test.
  if (!(mag >= 1.0) || mag >= 18446744073709551616.0) return 0;
  return static_cast<uint64_t>(mag);
}

int32_t dbl_to_long(double v) {
  double mag = std::fabs(round_rule(v));
  // The limit is on the magnitude, so -2147483648 also gives 0.
  if (!(mag <= 2147483647.0)) return 0;
  int32_t r = static_cast<int32_t>(mag);
  return v < 0 ? -r : r;
}

uint32_t dbl_to_ulong(double v) {
  double mag = std::fabs(round_rule(v));
  // The sign is lost: -5 gives 5.
  if (!(mag <= 4294967295.0)) return 0;
  return static_cast<uint32_t>(mag);
}

static const double kPowers[9] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

double power_of_ten(int n) {
  // Beyond 10^400 the result is infinite anyway: stop counting there.
  long m = n < 0 ? -static_cast<long>(n) : n;
  if (m > 400) m = 400;
  if (m <= 8) return kPowers[m];
  double r = kPowers[8];
  // 10^10 starts from 10^8 and multiplies twice. A negative n gives the same power, so callers
  // divide by it themselves.
  for (long i = 8; i < m; ++i) r *= 10.0;
  return r;
}

int16_t get_be16(const unsigned char *p) {
  return static_cast<int16_t>(get_ube16(p));
}

uint16_t get_ube16(const unsigned char *p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

void put_be16(unsigned char *p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}

uint32_t get_be24(const unsigned char *p) {
  return static_cast<uint32_t>(get_be_n(p, 3));
}

void put_be24(unsigned char *p, uint32_t v) { put_be_n(p, v, 3); }

int32_t get_be32(const unsigned char *p) {
  return static_cast<int32_t>(static_cast<uint32_t>(get_be_n(p, 4)));
}

void put_be32(unsigned char *p, uint32_t v) { put_be_n(p, v, 4); }

uint64_t get_be_n(const unsigned char *p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

void put_be_n(unsigned char *p, uint64_t v, int n) {
  // The lowest byte goes last: 0x1234 with n 3 is stored as 00 12 34, and bits above n bytes are
  // dropped.
  for (int i = n - 1; i >= 0; --i) {
    p[i] = static_cast<unsigned char>(v);
    v >>= 8;
  }
}

}  // namespace kor
