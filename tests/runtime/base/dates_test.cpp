// Calendar arithmetic, the date, time and date-time readers and the local
// time offset.
#include "runtime/base/dates/dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/runtime/base/dates_fixture.h"

namespace {

using kor_test::RegionalTest;
using kor_test::utc_at;

int dmy(int d, int m, int y) { return kor::date_make(d, m, y); }

class Calendar : public RegionalTest {};

// Day numbers run from 0 (1 January 1900) to 65535 (6 June 2079), the largest 16-bit value. 1
// January 1970 is 70 * 365 + 17 leap days = 25567, as 1900 is not a leap year.
TEST_F(Calendar, EndsOfTheRange) {
  kor::DateParts p = kor::date_split(0);
  EXPECT_EQ(p.day, 1);
  EXPECT_EQ(p.month, 1);
  EXPECT_EQ(p.year, 1900);
  p = kor::date_split(65535);
  EXPECT_EQ(p.day, 6);
  EXPECT_EQ(p.month, 6);
  EXPECT_EQ(p.year, 2079);
  EXPECT_EQ(dmy(6, 6, 2079), 65535);
  EXPECT_EQ(dmy(1, 1, 1970), 25567);
  EXPECT_EQ(dmy(5, 1, 2026), 46025);
  // 46025 is 7 * 6575, a whole number of weeks after day 0, so both days share a weekday.
  EXPECT_EQ(kor::day_of_week(0), 1);      // 1 January 1900 was a Monday
  EXPECT_EQ(kor::day_of_week(46025), 1);  // so was 5 January 2026
}

TEST_F(Calendar, DatesAfterTheLastDayNumberAreOutOfRange) {
  // 7 June 2079 would be day 65536: no day number, 0 as for a bad year.
  EXPECT_EQ(dmy(7, 6, 2079), 0);
  EXPECT_EQ(dmy(31, 12, 2079), 0);
  EXPECT_EQ(dmy(1, 1, 2080), 0);
  EXPECT_EQ(dmy(31, 12, 1899), 0);
  // The result 0 is ambiguous: date_make gives it for 1 January 1900 and for a date it can't
  // represent. A caller that must tell them apart has to look at the parts.
  EXPECT_EQ(dmy(0, 1, 1900), 0);  // the day before day 0
}

TEST_F(Calendar, SplitAndMakeAgreeOnEveryDay) {
  int last_day = 0, last_month = 0, last_year = 0;
  // The counter is an int, so it can pass 65535 and end the loop. The ASSERT macros stop at the
  // first wrong day rather than report a failure for each later one.
  for (int d = 0; d <= 65535; ++d) {
    kor::DateParts p = kor::date_split(static_cast<kor::day_number>(d));
    ASSERT_EQ(dmy(p.day, p.month, p.year), d) << p.day << "/" << p.month << "/" << p.year;
    ASSERT_GE(p.day, 1);
    ASSERT_LE(p.day, kor::days_in_month(p.month, p.year));
    if (d > 0) {  // each day follows the one before
      bool next_in_month = p.day == last_day + 1 && p.month == last_month && p.year == last_year;
      bool next_month = p.day == 1 && (p.month == last_month + 1 || (p.month == 1 && p.year == last_year + 1));
      ASSERT_TRUE(next_in_month || next_month) << d;
    }
    last_day = p.day;
    last_month = p.month;
    last_year = p.year;
  }
}

// date_make carries instead of refusing: month 0 is December of the year before, month -11 is
// January of that year, day 0 is the last day of the month before. parse_date is stricter and
// answers kDateBadDay for 31/2/26, so the reader can't leave that check to date_make.
TEST_F(Calendar, MakeCarriesMonthsAndDays) {
  EXPECT_EQ(dmy(1, 13, 2025), dmy(1, 1, 2026));
  EXPECT_EQ(dmy(1, 0, 2026), dmy(1, 12, 2025));
  EXPECT_EQ(dmy(1, -11, 2026), dmy(1, 1, 2025));
  EXPECT_EQ(dmy(0, 3, 2026), dmy(28, 2, 2026));
  EXPECT_EQ(dmy(32, 1, 2026), dmy(1, 2, 2026));
}

TEST_F(Calendar, TwoDigitYearsGoThroughTheWindow) {
  // This year is 2026: up to ten years ahead stays in this century.
  EXPECT_EQ(dmy(1, 1, 26), dmy(1, 1, 2026));
  EXPECT_EQ(dmy(1, 1, 5), dmy(1, 1, 2005));
  EXPECT_EQ(dmy(1, 1, 36), dmy(1, 1, 2036));
  // 37 would mean 2037, eleven years ahead of the fixed clock, so it falls back to 1937, while 36
  // is still 2036.
  EXPECT_EQ(dmy(1, 1, 37), dmy(1, 1, 1937));
  EXPECT_EQ(dmy(1, 1, 99), dmy(1, 1, 1999));
  // The result is the century to add to a two-digit year, not the full year: year 0 gives 2000.
  EXPECT_EQ(kor::century_window(0), 2000);
  EXPECT_EQ(kor::leap_year(24), 1);
  EXPECT_EQ(kor::leap_year(1900), 0);
  EXPECT_EQ(kor::leap_year(2000), 1);
  EXPECT_EQ(kor::leap_year(2026), 0);
  // Two-digit years pass through the same window here: 24 is 2024, a leap year. A full 1900 is
  // taken as it stands.
  EXPECT_EQ(kor::days_in_month(2, 24), 29);
  EXPECT_EQ(kor::days_in_month(2, 1900), 28);
  EXPECT_EQ(kor::days_in_month(4, 2026), 30);
  // A month outside 1 to 12 has 0 days, so no day number can be valid in it.
  EXPECT_EQ(kor::days_in_month(0, 2026), 0);
  EXPECT_EQ(kor::days_in_month(13, 2026), 0);
}

// With the clock in 2071 the window reaches 2081. Year 81 is therefore read as 2081 and then fails
// on the day range; it does not drop back to 1981. Year 82 is beyond the window and becomes 1982.
TEST_F(Calendar, WindowFollowsTheClock) {
  kor::set_clock(utc_at(1, 6, 2071));
  EXPECT_EQ(dmy(1, 1, 79), dmy(1, 1, 2079));
  EXPECT_EQ(dmy(1, 1, 81), 0);  // 2081: past the last day number
  EXPECT_EQ(dmy(1, 1, 82), dmy(1, 1, 1982));
  EXPECT_EQ(kor::century_window(0), 2000);
}

TEST_F(Calendar, YearOffsetWindow) {
  // With an offset of 543 this year is written 2569, so the window works on offset years: 69
  // becomes 2500 + 69 = 2569, and 2569 - 543 = 2026.
  kor::regional().year_offset = 543;
  EXPECT_EQ(kor::century_window(1), 2500);
  EXPECT_EQ(dmy(1, 1, 69), dmy(1, 1, 2026));
}

TEST_F(Calendar, AddMonths) {
  // A day the target month lacks is cut to its last day: 31 March less one month is 28 February.
  // With keep set, a month's last day stays a last day, so 30 April plus one month is 31 May
  // instead of 30 May. Negative counts cross years: February 2026 less 14 months is December 2024.
  struct Case { int d, m, y, n; bool keep; int rd, rm, ry; };
  const Case cases[] = {
      {31, 3, 2026, -1, false, 28, 2, 2026},
      {31, 1, 2024, 1, false, 29, 2, 2024},
      {29, 2, 2024, 12, true, 28, 2, 2025},
      {29, 2, 2024, 12, false, 28, 2, 2025},
      {28, 2, 2025, 12, false, 28, 2, 2026},
      {30, 4, 2026, 1, true, 31, 5, 2026},
      {30, 4, 2026, 1, false, 30, 5, 2026},
      {15, 11, 2026, 3, false, 15, 2, 2027},
      {15, 2, 2026, -14, false, 15, 12, 2024},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kor::add_months(dmy(c.d, c.m, c.y), c.n, c.keep), dmy(c.rd, c.rm, c.ry))
        << c.d << "/" << c.m << "/" << c.y << " + " << c.n;
  // Leaving the range at either end gives 0: 1 July 2079 is past the last day number, and December
  // 1899 is before the first.
  EXPECT_EQ(kor::add_months(dmy(1, 6, 2079), 1, false), 0);
  EXPECT_EQ(kor::add_months(0, -1, false), 0);
}

class DateReader : public RegionalTest {};

struct DateCase {
  const char *text;
  // Holds a day number or one of the kDate error codes, since parse_date returns both through the
  // same int. The time table uses it for seconds of the day.
  int expect;
};

void check_dates(const DateCase *cases, size_t n) {
  for (size_t i = 0; i < n; ++i)
    EXPECT_EQ(kor::parse_date(cases[i].text), cases[i].expect) << '"' << cases[i].text << '"';
}

TEST_F(DateReader, DayFirst) {
  // 1 January 2026 is day 46021, and 25 December comes 358 days later: 46379.
  const int xmas = 46379;
  // Digits without separators are split by their count: 251226 is day, month and two-digit year,
  // 25122026 has a four-digit year, and 10126 has a one-digit day. Missing parts come from today,
  // 15 March 2026. Blank text and "0" give 0, which is not an error code.
  const DateCase cases[] = {
      {"25/12/26", xmas},
      {"251226", xmas},
      {"25122026", xmas},
      {"25-dec-26", xmas},
      {"25 DEC 2026", xmas},
      {"25.12.2026", xmas},
      {"  25,12,26  ", xmas},
      {"dec 25", xmas},            // no year: this year
      {"December 25 26", xmas},
      {"25 december", xmas},
      {"25/12", xmas},
      {"1", dmy(1, 3, 2026)},      // the 1st of this month
      {"1/1/36", dmy(1, 1, 2036)},
      {"1/1/37", dmy(1, 1, 1937)},
      {"10126", dmy(1, 1, 2026)},  // DMMYY
      {"6/6/2079", 65535},
      {"", 0},
      {"   ", 0},
      {"0", 0},
      {"31/2/26", kor::kDateBadDay},
      {"0/2/26", kor::kDateBadDay},
      {"29/2/25", kor::kDateBadDay},
      {"1/13/26", kor::kDateBadMonth},
      {"1/0/26", kor::kDateBadMonth},
      {"1 foo 26", kor::kDateBadMonth},
      {"1/1/2080", kor::kDateOutOfRange},
      {"7/6/2079", kor::kDateOutOfRange},
      {"1/7/2079", kor::kDateOutOfRange},
      {"31/12/1899", kor::kDateOutOfRange},
      {"1/1/999", kor::kDateOutOfRange},
      {"dec", kor::kDateBadForm},  // a month with no day
      {"ma 1 26", kor::kDateBadForm},
      {"foo", kor::kDateBadForm},
      {"25/12/26x", kor::kDateBadForm},
      {"25/12/26/1", kor::kDateBadForm},
      {"5//26", kor::kDateBadForm},
      {"12:30", kor::kDateBadForm},
  };
  check_dates(cases, std::size(cases));
}

TEST_F(DateReader, MonthNamesArePrefixesOfAtLeastThreeLetters) {
  // Two letters are too few even where they could only narrow the choice: "ju" is a bad month,
  // "jun" is June. Letters beyond the full name fail as well, as in "marchx".
  const DateCase cases[] = {
      {"1 mar 26", dmy(1, 3, 2026)},
      {"1 MARC 26", dmy(1, 3, 2026)},
      {"1 jun 26", dmy(1, 6, 2026)},
      {"1 ju 26", kor::kDateBadMonth},
      {"1 marchx 26", kor::kDateBadMonth},
      {"1 septemberseptemberseptember 26", kor::kDateBadMonth},  // not a prefix
  };
  check_dates(cases, std::size(cases));
}

TEST_F(DateReader, MonthFirst) {
  // Month-first order applies to all-number dates only. A named month leaves the other leading
  // number as the day, and a lone number is still the day: "3" is 3 March.
  kor::regional().date_format = '2';
  const DateCase cases[] = {
      {"12/25/26", 46379},
      {"122526", 46379},
      {"12252026", 46379},
      {"25-dec-26", 46379},  // the number before a month name is the day
      {"dec 25 26", 46379},
      {"3", dmy(3, 3, 2026)},
      {"13/1/26", kor::kDateBadMonth},
  };
  check_dates(cases, std::size(cases));
}

TEST_F(DateReader, ConfiguredMonthNamesThenEnglish) {
  auto& names = kor::regional().month_names;
  // The names are UTF-8 bytes, so the prefix of the third one takes four bytes for three letters.
  // A configured name doesn't hide the English one: "okt" and "oct" both read as October.
  const char *german[12] = {"Januar", "Februar", "M\xc3\xa4rz", "April",    "Mai",      "Juni",
                            "Juli",   "August",  "September",   "Oktober", "November", "Dezember"};
  for (int i = 0; i < 12; ++i) names[i] = german[i];
  const DateCase cases[] = {
      {"1 m\xc3\xa4r 26", dmy(1, 3, 2026)},
      {"1 dez 26", dmy(1, 12, 2026)},
      {"1 december 26", dmy(1, 12, 2026)},  // English still read
      {"1 okt 26", dmy(1, 10, 2026)},
      {"1 oct 26", dmy(1, 10, 2026)},
  };
  check_dates(cases, std::size(cases));
  // Names missing from a short list are empty and match nothing.
  for (int i = 2; i < 12; ++i) names[i].clear();
  EXPECT_EQ(kor::parse_date("1 mar 26"), dmy(1, 3, 2026));
}

TEST_F(DateReader, ConfiguredSeparator) {
  // The colon separates date parts only once it is configured; with the default settings "12:30"
  // is a bad form.
  kor::regional().date_sep = ':';
  EXPECT_EQ(kor::parse_date("25:12:26"), 46379);
}

TEST_F(DateReader, ReferenceDateCompletesAndIsClearedOnSuccess) {
  kor::set_reference_date(static_cast<kor::day_number>(dmy(10, 8, 2030)));
  EXPECT_EQ(kor::parse_date("32"), kor::kDateBadDay);
  EXPECT_NE(kor::reference_date(), 0);  // a failed read keeps it
  EXPECT_EQ(kor::parse_date("5"), dmy(5, 8, 2030));
  EXPECT_EQ(kor::reference_date(), 0);
  EXPECT_EQ(kor::parse_date("5"), dmy(5, 3, 2026));  // today again
  // The reference has to be set again because the successful read of "5" cleared it. This time it
  // supplies only the year: "5/1" is 5 January 2030, not a day in August.
  kor::set_reference_date(static_cast<kor::day_number>(dmy(10, 8, 2030)));
  EXPECT_EQ(kor::parse_date("5/1"), dmy(5, 1, 2030));
}

TEST_F(DateReader, YearOffset) {
  // Typed years have the offset taken off: 2569 - 543 is 2026, but 2026 - 543 is 1483, far before
  // 1900 and so out of range. A date without a year still gets the current one.
  kor::regional().year_offset = 543;
  const DateCase cases[] = {
      {"1/1/2569", dmy(1, 1, 2026)},
      {"1/1/69", dmy(1, 1, 2026)},
      {"1/1", dmy(1, 1, 2026)},
      {"1/1/2026", kor::kDateOutOfRange},
  };
  check_dates(cases, std::size(cases));
}

TEST_F(DateReader, RestOfTheText) {
  // date_text_scan sets rest to the index where the time starts, past the blank. In the second
  // text the 10 after that blank is left for the time and not taken as a year.
  size_t rest = 0;
  std::string text = "25/12/2026 10:30";
  EXPECT_EQ(kor::date_text_scan(text, &rest), 46379);
  EXPECT_EQ(text.substr(rest), "10:30");
  text = "25/12 10:30";
  EXPECT_EQ(kor::date_text_scan(text, &rest), 46379);
  EXPECT_EQ(text.substr(rest), "10:30");
}

TEST_F(DateReader, TextEndsAtNul) {
  // The length 16 is given because the constructor would otherwise stop at the NUL and the text
  // after it would never reach the reader.
  std::string text("25/12/26\0garbage", 16);
  EXPECT_EQ(kor::parse_date(text), 46379);
}

TEST(TimeReader, Table) {
  // A 60 in minutes or seconds carries: 10:60 is 11:00, or 39600, and 23:58:60 is 23:59:00, or
  // 86340. The sum must stay below 86400, which rules out 23:59:60 and 11:60 pm; 24:00 is the
  // exception and gives 0. With am or pm, 12 counts as hour 0: 12:30am is 1800.
  const DateCase cases[] = {
      {"12:30am", 1800},
      {"12pm", 43200},
      {"1:05:09 PM", 47109},
      {"13:05:09", 47109},
      {"13.05", 47100},
      {"13;05,09", 47109},
      {" 7 am ", 25200},
      {"24:00", 0},
      {"24", 0},
      {"24:00:00", 0},
      {"24:01", kor::kTimeOutOfRange},
      {"10:61", kor::kTimeOutOfRange},
      {"10:60", 39600},
      {"10:00:61", kor::kTimeOutOfRange},
      {"23:59:60", kor::kTimeOutOfRange},  // would be 86400: past the day
      {"11:60 pm", kor::kTimeOutOfRange},
      {"23:58:60", 86340},
      {"99999999999999:00", kor::kTimeOutOfRange},
      {"13am", kor::kTimeBadForm},
      {"1 ax", kor::kTimeBadForm},
      {"1a", kor::kTimeBadForm},
      {"12:30 x", kor::kTimeBadForm},
      {"12 : 30", kor::kTimeBadForm},
      {"", 0},
  };
  for (const DateCase& c : cases) EXPECT_EQ(kor::parse_time(c.text), c.expect) << '"' << c.text << '"';
}

class DateTimeReader : public RegionalTest {};

TEST_F(DateTimeReader, Table) {
  EXPECT_EQ(kor::parse_date_time("1/1/1970 00:00:01"), 1);
  EXPECT_EQ(kor::parse_date_time("1/1/1970"), 0);
  EXPECT_EQ(kor::parse_date_time(""), 0);
  EXPECT_EQ(kor::parse_date_time("31/12/1969"), kor::kDateOutOfRange);
  EXPECT_EQ(kor::parse_date_time("31/12/1969 10:00"), kor::kDateOutOfRange);
  // The result is (day - 25567) * 86400 + seconds of the day, so dates before 1970 are refused
  // rather than returned as negative numbers that could pass for error codes.
  EXPECT_EQ(kor::parse_date_time("25/12/2026 1:05:09 pm"), (46379LL - 25567) * 86400 + 47109);
  // The LL suffix is needed: 39968 * 86400 is 3453235200, more than a 32-bit int holds.
  EXPECT_EQ(kor::parse_date_time("6/6/2079 23:59:59"), (65535LL - 25567) * 86400 + 86399);
  // A faulty time part is reported as kDateBadForm, whereas an error in the date part keeps its
  // own code, such as kDateBadDay.
  EXPECT_EQ(kor::parse_date_time("25/12/2026 25:00"), kor::kDateBadForm);
  EXPECT_EQ(kor::parse_date_time("25/12/2026 x"), kor::kDateBadForm);
  EXPECT_EQ(kor::parse_date_time("31/2/2026 10:00"), kor::kDateBadDay);
}

// The local offset is that of each instant: a long run follows a change
// of summer time.
class LocalTime : public RegionalTest {
 protected:
  void SetUp() override {
    RegionalTest::SetUp();
    // In a POSIX zone text the sign is reversed: CET-1 is one hour ahead of UTC. Summer time runs
    // from the last Sunday of March to the last Sunday of October. The C library takes up the new
    // value at tzset.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  void TearDown() override {
    // The zone belongs to the whole process, so it must go back to UTC or later tests would see
    // shifted times.
    setenv("TZ", "UTC", 1);
    tzset();
    RegionalTest::TearDown();
  }
};

TEST_F(LocalTime, OffsetPerInstant) {
  std::int64_t winter = utc_at(15, 1, 2026), summer = utc_at(15, 7, 2026);
  EXPECT_EQ(kor::local_offset_at(winter), 3600);
  EXPECT_EQ(kor::local_offset_at(summer), 7200);
  kor::set_clock(winter);
  EXPECT_EQ(kor::local_offset(), 3600);
  EXPECT_EQ(kor::now_local(), winter + 3600);
  kor::advance_clock(summer - winter);  // the same process, months later
  EXPECT_EQ(kor::local_offset(), 7200);
  EXPECT_EQ(kor::now_local(), summer + 7200);
}

TEST_F(LocalTime, TodayIsTheLocalDate) {
  kor::set_clock(utc_at(31, 12, 2026, 23 * 3600 + 30 * 60));  // 00:30 on 1 January in Berlin
  EXPECT_EQ(kor::today(), dmy(1, 1, 2027));
}

}  // namespace
