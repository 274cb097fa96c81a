// parse_number: currency, signs, CR and DR, separators and decimal points;
// and numbers read back from what edit_value shows.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "runtime/base/edit/edit.h"
#include "runtime/base/values/numeric.h"
#include "tests/runtime/base/dates_fixture.h"

namespace {

using kor_test::RegionalTest;

// The expected type word: integer digits from bit 5 up, decimals in the low five bits, 0x400 for a
// negative number. tw_of(4, 2, true) is 0x4000 + 0x80 + 2 + 0x400 = 0x4482.
constexpr kor::type_word tw_of(int ints, int decs, bool neg) {
  return static_cast<kor::type_word>(0x4000 | ints << 5 | decs | (neg ? 0x400 : 0));
}

struct NumberCase {
  const char *text;
  double value;
  kor::type_word tw;
};

void check(const NumberCase *cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // 99 and 1 are no expected results, so a call that returns 0 without storing its answers shows
    // up.
    double v = 99;
    kor::type_word tw = 1;
    // A failure here leaves check() at once, because v and tw would mean nothing; the other two
    // checks let the loop go on.
    ASSERT_EQ(kor::parse_number(cases[i].text, &v, &tw), 0) << '"' << cases[i].text << '"';
    EXPECT_DOUBLE_EQ(v, cases[i].value) << '"' << cases[i].text << '"';
    EXPECT_EQ(tw, cases[i].tw) << '"' << cases[i].text << "\" 0x" << std::hex << tw;
  }
}

void check_bad(const char *const *texts, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    double v;
    kor::type_word tw;
    // Only the return code counts; v and tw hold nothing defined after a refusal.
    EXPECT_EQ(kor::parse_number(texts[i], &v, &tw), -1) << '"' << texts[i] << '"';
  }
}

class ParseNumber : public RegionalTest {};

TEST_F(ParseNumber, Good) {
  // The type word counts digits as written, not as needed: "007" has three integer digits, ".5"
  // has none and "12." has no decimals. Blanks and thousands separators between digits are not
  // counted.
  const NumberCase cases[] = {
      {"$1,234.50-", -1234.5, 0x4482},
      {"1234.5", 1234.5, tw_of(4, 1, false)},
      {"12CR", -12, tw_of(2, 0, true)},
      {"12 cr", -12, tw_of(2, 0, true)},
      {"12DR", 12, tw_of(2, 0, false)},
      {"  +5", 5, tw_of(1, 0, false)},
      {"-5", -5, tw_of(1, 0, true)},
      {"$-5", -5, tw_of(1, 0, true)},
      {"-$5", -5, tw_of(1, 0, true)},
      {"1 2 3", 123, tw_of(3, 0, false)},
      {"0.5", 0.5, tw_of(1, 1, false)},
      {".5", 0.5, tw_of(0, 1, false)},
      {"007", 7, tw_of(3, 0, false)},
      {"1,2,3", 123, tw_of(3, 0, false)},
      {"12.", 12, tw_of(2, 0, false)},
      {"5-  ", -5, tw_of(1, 0, true)},
      {"123456789012345678", 123456789012345678.0, tw_of(18, 0, false)},
      {"1234567890.12345678", 1234567890.12345678, tw_of(10, 8, false)},
  };
  check(cases, std::size(cases));
}

TEST_F(ParseNumber, Bad) {
  // A number may carry one sign only, so a minus together with CR fails, as does a trailing plus.
  // Nineteen digits are one too many; eighteen pass in Good.
  const char *bad[] = {"1.2.3", "", "   ", "12CR-", "-12-", "-12CR", "12-3", "abc", "12x", "$", "-",
                       ".", "1234567890123456789", "12CRDR", "12C", "++5", "$$$5", "5+", "1.2.3CR"};
  check_bad(bad, std::size(bad));
}

TEST_F(ParseNumber, TextEndsAtNul) {
  double v;
  kor::type_word tw;
  // The length of 4 keeps the NUL and the x in the string. "12x" is refused, so success shows that
  // reading stopped at the NUL.
  ASSERT_EQ(kor::parse_number(std::string("12\0x", 4), &v, &tw), 0);
  EXPECT_EQ(v, 12);
}

TEST_F(ParseNumber, DebitFlagTurnsCrAndDrAround) {
  double v;
  kor::type_word tw;
  // With debit set, DR marks the negative number and CR the positive one. Each read clears the
  // flag, so it is set again before the next; the last "12dr" runs without it and gives 12.
  kor::edit_flags().debit = true;
  ASSERT_EQ(kor::parse_number("12CR", &v, &tw), 0);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(tw, tw_of(2, 0, false));
  EXPECT_FALSE(kor::edit_flags().debit);  // one read only
  kor::edit_flags().debit = true;
  ASSERT_EQ(kor::parse_number("12dr", &v, &tw), 0);
  EXPECT_EQ(v, -12);
  ASSERT_EQ(kor::parse_number("12dr", &v, &tw), 0);
  EXPECT_EQ(v, 12);
}

TEST_F(ParseNumber, RegionalPoint) {
  kor::regional().decimal_point = ',';
  kor::regional().thousands_sep = '.';
  // When both signs occur, the later one is the decimal point, so "1.234,56" and "1,234.56" are
  // the same number. A single '.' is also read as a point, although it is the thousands separator
  // here.
  const NumberCase cases[] = {
      {"1.234,56", 1234.56, tw_of(4, 2, false)},
      {"1,234.56", 1234.56, tw_of(4, 2, false)},
      {"1,5", 1.5, tw_of(1, 1, false)},
      {"1.5", 1.5, tw_of(1, 1, false)},
      {"1.234.567,8", 1234567.8, tw_of(7, 1, false)},
  };
  check(cases, std::size(cases));
  // The configured point may not repeat: "1,2,3" fails here but gives 123 under the default
  // settings.
  const char *bad[] = {"1,2,3", "1,234.5.6"};
  check_bad(bad, std::size(bad));
}

TEST_F(ParseNumber, ConfiguredCurrency) {
  kor::regional().currency = 'E';
  // The dollar sign is still accepted beside the configured currency.
  const NumberCase cases[] = {
      {"E12", 12, tw_of(2, 0, false)},
      {"$12", 12, tw_of(2, 0, false)},
      {"-E12", -12, tw_of(2, 0, true)},
  };
  check(cases, std::size(cases));
}

// What edit_value shows of a number reads back as that number.
TEST_F(ParseNumber, ReadsBackWhatIsShown) {
  // A fixed seed, so a failing value turns up again in the next run.
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> dist(-1e9, 1e9);
  // Ten integer digits are enough for 1000000000.00, to which a value just below the limit may
  // round. With sign, point and two decimals the text has 14 characters, well within buf.
  const kor::type_word tw = kor::make_type_word(kor::TW_BINARY, true, 10, 2);
  for (int i = 0; i < 5000; ++i) {
    double v = dist(rng);
    char buf[64];
    std::string shown(buf, kor::edit_value(buf, sizeof buf, &v, tw, 'N', 0));
    double back;
    kor::type_word btw;
    ASSERT_EQ(kor::parse_number(shown, &back, &btw), 0) << shown;
    // The text has two decimals, so back is compared with v rounded to hundredths, not with v
    // itself. Doubles near 1e9 lie about 1.2e-7 apart, and the tolerance allows for a few such
    // steps.
    EXPECT_NEAR(back, kor::round_rule(v * 100) / 100, 1e-6) << shown;
    EXPECT_EQ(kor::tw_decimals(btw), 2) << shown;
  }
}

}  // namespace
