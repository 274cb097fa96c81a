// The progress popup under the headless front end: its text on standard
// error for each kind, and the cancel switch cleared when it opens.
#include <gtest/gtest.h>

#include <string>

#include "tests/gui/headless/headless_fixture.h"

namespace {

using Progress = HeadlessRun;

TEST_F(Progress, TextsAndTheCancelSwitch) {
  script("");
  for (int kind : {1, 3, 2, 0}) {
    screen->state().progress_cancel = true;
    testing::internal::CaptureStderr();
    screen->show_progress(kind);
    std::string err = testing::internal::GetCapturedStderr();
    const char *shown = kind == 1 ? "Sorting...\n" : kind == 3 ? "Filtering...\n"
                        : kind ? "Processing...\n" : "";
    EXPECT_EQ(err, shown) << kind;
    EXPECT_EQ(screen->state().progress_cancel, kind == 0) << kind;  // closing leaves it
  }
}

}  // namespace
