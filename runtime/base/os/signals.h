// Signals and the holding of interrupts.  A caught signal's handler only
// marks the signal pending and writes a byte to a self-pipe; its action
// runs later on the main thread, at the next dispatch point (a wait loop,
// a statement boundary, the end of a held section).  Holding nests: while
// any hold is open, pending signals wait, and the outermost release
// delivers each one once.
//
// Two things cannot wait for the main thread: a second termination signal
// while a held section is open (the section may never end: its urgent
// action runs in the handler itself), and the fault signals (SIGSEGV,
// SIGILL, SIGFPE, SIGBUS), after which nothing may go on: their writer
// runs on an alternate stack and the process ends with 255.  Both must
// keep to async-signal-safe calls.
#pragma once

namespace kor {

// What is done about a signal, on the main thread.
using signal_action = void (*)(int sig);

// Catch sig: its handler marks it pending; dispatch_signals() runs the
// action.  A null action lets the signal be marked without an action
// (the signal is then only recorded).  Returns the previous action.
signal_action catch_signal(int sig, signal_action action);

// An urgent action for sig, run inside its handler when sig arrives while
// a held section is open and a signal that has an urgent action is
// already pending (the second termination request).  nullptr: none.
void set_held_urgent(int sig, signal_action urgent);

// The writer of the short report a fault signal leaves; it runs in the
// handler on an alternate stack, then the process ends with 255.
void catch_fault_signals(signal_action writer);

// Restore the system's default disposition of sig and forget its action.
void uncatch_signal(int sig);

// Run the action of every pending signal, once each, unless signals are
// held.  Returns the number of actions run.
int dispatch_signals();

// Whether sig is pending (caught, not yet acted on).
bool signal_pending(int sig);

// The read end of the self-pipe (non-blocking): readable while a signal
// has arrived since the last dispatch.  Wait loops poll it.
int signal_wake_fd();

// Enter a section in which signals are not acted on.  Sections nest.
void hold_signals();
// Leave a section; leaving the outermost one restores the interrupts-
// accepted flag it found and acts on the pending signals.
void release_signals();
// The depth of open held sections (0: not held).
int signals_held();

// The interrupts-accepted flag (set while a wait may be interrupted).
void ignore_intr();
void accept_intr();
bool intr_accepted();

// Forget every held section and pending signal (tests).
void reset_signal_state();

}  // namespace kor
