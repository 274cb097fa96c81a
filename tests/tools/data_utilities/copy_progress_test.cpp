// When korcopy shows how far a copy is: after the first record and every
// 100th, not more often than every 2 seconds of the runtime's clock.
#include <gtest/gtest.h>

#include "tools/data_utilities/copy_records.h"

namespace {

using kor::datautil::progress_due;

TEST(CopyProgress, AfterTheFirstAndEveryHundredthRecordTwoSecondsApart) {
  struct Case {
    long count;
    long long now, last;
    bool due;
  } cases[] = {
      {1, 0, -1, true},        {2, 5000, 0, false},     {99, 9000, 0, false},
      {100, 2000, 0, true},    {100, 1999, 0, false},   {200, 4000, 2000, true},
      {200, 3000, 2000, false}, {250, 90000, 0, false}, {300, 4000, -1, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(progress_due(c.count, c.now, c.last), c.due) << c.count << " at " << c.now << " after " << c.last;
}

// 250 records with the clock moving on 2 seconds before records 100 and
// 200: shown after 1, 100 and 200; with a second only, after 1 and 200.
TEST(CopyProgress, TheShowsOfA250RecordCopy) {
  for (long long step : {2000LL, 1000LL}) {
    long long clock = 0, last = -1;
    std::vector<long> shown;
    for (long n = 1; n <= 250; n++) {
      if (n == 100 || n == 200) clock += step;
      if (progress_due(n, clock, last)) {
        shown.push_back(n);
        last = clock;
      }
    }
    EXPECT_EQ(shown, (step == 2000 ? std::vector<long>{1, 100, 200} : std::vector<long>{1, 200})) << step;
  }
}

}  // namespace
