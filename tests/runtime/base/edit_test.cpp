// Showing values: edit_value by type letter, edit_mask and edit_date_mask
// through pictures, and the one-shot flags.
#include "runtime/base/edit/edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "runtime/base/edit/picture.h"
#include "tests/runtime/base/dates_fixture.h"

namespace {

using kor::make_type_word;
using kor::TW_BINARY;
using kor_test::RegionalTest;

// Far wider than the results in the tables, so the capacity limit plays no part except where a
// test passes a smaller one.
constexpr std::size_t kCap = 1100;

// The string is built from the returned length, not from a terminating NUL. Numbers, dates and
// times all come in as a double through a pointer, and the text length is 0 because it matters
// only for text.
std::string show(double v, kor::type_word tw, char letter = 'N') {
  char buf[kCap];
  return std::string(buf, kor::edit_value(buf, sizeof buf, &v, tw, letter, 0));
}

// For text the type word is simply the field width. The length is passed separately, so embedded
// NULs are part of the input.
std::string show_alpha(const std::string& text, kor::type_word width, char letter = 'A') {
  char buf[kCap];
  return std::string(buf, kor::edit_value(buf, sizeof buf, text.data(), width, letter, text.size()));
}

std::string through(const char *picture, double v, char letter = 'N') {
  kor::Picture pic;
  // scan_picture fills both the type word and the mask, so it must run before edit_mask. A
  // negative result means the picture was refused.
  EXPECT_GE(kor::scan_picture(picture, pic), 0) << picture;
  char buf[kCap];
  return std::string(buf, kor::edit_mask(buf, sizeof buf, &v, pic.type, pic.mask(), letter));
}

// The field width follows from these parts: sign, whole digits, point and decimals. num(true, 3,
// 1) is 1 + 3 + 1 + 1 = 6 columns, num(false, 4, 2) is 7.
kor::type_word num(bool is_signed, int ints, int decs = 0) {
  return make_type_word(TW_BINARY, is_signed, ints, decs);
}

class EditValue : public RegionalTest {};

TEST_F(EditValue, Numbers) {
  struct Case { double v; kor::type_word tw; const char *letter; const char *expect; };
  // A number too wide for its field goes to exponent form with as many decimals as fit: 123456789
  // in 7 columns is 1.23E+8. If not even the shortest form fits, the field is filled with question
  // marks. Letter '1' adds one column for the currency sign, so 12.5 takes 8 columns instead of 7.
  const Case cases[] = {
      {-42, num(true, 5), "N", "   -42"},
      {42, num(true, 5), "N", "    42"},
      {3.14159, num(false, 4, 2), "N", "   3.14"},
      {0, num(false, 4, 2), "N", "   0.00"},
      {0, num(false, 4), "N", "   0"},
      {0.5, num(false, 0, 2), "N", ".50"},
      {12.345, num(false, 3, 2), "N", " 12.35"},       // rounded at the last decimal
      {0.00499999985, num(false, 1, 2), "N", "0.01"},  // the rounding rule's fraction
      {0.004999999, num(false, 1, 2), "N", "0.00"},
      {-0.001, num(true, 3, 2), "N", "   0.00"},       // rounds to zero: no sign
      {12.5, num(false, 4, 2), "1", "  $12.50"},
      {-12.5, num(true, 4, 2), "1", "  -$12.50"},
      {-5, num(false, 3), "N", "???"},                 // negative in an unsigned type
      {123456, num(false, 3), "N", "???"},             // no room for exponent form
      {1234567, num(false, 5), "N", " 1E+6"},
      {123456789, num(false, 7), "N", "1.23E+8"},
      {9999999, num(false, 5), "N", " 1E+7"},          // the mantissa rounds up
      {-1234567, num(true, 5), "N", " -1E+6"},
      {12345678901.0, num(false, 9), "N", "1.235E+10"},
      {12345678901.0, num(false, 4), "N", "????"},     // exponent of two digits needs 5
      {1e150, num(false, 9), "N", "?????????"},
      {12.5, 0x4648, "N", "                 12.50000000"},
      {-0.25, 0x4648, "N", "                 -0.25000000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(show(c.v, c.tw, c.letter[0]), c.expect) << c.v << " tw 0x" << std::hex << c.tw;
}

TEST_F(EditValue, NotANumberIsQuestionMarks) {
  // The marks fill the whole field, so the output keeps its width even for values that can't be
  // shown.
  EXPECT_EQ(show(std::nan(""), num(true, 3, 1)), "??????");
  EXPECT_EQ(show(INFINITY, num(false, 3)), "???");
}

TEST_F(EditValue, RegionalPointAndPlainPointFlag) {
  kor::regional().decimal_point = ',';
  EXPECT_EQ(show(3.14159, num(false, 4, 2)), "   3,14");
  // The flag overrides the regional comma for the next edit, which then clears it. It must be set
  // again before each call that needs it.
  kor::edit_flags().plain_point = true;
  EXPECT_EQ(show(3.14159, num(false, 4, 2)), "   3.14");
  EXPECT_FALSE(kor::edit_flags().plain_point);  // one call only
  EXPECT_EQ(show(3.14159, num(false, 4, 2)), "   3,14");
}

TEST_F(EditValue, ErrorFlagIsOneShot) {
  // The value is ignored while this is set: 5 comes out as four marks, the width of a signed
  // three-digit field. Time fields obey the same flag.
  kor::edit_flags().error = true;
  EXPECT_EQ(show(5, num(true, 3)), "????");
  EXPECT_FALSE(kor::edit_flags().error);
  EXPECT_EQ(show(5, num(true, 3)), "   5");
  kor::edit_flags().error = true;
  EXPECT_EQ(show(3600, 0x2100, 'T'), "????????");
}

TEST_F(EditValue, Alpha) {
  // A NUL turns into a blank and the control byte 0x01 into a question mark; bytes such as 0xe9
  // pass unchanged. Short text is padded with blanks to the width, and long text is cut.
  EXPECT_EQ(show_alpha(std::string("ab\0c\x01", 5), 8), "ab c?   ");
  EXPECT_EQ(show_alpha("abcdef", 3), "abc");
  EXPECT_EQ(show_alpha("abc", 3, 'S'), "abc");
  EXPECT_EQ(show_alpha("", 2), "  ");
  EXPECT_EQ(show_alpha("\xe9t\xe9", 4), "\xe9t\xe9 ");
}

TEST_F(EditValue, Dates) {
  // Day 0 shows as blanks although date_split reads it as 1 January 1900, so the first date that
  // can be shown is day 1.
  EXPECT_EQ(show(0, 0x2080, 'D'), std::string(11, ' '));
  EXPECT_EQ(show(46025, 0x2080, 'D'), "05-JAN-2026");
  EXPECT_EQ(show(65535, 0x2080, 'D'), "06-JUN-2079");
  EXPECT_EQ(show(1, 0x2080, 'D'), "02-JAN-1900");
  // Values outside 0 to 65535 fill the 11 columns with question marks instead of wrapping round to
  // another date.
  EXPECT_EQ(show(-3, 0x2080, 'D'), "???????????");
  EXPECT_EQ(show(70000, 0x2080, 'D'), "???????????");
  kor::regional().year_offset = 543;
  EXPECT_EQ(show(46025, 0x2080, 'D'), "05-JAN-2569");
  kor::regional().year_offset = 0;
  kor::regional().date_sep = '/';
  EXPECT_EQ(show(46025, 0x2080, 'D'), "05/JAN/2026");
}

TEST_F(EditValue, ConfiguredMonthNames) {
  // Only the first three letters are used, in the case they were configured. A shorter name closes
  // up and the blanks go to the end of the field, so the width stays 11 but the year moves left.
  kor::regional().month_names[0] = "Januar";
  EXPECT_EQ(show(46025, 0x2080, 'D'), "05-Jan-2026");
  kor::regional().month_names[0] = "Ja";
  EXPECT_EQ(show(46025, 0x2080, 'D'), "05-Ja-2026 ");
  kor::regional().month_names[0] = "";
  EXPECT_EQ(show(46025, 0x2080, 'D'), "05--2026   ");
}

TEST_F(EditValue, TimesAndDateTimes) {
  EXPECT_EQ(show(47109, 0x2100, 'T'), "13:05:09");
  EXPECT_EQ(show(0, 0x2100, 'T'), "00:00:00");
  EXPECT_EQ(show(86399, 0x2100, 'T'), "23:59:59");
  // 86400 is one second past the last time of day and is refused, not wrapped to 00:00:00.
  EXPECT_EQ(show(86400, 0x2100, 'T'), "????????");
  // Seconds from 1970 to 5 January 2026; the 3661 added below is 1:01:01.
  double jan5 = (46025.0 - 25567) * 86400;
  EXPECT_EQ(show(jan5 + 3661, 0x2100, 'L'), "05-JAN-2026 01:01:01");
  EXPECT_EQ(show(jan5 + 3661, 0x2100, 'J'), "05-JAN-2026 01:01:01");  // UTC: no offset
  // Zero means no value for a date-time and shows as 20 blanks, while for letter 'T' it is
  // midnight.
  EXPECT_EQ(show(0, 0x2100, 'L'), std::string(20, ' '));
  // 2^32 - 1, the largest unsigned 32-bit count of seconds.
  EXPECT_EQ(show(4294967295.0, 0x2100, 'L'), "07-FEB-2106 06:28:15");
}

TEST_F(EditValue, DateTimeTakesTheOffsetOfItsInstant) {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  double jan5 = (46025.0 - 25567) * 86400, jul5 = (46206.0 - 25567) * 86400;
  // Letter 'J' adds the local offset in force at the value's own instant: one hour in January, two
  // in July.
  EXPECT_EQ(show(jan5 + 3661, 0x2100, 'J'), "05-JAN-2026 02:01:01");
  EXPECT_EQ(show(jul5 + 3661, 0x2100, 'J'), "05-JUL-2026 03:01:01");
  // RegionalTest resets the clock and the settings but not the time zone, so it is put back here
  // for the tests that follow.
  setenv("TZ", "UTC", 1);
  tzset();
}

TEST_F(EditValue, NeverWritesPastTheCapacity) {
  char buf[16];
  // The buffer is larger than the capacity passed, and the '#' fill shows whether the byte just
  // after the limit was touched. The result is the number of characters written, not the full
  // width of the field.
  std::memset(buf, '#', sizeof buf);
  double v = 46025;
  EXPECT_EQ(kor::edit_value(buf, 3, &v, 0x2080, 'D', 0), 3u);
  EXPECT_EQ(std::string(buf, 4), "05-#");
  std::string text(40, 'x');
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(kor::edit_value(buf, 5, text.data(), 40, 'A', text.size()), 5u);
  EXPECT_EQ(std::string(buf, 6), "xxxxx#");
  std::memset(buf, '#', sizeof buf);
  v = 1234.5;
  kor::Picture pic;
  kor::scan_picture("$$$,$$9.99", pic);
  EXPECT_EQ(kor::edit_mask(buf, 4, &v, pic.type, pic.mask(), 'N'), 4u);
  // The full text would be " $1,234.50"; output is cut at four characters, with no question marks
  // for the lost part.
  EXPECT_EQ(std::string(buf, 5), " $1,#");
  EXPECT_EQ(kor::edit_mask(buf, 0, &v, pic.type, pic.mask(), 'N'), 0u);
}

TEST_F(EditValue, FieldsInStorage) {
  char buf[64];
  auto fld = [&](const char *bytes, kor::type_word tw, char letter) {
    // edit_fld takes the number of stored bytes from the type word, so bytes with zeros inside
    // work although they are passed as a plain pointer.
    return std::string(buf, kor::edit_fld(buf, sizeof buf, bytes, tw, letter));
  };
  // 0xB3C9 is 179 * 256 + 201 = 46025.
  EXPECT_EQ(fld("\xB3\xC9", 0x2080, 'D'), "05-JAN-2026");             // day 46025, big-endian
  EXPECT_EQ(fld("00\xF5", 0x1460 | 0x400, 'Z'), "  -5");                // zoned, sign overpunched
  EXPECT_EQ(fld("\x00\x00\x01\x3A", num(false, 4, 2), 'N'), "   3.14");  // 314 in four bytes
  // The numeric type wins over the text letter: 'A' gives the same result as 'N'.
  EXPECT_EQ(fld("\x00\x00\x01\x3A", num(false, 4, 2), 'A'), "   3.14");
  EXPECT_EQ(fld("ab\0\0\0", 5, 'S'), "ab   ");
  EXPECT_EQ(fld("\x00\x00\xB8\x05", 0x2100, 'T'), "13:05:09");         // 47109 seconds
}

class EditMask : public RegionalTest {};

TEST_F(EditMask, Numbers) {
  struct Case { const char *picture; double v; const char *expect; };
  // Repeated '$' or '-' signs float to just before the first digit, while a single one keeps its
  // column: "---9" gives "  -5", "-zz9" gives "-  5". A comma before the first digit becomes a
  // blank, even between asterisks. CR and DR keep two blank columns when the value is not
  // negative, and 't' blanks the decimals of a whole number.
  const Case cases[] = {
      {"$$$,$$9.99", 1234.5, " $1,234.50"},
      {"$$$,$$9.99", 5, "     $5.00"},
      {"$$$,$$9.99", 345, "   $345.00"},
      {"$$$,$$9.99", 12345, "$12,345.00"},
      {"$$$,$$9.99", 0, "     $0.00"},
      {"zzz", 0, "   "},
      {"zzzcr", 0, "     "},
      {"zz9", 0, "  0"},
      {"zz9", 7, "  7"},
      {"zz,zz9", 1234, " 1,234"},
      {"zz,zz9", 234, "   234"},
      {"999cr", -5, "005CR"},
      {"999cr", 5, "005  "},
      {"999dr", -5, "005DR"},
      {"zz9t99", 12, " 12   "},
      {"zz9t99", 12.5, " 12.50"},
      {"zz9t99", 12.05, " 12.05"},
      {"zz9t99-", -12, " 12   -"},
      {"zzz,zz9.99-", -1234.5, "  1,234.50-"},
      {"zzz,zz9.99-", 1234.5, "  1,234.50 "},
      {"-zz9", -5, "-  5"},
      {"---9", -5, "  -5"},
      {"---9", 5, "   5"},
      {"---9", -123, "-123"},
      {"(zz9)", -5, "(  5)"},
      {"(zz9)", 5, "   5 "},
      {"**,**9.99", 12.3, "** *12.30"},
      {"***9", 0, "***0"},
      {"99/99/99", 251226, "25/12/26"},
      {"b9b9", 12, " 1 2"},
      {"99%", 12, "12%"},
      {"9(5)", 42, "00042"},
      {"9.99", 1.234, "1.23"},
      {"9v99", 1.235, "1.24"},
  };
  for (const Case& c : cases) EXPECT_EQ(through(c.picture, c.v), c.expect) << c.picture << " " << c.v;
}

TEST_F(EditMask, OverflowFallsBackToThePlainForm) {
  EXPECT_EQ(through("zz9", 12345), "???");           // 3 positions cannot hold exponent form
  // The fallback keeps the picture's width: six columns leave room for one decimal, 1.2E+6. Where
  // the picture has a minus, the sign takes one of them and the decimal goes.
  EXPECT_EQ(through("zzzzz9", 1234567), "1.2E+6");
  EXPECT_EQ(through("zzzzz9", 123456), "123456");
  EXPECT_EQ(through("-zzzz9", -1234567), " -1E+6");
  EXPECT_EQ(through("zzzzcr", 1234567), "1.2E+6");
  EXPECT_EQ(through("zzzzzcr", 1234567), "1234567");  // CR counts two: seven digits fit
  kor::edit_flags().error = true;
  EXPECT_EQ(through("999cr", 5), "?????");
  EXPECT_FALSE(kor::edit_flags().error);
}

TEST_F(EditMask, StrictNumbersRefuseNegativeInUnsignedPicture) {
  // By default an unsigned picture drops the minus, so -5 looks like 5. strict_numbers turns that
  // into question marks and leaves pictures with a place for the sign as they were.
  EXPECT_EQ(through("zz9", -5), "  5");
  kor::regional().strict_numbers = true;
  EXPECT_EQ(through("zz9", -5), "???");
  EXPECT_EQ(through("-zz9", -5), "-  5");
}

TEST_F(EditMask, RegionalPointAndSeparator) {
  kor::regional().decimal_point = ',';
  kor::regional().thousands_sep = '.';
  // Pictures are still written with ',' for thousands and '.' for the point; the regional
  // characters replace them only in the output.
  EXPECT_EQ(through("z,zz9.99", 1234.5), "1.234,50");
  kor::regional().currency = 'E';
  EXPECT_EQ(through("$$$,$$9.99", 1234.5), " E1.234,50");
}

TEST_F(EditMask, Dates) {
  struct Case { const char *picture; double v; char letter; const char *expect; };
  const double jan5 = (46025.0 - 25567) * 86400;
  // With letter 'N' the kind is worked out from mask and value: hours make it a time, a date mask
  // with a value below 65536 is a day number, and a larger value is a date-time in seconds. An
  // "am" or "pm" in the picture stands for either half of the day, so 1800 shows 12:30 AM and
  // 43200 shows 12:00 PM.
  const Case cases[] = {
      {"dd/mm/yyyy", 46025, 'D', "05/01/2026"},
      {"dd/mm/yy", 46025, 'D', "05/01/26"},
      {"dd-mmm-yyyy", 46025, 'D', "05-JAN-2026"},
      {"yyyy.mm.dd", 46025, 'D', "2026.01.05"},
      {"dd/mm/yyyy", 0, 'D', "          "},
      {"dd/mm/yyyy", 46025, 'N', "05/01/2026"},   // a value below 65536 is a date
      {"hh:mm:ss", 47109, 'T', "13:05:09"},
      {"hh:mm am", 47109, 'T', "01:05 PM"},
      {"hh:mm am", 1800, 'T', "12:30 AM"},
      {"hh:mm pm", 43200, 'T', "12:00 PM"},
      {"hh:mm:ss", 47109, 'N', "13:05:09"},       // a time mask makes it a time
      {"hh:mm", 0, 'T', "00:00"},
      {"dd/mm/yyyy hh:mm", jan5 + 3661, 'L', "05/01/2026 01:01"},
      {"dd/mm/yyyy hh:mm", jan5 + 3661, 'N', "05/01/2026 01:01"},
      {"dd/mm/yyyy hh:mm", 0, 'L', "                "},
      {"dd b mmm", 46025, 'D', "05   JAN"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(through(c.picture, c.v, c.letter), c.expect) << c.picture << " " << c.v;
}

TEST_F(EditMask, DatesMonthFirstAndOffset) {
  kor::regional().date_format = '2';
  // The picture says day first, but the regional setting decides the order of the two numbers.
  EXPECT_EQ(through("dd/mm/yyyy", 46025, 'D'), "01/05/2026");
  EXPECT_EQ(through("dd-mmm-yyyy", 46025, 'D'), "05-JAN-2026");  // no 'M': nothing swapped
  kor::regional().date_format = '1';
  kor::regional().year_offset = 543;
  EXPECT_EQ(through("dd/mm/yyyy", 46025, 'D'), "05/01/2569");
  kor::regional().year_offset = 0;
  kor::regional().month_names[0] = "Ja";
  // The two-letter name leaves one column over, which becomes a blank at the end to keep the
  // picture's nine columns.
  EXPECT_EQ(through("dd-mmm-yy", 46025, 'D'), "05-Ja-26 ");
}

}  // namespace
