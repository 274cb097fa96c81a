// korcopy.log: the log of a dictionary-driven run in the working
// directory, with its nine older generations korcopy.log1 to korcopy.log9.
#pragma once
#include <string>

namespace kor::datautil {

// The generations moved down one in the directory: korcopy.log9 dropped,
// korcopy.log8 to korcopy.log9, ..., korcopy.log to korcopy.log1, each
// only when it exists.
void rotate_logs(const std::string& dir);
// The logs of the working directory rotated and a new korcopy.log opened
// with its heading lines (the run's first line, the dictionary, the
// directory, an empty line); false, with nothing moved, when the log
// cannot be a file of its own there.
bool open_run_log(const std::string& dir, const char *first_line, const std::string& dictionary);

}  // namespace kor::datautil
