// How korbatch tells the user: a box titled "KORBATCH" on the Qt front
// end, else a line on standard error with nothing waiting for a key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/recording_services.h"
#include "tools/small/korbatch/korbatch.h"

namespace {

namespace kb = kor::korbatch;

TEST(KorbatchTell, BoxOnTheDisplayElseStandardError) {
  kb::install_messages();
  const std::string text = "Can't run program (error=2)\nProgram : /opt/korvel/bin/korspl";
  for (bool display : {false, true}) {
    kb::show_boxes(display);
    kor_test::RecordingServices services;
    testing::internal::CaptureStderr();
    kb::tell(kb::cant_run_text(2, "/opt/korvel/bin/korspl"));
    std::string err = testing::internal::GetCapturedStderr();
    if (display) {
      EXPECT_EQ(services.screen.calls_of("message_box"),
                std::vector<std::string>{"message_box|KORBATCH|" + text});
      EXPECT_EQ(err, "");
    } else {
      EXPECT_TRUE(services.screen.calls_of("message_box").empty());
      EXPECT_EQ(err, "KORBATCH: " + text + "\n");
    }
  }
  kb::show_boxes(false);
}

TEST(KorbatchTell, MessageTexts) {
  kb::install_messages();
  EXPECT_EQ(kb::incorrect_parameters_text(), "Incorrect KORBATCH parameters passed");
  EXPECT_EQ(kb::cant_run_text(7, "rec"), "Can't run program (error=7)\nProgram : rec");
  // A '%' in a filled-in value stays as it is.
  EXPECT_EQ(kb::unable_to_mail_text("100%s@x"), "Unable to send mail to '100%s@x'");
}

}  // namespace
