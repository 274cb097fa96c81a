// korsql's end: its work files removed, the last words in the message
// window and the wait for the user's acknowledgement, then the exit.
// Every fatal path of korsql, and of the runtime routines built into it,
// ends here.
#pragma once

namespace kor::sql {

// Ends the run with the status (its low 8 bits as the exit code, a line
// number past 255 as 255).  Safe to call again from inside its own wait:
// what was closed stays closed.
[[noreturn]] void prog_exit(int status);

// SIGINT and SIGTERM end the program with "Terminated with signal".
void catch_terminate_signals();

// The end-of-program hook, the close request, the data layer's exit, the
// static work area's failure and the termination signals (SIGINT,
// SIGTERM, acted on at the next wait) all lead to prog_exit.
void install_sql_exit_paths();

}  // namespace kor::sql
