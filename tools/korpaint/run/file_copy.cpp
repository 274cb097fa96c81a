// Checked copies between descriptors.
#include "tools/korpaint/run/file_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "runtime/base/os/fd_write.h"

namespace kor::korpaint {

// Moves bytes between descriptors in 64 KB blocks, retrying a read that a signal interrupted and
// stopping at the first real error, so true means the input's end was reached with every block
// written.
bool copy_all(int from, int to, const std::function<void(off_t)>& progress) {
  std::vector<char> buf(64 * 1024);
  off_t done = 0;
  for (;;) {
    ssize_t n = read(from, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (write_all(to, buf.data(), static_cast<size_t>(n)) < 0) return false;
    done += n;
    if (progress) progress(done);
  }
}

bool close_checked(int& fd) {
  if (fd < 0) return true;
  int rc = close(fd);
  // Cleared even when close fails, so a second call cannot close a number reused since.
  fd = -1;
  return rc == 0;
}

int open_for_reading(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace kor::korpaint
