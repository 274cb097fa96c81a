// Times of day and the local time offset.
#include <ctime>

#include "runtime/base/dates/clock.h"
#include "runtime/base/dates/date_internal.h"
#include "runtime/base/dates/dates.h"
#include "runtime/base/text/text_scan.h"

namespace kor {

namespace {

using scan::skip_blanks;

bool is_time_sep(char c) { return c == ':' || c == ';' || c == '.' || c == ','; }

int read_number(std::string_view s, std::size_t& pos) { return scan::read_digits(s, pos, 999999); }

}  // namespace

// Reads hours, optional minutes and seconds, then an optional AM or PM. Text left over after that
// is bad form; the ranges are checked only once the hours are on the 24-hour clock.
int parse_time(std::string_view text) {
  std::string_view s = scan::up_to_nul(text);
  std::size_t pos = 0;
  skip_blanks(s, pos);
  int hours = read_number(s, pos), minutes = 0, seconds = 0;
  if (pos < s.size() && is_time_sep(s[pos])) {
    ++pos;
    minutes = read_number(s, pos);
    if (pos < s.size() && is_time_sep(s[pos])) {
      ++pos;
      seconds = read_number(s, pos);
    }
  }
  skip_blanks(s, pos);
  if (pos < s.size() && (s[pos] == 'A' || s[pos] == 'a' || s[pos] == 'P' || s[pos] == 'p')) {
    bool pm = s[pos] == 'P' || s[pos] == 'p';
    ++pos;
    if (pos >= s.size() || (s[pos] != 'M' && s[pos] != 'm')) return kTimeBadForm;
    ++pos;
    if (pm) {
      // 12 PM stays 12 and 1 PM becomes 13. 13 PM becomes 25 and is refused below as out of range,
      // while 13 AM is bad form.
      if (hours != 12) hours += 12;
    } else {
      if (hours > 12) return kTimeBadForm;
      if (hours == 12) hours = 0;
    }
    skip_blanks(s, pos);
  }
  if (pos < s.size()) return kTimeBadForm;
  // Exactly 24:00:00 is accepted as midnight; 24:00:01 is out of range.
  if (hours == 24 && minutes == 0 && seconds == 0) hours = 0;
  if (hours > 23 || minutes > 60 || seconds > 60) return kTimeOutOfRange;
  // 10:60 is 11:00, but 23:60 would be past the day's last second.
  int t = hours * 3600 + minutes * 60 + seconds;
  return t < kSecondsPerDay ? t : kTimeOutOfRange;
}

// Turns the local calendar fields back into seconds since 1970 and subtracts the instant. One hour
// east of UTC, instant 0 reads 01:00 on 1 January 1970, so the offset is 3600. A failed
// conversion, or a difference of more than a day, gives 0.
int local_offset_at(std::int64_t utc_seconds) {
  time_t t = static_cast<time_t>(utc_seconds);
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr) return 0;
  std::int64_t year = tm.tm_year + 1900;
  std::int64_t local = (days_before(year, tm.tm_mon + 1) + tm.tm_mday - 1 - kDayOf1970) * kSecondsPerDay +
                       tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  std::int64_t offset = local - utc_seconds;
  if (offset > kSecondsPerDay || offset < -kSecondsPerDay) return 0;
  return static_cast<int>(offset);
}

int local_offset() { return local_offset_at(clock_now()); }

std::int64_t now_local() {
  // One reading of the clock serves both the time and its offset, so they belong to the same
  // instant.
  std::int64_t t = clock_now();
  return t + local_offset_at(t);
}

}  // namespace kor
