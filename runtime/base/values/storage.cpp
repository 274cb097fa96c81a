// Conversions between doubles and the four numeric storage formats, high
// and low values, and filling by type.
#include "runtime/base/values/storage.h"

#include <algorithm>
#include <cfloat>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/base/values/numeric.h"
#include "runtime/base/values/storage_codecs.h"

namespace kor {

static constexpr bool kHostLittle = std::endian::native == std::endian::little;

// ---- reading ----------------------------------------------------------

static double read_binary(const unsigned char *p, type_word t, bool host_order) {
  int n = value_size(t);
  uint64_t u = 0;
  if (host_order && kHostLittle) {
    for (int i = n - 1; i >= 0; --i) u = (u << 8) | p[i];
  } else {
    u = get_be_n(p, n);
  }
  int64_t v;
  if (n == 8 || tw_signed(t)) {
    int shift = 64 - 8 * n;  // sign-extend from the field's top bit
    v = static_cast<int64_t>(u << shift) >> shift;
  } else {
    v = static_cast<int64_t>(u);
  }
  double d = static_cast<double>(v);
  int dec = tw_decimals(t);
  return dec ? d / power_of_ten(dec) : d;
}

static void read_value(const void *data, type_word t, double *out, bool host_order) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  switch (tw_format(t)) {
    case TW_BINARY: *out = read_binary(p, t, host_order); break;
    case TW_ZONED: *out = read_zoned(p, t); break;
    case TW_FLOAT: *out = read_float(p, t); break;
    case TW_SORTABLE: *out = read_sortable(p, t); break;
    default: break;  // alpha: nothing to convert
  }
}

void fld_to_dbl(const void *data, type_word t, double *out) { read_value(data, t, out, false); }
void key_to_dbl(const void *data, type_word t, double *out) { read_value(data, t, out, false); }
void cval_to_dbl(const void *data, type_word t, double *out) { read_value(data, t, out, true); }

// ---- storing ----------------------------------------------------------

// The last n decimal digits of the whole, non-negative double x, as
// characters with leading '0's (higher digits are dropped).
static void last_digits(double x, char *out, int n) {
  std::memset(out, '0', n);
  if (x < 9.2e18) {
    uint64_t u = static_cast<uint64_t>(x);
    for (int i = n - 1; i >= 0 && u; --i, u /= 10) out[i] = static_cast<char>('0' + u % 10);
    return;
  }
  char buf[320];
  int len = std::snprintf(buf, sizeof buf, "%.0f", x);
  if (len < 0 || len >= static_cast<int>(sizeof buf)) return;  // infinite: digits of zero
  for (int i = n - 1, j = len - 1; i >= 0 && j >= 0; --i, --j) out[i] = buf[j];
}

static void store_binary(unsigned char *p, double v, type_word t, bool host_order) {
  int n = value_size(t);
  uint64_t u = round_to_u64(std::fabs(v) * power_of_ten(tw_decimals(t)));
  if (v < 0 && tw_signed(t)) u = ~u + 1;
  if (host_order && kHostLittle) {
    for (int i = 0; i < n; ++i, u >>= 8) p[i] = static_cast<unsigned char>(u);
  } else {
    put_be_n(p, u, n);
  }
}

void store_zoned(unsigned char *p, double v, type_word t) {
  int n = value_size(t);
  double scaled = round_rule(std::fabs(v) * power_of_ten(tw_decimals(t)));
  if (!std::isfinite(scaled)) scaled = 0;
  last_digits(scaled, reinterpret_cast<char *>(p), n);
  // A negative value that rounds to zero stores the plain zero image.
  if (n > 0 && v < 0 && tw_signed(t) && scaled != 0) p[n - 1] |= 0xF0;
}

void store_float(unsigned char *p, double v, type_word t) {
  unsigned char b[8];
  int n = value_size(t);
  if (v == 0) v = 0;  // -0 stores the zero image
  if (n == 4) {
    float f = static_cast<float>(v);
    std::memcpy(b, &f, 4);
  } else {
    std::memcpy(b, &v, 8);
  }
  for (int i = 0; i < n; ++i) p[i] = kHostLittle ? b[i] : b[n - 1 - i];
}

// A sortable image from its sign, its count r of integer pairs and the
// 2 x (size - 1) decimal digits of its digit bytes.
static void put_sortable(unsigned char *p, int size, bool negative, int r, const char *digits) {
  for (int i = 1; i < size; ++i) {
    int pair = (digits[2 * (i - 1)] - '0') * 10 + (digits[2 * (i - 1) + 1] - '0');
    p[i] = static_cast<unsigned char>(negative ? 99 - pair : pair);
  }
  p[0] = static_cast<unsigned char>(negative ? 0x3F - r : 0xC0 + r);
}

static void sortable_zero(unsigned char *p, int size) {
  p[0] = 0xC0;
  std::memset(p + 1, 0, size - 1);
}

void store_sortable(unsigned char *p, double v, type_word t) {
  int size = value_size(t);
  int pairs = size - 1;
  double mag = std::fabs(v);
  bool negative = v < 0 && tw_signed(t);
  if (!std::isfinite(mag) || pairs <= 0) {
    if (size > 0) sortable_zero(p, size);
    return;
  }
  int d = 0;
  while (d < 2 * pairs + 1 && std::floor(mag) >= power_of_ten(d)) ++d;
  int r = (d + 1) / 2;
  if (r > pairs) {
    sortable_zero(p, size);
    return;
  }
  double scaled = round_rule(mag * power_of_ten(2 * (pairs - r)));
  // Rounding may carry into a new integer pair (99.999 into two pairs is
  // 100.00): count again with the carried value.
  if (scaled >= power_of_ten(2 * pairs)) {
    if (++r > pairs) {
      sortable_zero(p, size);
      return;
    }
    scaled = round_rule(mag * power_of_ten(2 * (pairs - r)));
  }
  if (scaled == 0) {
    sortable_zero(p, size);  // also a negative value that rounds to zero
    return;
  }
  char digits[2 * 33];
  last_digits(scaled, digits, 2 * pairs);
  put_sortable(p, size, negative, r, digits);
}

// ---- values the storage cannot hold ------------------------------------

static store_overflow_hook overflow_hook = nullptr;

store_overflow_hook set_store_overflow_hook(store_overflow_hook hook) {
  store_overflow_hook old = overflow_hook;
  overflow_hook = hook;
  return old;
}

// Do the integer pairs of the magnitude (its rounding carry included) fit
// the pairs of a sortable field?
static bool sortable_holds(double mag, type_word t) {
  int pairs = value_size(t) - 1;
  if (pairs <= 0) return false;
  int d = 0;
  while (d < 2 * pairs + 1 && std::floor(mag) >= power_of_ten(d)) ++d;
  int r = (d + 1) / 2;
  if (r > pairs) return false;
  return r < pairs || round_rule(mag * power_of_ten(2 * (pairs - r))) < power_of_ten(2 * pairs);
}

bool storage_holds(double v, type_word t) {
  if (!tw_numeric(t)) return true;
  if (!std::isfinite(v)) return false;
  int n = value_size(t);
  double mag = std::fabs(v);
  switch (tw_format(t)) {
    case TW_BINARY: {
      // 2^(8n), halved when signed; n is 2, 4, 6 or 8.
      static constexpr double kLimit[9] = {0, 0, 65536.0, 0, 4294967296.0, 0, 281474976710656.0, 0,
                                           18446744073709551616.0};
      double limit = tw_signed(t) ? kLimit[n] / 2 : kLimit[n];
      double scaled = mag * power_of_ten(tw_decimals(t));
      if (scaled < limit - 1) return true;  // far from the limit: no rounding can reach it
      scaled = round_rule(scaled);
      return scaled < limit || (tw_signed(t) && v < 0 && scaled == limit);
    }
    case TW_ZONED: {
      double limit = power_of_ten(n);
      double scaled = mag * power_of_ten(tw_decimals(t));
      return scaled < limit - 1 || round_rule(scaled) < limit;
    }
    case TW_FLOAT: return n != 4 || mag <= FLT_MAX;
    case TW_SORTABLE: return sortable_holds(mag, t);
    default: return true;
  }
}

static void store_value(const double *value, type_word t, void *data, bool host_order) {
  unsigned char *p = static_cast<unsigned char *>(data);
  double v = *value;
  if (overflow_hook && !storage_holds(v, t)) overflow_hook(v);
  switch (tw_format(t)) {
    case TW_BINARY: store_binary(p, v, t, host_order); break;
    case TW_ZONED: store_zoned(p, v, t); break;
    case TW_FLOAT: store_float(p, v, t); break;
    case TW_SORTABLE: store_sortable(p, v, t); break;
    default: break;
  }
}

void dbl_to_fld(const double *value, type_word t, void *data) {
  store_value(value, t, data, false);
}

int dbl_to_fld_rc(const double *value, type_word t, void *data) {
  store_value(value, t, data, false);
  return 0;
}

void dbl_to_cval(const double *value, type_word t, void *data) {
  store_value(value, t, data, true);
}

// ---- high and low values ----------------------------------------------

static constexpr int kMaxLimitDigits = 18;

// 10^n - 1 over 10^decimals, negated for the low value of a signed field,
// built in the storage format itself: the 18-digit limits do not survive
// a trip through a double.
static void store_limit(unsigned char *p, type_word t, bool negative) {
  int n = tw_digits(t);
  if (tw_format(t) == TW_BINARY && n < 4) n = 4;
  if (n > kMaxLimitDigits) n = kMaxLimitDigits;
  int dec = tw_decimals(t);
  int size = value_size(t);
  uint64_t nines = 0;
  for (int i = 0; i < n; ++i) nines = nines * 10 + 9;
  switch (tw_format(t)) {
    case TW_BINARY: {
      uint64_t u = negative ? ~nines + 1 : nines;
      put_be_n(p, u, size);
      return;
    }
    case TW_ZONED: {
      std::memset(p, '0', size);
      for (int i = 0; i < n && i < size; ++i) p[size - 1 - i] = '9';
      if (negative && size > 0 && n > 0) p[size - 1] |= 0xF0;
      return;
    }
    case TW_SORTABLE: {
      int pairs = size - 1;
      if (pairs <= 0 || n == 0) {
        if (size > 0) sortable_zero(p, size);
        return;
      }
      int r = (std::max(n - dec, 0) + 1) / 2;
      int last_nine = 2 * pairs - 1 - (2 * (pairs - r) - dec);
      char digits[2 * 33];
      std::memset(digits, '0', 2 * pairs);
      for (int i = 0; i < n && last_nine - i >= 0; ++i)
        if (last_nine - i < 2 * pairs) digits[last_nine - i] = '9';
      put_sortable(p, size, negative, r, digits);
      return;
    }
    default: {
      double v = static_cast<double>(nines) / power_of_ten(dec);
      if (negative) v = -v;
      dbl_to_fld_rc(&v, t, p);
      return;
    }
  }
}

void high_value(void *data, type_word t, char letter) {
  unsigned char *p = static_cast<unsigned char *>(data);
  if (!tw_numeric(t)) {
    std::memset(p, 0xFF, tw_alpha_len(t));
    return;
  }
  if (letter == TL_DATE || letter == TL_DATETIME || letter == TL_LOCALTIME ||
      letter == TL_TIME) {
    double v = letter == TL_DATE ? 65535.0 : 4294967295.0;
    dbl_to_fld_rc(&v, t, p);
    return;
  }
  store_limit(p, t, false);
}

void low_value(void *data, type_word t) {
  unsigned char *p = static_cast<unsigned char *>(data);
  if (!tw_numeric(t)) {
    std::memset(p, 0, tw_alpha_len(t));
    return;
  }
  if (!tw_signed(t)) {
    double zero = 0;
    dbl_to_fld_rc(&zero, t, p);
    return;
  }
  store_limit(p, t, true);
}

// ---- filling by type --------------------------------------------------

int fill_by_type(void *data, type_word t, char letter, int occurrences) {
  unsigned char *p = static_cast<unsigned char *>(data);
  int size = value_size(t);
  int count = occurrences < 1 ? 1 : occurrences;
  size_t bytes = static_cast<size_t>(size) * count;
  switch (letter) {
    case TL_ALPHA: std::memset(p, ' ', bytes); return 1;
    case TL_ZONED: std::memset(p, '0', bytes); return 1;
    case TL_FLOAT: std::memset(p, 0, bytes); return 1;  // +0.0 is all zero bits
    default: std::memset(p, 0, bytes); return 0;
  }
}

}  // namespace kor
