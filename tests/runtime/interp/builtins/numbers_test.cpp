// Bits and numbers, clock and calendar: each built-in's answers for the
// cases that matter, one row per case, checked through the dispatcher as
// operation 13 calls it.
#include <cmath>

#include "runtime/base/dates/clock.h"
#include "runtime/base/values/numeric.h"
#include "tests/runtime/interp/builtins/builtin_fixture.h"

namespace builtin_test {

namespace {

// Checks numeric and calendar built-ins by tables of cases: a row holds a code, its arguments and
// the expected number, and expect_number compares it with the entry the call leaves. Tests with
// state stand apart: random numbers depend on the last seed, and the Clock tests set or advance
// the program clock before asking. The Clock fixture clears that clock afterwards.
struct NumberCase {
  const char *what;
  int code;
  std::vector<Arg> args;
  double want;
  uint16_t type = 0;  // 0: not checked
};

// A failed ASSERT leaves this helper and not the calling test, so the caller's loop goes on with
// the next row.
void expect_number(BuiltinTest& t, const NumberCase& c, Result r) {
  ASSERT_FALSE(r.ended) << c.what;
  EXPECT_EQ(r.depth, 1) << c.what;
  ASSERT_TRUE(r.numeric()) << c.what;
  // The tolerance is 1e-9 up to 1 and relative above that, so large results are not held to digits
  // a double lacks.
  EXPECT_NEAR(r.item.num, c.want, 1e-9 * std::max(1.0, std::fabs(c.want))) << c.what;
  if (c.type) {
      EXPECT_EQ(r.item.type, c.type) << c.what;
    }
  (void)t;
}

class Numbers : public BuiltinTest {};

TEST_F(Numbers, BitsAndNumbersGiveTheirAnswers) {
  // A value very near a whole number counts as that number: 2.999999995 has integer 3 and fraction
  // 0. Shift counts wrap at 32, so 33 shifts by 1 and gives 2. r_shift fills with zeros:
  // 0xFFFFFFFF shifted by 28 leaves 15, not -1. Powers and roots without a real answer give 0.
  const NumberCase cases[] = {
      {"a_and(12, 10)", 1, {12, 10}, 8},
      {"a_or(12, 3)", 5, {12, 3}, 15},
      {"a_not(0)", 4, {0}, -1},
      {"a_and(2.6, 3) works on 3 and 3", 1, {2.6, 3}, 3},
      {"abs(-0.5)", 2, {-0.5}, 0.5},
      {"sign_of(-0.5)", 78, {-0.5}, -1, 0x4420},
      {"sign_of(0)", 78, {0}, 0, 0x4420},
      {"fraction(3.25)", 32, {3.25}, 0.25},
      {"fraction(-3.25)", 32, {-3.25}, -0.25},
      {"fraction(2.999999995)", 32, {2.999999995}, 0},
      {"integer(2.7)", 41, {2.7}, 2},
      {"integer(-2.7)", 41, {-2.7}, -2},
      {"integer(-2.999999995)", 41, {-2.999999995}, -3},
      {"integer(2.999999995)", 41, {2.999999995}, 3},
      {"power_of(0, 0)", 67, {0, 0}, 0},
      {"power_of(-8, 0.5)", 67, {-8, 0.5}, 0},
      {"power_of(-2, 3)", 67, {-2, 3}, -8},
      {"power_of(2, -1)", 67, {2, -1}, 0.5},
      {"power_of(2, 10)", 67, {2, 10}, 1024},
      {"square_root(-4)", 82, {-4}, 0},
      {"square_root(16)", 82, {16}, 4},
      {"rgb_to_color(255)", 195, {255}, 64512},
      {"rgb_to_color(-1)", 195, {-1}, 0},
      {"rgb_to_color(white)", 195, {0xFFFFFF}, 0xFFFF},
      {"l_shift(1, 33): count mod 32", 50, {1, 33}, 2},
      {"l_shift(1, 31) is signed", 50, {1, 31}, -2147483648.0},
      {"r_shift(-1, 28)", 71, {-1, 28}, 15},
      {"r_shift(256, 4)", 71, {256, 4}, 16},
      {"sin(0)", 200, {0}, 0},
      {"cos(0)", 201, {0}, 1},
      {"tan(0)", 202, {0}, 0},
  };
  for (const NumberCase& c : cases) expect_number(*this, c, call(c.code, c.args));
}

TEST_F(Numbers, InPlaceResultsKeepTheFirstArgumentsTypeWordAndLetter) {
  // abs writes over the argument's own entry and changes the number alone, so the type word and
  // the letter survive.
  Result r = call(2, {typed(-7, 0x2524, 'Z')});  // abs of a zoned literal
  EXPECT_EQ(r.item.num, 7);
  EXPECT_EQ(r.item.type, 0x2524);
  EXPECT_EQ(r.item.letter, 'Z');
}

TEST_F(Numbers, RandomFollowsOneSequenceForOneSeed) {
  std::vector<double> first, second;
  // A seed other than 0 restarts the sequence and gives its first number; the calls with 0 below
  // continue it.
  first.push_back(call(178, {7}).item.num);
  for (int i = 0; i < 5; ++i) first.push_back(call(178, {0}).item.num);
  second.push_back(call(178, {7}).item.num);
  for (int i = 0; i < 5; ++i) second.push_back(call(178, {0}).item.num);
  EXPECT_EQ(first, second);
  for (double v : first) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 32767);
  }
  // Two calls with 0 in a row must differ, which shows that 0 does not seed again.
  EXPECT_NE(first[1], first[2]);
  // seeds are taken as 16-bit numbers
  EXPECT_EQ(call(178, {7 + 65536}).item.num, first[0]);
  // the generator's own numbers, the same on every machine
  EXPECT_EQ(call(178, {1}).item.num, 16838);
}

class Clock : public BuiltinTest {
 protected:
  void TearDown() override {
    // The set clock is shared by the process and would otherwise reach later tests.
    kor::clear_clock();
    BuiltinTest::TearDown();
  }
};

TEST_F(Clock, CalendarAndTimePartsGiveTheirAnswers) {
  // 17 December 2026 12:34:56 UTC; the process runs in the test's time zone
  setenv("TZ", "UTC", 1);
  // Makes the C library take up the changed TZ; it has to follow setenv.
  tzset();
  // Day 46371 is 20804 days after 1 January 1970, day 25567. 20804 * 86400 + 45296 gives this
  // value, and 45296 seconds are 12:34:56.
  kor::set_clock(1797510896);
  const int day = 46371;  // 17 December 2026 as a day number
  // Weekdays count from Sunday as 1. Day 0 is a Monday, 2, and 46371 leaves 3 when divided by 7,
  // so it is a Thursday, 5. hour drops whole days: 90000 - 86400 = 3600 seconds, hour 1.
  const NumberCase cases[] = {
      {"dow(0): 1 January 1900 was a Monday", 24, {0}, 2},
      {"dow of a Thursday", 24, {day}, 5},
      {"day", 19, {day}, 17},
      {"month", 58, {day}, 12},
      {"year", 100, {day}, 2026},
      {"leap_year(2024)", 44, {2024}, 1, 0x4020},
      {"leap_year(2100)", 44, {2100}, 0, 0x4020},
      {"hour(3725)", 39, {3725}, 1},
      {"minute(3725)", 56, {3725}, 2},
      {"second(3725)", 76, {3725}, 5},
      {"hour of a day and an hour", 39, {90000}, 1},
      {"today", 94, {}, day},
      {"tod", 93, {}, 45296},
      {"system_time", 90, {}, 1797510896},
      {"gmt", 37, {}, 1797510896},
  };
  for (const NumberCase& c : cases) expect_number(*this, c, call(c.code, c.args));
  EXPECT_EQ(call(94, {}).item.letter, 'D');
  EXPECT_EQ(call(93, {}).item.letter, 'T');
  EXPECT_EQ(call(90, {}).item.letter, 'J');
  EXPECT_EQ(call(20, {day}).text(), "Thursday");
  EXPECT_EQ(call(59, {day}).text(), "December");
}

TEST_F(Clock, TimeElapsedAnswersOneAtMostOncePerPeriod) {
  kor::set_clock(1000000);
  // The throttle outlives a call, so it is reset here before the answers are counted.
  EXPECT_EQ(call(185, {0, 0}).item.num, 1);  // resets the throttle
  EXPECT_EQ(call(185, {0, 0}).item.type, 0x2020);
  std::vector<int> ones;  // the clock second of each answer 1
  for (int second = 0; second < 30; ++second) {
    // Many calls fall in the same clock second, so a throttle that failed would record a second
    // twice and break the distance check below.
    for (int k = 0; k < 25; ++k)
      if (call(185, {10, 5}).item.num == 1) ones.push_back(second);
    kor::advance_clock(1);
  }
  ASSERT_GE(ones.size(), 2u);
  for (size_t i = 1; i < ones.size(); ++i) EXPECT_GE(ones[i] - ones[i - 1], 5);
  // Answers at least 5 seconds apart fit at most six times into seconds 0 to 29: 0, 5, 10, 15, 20
  // and 25.
  EXPECT_LE(ones.size(), 6u);
  EXPECT_EQ(ones[0], 0);  // the first call after the reset looks at the clock
}

TEST_F(Clock, SleepWaitsOnTheProgramClockAndGivesZero) {
  int64_t before = kor::gui().clock_ms();
  Result r = call(80, {3});
  EXPECT_EQ(r.item.num, 0);
  // The argument is in seconds, so 3 must move the program clock by at least 3000 ms; an argument
  // of 0 must not move it at all.
  EXPECT_GE(kor::gui().clock_ms() - before, 3000);
  before = kor::gui().clock_ms();
  EXPECT_EQ(call(80, {0}).item.num, 0);
  EXPECT_EQ(kor::gui().clock_ms() - before, 0);
}

}  // namespace

}  // namespace builtin_test
