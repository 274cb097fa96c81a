// The code "Errors during preprocessing (N)" shows for the preprocessor's
// wait status: as a shell shows it.
#include <gtest/gtest.h>

#include "sql/runner/run/preprocess.h"

namespace {

TEST(PreprocessorCode, AsAShellShowsIt) {
  struct Case {
    int wait_status, shown;
  } cases[] = {
      {0, 0},
      {1 << 8, 1},      // exit 1
      {2 << 8, 2},
      {255 << 8, 255},  // exit -1
      {9, 137},         // killed by SIGKILL
      {15, 143},        // ended by SIGTERM
      {-1, -1},         // never started
  };
  for (const Case& c : cases)
    EXPECT_EQ(kor::sql::preprocessor_code(c.wait_status), c.shown) << c.wait_status;
}

}  // namespace
