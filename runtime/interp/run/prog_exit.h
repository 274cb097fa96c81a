// The end of every run: prog_exit, staged so that a failure while shutting
// down (which comes back here) goes on with the next stage, and the -r
// result file.
#pragma once

namespace kor {

// Never returns: shuts the run down and ends the process with status.
[[noreturn]] void prog_exit(int status);

// Free every program of the current run (stage 1).
void free_run_programs();

}  // namespace kor
