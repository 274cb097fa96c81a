// kordbc, the back end of the system's ODBC driver: the program's entry,
// its options, the opening of the channel and the exit routine.
//
//   kordbc -n SEM2 SEM3 SEM1 AREA   named semaphores and shared memory
//   kordbc -b SEM2 SEM3 SEM1 AREA   inherited descriptors (eventfd, memfd)
//   kordbc -x                       the fixed names
//   kordbc -p LOGIN                 sets the login's ODBC password
//
// One process serves one connection: the connection step, then the
// request loop until the driver disconnects or the channel fails.
#pragma once

namespace kor::odbc {

// The program's main; ends through tidy_up (or, for -p, returns the
// program's code).
int backend_main(int argc, char **argv);

// The process's exit routine.  Called from inside the dictionary open of
// the connection step, it throws back to the protected point instead.
[[noreturn]] void tidy_up(int ret);

// 1 while the connection step opens the dictionary, -1 after an exit
// request came from inside the open, 0 otherwise.
int& dictionary_open_state();

// A warning box of the server: in batch mode one line "title: text" on
// the batch log (KORBATCHLOG, else standard error).
void warning_box(int title_message, const char *text);

}  // namespace kor::odbc
