// Dates and date-times: julian, add_month, days_in_month, date2julian and
// julian2date, date_time and its two halves, time_zone, and diary, which
// asks whether today's diary file of the user holds anything.  Dates are
// day numbers; date-times are seconds since 1 January 1970.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/base/dates/clock.h"
#include "runtime/base/dates/dates.h"
#include "runtime/base/edit/edit.h"
#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "runtime/interp/builtins/builtin_call.h"

namespace kor::builtin {

namespace {

// The last date-time day: 49710 days after 1970 still fit 32 bits.
constexpr int64_t kLastDateTimeDay = 49710;

void do_julian(BuiltinCall& c) {
  set_number(c, date_make(lng(c, 0), lng(c, 1), lng(c, 2)), 0x4080, TL_DATE);
}

void do_add_month(BuiltinCall& c) {
  set_number(c, add_months(lng(c, 0), lng(c, 1), lng(c, 2) != 0), 0x4080, TL_DATE);
}

void do_days_in_month(BuiltinCall& c) { set_number(c, days_in_month(lng(c, 0), lng(c, 1)), 0x4040); }

// At most 39 characters, missing parts from today.
void do_date_from_str(BuiltinCall& c) {
  CText<39> t(c, 0, true, kKeep);
  set_reference_date(0);
  int d = parse_date(std::string_view(t.s, size_t(t.n)));
  set_number(c, d < 0 ? 0 : d, 0x4080, TL_DATE);
}

// DD-MMM-YYYY, or 11 blanks for 0.
void do_date_to_str(BuiltinCall& c) {
  double d = num(c, 0);
  char out[32];
  size_t n = edit_value(out, sizeof out, &d, TW_COMPUTED, TL_DATE, 0);
  set_copied_text(c, out, static_cast<int>(n));
}

// date, time, GMT flag: seconds since 1970 (local, or GMT with the flag);
// 0 for a date not after 1 January 1970, past 2106, or a time outside
// the day.
void do_date_time(BuiltinCall& c) {
  int64_t d = lng(c, 0), t = lng(c, 1);
  bool gmt = lng(c, 2) != 0;
  double v = 0;
  if (t >= 0 && t < 86400 && d > kDayOf1970 && d - kDayOf1970 <= kLastDateTimeDay) {
    int64_t s = (d - kDayOf1970) * 86400 + t;
    if (gmt) s -= local_offset();
    v = static_cast<uint32_t>(s);
  }
  set_number(c, v, 0x2100, TL_DATETIME);
}

// The local seconds of a date-time argument (0 stays 0).
uint32_t local_seconds(const BuiltinCall& c) {
  uint32_t s = dbl_to_ulong(num(c, 0));
  if (s != 0 && lng(c, 1) != 0) s += static_cast<uint32_t>(local_offset());
  return s;
}

void do_date_of(BuiltinCall& c) {
  uint32_t s = local_seconds(c);
  set_number(c, s == 0 ? 0 : s / 86400 + kDayOf1970, 0x2080, TL_DATE);
}

void do_time_of(BuiltinCall& c) {
  uint32_t s = local_seconds(c);
  set_number(c, s == 0 ? 0 : s % 86400, 0x2100, TL_TIME);
}

// GMT minus local: -3600 one hour east of Greenwich.
void do_gmt_offset(BuiltinCall& c) { set_number(c, static_cast<double>(clock_now() - now_local())); }

// A login that could leave the diary directory names no diary.
bool safe_component(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

void do_diary_pending(BuiltinCall& c) {
  init_install_dirs();
  std::string login = login_name();
  int answer = 0;
  if (safe_component(login)) {
    std::string path = install_dirs().root + "diary/" + login + "/" +
                       std::to_string(now_local() / 86400);
    struct stat st;
    answer = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  }
  set_number(c, answer);
}

}  // namespace

const BuiltinHandlerRow kDateBuiltins[] = {
    {3, do_add_month},    {16, do_date_from_str}, {17, do_date_time},   {18, do_date_of},
    {21, do_days_in_month}, {22, do_diary_pending}, {42, do_date_to_str}, {43, do_julian},
    {91, do_gmt_offset},  {92, do_time_of},
};
const int kDateBuiltinCount = sizeof kDateBuiltins / sizeof kDateBuiltins[0];

}  // namespace kor::builtin
