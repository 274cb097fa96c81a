// korobject: creates, resets (empties) or deletes the data file of one
// object of the data dictionary, after showing the object, its file and
// how many records it holds, and asking.
#pragma once
#include <string>

#include "runtime/base/services/screen.h"

namespace kor::datautil {

// The whole program: start-up, the loop over object names (or the one
// object of -o), the end.  Never returns.
[[noreturn]] void korobject_main(int argc, char **argv);

// The object name asked for at row 3, lower case: true with a name, false
// when the user escaped.  An empty entry beeps and asks again.
bool ask_object_name(screen_window *w, std::string& name);

// The answer to the create or delete question at row 16 (default 'C'):
// 'C', 'D', or 0 when the user escaped.  Any other answer is refused with
// a message and the question asked again.
char ask_create_or_delete(screen_window *w, bool file_exists);

}  // namespace kor::datautil
