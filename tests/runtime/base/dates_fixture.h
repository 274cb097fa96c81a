// What the date, picture and number tests share: a clock fixed in 2026 and
// regional settings put back to their defaults around every test.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/base/dates/clock.h"
#include "runtime/base/dates/dates.h"
#include "runtime/base/install/regional.h"

namespace kor_test {

// UTC seconds of a date (day, month, year) at a time of day.
inline std::int64_t utc_at(int day, int month, int year, int seconds_of_day = 12 * 3600) {
  return (static_cast<std::int64_t>(kor::date_make(day, month, year)) - kor::kDayOf1970) * 86400 +
         seconds_of_day;
}

class RegionalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kor::regional() = kor::RegionalSettings{};
    // Today is 15 March 2026 (the tests run with TZ=UTC).
    kor::set_clock(utc_at(15, 3, 2026));
    kor::set_reference_date(0);
  }
  void TearDown() override {
    kor::regional() = kor::RegionalSettings{};
    kor::clear_clock();
    kor::set_reference_date(0);
  }
};

}  // namespace kor_test
