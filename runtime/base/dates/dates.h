// Dates, date-times and times of day.
//
// A date is a day_number: days since 1 January 1900 (day 0, which also
// stands for the empty date) up to 65535 = 6 June 2079.  A date-time is a
// count of seconds since 1 January 1970 (letter 'L': local seconds, the
// local clock counted as if it were UTC; letter 'J': seconds without the
// local offset).  A time is seconds after midnight, 0..86399.
//
// Texts are read up to their end or their first NUL, whichever comes
// first.  The date readers answer a day number (>= 0) or a code:
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kor {

using day_number = std::uint16_t;

constexpr int kDateBadForm = -1;      // badly formed
constexpr int kDateBadDay = -2;       // day 0, or beyond the month's length
constexpr int kDateBadMonth = -3;     // month outside 1..12, unknown name
constexpr int kDateOutOfRange = -4;   // outside 1 Jan 1900 .. 6 Jun 2079

constexpr int kTimeBadForm = -1;
constexpr int kTimeOutOfRange = -2;

constexpr int kDayOf1970 = 25567;     // day number of 1 January 1970
constexpr int kLastDayNumber = 65535; // 6 June 2079
constexpr int kSecondsPerDay = 86400;

struct DateParts {
  int day;    // 1..31
  int month;  // 1..12
  int year;   // four digits
};

// Calendar arithmetic.
DateParts date_split(day_number d);
DateParts split_day_count(std::int64_t days);  // any count of days from 1900
int date_make(int day, int month, int year);   // 0 when out of range
int add_months(day_number d, int months, bool keep_last_day);
int day_of_week(day_number d);                 // 0 = Sunday .. 6 = Saturday
int days_in_month(int month, int year);        // 0 for a month outside 1..12
int leap_year(int year);                       // 1 or 0
// Two-digit-year window: which 0 gives the century base of this year,
// 1 the century base of this year plus the year offset.
int century_window(int which);
// Today's local date by the clock.
day_number today();

// Month names: the configured ones (the regional settings), then English.
const char *english_month_name(int month);     // 1..12
bool month_names_are_default();
// The three display characters of a month (capitals of the English name
// while the names are the defaults, else the configured name as written,
// shorter when it is shorter).  Writes at most 3 characters; their count.
int month_short_name(int month, char out[3]);
// Read a month name at pos (advanced past the letters): 1..12, or -1.
int month_from_name(std::string_view text, std::size_t& pos);

// Reading dates.  The reference date completes missing parts in place of
// today; a successful read clears it.
void set_reference_date(day_number d);
day_number reference_date();
int parse_date(std::string_view text);
// With rest, the reader stops after the date and leaves there the
// position where the rest of the text (a time) begins.
int date_text_scan(std::string_view text, std::size_t *rest);

// Reading times: seconds after midnight, or kTimeBadForm/kTimeOutOfRange.
int parse_time(std::string_view text);
// A date and an optional time: local seconds since 1970, 0 for an empty
// text, or a negative code of the date readers.
std::int64_t parse_date_time(std::string_view text);

// Local time.  The offset is that of the given instant (so a clock change
// during a long run is followed); seconds to add to UTC seconds.
int local_offset_at(std::int64_t utc_seconds);
int local_offset();                 // at the clock's present instant
std::int64_t now_local();           // the clock's local seconds since 1970

}  // namespace kor
