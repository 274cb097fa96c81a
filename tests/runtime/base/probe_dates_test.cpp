// The date, time, number and picture commands of korprobe, with the
// regional settings taken from the environment as every program takes them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

// Runs korprobe as a separate process against an installation of its own and captures exit code
// and output. The tests list commands in tables of Case, and check passes them one by one through
// run. The regional settings start out empty and the time zone is UTC, so the host's environment
// cannot change a result.
struct Probe {
  kor_test::TestInstall inst;
  kor_test::RunResult run(std::vector<std::string> argv,
                          std::vector<std::pair<std::string, std::string>> env = {}) {
    kor_test::RunOptions o;
    o.env = {{"KORVEL", inst.root()}, {"NETKORVEL", ""},     {"KORDECPT", ""},
             {"KORDATEFMT", ""},      {"KORYEAROFFSET", ""}, {"KORMONTHS", ""},
             {"KORCURRENCY", ""},     {"TZ", "UTC"}};
    // Appended after the defaults, so a case's own value, such as KORDATEFMT set to 2, takes the
    // place of the empty one.
    for (auto& e : env) o.env.push_back(e);
    argv.insert(argv.begin(), "korprobe");
    return kor_test::run(argv, o);
  }
};

// A command, the environment beside the defaults, its exit code and output.
struct Case {
  // Holds at least the command and one argument, since check reads args[0] and args[1] for its
  // messages.
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  int rc;
  // Compared exactly with standard output. Refused values are reported there too, as a negative
  // code and a text, with exit code 1.
  const char *out;
};

void check(Probe& p, const Case *cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    auto r = p.run(c.args, c.env);
    // EXPECT lets the remaining cases run after one has failed.
    EXPECT_EQ(r.exit_code, c.rc) << c.args[0] << " " << c.args[1] << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args[1];
  }
}

TEST(ProbeDates, Dates) {
  Probe p;
  // Dates print as days counted from 1 January 1900 as day 0: 1 January 2026 is 46021, and 1
  // October lies 273 days later at 46294. The last day accepted is 65535, the largest 16-bit
  // value, so 7 June 2079 is refused. A year offset of 543 is subtracted on reading (2569 - 543 =
  // 2026) and added again on output. Times are seconds since midnight: 13:05:09 is 13 * 3600 + 5 *
  // 60 + 9 = 47109. A datetime counts seconds from 1970, so the day before is out of range.
  const Case cases[] = {
      {{"date", "25/12/26", "--today", "2026-03-01"}, {}, 0, "46379 25-DEC-2026\n"},
      {{"date", "251226", "--today", "2026-03-01"}, {}, 0, "46379 25-DEC-2026\n"},
      {{"date", "122526", "--today", "2026-03-01"}, {{"KORDATEFMT", "2"}}, 0, "46379 25-DEC-2026\n"},
      {{"date", "6/6/2079"}, {}, 0, "65535 06-JUN-2079\n"},
      {{"date", "7/6/2079"}, {}, 1, "-4: date out of range (1 Jan 1900 to 6 Jun 2079)\n"},
      {{"date", "31/2/26"}, {}, 1, "-2: bad day of the month\n"},
      {{"date", "1/13/26"}, {}, 1, "-3: bad month\n"},
      {{"date", "25/12/26x"}, {}, 1, "-1: badly formed date\n"},
      {{"date", "1/1/2569", "--today", "2026-03-01"}, {{"KORYEAROFFSET", "543"}}, 0, "46021 01-JAN-2569\n"},
      {{"date", "1 okt 26", "--today", "2026-03-01"},
       {{"KORMONTHS", "jan,feb,mrt,apr,mei,jun,jul,aug,sep,okt,nov,dec"}}, 0, "46294 01-okt-2026\n"},
      {{"time", "12:30am"}, {}, 0, "1800 00:30:00\n"},
      {{"time", "1:05:09 PM"}, {}, 0, "47109 13:05:09\n"},
      {{"time", "24:01"}, {}, 1, "-2: time out of range\n"},
      {{"time", "13am"}, {}, 1, "-1: badly formed time\n"},
      {{"datetime", "1/1/1970 00:00:01"}, {}, 0, "1 01-JAN-1970 00:00:01\n"},
      {{"datetime", "31/12/1969"}, {}, 1, "-4: date out of range (1 Jan 1900 to 6 Jun 2079)\n"},
      {{"show", "D", "46025"}, {}, 0, "\"05-JAN-2026\"\n"},
      {{"show", "D", "46025"}, {{"KORYEAROFFSET", "543"}}, 0, "\"05-JAN-2569\"\n"},
  };
  check(p, cases, std::size(cases));
}

TEST(ProbeDates, NumbersAndPictures) {
  Probe p;
  // A floating currency sign moves up to the first digit, so 1234.5 in ten places gives one blank
  // and "$1,234.50". With zz9t99 a whole number leaves the point and the decimals blank. KORDECPT
  // swaps point and comma in what is read and printed, while the mask keeps the picture's own
  // characters.
  const Case cases[] = {
      {{"number", "$1,234.50-"}, {}, 0, "-1234.50 0x4482\n"},
      {{"number", "1.2.3"}, {}, 1, "-1: not a number\n"},
      {{"number", ""}, {}, 1, "-1: not a number\n"},
      {{"number", "12CR-"}, {}, 1, "-1: not a number\n"},
      {{"number", "1.234,5"}, {{"KORDECPT", ","}}, 0, "1234.5 0x4081\n"},
      {{"picture", "$$$,$$9.99", "1234.5"}, {}, 0,
       "picture \"$$$,$$9.99\": edited, mask \"$$$,$$9.99\", type word 0x10A2, width 10\n\" $1,234.50\"\n"},
      {{"picture", "zz9t99", "12"}, {}, 0,
       "picture \"zz9t99\": edited, mask \"zz9t99\", type word 0x1062, width 6\n\" 12   \"\n"},
      {{"picture", "999cr", "-5"}, {}, 0,
       "picture \"999cr\": edited, mask \"999c\", type word 0x1460, width 5\n\"005CR\"\n"},
      {{"picture", "z,zz9.99", "1234.5"}, {{"KORDECPT", ","}}, 0,
       "picture \"z,zz9.99\": edited, mask \"z,zz9.99\", type word 0x1082, width 8\n\"1.234,50\"\n"},
      {{"picture", "$$9.99", "5"}, {{"KORCURRENCY", "E"}}, 0,
       "picture \"$$9.99\": edited, mask \"$$9.99\", type word 0x1042, width 6\n\" E5.00\"\n"},
      {{"picture", "hh:mm am", "13:05"}, {}, 0,
       "picture \"hh:mm am\": edited, mask \"h:I P\", type word 0x2100, width 8\n\"01:05 PM\"\n"},
      {{"picture", "9(19)"}, {}, 1, "picture \"9(19)\": malformed\n"},
      {{"picture", "99.9.9"}, {}, 1, "picture \"99.9.9\": malformed\n"},
      {{"picture", "yyy"}, {}, 1, "picture \"yyy\": malformed\n"},
      {{"picture", "x(1025)"}, {}, 1, "picture \"x(1025)\": malformed\n"},
      {{"show", "N", "1234567", "0x20A0"}, {}, 0, "\" 1E+6\"\n"},
  };
  check(p, cases, std::size(cases));
}

TEST(ProbeDates, BadArguments) {
  Probe p;
  // Wrong usage exits with 255 and writes to standard error, unlike a refused value, which exits
  // with 1.
  auto r = p.run({"date"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "usage: korprobe date TEXT [--today YYYY-MM-DD]\n");
  // The form is right but the day does not exist, so --today must be checked against the calendar
  // as well.
  r = p.run({"date", "1", "--today", "2026-02-30"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "korprobe: --today wants a date YYYY-MM-DD\n");
  r = p.run({"show", "N", "5", "0xZZ"});
  EXPECT_EQ(r.exit_code, 255);
}

TEST(ProbeDates, Demo) {
  Probe p;
  auto r = p.run({"demo-dates"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Two lines are looked for and the rest of the demo is left free to change. Both values also
  // appear in the tables above.
  EXPECT_NE(r.out.find("  25/12/26     46379 25-DEC-2026\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\" $1,234.50\"\n"), std::string::npos) << r.out;
}

}  // namespace
