// The settable clock.
#include "runtime/base/dates/clock.h"

#include <ctime>

namespace kor {

namespace {
bool fixed = false;
std::int64_t fixed_at = 0;
unsigned generation = 0;
}  // namespace

std::int64_t clock_now() {
  // A fixed clock stands still between calls until it is set, advanced or cleared.
  if (fixed) return fixed_at;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}

void set_clock(std::int64_t utc_seconds) {
  fixed = true;
  fixed_at = utc_seconds;
  ++generation;
}

// Going through set_clock leaves the clock fixed and bumps the generation: fixed at 100, advancing
// by 5 gives 105.
void advance_clock(std::int64_t seconds) { set_clock(clock_now() + seconds); }

void clear_clock() {
  fixed = false;
  ++generation;
}

bool clock_is_fixed() { return fixed; }

unsigned clock_generation() { return generation; }

std::string time_24(std::int64_t utc_seconds) {
  std::time_t t = static_cast<std::time_t>(utc_seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  // %e pads a one-digit day with a blank, keeping the columns aligned.
  std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", &tm);
  return buf;
}

}  // namespace kor
