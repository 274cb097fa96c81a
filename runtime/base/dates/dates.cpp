// Calendar arithmetic on day numbers, the two-digit-year window and the
// month names.
#include "runtime/base/dates/dates.h"

#include <cctype>

#include "runtime/base/dates/clock.h"
#include "runtime/base/dates/date_internal.h"
#include "runtime/base/install/regional.h"

namespace kor {

namespace {

const char *const kEnglishMonths[12] = {"January", "February", "March",     "April",
                                        "May",     "June",     "July",      "August",
                                        "September", "October", "November", "December"};

// February's 28 is for common years; month_length gives the 29 of a leap year.
const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Rounds the quotient down where C++ division cuts towards zero: floor_div(-1, 12) is -1, not 0.
// Months and days before an origin therefore land in the cycle before it. b must not be 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool gregorian_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// This year by the clock, worked out once per setting of the clock.
int this_year() {
  static bool known = false;
  static unsigned gen = 0;
  static int year = 0;
  if (!known || gen != clock_generation()) {
    year = date_split(today()).year;
    gen = clock_generation();
    known = true;
  }
  return year;
}

}  // namespace

// The table index is not checked, so month must already be 1..12; days_in_month tests it first.
int month_length(int month, std::int64_t year) {
  return month == 2 && gregorian_leap(year) ? 29 : kMonthDays[month - 1];
}

// Days from 1 January 1900 to the first of the month (proleptic Gregorian).
std::int64_t days_before(std::int64_t year, int month) {
  // Years are counted from March, which puts the leap day at the very end. January and February
  // thus belong to the year before.
  std::int64_t y = year - (month <= 2 ? 1 : 0);
  std::int64_t era = floor_div(y, 400);
  std::int64_t yoe = y - era * 400;
  std::int64_t mp = (month + 9) % 12;
  // Days from 1 March to the first of month mp (March is 0, February 11). For April, mp is 1 and
  // 155 / 5 gives 31, the length of March.
  std::int64_t doy = (153 * mp + 2) / 5;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 693901 days lie between 1 March of year 0 and 1 January 1900.
  return era * 146097 + doe - 693901;
}

// The inverse of days_before: the same shift to 1 March of year 0, then 400-year eras of 146097
// days.
DateParts split_day_count(std::int64_t days) {
  std::int64_t z = days + 693901;
  std::int64_t era = floor_div(z, 146097);
  std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365, so that yoe stays in 0..399. For the era's
  // last day, 146096, this is 145999 / 365 = 399.
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  DateParts p;
  p.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  p.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  p.year = static_cast<int>(yoe + era * 400 + (p.month <= 2 ? 1 : 0));
  return p;
}

DateParts date_split(day_number d) { return split_day_count(d); }

int complete_two_digit_year(int yy) {
  if (yy <= 9) return 2000 + yy;
  int y = century_window(0) + yy;
  // Were this year 2024, 34 would give 2034, but 35 would be more than ten years ahead and gives
  // 1935.
  return y > this_year() + 10 ? 1900 + yy : y;
}

// The two digits are completed in the offset calendar, then brought back to the Gregorian year.
// With an offset of 543 in 2024 the base is 2500, so 67 gives 2567 - 543 = 2024.
int complete_offset_year(int yy) { return century_window(1) + yy - regional().year_offset; }

int date_make(int day, int month, int year) {
  std::int64_t y = year;
  std::int64_t m = month;
  // A month outside 1..12 carries into the year: 14 is February of the next year, 0 December of
  // the year before. The year must be adjusted first, because the next line changes m.
  y += floor_div(m - 1, 12);
  m -= floor_div(m - 1, 12) * 12;
  if (y >= 0 && y <= 99) {
    int yy = static_cast<int>(y);
    y = regional().year_offset != 0 ? complete_offset_year(yy) : complete_two_digit_year(yy);
  }
  if (y < 1900 || y > 2079) return 0;
  // The day is not checked against the month, so it runs over: 31 April becomes 1 May.
  std::int64_t n = days_before(y, static_cast<int>(m)) + day - 1;
  // A date after 6 June 2079 has no day number: it is out of range.
  if (n < 0 || n > kLastDayNumber) return 0;
  return static_cast<int>(n);
}

int add_months(day_number d, int months, bool keep_last_day) {
  DateParts p = date_split(d);
  // Taken before the month changes, so with keep_last_day 28 February 2023 plus one month is 31
  // March, not 28 March.
  bool was_last = p.day == month_length(p.month, p.year);
  std::int64_t m = static_cast<std::int64_t>(p.month) - 1 + months;
  std::int64_t y = p.year + floor_div(m, 12);
  int month = static_cast<int>(m - floor_div(m, 12) * 12) + 1;
  // Tested here because date_make would take a year of 0..99 for a two-digit one.
  if (y < 1900 || y > 2079) return 0;
  int last = month_length(month, y);
  int day = (p.day <= last && !(keep_last_day && was_last)) ? p.day : last;
  return date_make(day, month, static_cast<int>(y));
}

// Day 0 was a Monday, hence the 1 added.
int day_of_week(day_number d) { return (d + 1) % 7; }

int leap_year(int year) {
  if (year >= 0 && year <= 99) year = complete_two_digit_year(year);
  return gregorian_leap(year) ? 1 : 0;
}

int days_in_month(int month, int year) {
  if (month < 1 || month > 12) return 0;
  if (year >= 0 && year <= 99) year = complete_two_digit_year(year);
  return month_length(month, year);
}

int century_window(int which) {
  std::int64_t y = this_year();
  if (which != 0) y += regional().year_offset;
  return static_cast<int>(y - (y - floor_div(y, 100) * 100));
}

day_number today() {
  std::int64_t t = clock_now();
  std::int64_t local = t + local_offset_at(t);
  // Rounding down puts an instant before 1970 on the day it belongs to.
  std::int64_t d = floor_div(local, kSecondsPerDay) + kDayOf1970;
  if (d < 0 || d > kLastDayNumber) return 0;
  return static_cast<day_number>(d);
}

const char *english_month_name(int month) {
  return month >= 1 && month <= 12 ? kEnglishMonths[month - 1] : "";
}

bool month_names_are_default() {
  const auto& names = regional().month_names;
  for (int i = 0; i < 12; ++i)
    if (names[i] != kEnglishMonths[i]) return false;
  return true;
}

int month_short_name(int month, char out[3]) {
  if (month < 1 || month > 12) return 0;
  if (month_names_are_default()) {
    for (int i = 0; i < 3; ++i)
      out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(kEnglishMonths[month - 1][i])));
    return 3;
  }
  const std::string& name = regional().month_names[month - 1];
  // No NUL is written, so the caller must use the count, which is 0 for an empty configured name.
  int n = name.size() < 3 ? static_cast<int>(name.size()) : 3;
  for (int i = 0; i < n; ++i) out[i] = name[i];
  return n;
}

}  // namespace kor
