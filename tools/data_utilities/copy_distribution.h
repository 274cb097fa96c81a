// The check of the run's dictionary against its distribution version:
// the objects file delivered with an application as fixed-length records
// (<dictionary>O4, on disk <dictionary>O4.dat), loaded into the database
// by the 4GL program bin/defimport when the user agrees.
#pragma once

namespace kor::datautil {

// Compares the open dictionary with the distribution version, offers the
// load, loads and checks once more; ends the program with 2 when the user
// refuses or the dictionary still differs after the load.
void check_dictionary_version(bool announce);
// After the dictionary failed to open with the status: true when the
// distribution version was loaded (the caller opens it again); ends the
// program with 2 when the user refuses.  false: nothing to load from.
bool handle_missing_dictionary(int status);

}  // namespace kor::datautil
