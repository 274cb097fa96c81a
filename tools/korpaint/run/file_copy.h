// Copying between descriptors with every read, write and close checked:
// a short copy is a failure, never a success.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>

namespace kor::korpaint {

// Copies from `from` (at its offset) to its end into `to`; false on any
// failed read or write.  progress, when set, hears the bytes written
// after each block.
bool copy_all(int from, int to, const std::function<void(off_t)>& progress = {});
// close(), true when it succeeded (-1 counts as done).
bool close_checked(int& fd);
// Opens a file for reading without following a link at its end; -1.
int open_for_reading(const std::string& path);

}  // namespace kor::korpaint
