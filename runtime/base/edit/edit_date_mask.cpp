// edit_date_mask: dates, times and date-times through a picture's mask.
#include <cstdint>
#include <cstdlib>

#include "runtime/base/dates/dates.h"
#include "runtime/base/edit/edit.h"
#include "runtime/base/edit/edit_internal.h"
#include "runtime/base/values/numeric.h"
#include "runtime/base/install/regional.h"

namespace kor {

namespace {

bool has_any(std::string_view mask, const char *set) {
  return mask.find_first_of(set) != std::string_view::npos;
}

// The kind of value: the letter's, else decided by the mask and the value.
char value_kind(char letter, std::uint32_t u, std::string_view mask) {
  if (letter == TL_DATE || letter == TL_DATETIME || letter == TL_LOCALTIME || letter == TL_TIME)
    return letter;
  // Without a deciding letter, a time element in the mask or a value too big for a day number
  // rules out a date. Then 70000 is a time and 90000 a date-time.
  if (has_any(mask, "HSIhP") || u > 65535) return u > 86400 ? TL_DATETIME : TL_TIME;
  return TL_DATE;
}

}  // namespace

std::size_t edit_date_mask(char *out, std::size_t cap, const double *value, std::string_view mask,
                           char letter) {
  EditOut o(out, cap);
  std::uint32_t u = dbl_to_ulong(*value);
  char kind = value_kind(letter, u, mask);
  std::int64_t days = 0, secs = 0;
  if (kind == TL_DATE) {
    days = u;
  } else {
    std::int64_t s = u;
    // Only this kind still needs the local offset; a local time already includes it. Zero stays
    // zero, so that it can be blanked as empty below.
    if (kind == TL_DATETIME && s != 0) s += local_offset_at(s);
    // Less than a day of seconds is kept as a time of day with days at 0; a negative result leaves
    // both at 0.
    if (s >= kSecondsPerDay) {
      days = s / kSecondsPerDay + kDayOf1970;
      secs = s % kSecondsPerDay;
    } else if (s > 0) {
      secs = s;
    }
  }
  DateParts p = split_day_count(days);
  int year = p.year + regional().year_offset;
  // With a date format other than '1', the mask D/M shows 5 March as 03/05. A mask without 'M'
  // keeps the day at 'D'.
  bool swap = regional().date_format != '1' && mask.find('M') != std::string_view::npos;
  int hour = static_cast<int>(secs / 3600), short_by = 0;
  for (char c : mask) {
    switch (c) {
      case 'D': put2(o, swap ? p.month : p.day); break;
      case 'M': put2(o, swap ? p.day : p.month); break;
      case 'Y': put2(o, std::abs(year) % 100); break;
      case 'y': put4(o, std::abs(year) % 10000); break;
      case 'm': {
        char name[3];
        int n = month_short_name(p.month, name);
        o.put(name, static_cast<std::size_t>(n));
        // Counts the positions lost to a short configured name; blanks at the end make them up, so
        // the width stays constant.
        short_by += 3 - n;
        break;
      }
      case 'H': put2(o, hour); break;
      // Hours 0 and 12 both show as 12, and 13 as 1.
      case 'h': put2(o, hour % 12 == 0 ? 12 : hour % 12); break;
      case 'I': put2(o, static_cast<int>(secs / 60 % 60)); break;
      case 'S': put2(o, static_cast<int>(secs % 60)); break;
      case 'P': o.put(hour < 12 ? "AM" : "PM", 2); break;
      case 'b': o.put(' '); break;
      default: o.put(c); break;
    }
  }
  o.repeat(' ', static_cast<std::size_t>(short_by));
  // An empty value blanks everything written, separators included. Midnight through a mask with
  // time elements only still shows its zeros.
  if (days == 0 && secs == 0 && (kind == TL_DATE || has_any(mask, "DMYmy"))) o.fill(' ');
  edit_flags().error = false;
  edit_flags().plain_point = false;
  return o.done();
}

}  // namespace kor
