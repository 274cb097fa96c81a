// korprobe commands for dates, times, numbers and pictures.
//   date TEXT, time TEXT, datetime TEXT, number TEXT,
//   picture PICTURE [VALUE [LETTER]], show LETTER VALUE [TYPEWORD]
// Each takes "--today YYYY-MM-DD" to fix the clock; the regional settings
// come from the environment (KORDECPT, KORDATEFMT, KORYEAROFFSET, ...).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/base/dates/clock.h"
#include "runtime/base/dates/dates.h"
#include "runtime/base/edit/edit.h"
#include "runtime/base/install/environs.h"
#include "runtime/base/edit/picture.h"
#include "runtime/base/install/regional.h"
#include "tools/probe/probe.h"

namespace {

// Both print_date and print_date_time come here, so the code is 64 bits wide to take either
// parser's result. Any code without a case of its own gets the range text.
const char *date_error(std::int64_t code) {
  switch (code) {
    case kor::kDateBadForm: return "badly formed date";
    case kor::kDateBadDay: return "bad day of the month";
    case kor::kDateBadMonth: return "bad month";
    default: return "date out of range (1 Jan 1900 to 6 Jun 2079)";
  }
}

const char *time_error(int code) {
  return code == kor::kTimeBadForm ? "badly formed time" : "time out of range";
}

// Takes "--today YYYY-MM-DD" out of the arguments; false for a bad one.
bool take_today(probe::Args& args) {
  // Only the first --today is taken out. A second one stays in the list and counts against the
  // command's maximum in prepare.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--today") continue;
    int y = 0, m = 0, d = 0;
    // The order matters: the index test guards args[i + 1], and the three fields are used only
    // once sscanf has filled them all. The fields are plain integers, so 2026-3-5 reads like
    // 2026-03-05.
    if (i + 1 >= args.size() || std::sscanf(args[i + 1].c_str(), "%d-%d-%d", &y, &m, &d) != 3 ||
        y < 1900 || d < 1 || d > kor::days_in_month(m, y) || kor::date_make(d, m, y) <= 0) {
      std::fprintf(stderr, "korprobe: --today wants a date YYYY-MM-DD\n");
      return false;
    }
    // The clock counts seconds from 1970, so the day number is first rebased and then set to noon.
    // Widening comes before the multiplication because a date in 2079 lies over 3.4 thousand
    // million seconds on, past what 32 signed bits hold.
    kor::set_clock((static_cast<std::int64_t>(kor::date_make(d, m, y)) - kor::kDayOf1970) * 86400 +
                   12 * 3600);
    // The end of the range is exclusive, so this removes two elements, the flag and its date.
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    return true;
  }
  // Without the flag the clock is left alone and the arguments are unchanged.
  return true;
}

// The arguments after --today, with the regional settings read; false
// when they are not as the command wants.
bool prepare(const probe::Args& in, probe::Args& args, std::size_t min, std::size_t max,
             const char *usage) {
  // The command's own arguments are const, so the flag is cut from a copy, and the limits count
  // what remains: "25/12/26 --today 2026-03-15" is three arguments but passes as one.
  args = in;
  if (!take_today(args)) return false;
  if (args.size() < min || args.size() > max) {
    std::fprintf(stderr, "usage: korprobe %s\n", usage);
    return false;
  }
  // This has to come before the caller parses or shows anything, since the settings govern both.
  // Bad arguments return earlier, without reading them.
  kor::init_environment();
  return true;
}

// The editing call returns the length it wrote, and the string is built from that length, so no
// terminating null is relied on.
std::string shown(double v, kor::type_word tw, char letter) {
  char buf[1100];
  return std::string(buf, kor::edit_value(buf, sizeof buf, &v, tw, letter, 0));
}

// The type word and mask both come from the picture, so it must have passed scan_picture first.
std::string through(const kor::Picture& pic, double v, char letter) {
  char buf[1100];
  return std::string(buf, kor::edit_mask(buf, sizeof buf, &v, pic.type, pic.mask(), letter));
}

// Negative results are error codes and go to date_error; zero and above are day numbers. The
// number is edited back into a date, so the reader can see how the text was understood.
int print_date(const std::string& text) {
  int d = kor::parse_date(text);
  if (d < 0) {
    std::printf("%d: %s\n", d, date_error(d));
    return 1;
  }
  std::printf("%d %s\n", d, shown(d, kor::TW_DATE, kor::TL_DATE).c_str());
  return 0;
}

int print_time(const std::string& text) {
  int t = kor::parse_time(text);
  if (t < 0) {
    std::printf("%d: %s\n", t, time_error(t));
    return 1;
  }
  std::printf("%d %s\n", t, shown(t, kor::TW_SECONDS, kor::TL_TIME).c_str());
  return 0;
}

// The seconds stay in 64 bits for printing; the cast to double for editing loses nothing, as a
// double holds whole numbers exactly up to 2 to the power 53.
int print_date_time(const std::string& text) {
  std::int64_t s = kor::parse_date_time(text);
  if (s < 0) {
    std::printf("%lld: %s\n", static_cast<long long>(s), date_error(s));
    return 1;
  }
  std::printf("%lld %s\n", static_cast<long long>(s),
              shown(static_cast<double>(s), kor::TW_SECONDS, kor::TL_LOCALTIME).c_str());
  return 0;
}

// The type word found by the parser sets how many decimals are printed. Neither v nor tw has a
// value until the parse succeeds, so they are read only after the test.
int print_number(const std::string& text) {
  double v;
  kor::type_word tw;
  if (kor::parse_number(text, &v, &tw) != 0) {
    std::printf("-1: not a number\n");
    return 1;
  }
  std::printf("%.*f 0x%04X\n", kor::tw_decimals(tw), v, tw);
  return 0;
}

// Adding 1 turns the scan results -1, 0 and 1 into indexes 0, 1 and 2, so rc must stay within that
// range. The picture's fields are printed only when the scan succeeded.
void print_scan(const std::string& text, int rc, const kor::Picture& pic) {
  static const char *const kind[] = {"malformed", "plain", "edited"};
  std::printf("picture \"%s\": %s", text.c_str(), kind[rc + 1]);
  if (rc >= 0)
    std::printf(", mask \"%s\", type word 0x%04X, width %d%s", pic.mask_text, pic.type, pic.width,
                pic.debit ? ", DR" : "");
  std::printf("\n");
}

// The value for a picture: a number, else a date, a date-time or a time.
bool picture_value(const std::string& text, double& v, char& letter) {
  kor::type_word tw;
  // Numbers are tried first, so text that would also pass as a date counts as a number, and the
  // caller's letter then stands.
  if (kor::parse_number(text, &v, &tw) == 0) return true;
  if (int d = kor::parse_date(text); d > 0) {
    v = d;
    letter = kor::TL_DATE;
    return true;
  }
  if (std::int64_t s = kor::parse_date_time(text); s > 0) {
    v = static_cast<double>(s);
    letter = kor::TL_LOCALTIME;
    return true;
  }
  // Zero is accepted here, unlike for the dates above, because midnight is zero seconds.
  if (int t = kor::parse_time(text); t >= 0) {
    v = t;
    letter = kor::TL_TIME;
    return true;
  }
  return false;
}

int print_picture(const probe::Args& args) {
  kor::Picture pic;
  int rc = kor::scan_picture(args[0], pic);
  print_scan(args[0], rc, pic);
  if (rc < 0) return 1;
  if (args.size() < 2) return 0;
  double v = 0;
  char letter = kor::TL_NUMBER;
  if (!picture_value(args[1], v, letter)) {
    std::printf("\"%s\": not a number, date or time\n", args[1].c_str());
    return 1;
  }
  // A letter given by the user replaces the one picture_value chose from the form of the value.
  if (args.size() > 2) letter = args[2][0];
  if (!kor::tw_numeric(pic.type)) {
    std::printf("an alpha picture shows text as it is\n");
    return 0;
  }
  std::printf("\"%s\"\n", through(pic, v, letter).c_str());
  return 0;
}

// A type word given as hexadecimal (0x...) or decimal.
bool parse_type_word(const std::string& s, kor::type_word& tw) {
  // Base 0 lets the prefix choose: 0x20A0 gives 8352, and a leading 0 alone means octal, so 010
  // gives 8. Empty text, trailing characters and values over 16 bits are refused, leaving tw as it
  // was.
  char *end = nullptr;
  unsigned long v = std::strtoul(s.c_str(), &end, 0);
  if (end == s.c_str() || *end != '\0' || v > 0xFFFF) return false;
  tw = static_cast<kor::type_word>(v);
  return true;
}

int print_shown(const probe::Args& args) {
  char letter = args[0].empty() ? 'N' : args[0][0];
  // This is only the default; a third argument replaces it. Every letter but the date one starts
  // with the seconds type word.
  kor::type_word tw = letter == kor::TL_DATE ? kor::TW_DATE : kor::TW_SECONDS;
  if (args.size() > 2 && !parse_type_word(args[2], tw)) {
    std::fprintf(stderr, "korprobe: \"%s\" is not a type word\n", args[2].c_str());
    return 255;
  }
  if (letter == kor::TL_ALPHA || letter == kor::TL_STRING || letter == kor::TL_CHAR) {
    // For text the default type word is the length in bytes, so "abc" gets 3. The bytes go to
    // edit_value unparsed, with their length as the last argument.
    if (args.size() < 3) tw = static_cast<kor::type_word>(args[1].size());
    char buf[1100];
    std::size_t n = kor::edit_value(buf, sizeof buf, args[1].data(), tw, letter, args[1].size());
    std::printf("\"%s\"\n", std::string(buf, n).c_str());
    return 0;
  }
  // The type word of the typed number is dropped; the value is shown with tw.
  double v;
  kor::type_word parsed;
  if (kor::parse_number(args[1], &v, &parsed) != 0) {
    std::printf("-1: not a number\n");
    return 1;
  }
  std::printf("\"%s\"\n", shown(v, tw, letter).c_str());
  return 0;
}

}  // namespace

PROBE_COMMAND(cmd_date, "date", "TEXT [--today YYYY-MM-DD] : the day number of a typed date") {
  probe::Args a;
  if (!prepare(args, a, 1, 1, "date TEXT [--today YYYY-MM-DD]")) return 255;
  return print_date(a[0]);
}

PROBE_COMMAND(cmd_time, "time", "TEXT : the seconds after midnight of a typed time") {
  probe::Args a;
  if (!prepare(args, a, 1, 1, "time TEXT")) return 255;
  return print_time(a[0]);
}

PROBE_COMMAND(cmd_datetime, "datetime", "TEXT [--today YYYY-MM-DD] : local seconds of a date and time") {
  probe::Args a;
  if (!prepare(args, a, 1, 1, "datetime TEXT [--today YYYY-MM-DD]")) return 255;
  return print_date_time(a[0]);
}

PROBE_COMMAND(cmd_number, "number", "TEXT : the value and type word of a typed number") {
  probe::Args a;
  if (!prepare(args, a, 1, 1, "number TEXT")) return 255;
  return print_number(a[0]);
}

PROBE_COMMAND(cmd_picture, "picture", "PICTURE [VALUE [LETTER]] : the picture's mask; the value through it") {
  probe::Args a;
  if (!prepare(args, a, 1, 3, "picture PICTURE [VALUE [LETTER]]")) return 255;
  return print_picture(a);
}

PROBE_COMMAND(cmd_show, "show", "LETTER VALUE [TYPEWORD] : a value as shown by its letter and type word") {
  probe::Args a;
  if (!prepare(args, a, 2, 3, "show LETTER VALUE [TYPEWORD]")) return 255;
  return print_shown(a);
}

PROBE_COMMAND(cmd_demo_dates, "demo-dates", "dates, times, numbers and pictures (today: 15 Mar 2026)") {
  (void)args;
  kor::init_environment();
  // Fixing the day makes the results repeatable for dates typed without a year. With day numbers
  // rebased to 1970, 15 Mar 2026 is day 20527, so the clock reads 1773576000.
  kor::set_clock((static_cast<std::int64_t>(kor::date_make(15, 3, 2026)) - kor::kDayOf1970) * 86400 + 43200);
  std::printf("today is %s; the settings are those of the environment\n",
              shown(kor::today(), kor::TW_DATE, kor::TL_DATE).c_str());
  std::printf("\ndates typed\n");
  // Failures are wanted here: their messages are printed, the results are ignored and the loop
  // goes on.
  for (const char *t : {"25/12/26", "251226", "25-dec", "dec 25 2026", "1", "6/6/2079", "7/6/2079",
                        "31/2/26", "1/13/26", "foo"}) {
    std::printf("  %-12s ", t);
    print_date(t);
  }
  std::printf("\ntimes and date-times typed\n");
  for (const char *t : {"12:30am", "1:05:09 PM", "24:00", "24:01", "13am"}) {
    std::printf("  %-12s ", t);
    print_time(t);
  }
  for (const char *t : {"1/1/1970 00:00:01", "25/12/2026 18:30"}) {
    std::printf("  %-18s ", t);
    print_date_time(t);
  }
  std::printf("\nnumbers typed\n");
  for (const char *t : {"$1,234.50-", "12CR", "1,234.50", "1.2.3", "12CR-"}) {
    std::printf("  %-12s ", t);
    print_number(t);
  }
  std::printf("\nvalues through pictures\n");
  struct { const char *picture; const char *value; } shows[] = {
      {"$$$,$$9.99", "1234.5"}, {"zzz,zz9.99-", "-1234.5"}, {"zz9t99", "12"},   {"999cr", "-5"},
      {"(zz9)", "-5"},         {"***,**9", "42"},          {"zz9", "12345"},   {"zzzzz9", "1234567"},
      {"dd/mm/yyyy", "25/12/26"}, {"dd-mmm-yy", "25/12/26"}, {"hh:mm am", "13:05"}, {"9(19)", "1"},
      {"99.9.9", "1"},          {"yyy", "1"},               {"x(1025)", "1"}};
  for (auto& s : shows) {
    probe::Args a{s.picture, s.value};
    print_picture(a);
  }
  std::printf("\nvalues shown by their type\n");
  // These calls bypass prepare, so each list must itself hold two or three items. The time 47109
  // is 13 hours (46800) plus 5 minutes 9 seconds (309).
  for (auto& s : {probe::Args{"D", "46025"}, probe::Args{"T", "47109"}, probe::Args{"L", "1767575261"},
                  probe::Args{"N", "1234567", "0x20A0"}, probe::Args{"N", "-42", "0x24A0"}})
    print_shown(s);
  // The demo command runs the demonstrations in one process, so a clock left fixed would carry
  // over into the next one.
  kor::clear_clock();
  return 0;
}
