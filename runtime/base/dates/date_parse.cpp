// Reading dates and date-times typed by users or held in text.
#include <cctype>
#include <string>

#include "runtime/base/dates/date_internal.h"
#include "runtime/base/dates/dates.h"
#include "runtime/base/install/regional.h"
#include "runtime/base/text/text_scan.h"

namespace kor {

namespace {

day_number reference_day = 0;

constexpr std::int64_t kMissing = -1;
constexpr std::int64_t kNumberLimit = 1000000000000;  // longer numbers are held here

// Letters of a month name: ASCII letters, and the bytes above 127 that
// configured names in other languages use.
bool is_letter(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
}

bool is_separator(char c, bool blank_too) {
  return c == '/' || c == '-' || c == ',' || c == '.' || c == regional().date_sep ||
         (blank_too && c == ' ');
}

void skip_separator(std::string_view s, std::size_t& pos, bool blank_too) {
  if (pos < s.size() && is_separator(s[pos], blank_too)) {
    ++pos;
    scan::skip_blanks(s, pos);
  }
}

bool is_prefix_nocase(std::string_view word, std::string_view name) {
  if (word.size() > name.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) != std::tolower(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

// The date read so far; kMissing marks a part not given.
struct DateRead {
  std::int64_t day = kMissing, month = kMissing, year = kMissing;
  bool month_by_name = false;
};

// Run-together digits: DDMMYY, DDMMYYYY (MMDD... with date format 2).
void split_run_together(DateRead& r) {
  std::int64_t n = r.day, a, b;
  if (n > 999999) {
    r.year = n % 10000;
    a = n / 1000000;
    b = (n / 10000) % 100;
  } else {
    r.year = n % 100;
    a = n / 10000;
    b = (n / 100) % 100;
  }
  if (regional().date_format == '2') {
    r.month = a;
    r.day = b;
  } else {
    r.day = a;
    r.month = b;
  }
}

// Missing parts come from the reference date, else today; a two-digit
// year is completed; the year offset is taken off.
void complete(DateRead& r) {
  int offset = regional().year_offset;
  if (r.year == kMissing) {
    DateParts p = date_split(reference_day != 0 ? reference_day : today());
    r.year = p.year + offset;
    if (r.month == kMissing) {
      r.month = p.month;
      if (r.day == kMissing) r.day = p.day;
    }
  } else if (r.year >= 0 && r.year <= 99) {
    int yy = static_cast<int>(r.year);
    r.year = offset != 0 ? century_window(1) + yy : complete_two_digit_year(yy);
  }
  r.year -= offset;
}

int check_and_make(const DateRead& r) {
  if (r.day <= 0) return kDateBadDay;
  if (r.month == kMissing) return kDateBadForm;
  if (r.month < 1 || r.month > 12) return kDateBadMonth;
  if (r.year < 1900 || r.year > 2079 ||
      (r.year == 2079 && (r.month > 6 || (r.month == 6 && r.day > 6))))
    return kDateOutOfRange;
  if (r.day > month_length(static_cast<int>(r.month), r.year)) return kDateBadDay;
  reference_day = 0;
  return date_make(static_cast<int>(r.day), static_cast<int>(r.month), static_cast<int>(r.year));
}

}  // namespace

void set_reference_date(day_number d) { reference_day = d; }
day_number reference_date() { return reference_day; }

int month_from_name(std::string_view text, std::size_t& pos) {
  char word[19];
  std::size_t len = 0;
  while (pos < text.size() && is_letter(text[pos])) {
    if (len < sizeof word) word[len++] = text[pos];
    ++pos;
  }
  if (len < 3) return -1;
  std::string_view w(word, len);
  for (int m = 0; m < 12; ++m)
    if (is_prefix_nocase(w, regional().month_names[m])) return m + 1;
  for (int m = 1; m <= 12; ++m)
    if (is_prefix_nocase(w, english_month_name(m))) return m;
  return -1;
}

int date_text_scan(std::string_view text, std::size_t *rest) {
  std::string_view s = scan::up_to_nul(text);
  bool blank_sep = rest == nullptr;
  bool day_first = regional().date_format == '1';
  DateRead r;
  std::size_t pos = 0;
  scan::skip_blanks(s, pos);

  // First item: a month name, or the day (date format 1) or month.
  if (pos < s.size() && is_letter(s[pos])) {
    int m = month_from_name(s, pos);
    if (m < 0) return kDateBadForm;
    r.month = m;
    r.month_by_name = true;
  } else if (pos < s.size() && scan::is_digit(s[pos])) {
    (day_first ? r.day : r.month) = scan::read_digits(s, pos, kNumberLimit);
  }
  skip_separator(s, pos, blank_sep);

  // Second item: a month name (the number before becomes the day), or
  // digits for whichever of month and day is missing.
  if (pos < s.size() && is_letter(s[pos]) && !r.month_by_name) {
    int m = month_from_name(s, pos);
    if (m < 0) return kDateBadMonth;
    if (r.month != kMissing) r.day = r.month;
    r.month = m;
    r.month_by_name = true;
  } else if (pos < s.size() && scan::is_digit(s[pos])) {
    std::int64_t n = scan::read_digits(s, pos, kNumberLimit);
    bool to_month = r.month == kMissing && (r.day != kMissing || day_first);
    (to_month ? r.month : r.day) = n;
  }
  skip_separator(s, pos, blank_sep);

  // Third item: the year.  A blank or the end gives none; any other
  // non-digit reads year 0.
  if (pos < s.size() && scan::is_digit(s[pos]))
    r.year = scan::read_digits(s, pos, kNumberLimit);
  else if (pos < s.size() && s[pos] != ' ')
    r.year = 0;

  scan::skip_blanks(s, pos);
  if (rest != nullptr)
    *rest = pos;
  else if (pos < s.size())
    return kDateBadForm;

  if (r.month != kMissing && r.day == kMissing && r.year == kMissing) {
    if (r.month_by_name) return kDateBadForm;
    r.day = r.month;
    r.month = kMissing;
  }
  if (r.year == kMissing && ((r.month == kMissing && r.day == kMissing) ||
                             (r.day == 0 && r.month == kMissing) || (r.month == 0 && r.day == kMissing)))
    return 0;
  if (r.day > 9999 && r.month == kMissing && r.year == kMissing) split_run_together(r);
  complete(r);
  return check_and_make(r);
}

int parse_date(std::string_view text) { return date_text_scan(text, nullptr); }

std::int64_t parse_date_time(std::string_view text) {
  std::string_view s = scan::up_to_nul(text);
  std::size_t rest = 0;
  int d = date_text_scan(s, &rest);
  if (d < 0) return d;
  int t = 0;
  if (rest < s.size()) {
    t = parse_time(s.substr(rest));
    if (t < 0) return kDateBadForm;
  }
  if (d < kDayOf1970) return d == 0 && t == 0 ? 0 : kDateOutOfRange;
  if (d - kDayOf1970 >= 49711) return kDateOutOfRange;
  return static_cast<std::int64_t>(d - kDayOf1970) * kSecondsPerDay + t;
}

}  // namespace kor
