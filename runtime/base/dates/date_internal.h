// What the date readers and formatters share inside the library.
#pragma once
#include <cstdint>

namespace kor {

// Days from 1 January 1900 to the first of the month (any year).
std::int64_t days_before(std::int64_t year, int month);
// Days of a month (1..12) of a full year.
int month_length(int month, std::int64_t year);
// A two-digit year through the window, and through the offset window
// (the year offset taken off again).
int complete_two_digit_year(int yy);
int complete_offset_year(int yy);

}  // namespace kor
