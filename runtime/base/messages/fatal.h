// Ending the program: the one way out for fatal conditions.  The ending
// itself is a replaceable hook, so that the program's orderly exit can take
// it over without touching the callers.
#pragma once

namespace kor {

// The texts of broken invariants of an operations table.
inline constexpr const char *kStackOverflowText = "Internal operations stack overflow - aborting";
inline constexpr const char *kOptabErrorText = "Internal error in operations table - aborting";

// The ending: called with the program's exit code.  It should not return;
// when it does, the process exits with the code all the same.
using end_program_hook = void (*)(int code);

// Installs a hook (nullptr: the default, which flushes the standard
// streams and exits); returns the one it replaces.
end_program_hook set_end_program_hook(end_program_hook hook);

// Ends the program with the code through the hook.
[[noreturn]] void end_program(int code);

// The main window is closed for good: the run's close request (it ends
// the run with 15).  Until the engine installs one, the program ends with
// the status.
using close_request_hook = void (*)(int status);
close_request_hook set_close_request_hook(close_request_hook hook);
[[noreturn]] void request_close(int status);

// Shows the text through the screen services (a message box that waits
// for OK, or the message line in batch mode) and ends the program with -1.
[[noreturn]] void fatal_error(const char *text);

// A program without screens takes fatal_error over: the hook gets the
// text and does not return (it ends the program, or throws to the
// program's point of recovery).  nullptr: the default above.
using fatal_error_hook = void (*)(const char *text);
fatal_error_hook set_fatal_error_hook(fatal_error_hook hook);

[[noreturn]] inline void stack_overflow_abort() { fatal_error(kStackOverflowText); }
[[noreturn]] inline void optab_error_abort() { fatal_error(kOptabErrorText); }

}  // namespace kor
