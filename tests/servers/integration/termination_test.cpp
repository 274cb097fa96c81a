// The termination handler: idle, SIGTERM ends the service at once with
// 15; during a call it waits for the call, with the shutdown alarm 60
// seconds ahead, whose firing ends the service with 0.
#include <gtest/gtest.h>
#include <signal.h>

#include "runtime/base/os/alarm.h"
#include "runtime/interp/run/prog_exit.h"
#include "servers/integration/api_service.h"
#include "tests/support/recording_services.h"

namespace {

struct Ended {
  int code;
};
void throwing_end(int code) { throw Ended{code}; }

class ApiTermination : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("KORAPI_TIME_SCALE");
    old_ = kor::set_process_end(throwing_end);
    kor::reset_exit_state();
    kor::ApiService& s = kor::api_service();
    s.shutting_down = 0;
    s.call_running = 0;
  }
  void TearDown() override {
    kor::alarm_set(0);
    kor::alarm_handler_set(nullptr);
    kor::set_process_end(old_);
    kor::reset_exit_state();
  }
  // The code the service ended with, -999 when it did not end.
  template <typename F>
  int ended_with(F f) {
    kor::reset_exit_state();
    try {
      f();
    } catch (const Ended& e) {
      return e.code;
    }
    return -999;
  }
  kor_test::RecordingServices services;
  kor::process_end old_ = nullptr;
};

TEST_F(ApiTermination, IdleServiceEndsAtOnceWithTheSignalNumber) {
  EXPECT_EQ(ended_with([] { kor::api_terminate(SIGTERM); }), 15);
  EXPECT_EQ(kor::api_service().shutting_down, 1);
}

TEST_F(ApiTermination, DuringACallTheAlarmEndsTheServiceWithZero) {
  kor::ApiService& s = kor::api_service();
  s.call_running = 1;
  EXPECT_EQ(ended_with([] { kor::api_terminate(SIGTERM); }), -999);
  EXPECT_EQ(s.shutting_down, 1);
  EXPECT_EQ(kor::alarm_due_in_ms(), 60000);
  EXPECT_EQ(ended_with([&] { services.gui.advance(59999); }), -999);
  EXPECT_EQ(ended_with([&] { services.gui.advance(1); }), 0);
  // A second SIGTERM while shutting down ends it at once.
  s.call_running = 1;
  EXPECT_EQ(ended_with([] { kor::api_terminate(SIGTERM); }), 15);
}

}  // namespace
