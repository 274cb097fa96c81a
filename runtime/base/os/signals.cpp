// Caught signals as pending marks, the self-pipe that wakes wait loops,
// their dispatch on the main thread, held sections, the urgent second
// signal inside a held section, and the fault signals.
#include "runtime/base/os/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace kor {

namespace {

constexpr int kMaxSignal = 65;

volatile sig_atomic_t pending[kMaxSignal];
// Set by every handler run, cleared by the dispatch: a release or a
// dispatch point with nothing pending looks at nothing else.
volatile sig_atomic_t any_pending = 0;
signal_action actions[kMaxSignal];
signal_action urgent[kMaxSignal];
int wake_pipe[2] = {-1, -1};

volatile sig_atomic_t held_depth = 0;
bool accepted = true;
bool accepted_before_hold = true;

signal_action fault_writer = nullptr;
alignas(16) char fault_stack[64 * 1024];

// Is a signal with an urgent action pending?
bool urgent_pending() {
  for (int sig = 1; sig < kMaxSignal; ++sig)
    if (urgent[sig] && pending[sig]) return true;
  return false;
}

void on_signal(int sig) {
  int saved = errno;
  if (sig > 0 && sig < kMaxSignal) {
    if (held_depth > 0 && urgent[sig] && urgent_pending()) urgent[sig](sig);
    pending[sig] = 1;
  }
  any_pending = 1;
  if (wake_pipe[1] >= 0) {
    char c = 1;
    ssize_t n = write(wake_pipe[1], &c, 1);
    (void)n;  // a full pipe already wakes its reader
  }
  errno = saved;
}

void on_fault(int sig) {
  if (fault_writer) fault_writer(sig);
  _exit(255);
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

void set_held_urgent(int sig, signal_action action) {
  if (sig > 0 && sig < kMaxSignal) urgent[sig] = action;
}

void catch_fault_signals(signal_action writer) {
  fault_writer = writer;
  stack_t st {};
  st.ss_sp = fault_stack;
  st.ss_size = sizeof fault_stack;
  sigaltstack(&st, nullptr);
  struct sigaction sa {};
  sa.sa_handler = on_fault;
  sigfillset(&sa.sa_mask);
  sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGILL, SIGFPE, SIGBUS}) sigaction(sig, &sa, nullptr);
}

void uncatch_signal(int sig) {
  if (sig <= 0 || sig >= kMaxSignal) return;
  signal(sig, SIG_DFL);
  actions[sig] = nullptr;
  urgent[sig] = nullptr;
  pending[sig] = 0;
}

int dispatch_signals() {
  if (held_depth > 0) return 0;
  drain_wake_pipe();
  if (!any_pending) return 0;
  any_pending = 0;
  // An action may leave by an exception (a CALLed run resuming its
  // caller): the signals after it stay pending and are seen again.
  struct StillPending {
    ~StillPending() {
      for (int sig = 1; sig < kMaxSignal; ++sig)
        if (pending[sig]) any_pending = 1;
    }
  } still_pending;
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
  if (held_depth == 0) accepted_before_hold = accepted;
  held_depth = held_depth + 1;
  accepted = false;
}

// A release acts on signals only when one has arrived: the cost of a held
// section with nothing pending is a counter and a flag.
void release_signals() {
  if (held_depth == 0) {
    accepted = true;
    if (any_pending) dispatch_signals();
    return;
  }
  held_depth = held_depth - 1;
  if (held_depth > 0) return;
  accepted = accepted_before_hold;
  if (any_pending) dispatch_signals();
}

int signals_held() { return held_depth; }

void ignore_intr() { accepted = false; }
void accept_intr() { accepted = true; }
bool intr_accepted() { return accepted; }

void reset_signal_state() {
  held_depth = 0;
  accepted = accepted_before_hold = true;
  for (int sig = 1; sig < kMaxSignal; ++sig) pending[sig] = 0;
  any_pending = 0;
  drain_wake_pipe();
}

}  // namespace kor
