// DDE conversations against the scripted peer: answers, logged executes
// and pokes, the conversation table and its owners, refused services and
// directories, silent and vanishing peers on the program's clock.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/base/os/dde.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/services/plain.h"
#include "tests/support/dde_peer.h"
#include "tests/support/install.h"

extern char **environ;

namespace {

using kor_test::read_file;

// A main window on a manual clock whose every pump moves the clock on and,
// from a given pump on, asks the program to close.
class PumpingGui : public kor::PlainGui {
 public:
  // The clock moves only when told to, so timeouts of a minute and more pass without real waiting.
  PumpingGui() { use_manual_clock(); }
  // A waiting DDE call pumps the main window, so whatever has to happen during a wait is done from
  // here: time passing, the request to close and the signal. Both triggers compare with the pump
  // count and start at -1, which the count, rising from 0, never equals.
  void gui_idle_pump() override {
    advance(step_ms);
    if (++pumps == close_at) kor::screen().state().forced_escape = -1;
    if (pumps == term_at) raise(SIGTERM);
  }
  int term_at = -1;
  int64_t step_ms = 5000;
  int pumps = 0;
  int close_at = -1;
};

int n(const char *s) { return static_cast<int>(std::strlen(s)); }
// The helpers pass the whole length of the text, trailing blanks included, so cutting those blanks
// is left to the calls being tested.
int initiate(const char *service, const char *topic) {
  return kor::dde_initiate(service, n(service), topic, n(topic));
}
int execute(int c, const char *command) { return kor::dde_execute(c, command, n(command)); }
int poke(int c, const char *item, const char *data) {
  return kor::dde_poke(c, item, n(item), data, n(data));
}
int request(int c, const char *item, char *out, int size) {
  return kor::dde_request(c, item, n(item), out, size);
}

class Dde : public ::testing::Test {
 protected:
  // The services directory must be closed to group and others (0700), or no conversation comes
  // about. The window and the current program are process-wide and are set for each test, and the
  // old window is kept for TearDown.
  void SetUp() override {
    services = dir.file("dde");
    mkdir(services.c_str(), 0700);
    setenv("KORDDEDIR", services.c_str(), 1);
    old_gui = kor::set_gui(&clock);
    kor::screen().state().forced_escape = 0;
    kor::dde_set_program(&program_a);
  }
  // The conversation table outlives the test, and dde_terminate_program ends only the current
  // program's conversations, so it runs once for each of the two programs. That happens while the
  // test's window is still installed and the peers still run. Each peer is then stopped and waited
  // for, so that none is left behind as a zombie.
  void TearDown() override {
    kor::dde_set_program(&program_a);
    kor::dde_terminate_program();
    kor::dde_set_program(&program_b);
    kor::dde_terminate_program();
    kor::screen().state().forced_escape = 0;
    kor::set_gui(old_gui);
    for (pid_t p : peers) {
      kill(p, SIGTERM);
      waitpid(p, nullptr, 0);
    }
    unsetenv("KORDDEDIR");
  }
  // Serves the service from the script; returns once its socket is there.
  void start_peer(const std::string& service, const std::string& script) {
    // The script has to be written before the peer starts with its path.
    dir.write(service + ".script", script);
    // The socket is named after the service inside KORDDEDIR, which is how initiate finds it.
    pid_t pid = kor_test::start_dde_peer(services + "/" + service, dir.file(service + ".script"),
                                         dir.file(service + ".log"));
    // A failed ASSERT in a helper leaves only the helper; the test itself goes on.
    ASSERT_GT(pid, 0) << "the peer never listened";
    peers.push_back(pid);
  }
  std::string log(const std::string& service) { return read_file(dir.file(service + ".log")); }

  kor_test::TempDir dir;
  std::string services;
  PumpingGui clock;
  kor::GuiServices *old_gui = nullptr;
  std::vector<pid_t> peers;
  // Only the addresses matter: they tell the programs apart as owners of conversations.
  int program_a = 0, program_b = 0;
};

// First in this file, so that nothing has used DDE yet.
TEST_F(Dde, NoErrorBeforeAnyUse) { EXPECT_EQ(kor::dde_last_error(), 0); }

TEST_F(Dde, AConversationRequestsExecutesAndPokes) {
  start_peer("Excel", "topic Sheet1\nitem R1C1 a\\tb\\r\\n\nitem nine 123456789\n"
                      "item ten 1234567890\n");
  // The trailing blanks are cut, so this reaches the socket named Excel.
  int c = initiate("Excel   ", "Sheet1");
  ASSERT_EQ(c, 1);
  // Nine characters and the closing zero just fit, which is why the item of nine succeeds and the
  // item of ten fails.
  char out[10];
  EXPECT_EQ(request(c, "R1C1", out, sizeof out), 1);
  // The peer's text is a, tab, b, CR, LF. The tab arrives as a blank and the line end is dropped.
  EXPECT_STREQ(out, "a b");
  EXPECT_EQ(request(c, "nine", out, sizeof out), 1);
  EXPECT_STREQ(out, "123456789");
  // An answer that does not fit gives 0 and is not cut short. The request itself did go out, as
  // the log below shows.
  EXPECT_EQ(request(c, "ten", out, sizeof out), 0);
  EXPECT_EQ(execute(c, "[open(\"x\")]   "), 1);
  EXPECT_EQ(poke(c, "R2C2  ", "hello  "), 1);
  EXPECT_EQ(kor::dde_terminate(c), 1);
  EXPECT_EQ(execute(c, "[x]"), 0);  // the number is free again
  // The peer is another process and may log the end only after dde_terminate has returned, so the
  // log is polled for at least a second (200 times 5 ms) before the comparison.
  for (int i = 0; i < 200 && log("Excel").find("terminate") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Command and data lose their trailing blanks and travel with a closing zero byte. The execute
  // after the terminate left no line, so it never reached the peer.
  EXPECT_EQ(log("Excel"),
            "initiate Sheet1\nrequest R1C1\nrequest nine\nrequest ten\n"
            "execute [open(\"x\")]\\x00\npoke R2C2 hello\\x00\nterminate\n");
}

// A new conversation takes the lowest free number. Program a opens 1 and 2 and ends 2, so program
// b is given 2.
TEST_F(Dde, ConversationsAreNumberedAndOwned) {
  start_peer("svc", "");
  int mine = initiate("svc", "t");
  int free_slot = initiate("svc", "t");
  ASSERT_EQ(mine, 1);
  ASSERT_EQ(kor::dde_terminate(free_slot), 1);
  kor::dde_set_program(&program_b);
  int theirs = initiate("svc", "t");
  ASSERT_EQ(theirs, free_slot);
  kor::dde_set_program(&program_a);
  // Below the range, above it, in range but unused, and in use by the other program: each must
  // fail the same way in every call.
  for (int c : {0, -1, kor::kDdeConversations + 1, 3, theirs}) {
    char out[8];
    EXPECT_EQ(execute(c, "x"), 0) << c;
    EXPECT_EQ(poke(c, "i", "d"), 0) << c;
    EXPECT_EQ(request(c, "i", out, sizeof out), 0) << c;
    EXPECT_EQ(kor::dde_terminate(c), 0) << c;
  }
  EXPECT_EQ(execute(mine, "x"), 1);

  // The table holds 100 conversations; the 101st is refused.
  for (int i = 3; i <= kor::kDdeConversations; ++i) ASSERT_EQ(initiate("svc", "t"), i);
  EXPECT_EQ(initiate("svc", "t"), 0);

  // Ending the current program's conversations leaves the other's alone.
  kor::dde_terminate_program();
  EXPECT_EQ(execute(mine, "x"), 0);
  kor::dde_set_program(&program_b);
  EXPECT_EQ(execute(theirs, "x"), 1);
  // Number 1 became free when program a's conversations ended, and b now gets it although it
  // already holds 2.
  EXPECT_EQ(initiate("svc", "t"), 1);
}

// The peer accepts the topic "only". A service is a plain name and not a path: "../dde/svc" would
// lead to the very same socket and is still refused.
TEST_F(Dde, ServicesThatDoNotCountGiveNoConversation) {
  start_peer("svc", "topic only\n");
  struct Case {
    const char *service, *topic;
  } cases[] = {{"nosuch", "t"}, {"svc", "other"}, {"../dde/svc", "only"}, {".svc", "only"}};
  for (const Case& c : cases) {
    EXPECT_EQ(initiate(c.service, c.topic), 0) << c.service;
    EXPECT_EQ(kor::dde_last_error(), kor::kDdeNoConversation) << c.service;
  }
  EXPECT_EQ(initiate("", "only"), 0);
  EXPECT_EQ(initiate("svc", "   "), 0);
  // The right service and topic do work, so the refusals above came from the names and not from a
  // dead peer.
  ASSERT_EQ(initiate("svc", "only"), 1);
  kor::dde_terminate_program();

  // A directory others can reach is not trusted.
  chmod(services.c_str(), 0755);
  EXPECT_EQ(initiate("svc", "only"), 0);
  EXPECT_EQ(kor::dde_last_error(), kor::kDdeNoConversation);
  chmod(services.c_str(), 0700);
  unsetenv("KORDDEDIR");
  const char *xdg = std::getenv("XDG_RUNTIME_DIR");
  // The value is copied because the setenv below may invalidate the pointer from getenv. After
  // that the pointer only tells whether the variable was set.
  std::string saved = xdg ? xdg : "";
  // Without KORDDEDIR the search must not find a service in the real session of whoever runs the
  // tests, so the runtime directory is pointed at a path that does not exist.
  setenv("XDG_RUNTIME_DIR", dir.file("elsewhere").c_str(), 1);
  EXPECT_EQ(initiate("svc", "only"), 0);
  if (xdg) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(Dde, SilentAndVanishingPeers) {
  start_peer("quiet", "on poke silent\non request silent\non execute silent\n");
  start_peer("rude", "on execute refuse\non request close\n");
  start_peer("late", "item i v\non request hold\n");
  int q = initiate("quiet", "t");
  ASSERT_EQ(q, 1);
  int64_t before = clock.clock_ms();
  EXPECT_EQ(poke(q, "i", "d"), 0);
  EXPECT_EQ(kor::dde_last_error(), kor::kDdePokeTimeout);
  EXPECT_GE(clock.clock_ms() - before, 90000);
  // Time moves in steps of 5000 ms, so the wait of 90000 ms may overshoot by one step at most.
  EXPECT_LT(clock.clock_ms() - before, 90000 + clock.step_ms + 1);
  char out[8];
  EXPECT_EQ(request(q, "i", out, sizeof out), 0);
  EXPECT_EQ(kor::dde_last_error(), kor::kDdeDataTimeout);

  // An execute waits until the program is asked to close.
  clock.close_at = clock.pumps + 3;
  EXPECT_EQ(execute(q, "[wait]"), 0);
  // The wait ended at the very pump that asked for the close and did not run on to a time limit.
  EXPECT_EQ(clock.pumps, clock.close_at);
  EXPECT_EQ(kor::dde_last_error(), kor::kDdeExecTimeout);
  // Cleared so that the close request does not reach into the waits below.
  kor::screen().state().forced_escape = 0;

  // So does a termination signal that waits to be acted on.
  kor::catch_signal(SIGTERM, nullptr);
  clock.term_at = clock.pumps + 2;
  EXPECT_EQ(execute(q, "[wait]"), 0);
  EXPECT_EQ(clock.pumps, clock.term_at);
  // The signal was caught only to be pending during the wait; it must not stay recorded for later
  // calls.
  kor::uncatch_signal(SIGTERM);
  kor::reset_signal_state();

  int r = initiate("rude", "t");
  int late = initiate("late", "t");
  ASSERT_EQ(late, 3);
  // The peer holds its answer back until after the timeout. The execute that follows must not take
  // that answer for its own.
  EXPECT_EQ(request(late, "i", out, sizeof out), 0);
  EXPECT_EQ(kor::dde_last_error(), kor::kDdeDataTimeout);
  EXPECT_EQ(execute(late, "x"), 1) << "the late answer is not taken for this one";

  ASSERT_EQ(r, 2);
  // A refusal fails this one execute and leaves the conversation open; the request after it makes
  // the peer close the connection, and that ends it.
  EXPECT_EQ(execute(r, "x"), 0);
  EXPECT_EQ(kor::dde_last_error(), kor::kDdeNotProcessed);
  EXPECT_EQ(request(r, "i", out, sizeof out), 0);
  EXPECT_EQ(kor::dde_last_error(), kor::kDdePeerGone);
  EXPECT_EQ(execute(r, "x"), 0);  // the peer is gone for good
  EXPECT_EQ(kor::dde_last_error(), kor::kDdePeerGone);
}

}  // namespace
