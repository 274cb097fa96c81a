// The end of a run closes the directory scan it left open and discards its
// unsent mail message.
#include <gtest/gtest.h>

#include "runtime/base/os/dir_scan.h"
#include "runtime/base/os/mail.h"
#include "runtime/interp/run/prog_exit.h"
#include "runtime/interp/frames/prog_frame.h"
#include "tests/support/install.h"

namespace {

TEST(RunEnd, ScanAndMailOfTheRunEndWithIt) {
  kor_test::TempDir dir;
  dir.write("a.txt", "");
  dir.write("b.txt", "");
  kor::ProgFrame frame;
  kor::init_run_frame(frame);
  ASSERT_EQ(kor::dir_open(dir.path().c_str(), "txt$"), 0);
  ASSERT_STREQ(kor::dir_next(), "a.txt");
  ASSERT_EQ(kor::mail_start("unsent", 0), 0);
  kor::free_run_programs();
  EXPECT_EQ(kor::dir_next(), nullptr);
  EXPECT_EQ(kor::mail_current(), nullptr);
  EXPECT_EQ(kor::mail_send("bob", 3, false, false), -1);
}

}  // namespace
