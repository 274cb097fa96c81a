// Caught signals wait for a dispatch point; held sections nest and the
// outermost release acts on each pending signal once.
#include "runtime/base/os/signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

namespace {

// The tests raise real signals in their own process and check when the caught actions run.
// count_action records each run in acted and last_sig, which the fixture clears before each test.
// A raise only marks the signal; the action runs later, from dispatch_signals or the outermost
// release_signals. An action that throws and an urgent action that runs in the handler cover the
// exceptions to that path.
int acted = 0;
int last_sig = 0;
void count_action(int sig) {
  ++acted;
  last_sig = sig;
}

class Signals : public ::testing::Test {
 protected:
  void SetUp() override {
    kor::reset_signal_state();
    acted = last_sig = 0;
    kor::catch_signal(SIGINT, count_action);
    kor::catch_signal(SIGUSR1, count_action);
  }
  void TearDown() override {
    kor::uncatch_signal(SIGINT);
    kor::uncatch_signal(SIGUSR1);
    kor::reset_signal_state();
  }
};

TEST_F(Signals, ActionWaitsForTheDispatchPoint) {
  raise(SIGINT);
  EXPECT_EQ(acted, 0);
  EXPECT_TRUE(kor::signal_pending(SIGINT));
  EXPECT_EQ(kor::dispatch_signals(), 1);
  EXPECT_EQ(acted, 1);
  EXPECT_EQ(last_sig, SIGINT);
  EXPECT_EQ(kor::dispatch_signals(), 0);
  EXPECT_EQ(acted, 1);
}

TEST_F(Signals, InterruptInsideAHoldIsActedOnOnceAtTheRelease) {
  kor::hold_signals();
  raise(SIGINT);
  // The second raise finds SIGINT already marked, so two arrivals leave one pending mark and acted
  // ends at 1, not 2.
  raise(SIGINT);
  EXPECT_EQ(kor::dispatch_signals(), 0);
  EXPECT_EQ(acted, 0);
  kor::release_signals();
  EXPECT_EQ(acted, 1);
  EXPECT_FALSE(kor::signal_pending(SIGINT));
}

TEST_F(Signals, HoldsNestAndOnlyTheOutermostReleaseDelivers) {
  kor::hold_signals();
  kor::hold_signals();
  EXPECT_EQ(kor::signals_held(), 2);
  raise(SIGUSR1);
  kor::release_signals();
  EXPECT_EQ(acted, 0);
  EXPECT_EQ(kor::signals_held(), 1);
  kor::release_signals();
  EXPECT_EQ(acted, 1);
  EXPECT_EQ(kor::signals_held(), 0);
}

TEST_F(Signals, TwoDifferentSignalsInAHoldAreBothDelivered) {
  kor::hold_signals();
  raise(SIGINT);
  raise(SIGUSR1);
  kor::release_signals();
  EXPECT_EQ(acted, 2);
}

TEST_F(Signals, ReleaseRestoresTheInterruptsAcceptedFlagItFound) {
  struct Case {
    bool accepted_before;
  } cases[] = {{true}, {false}};
  for (const auto& c : cases) {
    if (c.accepted_before) kor::accept_intr();
    else kor::ignore_intr();
    kor::hold_signals();
    EXPECT_FALSE(kor::intr_accepted());
    kor::hold_signals();
    kor::release_signals();
    // The inner release must leave the flag off. Were it to restore what the outermost hold saved,
    // the first case would read true here while the section is still held.
    EXPECT_FALSE(kor::intr_accepted());
    kor::release_signals();
    EXPECT_EQ(kor::intr_accepted(), c.accepted_before);
  }
}

TEST_F(Signals, ArrivalWakesTheSelfPipe) {
  // Empties the pipe first, so that the poll with a zero timeout has a known quiet start.
  kor::dispatch_signals();
  pollfd p{kor::signal_wake_fd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0);
  raise(SIGUSR1);
  EXPECT_EQ(poll(&p, 1, 0), 1);
  kor::dispatch_signals();
  EXPECT_EQ(poll(&p, 1, 0), 0);
}

}  // namespace

namespace {

struct Thrown {};
void throwing_action(int) { throw Thrown{}; }

TEST_F(Signals, ASignalAfterAnActionThatThrowsStaysPending) {
  kor::catch_signal(SIGINT, throwing_action);
  raise(SIGINT);
  raise(SIGUSR1);
  EXPECT_THROW(kor::dispatch_signals(), Thrown);
  EXPECT_EQ(acted, 0);
  EXPECT_TRUE(kor::signal_pending(SIGUSR1));
  // The count is 1, for SIGUSR1 alone: SIGINT's mark was cleared before its action threw, or this
  // call would throw again.
  EXPECT_EQ(kor::dispatch_signals(), 1);
  EXPECT_EQ(last_sig, SIGUSR1);
  // With nothing pending a release acts on nothing.
  kor::hold_signals();
  kor::release_signals();
  EXPECT_EQ(acted, 1);
}

int urgent_seen = 0;
void urgent_action(int sig) { urgent_seen = sig; }

TEST_F(Signals, ASecondUrgentSignalInsideAHoldRunsInTheHandler) {
  kor::set_held_urgent(SIGINT, urgent_action);
  urgent_seen = 0;
  raise(SIGINT);  // outside a hold: only marked
  EXPECT_EQ(urgent_seen, 0);
  // Clears the mark left by the raise outside the hold; otherwise the next raise would not be the
  // first one pending.
  kor::dispatch_signals();
  kor::hold_signals();
  raise(SIGINT);
  EXPECT_EQ(urgent_seen, 0);  // the first inside the hold waits
  raise(SIGINT);
  EXPECT_EQ(urgent_seen, SIGINT);
  kor::release_signals();
  kor::set_held_urgent(SIGINT, nullptr);
}

}  // namespace
