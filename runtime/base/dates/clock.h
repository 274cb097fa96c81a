// The clock every date and time of the runtime is read from: the system
// clock, or an instant that tests (and the headless key script) set and
// advance.  "Today" is the local date of that clock.
#pragma once
#include <cstdint>
#include <string>

namespace kor {

// Seconds since 1 January 1970 UTC.
std::int64_t clock_now();

// Fix the clock at an instant; advance moves a fixed clock (or, when the
// system clock is in use, fixes it at now + seconds).
void set_clock(std::int64_t utc_seconds);
void advance_clock(std::int64_t seconds);

// Back to the system clock.
void clear_clock();
bool clock_is_fixed();

// An instant as local time in the 24-character form of the C library's
// ctime ("Fri Dec  4 09:05:01 2026"), without a line end.
std::string time_24(std::int64_t utc_seconds);

// Bumped every time the clock is set, so that what was worked out from
// "today" (the two-digit-year window) is worked out again.
unsigned clock_generation();

}  // namespace kor
