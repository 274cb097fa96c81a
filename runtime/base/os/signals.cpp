// Caught signals as pending marks, the self-pipe that wakes wait loops,
// their dispatch on the main thread, and held sections.
#include "runtime/base/os/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace kor {

namespace {

constexpr int kMaxSignal = 65;

volatile sig_atomic_t pending[kMaxSignal];
signal_action actions[kMaxSignal];
int wake_pipe[2] = {-1, -1};

int held_depth = 0;
bool accepted = true;
bool accepted_before_hold = true;

void on_signal(int sig) {
  int saved = errno;
  if (sig > 0 && sig < kMaxSignal) pending[sig] = 1;
  if (wake_pipe[1] >= 0) {
    char c = 1;
    ssize_t n = write(wake_pipe[1], &c, 1);
    (void)n;  // a full pipe already wakes its reader
  }
  errno = saved;
}

void open_wake_pipe() {
  if (wake_pipe[0] >= 0) return;
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
}

void drain_wake_pipe() {
  if (wake_pipe[0] < 0) return;
  char buf[64];
  while (read(wake_pipe[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace

signal_action catch_signal(int sig, signal_action action) {
  if (sig <= 0 || sig >= kMaxSignal) return nullptr;
  open_wake_pipe();
  signal_action old = actions[sig];
  actions[sig] = action;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
  return old;
}

void uncatch_signal(int sig) {
  if (sig <= 0 || sig >= kMaxSignal) return;
  signal(sig, SIG_DFL);
  actions[sig] = nullptr;
  pending[sig] = 0;
}

int dispatch_signals() {
  if (held_depth > 0) return 0;
  drain_wake_pipe();
  int run = 0;
  for (int sig = 1; sig < kMaxSignal; ++sig) {
    if (!pending[sig]) continue;
    pending[sig] = 0;
    if (actions[sig]) {
      actions[sig](sig);
      ++run;
    }
  }
  return run;
}

bool signal_pending(int sig) { return sig > 0 && sig < kMaxSignal && pending[sig]; }

int signal_wake_fd() {
  open_wake_pipe();
  return wake_pipe[0];
}

void hold_signals() {
  if (held_depth++ == 0) accepted_before_hold = accepted;
  accepted = false;
}

void release_signals() {
  if (held_depth == 0) {
    accepted = true;
    dispatch_signals();
    return;
  }
  if (--held_depth > 0) return;
  accepted = accepted_before_hold;
  dispatch_signals();
}

int signals_held() { return held_depth; }

void ignore_intr() { accepted = false; }
void accept_intr() { accepted = true; }
bool intr_accepted() { return accepted; }

void reset_signal_state() {
  held_depth = 0;
  accepted = accepted_before_hold = true;
  for (int sig = 1; sig < kMaxSignal; ++sig) pending[sig] = 0;
  drain_wake_pipe();
}

}  // namespace kor
