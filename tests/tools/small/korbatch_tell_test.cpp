// How korbatch tells the user: a box titled "KORBATCH" when a display is
// there, else a line on standard error with nothing waiting for a key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/recording_services.h"
#include "tools/small/korbatch/korbatch.h"

namespace {

namespace kb = kor::korbatch;

const char *const kDisplayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                         "KORVEL_HEADLESS"};

// Sets the display variables for one case (empty: unset) and puts the
// process's own back afterwards.
struct DisplayEnv {
  std::vector<std::pair<std::string, std::string>> saved;
  explicit DisplayEnv(std::vector<std::pair<std::string, std::string>> set) {
    for (const char *name : kDisplayVariables) {
      const char *v = std::getenv(name);
      saved.push_back({name, v ? v : std::string("\x01")});
      unsetenv(name);
    }
    for (const auto& [k, v] : set)
      if (!v.empty()) setenv(k.c_str(), v.c_str(), 1);
  }
  ~DisplayEnv() {
    for (const auto& [k, v] : saved) {
      if (v == "\x01") unsetenv(k.c_str());
      else setenv(k.c_str(), v.c_str(), 1);
    }
  }
};

TEST(KorbatchTell, DisplayDecidesBetweenBoxAndStandardError) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> env;
    bool display;
  };
  const Case cases[] = {
      {{}, false},
      {{{"DISPLAY", ":0"}}, true},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {{{"DISPLAY", ":0"}, {"KORVEL_HEADLESS", "1"}}, false},
      {{{"DISPLAY", ":0"}, {"KORVEL_HEADLESS", "0"}}, true},
  };
  kb::install_messages();
  for (const Case& c : cases) {
    DisplayEnv env(c.env);
    kor_test::RecordingServices services;
    testing::internal::CaptureStderr();
    kb::tell(kb::cant_run_text(2, "/opt/korvel/bin/korspl"));
    std::string err = testing::internal::GetCapturedStderr();
    std::string text = "Can't run program (error=2)\nProgram : /opt/korvel/bin/korspl";
    if (c.display) {
      EXPECT_EQ(services.screen.calls_of("message_box"),
                std::vector<std::string>{"message_box|KORBATCH|" + text});
      EXPECT_EQ(err, "");
    } else {
      EXPECT_TRUE(services.screen.calls_of("message_box").empty());
      EXPECT_EQ(err, "KORBATCH: " + text + "\n");
    }
  }
}

TEST(KorbatchTell, MessageTexts) {
  kb::install_messages();
  EXPECT_EQ(kb::incorrect_parameters_text(), "Incorrect KORBATCH parameters passed");
  EXPECT_EQ(kb::cant_run_text(7, "rec"), "Can't run program (error=7)\nProgram : rec");
  // A '%' in a filled-in value stays as it is.
  EXPECT_EQ(kb::unable_to_mail_text("100%s@x"), "Unable to send mail to '100%s@x'");
}

}  // namespace
