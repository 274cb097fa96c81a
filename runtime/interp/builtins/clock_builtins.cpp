// Clock and calendar: the parts of a date (day, month, year, their
// names, dow, leap_year) and of a count of seconds (hour, minute,
// second), today, tod, system_time and gmt from the program's clock,
// sleep, and the time_elapsed throttle.
#include "runtime/base/dates/clock.h"
#include "runtime/base/dates/dates.h"
#include "runtime/base/install/regional.h"
#include "runtime/interp/builtins/builtin_call.h"
#include "runtime/interp/run/run_hooks.h"

namespace kor::builtin {

namespace {

DateParts parts(const BuiltinCall& c) { return split_day_count(lng(c, 0)); }
// 0 Sunday .. 6 Saturday, for any day number (day 0 was a Monday).
int weekday(const BuiltinCall& c) {
  int64_t d = lng(c, 0);
  return static_cast<int>(((d + 1) % 7 + 7) % 7);
}

void do_day(BuiltinCall& c) { set_number(c, parts(c).day); }
void do_month(BuiltinCall& c) { set_number(c, parts(c).month); }
void do_year(BuiltinCall& c) { set_number(c, parts(c).year); }
void do_dow(BuiltinCall& c) { set_number(c, weekday(c) + 1); }

void do_day_name(BuiltinCall& c) {
  const std::string& name = regional().weekday_names[weekday(c)];
  set_text(c, name.data(), static_cast<int>(name.size()));
}

void do_month_name(BuiltinCall& c) {
  int m = parts(c).month;
  if (m < 1 || m > 12) return set_c_text(c, "");
  const std::string& name = regional().month_names[m - 1];
  set_text(c, name.data(), static_cast<int>(name.size()));
}

void do_leap_year(BuiltinCall& c) { set_number(c, leap_year(lng(c, 0)), 0x4020); }

void do_hour(BuiltinCall& c) { set_number(c, (lng(c, 0) % 86400) / 3600); }
void do_minute(BuiltinCall& c) { set_number(c, (lng(c, 0) % 3600) / 60); }
void do_second(BuiltinCall& c) { set_number(c, lng(c, 0) % 60); }

void do_gmt(BuiltinCall& c) { set_number(c, static_cast<double>(clock_now())); }
void do_system_time(BuiltinCall& c) { set_number(c, static_cast<double>(now_local()), TW_COMPUTED, TL_DATETIME); }
void do_tod(BuiltinCall& c) {
  set_number(c, static_cast<double>(now_local() % 86400), TW_COMPUTED, TL_TIME);
}
void do_today(BuiltinCall& c) {
  set_number(c, static_cast<double>(now_local() / 86400 + kDayOf1970), TW_COMPUTED, TL_DATE);
}

void do_sleep(BuiltinCall& c) {
  int32_t n = lng(c, 0);
  if (n >= 1) run_hooks().sleep(n);
  set_in_place(c, 0);
}

// The throttle of time_elapsed, for the whole process: the time of the
// last answer 1 (0 none yet) and the calls counted since.
struct Throttle {
  int32_t last = 0;
  int32_t counter = 0;
};
Throttle g_throttle;

// time_elapsed (calls m, seconds s): 1 when more than s seconds passed
// since the last 1, the clock looked at only every m-th call; s not
// above 0 resets the throttle and answers 1.
void do_time_elapsed(BuiltinCall& c) {
  int32_t m = lng(c, 0), s = lng(c, 1);
  Throttle& t = g_throttle;
  int answer = -1;
  if (m > 0 && t.last != 0) {
    if (++t.counter < m) answer = 0;
    else t.counter = 0;
  }
  if (answer < 0) {
    if (s > 0) {
      int32_t now = static_cast<int32_t>(clock_now());
      answer = now - t.last > s ? 1 : 0;
      if (answer) t.last = now, t.counter = 0;
    } else {
      t.last = t.counter = 0;
      answer = 1;
    }
  }
  set_number(c, answer, 0x2020);
}

}  // namespace

const BuiltinHandlerRow kClockBuiltins[] = {
    {19, do_day},          {20, do_day_name},  {24, do_dow},    {37, do_gmt},
    {39, do_hour},         {44, do_leap_year}, {56, do_minute}, {58, do_month},
    {59, do_month_name},   {76, do_second},    {80, do_sleep},  {90, do_system_time},
    {93, do_tod},          {94, do_today},     {100, do_year},  {185, do_time_elapsed},
};
const int kClockBuiltinCount = sizeof kClockBuiltins / sizeof kClockBuiltins[0];

}  // namespace kor::builtin
