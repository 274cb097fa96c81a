// Reading an operations table whole, with the checks of its format mark,
// its block length and its version.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "runtime/optab/layout.h"
#include "tools/small/language_pass/language_pass.h"

namespace kor::language_pass {

namespace ot = optab;

// Sizes the buffer from fstat and fills it through as many reads as that takes; bytes appended to
// the file after the fstat are not read.
static bool read_whole(int fd, const std::string& path, TableImage& out) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    std::printf("Can't fstat '%s' (errno=%d)\n", path.c_str(), errno);
    return false;
  }
  try {
    out.bytes.assign(static_cast<size_t>(st.st_size), 0);
  } catch (const std::bad_alloc&) {
    std::printf("Can't malloc (errno=%d)\n", ENOMEM);
    return false;
  }
  size_t done = 0;
  while (done < out.bytes.size()) {
    ssize_t got = read(fd, out.bytes.data() + done, out.bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    // A return of 0 means the file ended before the size fstat gave; read sets no errno then, so
    // EIO is reported instead.
    if (got <= 0) {
      std::printf("Error reading '%s' (errno=%d)\n", path.c_str(), got < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

static bool check_table(const std::string& path, const TableImage& t) {
  const unsigned char *p = t.bytes.data();
  // The length field is read only once check_header has accepted the bytes. It may be smaller than
  // the file but not larger, because translate_table hands it to ot::Table as the extent of this
  // buffer.
  if (ot::check_header(p, t.bytes.size()) != ot::HeaderState::ok ||
      ot::get_raw(p, ot::header::ops_length) > t.bytes.size()) {
    std::printf("Not the correct operation table format - '%s'\n", path.c_str());
    return false;
  }
  uint32_t version = ot::get_raw(p, ot::header::version);
  if (version < ot::header::min_version || version > ot::header::max_version) {
    std::printf("Operations table version incorrect - '%s'\n", path.c_str());
    return false;
  }
  return true;
}

// On false the message is already printed and out may hold partial or rejected bytes;
// translate_table then skips the table and still returns true.
bool read_table(const std::string& path, TableImage& out) {
  out.path = path;
  out.bytes.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::printf("Can't open '%s' (errno=%d)\n", path.c_str(), errno);
    return false;
  }
  bool ok = read_whole(fd, path, out);
  // Closed whether or not the read succeeded; check_table needs only the bytes in memory.
  close(fd);
  return ok && check_table(path, out);
}

}  // namespace kor::language_pass
