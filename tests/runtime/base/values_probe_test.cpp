// The values commands of korprobe, run as a program: stored images, the
// stack overflow's text and exit code, and refusals of bad arguments.
#include <gtest/gtest.h>

#include "tests/support/run.h"

using kor_test::run;

TEST(ValuesProbe, StoresAndLoads) {
  // A negative sortable value is the complement of the positive one: the first byte is taken from
  // FF (C2 gives 3D) and each base-100 digit from 99, so 01 17 00 becomes 62 4C 63. Fixed-point
  // binary is rounded to its places: 12.345 at two places is stored as 1235, which is 04 D3.
  struct { std::vector<std::string> argv; std::string out; } cases[] = {
      {{"korprobe", "value-store", "ps5", "123"}, "C2 01 17 00\n"},
      {{"korprobe", "value-store", "ps5", "-123"}, "3D 62 4C 63\n"},
      {{"korprobe", "value-store", "zs3", "-5"}, "30 30 F5\n"},
      {{"korprobe", "value-store", "b2.2", "12.345"}, "04 D3\n"},
      {{"korprobe", "value-load", "bs4", "FF FE"}, "-2\n"},
      {{"korprobe", "value-load", "b4", "FFFE"}, "65534\n"},
      {{"korprobe", "value-limits", "zs2.1"}, "high 39 39 39\nlow 39 39 F9\n"},
      {{"korprobe", "value-like", "AXBC", "A%BC"}, "match\n"},
  };
  for (auto& c : cases) {
    auto r = run(c.argv);
    EXPECT_EQ(r.exit_code, 0) << c.argv[1] << " " << r.err;
    EXPECT_EQ(r.out, c.out) << c.argv[1];
  }
}

TEST(ValuesProbe, The201stPushEndsWithTheOverflowText) {
  auto ok = run({"korprobe", "value-push", "200"});
  EXPECT_EQ(ok.exit_code, 0);
  // The sum of 1 to 200 is 200 * 201 / 2 = 20100, so a full stack still gives a complete result.
  EXPECT_EQ(ok.out, "20100\n");
  auto r = run({"korprobe", "value-push", "201"});
  EXPECT_EQ(r.exit_code, 255);
  // The run ends at the overflow, before a total is written, so standard output stays empty.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Internal operations stack overflow - aborting\n");
}

TEST(ValuesProbe, RefusesBadArguments) {
  // The first row spells out its type so that the list's element type can be deduced; the shorter
  // rows convert to it.
  for (std::vector<std::string> argv :
       {std::vector<std::string>{"korprobe", "value-store", "q1", "1"},
        {"korprobe", "value-store", "b40", "1"},
        {"korprobe", "value-store", "b4", "12x"},
        {"korprobe", "value-load", "b4", "FF"},
        {"korprobe", "value-load", "b4", "GGGG"}}) {
    auto r = run(argv);
    EXPECT_EQ(r.exit_code, 2) << argv[2];
    EXPECT_NE(r.err.find("korprobe: "), std::string::npos) << argv[2];
  }
}

TEST(ValuesProbe, DemoShowsEveryFormat) {
  auto r = run({"korprobe", "demo-values"});
  EXPECT_EQ(r.exit_code, 0);
  for (const char *s : {"sortable s5      C2 01 17 00", "zoned s3         30 30 F5",
                        "sortable s2.2    C2 01 00                         -> 100",
                        "7 mod -3 = 1", "\"AXBC\" LIKE \"A%BC\": matches"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s;
}
