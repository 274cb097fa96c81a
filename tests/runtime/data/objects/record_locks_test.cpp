// Waiting for a record or file another process holds: "WAITING FOR" on
// the message line, the pauses, the "Retry lock?" question after ten
// seconds, NO_WAIT and WAIT, batch mode, a termination signal meanwhile,
// writes into a file another process's transaction holds, and the
// creating open of a file another process has open.
#include <chrono>

#include "gui/headless/headless.h"
#include "runtime/base/os/signals.h"
#include "runtime/interp/run/termination.h"
#include "tests/runtime/data/objects/records_fixture.h"

namespace records_test {
namespace {

// Sets lock waits of this process against a peer process that holds the same record or file. The
// fixture stores one record, K0007, and a test then starts a Peer, checks that it is ready and
// runs the operation that has to wait. Where the lock is to be released, the on_pause hook gets
// the number of the current pause and lets the peer go at a chosen one. The outcome is read from
// the return value, iserrno, the pause counter and the calls the screen recorded.
class Locks : public Records {
 protected:
  void SetUp() override {
    Records::SetUp();
    cust = add_cust("CUST", 'I', dir + "/cust");
    load_objects();
    create(cust);
    put(cust, "K0007", "aaaa", "bbbb");
  }
  uint32_t cust = 0;
};

TEST_F(Locks, ARecordAnotherProcessHoldsIsWaitedForByTheLockingMethod) {
  enum { timeout = 0, no_wait = 1, wait = 2 };
  // A round is ten pauses and then one question, and a yes starts another round with a new
  // message: answers {1, 0} give 20 pauses, 2 boxes, 2 messages and status 107. In "released after
  // a yes" the count runs on past the question, so release at 13 is the third pause of round two.
  // WAIT never asks, even after 25 pauses.
  const struct {
    const char *name;
    int method;
    bool batch;
    std::vector<int> answers;  // to "Retry lock?"
    int release_at;            // the peer lets go at this pause (0: never)
    int sigterm_at;            // a SIGTERM arrives at this pause
    int status;                // 0: the read succeeds
    int pauses, boxes, waiting_messages;
  } cases[] = {
      {"declined", timeout, false, {0}, 0, 0, 107, 10, 1, 1},
      {"retried once", timeout, false, {1, 0}, 0, 0, 107, 20, 2, 2},
      {"terminated", timeout, false, {1}, 0, 5, 107, 10, 0, 1},
      {"released after a yes", timeout, false, {1}, 13, 0, 0, 13, 1, 2},
      {"no wait", no_wait, false, {}, 0, 0, 107, 0, 0, 0},
      {"wait", wait, false, {}, 3, 0, 0, 3, 0, 1},
      {"wait past ten seconds", wait, false, {}, 25, 0, 0, 25, 0, 1},
      {"batch", timeout, true, {}, 3, 0, 0, 3, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    services.screen.calls.clear();
    services.screen.state().batch_mode = c.batch;
    services.screen.confirms.assign(c.answers.begin(), c.answers.end());
    frame.locking_method = int16_t(c.method);
    pauses = 0;
    Peer peer("lock:K0007", btr("cust"));
    ASSERT_TRUE(peer.ready());
    // The handler has to be in place before the hook raises SIGTERM, whose default action would
    // end the test process. The signal at pause 5 does not cut the round short: all ten pauses
    // pass, but the question is left out.
    if (c.sigterm_at) kor::catch_signal(SIGTERM, kor::on_terminate);
    on_pause = [&](int n) {
      if (n == c.release_at) peer.let_go();
      if (n == c.sigterm_at) raise(SIGTERM);
    };
    int result = read_key(cust, "K0007", 0x40);
    // The hook refers to this round's peer and case by reference, so it must not outlive them.
    on_pause = nullptr;
    if (c.sigterm_at) {
      kor::uncatch_signal(SIGTERM);
      kor::reset_signal_state();
      services.screen.state() = kor::ScreenState{};
    }
    if (c.status) {
      EXPECT_NE(result, 0);
      EXPECT_EQ(kor::iserrno, c.status);
    } else {
      EXPECT_EQ(result, 0) << kor::iserrno;
      EXPECT_EQ(record(cust), "K0007   aaaabbbb    ");
      EXPECT_TRUE(kor::object_info(cust).lock_state & kor::lock_record);
    }
    EXPECT_EQ(pauses, c.pauses);
    // Building the expected list from the count checks number and wording together; a count of 0
    // expects an empty list.
    std::vector<std::string> asked(size_t(c.boxes), "confirm_box|Retry Confirmation|Retry lock?");
    EXPECT_EQ(boxes(), asked);
    std::vector<std::string> shown(size_t(c.waiting_messages), "message_line|WAITING FOR CUST");
    EXPECT_EQ(messages(), shown);
    EXPECT_EQ(pending_message(), "");
    // The cases that succeed leave K0007 locked by this process, and the next case's peer needs
    // that lock.
    kor::unlock_object(cust);
  }
}

TEST_F(Locks, TheQuestionIsAYesNoBoxAtTheBottomRight) {
  struct Asking : kor_test::RecordingScreen {
    int confirm_box(const char *title, int first, const char *text, bool with_cancel,
                    bool bottom_right) override {
      asked = {title, text};
      this->first = first;
      cancel = with_cancel;
      corner = bottom_right;
      return 0;
    }
    std::vector<std::string> asked;
    // These start as the opposite of what is expected below, so the test also fails if
    // confirm_box() is not called.
    int first = -1;
    bool cancel = true, corner = false;
  } screen;
  kor::ScreenServices *was = kor::set_screen(&screen);
  Peer peer("lock:K0007", btr("cust"));
  ASSERT_TRUE(peer.ready());
  EXPECT_NE(read_key(cust, "K0007", 0x40), 0);
  kor::set_screen(was);
  EXPECT_EQ(screen.asked, (std::vector<std::string>{"Retry Confirmation", "Retry lock?"}));
  EXPECT_EQ(screen.first, 0);
  EXPECT_FALSE(screen.cancel);
  EXPECT_TRUE(screen.corner);
}

TEST_F(Locks, ADeclinedWaitGoesToTheStatementsOnErrorOrItsReport) {
  services.screen.state().batch_mode = false;
  Chain with_branch, without;
  uint32_t op = b.add_op(with_branch, rc::DELETE);
  b.set(op, rc::op_first, cust);
  on_error(with_branch, op);
  b.set(b.add_op(without, rc::DELETE), rc::op_first, cust);
  // The objects are loaded again because both DELETE chains were added after the load in SetUp().
  load_objects();
  for (bool branch : {true, false}) {
    SCOPED_TRACE(branch ? "ON ERROR" : "report");
    // Read without the lock mode, this makes K0007 the current record before the peer locks it, so
    // the DELETE is what meets the lock.
    ASSERT_EQ(read_key(cust, "K0007"), 0);
    Peer peer("lock:K0007", btr("cust"));
    ASSERT_TRUE(peer.ready());
    services.screen.confirms = {0};
    set_number(r, 0);
    std::string log_before = error_log();
    Ended e = execute(branch ? with_branch.first : without.first);
    EXPECT_EQ(boxes().size(), branch ? 1u : 2u);
    if (branch) {
      EXPECT_FALSE(e.ended);
      EXPECT_EQ(number(r), 1);
      EXPECT_EQ(kor::iserrno, 107);
    } else {
      std::string report = error_log().substr(log_before.size());
      EXPECT_TRUE(e.ended);
      EXPECT_NE(report.find("I/O OPERATION: DELETE"), std::string::npos) << report;
      EXPECT_NE(report.find("Record or file is locked"), std::string::npos);
    }
  }
}

TEST_F(Locks, AnInsertIntoAFileAnotherTransactionWroteSucceedsAfterItsCommit) {
  kor::close_all_objects(0);
  Peer peer("txn:K0009   peer", btr("cust"));
  ASSERT_TRUE(peer.ready());
  frame.locking_method = 2;
  // The peer commits at the third pause, and the insert must then go through with exactly 3
  // pauses. Reading K0009 afterwards shows that the peer's record survived next to K0008.
  on_pause = [&](int n) {
    if (n == 3) {
      EXPECT_EQ(peer.let_go(), 0);
    }
  };
  set_record(cust, "K0008", "mine");
  EXPECT_EQ(kor::insert_object(cust, 0, nullptr), 0) << kor::iserrno;
  EXPECT_EQ(pauses, 3);
  EXPECT_EQ(pending_message(), "");
  EXPECT_EQ(read_key(cust, "K0009"), 0);
  EXPECT_EQ(record(cust).substr(0, 12), "K0009   peer");
  EXPECT_EQ(read_key(cust, "K0008"), 0);
}

TEST_F(Locks, ATruncateOfAFileAnotherProcessHasOpenWaitsAndDeclinedLeavesItsRecords) {
  kor::close_all_objects(0);
  services.screen.state().batch_mode = false;
  {
    // The block ends this peer before the record is read back, so only the declined open meets it.
    Peer peer("open", btr("cust"));
    ASSERT_TRUE(peer.ready());
    services.screen.confirms = {0};
    EXPECT_LT(kor::open_object(cust, 0, kor::open_truncate, 0, true), 0);
    EXPECT_EQ(kor::iserrno, 107);
    EXPECT_EQ(pauses, 10);
    EXPECT_EQ(boxes().size(), 1u);
  }
  EXPECT_EQ(read_key(cust, "K0007"), 0) << kor::iserrno;
  EXPECT_EQ(record(cust), "K0007   aaaabbbb    ");

  // The read above used the file in this process; it is closed again so that the second open has
  // only the new peer to wait for.
  kor::close_all_objects(0);
  pauses = 0;
  Peer peer("open", btr("cust"));
  ASSERT_TRUE(peer.ready());
  frame.locking_method = 2;
  on_pause = [&](int n) {
    if (n == 2) peer.let_go();
  };
  EXPECT_EQ(kor::open_object(cust, 0, kor::open_truncate, 0, true), 0) << kor::iserrno;
  EXPECT_EQ(pauses, 2);
  EXPECT_NE(read_key(cust, "K0007"), 0);
  EXPECT_EQ(kor::iserrno, 111);
}

TEST(LockPause, TheDefaultPauseLastsASecondUnderTheHeadlessFrontEnd) {
  kor::headless::HeadlessGui gui;
  kor::GuiServices *was = kor::set_gui(&gui);
  auto start = std::chrono::steady_clock::now();
  kor::default_lock_pause();
  auto spent = std::chrono::steady_clock::now() - start;
  kor::set_gui(was);
  // The upper bound leaves room for a slow machine while still catching a pause of several
  // seconds.
  EXPECT_GE(spent, std::chrono::seconds(1));
  EXPECT_LT(spent, std::chrono::seconds(3));
}

}  // namespace
}  // namespace records_test
