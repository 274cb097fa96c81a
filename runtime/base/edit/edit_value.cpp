// edit_value and edit_fld: the default display of a value by its type
// letter and type word.
#include <cmath>
#include <cstdint>

#include "runtime/base/dates/dates.h"
#include "runtime/base/edit/edit.h"
#include "runtime/base/edit/edit_internal.h"
#include "runtime/base/values/numeric.h"
#include "runtime/base/install/regional.h"
#include "runtime/base/values/storage.h"

namespace kor {

EditFlags& edit_flags() {
  static EditFlags flags;
  return flags;
}

namespace {

// DD-MMM-YYYY of a count of days since 1900.  A configured month name
// shorter than three characters shifts the text left: the count of
// positions it leaves is answered, for blanks at the end of the result.
int put_date(EditOut& o, std::int64_t days) {
  DateParts p = split_day_count(days);
  int year = p.year + regional().year_offset;
  if (year < 0 || year > 9999) edit_flags().error = true;
  char sep = regional().date_sep;
  char name[3];
  int n = month_short_name(p.month, name);
  put2(o, p.day);
  o.put(sep);
  o.put(name, static_cast<std::size_t>(n));
  o.put(sep);
  put4(o, year < 0 || year > 9999 ? 0 : year);
  return 3 - n;
}

void put_time(EditOut& o, std::int64_t seconds) {
  put2(o, static_cast<int>(seconds / 3600));
  o.put(':');
  put2(o, static_cast<int>(seconds / 60 % 60));
  o.put(':');
  put2(o, static_cast<int>(seconds % 60));
}

void edit_alpha(EditOut& o, const unsigned char *src, std::size_t count, std::size_t width) {
  std::size_t n = count < width ? count : width;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = src[i];
    o.put(c == 0 ? ' ' : c < 32 ? '?' : static_cast<char>(c));
  }
  o.repeat(' ', width - n);
}

void edit_day(EditOut& o, double v) {
  double r = round_rule(v);
  if (r == 0) {
    o.repeat(' ', 11);
    return;
  }
  if (!(r >= 0 && r <= kLastDayNumber)) {
    o.repeat('?', 11);
    return;
  }
  o.repeat(' ', static_cast<std::size_t>(put_date(o, static_cast<std::int64_t>(r))));
}

void edit_seconds(EditOut& o, double v, char letter) {
  double r = round_rule(v);
  if (r == 0) {
    o.repeat(' ', 20);
    return;
  }
  if (!(r >= 0 && r <= 4294967295.0)) {
    o.repeat('?', 20);
    return;
  }
  std::int64_t s = static_cast<std::int64_t>(r);
  if (letter == TL_DATETIME) s += local_offset_at(s);
  if (s < 0) s = 0;
  int short_by = put_date(o, s / kSecondsPerDay + kDayOf1970);
  o.put(' ');
  put_time(o, s % kSecondsPerDay);
  o.repeat(' ', static_cast<std::size_t>(short_by));
}

void edit_time(EditOut& o, double v) {
  double r = round_rule(v);
  if (edit_flags().error || !(r >= 0 && r < kSecondsPerDay)) {
    o.repeat('?', 8);
    return;
  }
  put_time(o, static_cast<std::int64_t>(r));
}

// Mantissa digits that fit in width beside the exponent and the sign
// (one fewer than the room when more than one fits, for the point).
int mantissa_digits(int width, int exp, bool neg) {
  int avail = width - 2 - (exp >= 10 ? 2 : 1) - (neg ? 1 : 0);
  return avail > 1 ? avail - 1 : avail;
}

// The first k digits rounded at the last one by the rounding rule; true
// when the rounding carried out of them (all nines).
bool round_digits(const NumberDigits& nd, int k, char *mant) {
  int total = nd.n_int + nd.n_dec;
  for (int j = 0; j < k; ++j) mant[j] = j < total ? nd.d[j] : '0';
  if (k >= total) return false;
  const char *half = "49999998";
  int j = 0;
  while (half[j] != '\0' && k + j < total && nd.d[k + j] == half[j]) ++j;
  bool up = half[j] == '\0' || (k + j < total && nd.d[k + j] > half[j]);
  for (int m = k - 1; m >= 0 && up; --m) {
    if (mant[m] != '9') {
      ++mant[m];
      return false;
    }
    mant[m] = '0';
  }
  return up;
}

// Exponent form of an overflowing number within width: one digit, '.',
// further digits, 'E', '+' and the exponent, blanks on the left.  False
// when it does not fit.
bool put_exponent(char *buf, int width, const NumberDigits& nd, bool neg) {
  int i = nd.n_int;
  if (i > 99 || width < 4 + (i >= 11 ? 1 : 0) + (neg ? 1 : 0)) return false;
  char mant[NumberDigits::kMaxInt + NumberDigits::kMaxDec];
  int exp = i - 1;
  int k = mantissa_digits(width, exp, neg);
  if (round_digits(nd, k, mant)) {  // 9.99 rounded up to 10: 1.00 and one more
    exp = i;
    k = mantissa_digits(width, exp, neg);
    if (exp > 98 || k < 1) return false;
    mant[0] = '1';
    for (int j = 1; j < k; ++j) mant[j] = '0';
  }
  char text[NumberDigits::kMaxInt + NumberDigits::kMaxDec + 8];
  int n = 0;
  if (neg) text[n++] = '-';
  text[n++] = mant[0];
  if (k > 1) {
    text[n++] = '.';
    for (int j = 1; j < k; ++j) text[n++] = mant[j];
  }
  text[n++] = 'E';
  text[n++] = '+';
  if (exp >= 10) text[n++] = static_cast<char>('0' + exp / 10);
  text[n++] = static_cast<char>('0' + exp % 10);
  if (n > width) return false;
  for (int j = 0; j < width - n; ++j) buf[j] = ' ';
  for (int j = 0; j < n; ++j) buf[width - n + j] = text[j];
  return true;
}

// A number right-aligned in the width of its type word.
void edit_number(EditOut& o, double v, type_word tw, char letter) {
  int idig = tw_int_digits(tw), dec = tw_decimals(tw);
  bool sgn = tw_signed(tw), cur = letter == '1';
  int width = idig + (sgn ? 1 : 0) + (cur ? 1 : 0) + dec + (dec > 0 ? 1 : 0);
  char buf[31 + 1 + 1 + 31 + 1];
  NumberDigits nd;
  bool error = edit_flags().error || !number_digits(v, dec, nd);
  // A value that rounds to zero is shown as zero, without a sign.
  bool neg = !error && v < 0 && !nd.zero;
  if (neg && !sgn) error = true;
  if (!error && nd.n_int > idig) {
    error = !put_exponent(buf, width, nd, neg);
  } else if (!error) {
    int pos = width;
    for (int j = dec - 1; j >= 0; --j) buf[--pos] = nd.d[nd.n_int + j];
    if (dec > 0) buf[--pos] = edit_decimal_point();
    if (nd.n_int == 0 && idig > 0) buf[--pos] = '0';
    for (int j = nd.n_int - 1; j >= 0; --j) buf[--pos] = nd.d[j];
    if (cur) buf[--pos] = regional().currency;
    if (sgn) buf[--pos] = neg ? '-' : ' ';
    while (pos > 0) buf[--pos] = ' ';
  }
  if (error) edit_flags().error = true;
  o.put(buf, static_cast<std::size_t>(width));
}

}  // namespace

std::size_t edit_value(char *out, std::size_t cap, const void *value, type_word tw, char letter,
                       std::size_t count) {
  EditOut o(out, cap);
  switch (letter) {
    case TL_ALPHA: case TL_STRING: case TL_CHAR:
      edit_alpha(o, static_cast<const unsigned char *>(value), count, tw_alpha_len(tw));
      break;
    case TL_DATE: edit_day(o, *static_cast<const double *>(value)); break;
    case TL_DATETIME: case TL_LOCALTIME: edit_seconds(o, *static_cast<const double *>(value), letter); break;
    case TL_TIME: edit_time(o, *static_cast<const double *>(value)); break;
    default: edit_number(o, *static_cast<const double *>(value), tw, letter); break;
  }
  if (edit_flags().error) o.fill('?');
  edit_flags().error = false;
  edit_flags().plain_point = false;
  return o.done();
}

std::size_t edit_fld(char *out, std::size_t cap, const void *field, type_word tw, char letter) {
  if (!tw_numeric(tw)) return edit_value(out, cap, field, tw, letter, tw_alpha_len(tw));
  double v = 0;
  fld_to_dbl(field, tw, &v);
  // The storage is converted: an alpha letter on a numeric field shows the number.
  if (letter == TL_ALPHA || letter == TL_STRING || letter == TL_CHAR) letter = TL_NUMBER;
  return edit_value(out, cap, &v, tw, letter, tw);
}

}  // namespace kor
