// Writing a whole buffer to a descriptor, across short writes and EINTR.
#pragma once
#include <cstddef>

namespace kor {

// Writes all n bytes; 0, or -1 with errno (ENOSPC when a write takes
// nothing).
int write_all(int fd, const void *data, size_t n);

}  // namespace kor
