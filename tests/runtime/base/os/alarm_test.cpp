// The one-shot alarm on the main window's timer 0 against the program's
// clock, which the recording services let the test advance.
#include "runtime/base/os/alarm.h"

#include <gtest/gtest.h>

#include "tests/support/recording_services.h"

namespace {

int fired = 0;
int fired_with = -1;
// The counter shows how often the alarm fired. The argument starts at -1 in each test because an
// alarm passes 0, so a call that never came can be told from a real one.
void on_alarm(int arg) {
  ++fired;
  fired_with = arg;
}

class Alarm : public ::testing::Test {
 protected:
  // The alarm and its handler outlive a test, so a leftover alarm is cancelled before the counting
  // handler goes in. The services member is built before this runs, so these calls already use the
  // test's clock.
  void SetUp() override {
    fired = 0;
    fired_with = -1;
    kor::alarm_set(0);
    old_ = kor::alarm_handler_set(on_alarm);
  }
  void TearDown() override {
    kor::alarm_set(0);
    kor::alarm_handler_set(old_);
  }
  kor_test::RecordingServices services;
  kor::alarm_handler old_ = nullptr;
};

TEST_F(Alarm, CancelReturnsTheSecondsLeftRoundedUp) {
  EXPECT_EQ(kor::alarm_set(5), 0);
  services.gui.advance(2000);
  EXPECT_EQ(kor::alarm_set(0), 3);
  EXPECT_FALSE(kor::alarm_pending());
  services.gui.advance(10000);
  EXPECT_EQ(fired, 0);
}

TEST_F(Alarm, CancelWithoutAnAlarmReturnsZero) { EXPECT_EQ(kor::alarm_set(0), 0); }

TEST_F(Alarm, ReplacingAnAlarmReportsWhatWasLeft) {
  kor::alarm_set(10);
  services.gui.advance(2500);
  // 10000 - 2500 leaves 7500 ms, reported as 8 seconds.
  EXPECT_EQ(kor::alarm_set(3), 8);
  // The new alarm counts from the moment it was set: 2999 ms is one short of its 3 seconds.
  services.gui.advance(2999);
  EXPECT_EQ(fired, 0);
  services.gui.advance(1);
  EXPECT_EQ(fired, 1);
}

TEST_F(Alarm, FiresOnceWithZeroWhenDue) {
  kor::alarm_set(2);
  services.gui.advance(1999);
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(kor::alarm_pending());
  services.gui.advance(1);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(fired_with, 0);
  EXPECT_FALSE(kor::alarm_pending());
  services.gui.advance(5000);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(kor::alarm_set(0), 0);
}

TEST_F(Alarm, HandlerSetReturnsThePreviousOne) {
  EXPECT_EQ(kor::alarm_handler_set(nullptr), on_alarm);
  kor::alarm_set(1);
  services.gui.advance(1000);  // no handler: nothing to call, the alarm is gone
  EXPECT_FALSE(kor::alarm_pending());
  EXPECT_EQ(kor::alarm_handler_set(on_alarm), nullptr);
}

TEST_F(Alarm, MillisecondAlarmFiresWhenDueAndReportsWhatWasLeft) {
  EXPECT_EQ(kor::alarm_set_ms(600), 0);
  EXPECT_EQ(kor::alarm_due_in_ms(), 600);
  services.gui.advance(250);
  EXPECT_EQ(kor::alarm_due_in_ms(), 350);
  EXPECT_EQ(kor::alarm_set_ms(30), 350);
  services.gui.advance(29);
  EXPECT_EQ(fired, 0);
  services.gui.advance(1);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(fired_with, 0);
  EXPECT_EQ(kor::alarm_due_in_ms(), -1);
  // The seconds form reads what the millisecond one left, rounded up.
  kor::alarm_set_ms(1200);
  // 1200 ms are left, which round up to 2 seconds.
  EXPECT_EQ(kor::alarm_set(0), 2);
  // With no alarm set, the setters report 0, while alarm_due_in_ms reports -1.
  EXPECT_EQ(kor::alarm_set_ms(0), 0);
}

}  // namespace
