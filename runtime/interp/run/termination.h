// The run-time signal handling: the installation of the handlers, the
// first termination request (a wind-down), the abnormal-termination
// report with its abort prompt, the close request of the main window, and
// the short reports that a second signal inside a held section and the
// fault signals leave from inside their handlers.
#pragma once

namespace kor {

// SIGINT to abnormal_termination, SIGTERM to on_terminate, the fault
// signals to the short report, the zero-divide hook to its report.
void install_signals();
// The first SIGTERM: screens and menus unwind, the run ends normally; a
// second one ends it with 15.
void on_terminate(int sig);
// The interrupt (with its abort prompt), a second SIGTERM, a close.
void abnormal_termination(int sig);
// The main window is closed for good: the run ends with 15, also inside
// a CALLed program.
[[noreturn]] void close_request(int status);

// The name shown after "TERMINATION SIGNAL: %d".
const char *termination_signal_name(int sig);

}  // namespace kor
