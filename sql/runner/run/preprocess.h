// Preprocessing the enquiry: finding it along KORPATH, the output file,
// the diagnostics file and the run of the installation's korpp.
#pragma once

namespace kor::sql {

// 0, or -1 after its message (the exit status is then -1).  An enquiry
// that cannot be found ends the program.
int preprocess_enquiry();

// The exit code a preprocessor's wait status shows as a shell shows it:
// its exit code, 128 + the signal that ended it, or -1 when it could not
// be started.
int preprocessor_code(int wait_status);

}  // namespace kor::sql
