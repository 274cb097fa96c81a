// Reading the file whole and writing it back whole: the new text goes into
// a new file beside the old one, renamed over it only once every byte is
// written, so a failed save leaves the user's file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>

#include "runtime/base/install/tempfile.h"
#include "runtime/base/os/fd_write.h"
#include "tools/small/korwp/korwp.h"

namespace kor::korwp {

namespace {

std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The whole of an open file; 0, or the message of what failed.
int read_all(int fd, const std::string& path, std::string& out) {
  struct stat st;
  if (fstat(fd, &st) != 0) return show_fmt(kMsgCantStat, path), kBadStart;
  if (static_cast<unsigned long long>(st.st_size) > kMaxFile)
    return show(kMsgTooLarge), kBadStart;
  try {
    out.assign(static_cast<size_t>(st.st_size), '\0');
  } catch (const std::bad_alloc&) {
    return show(kMsgNoMemory), kBadStart;
  }
  size_t done = 0;
  while (done < out.size()) {
    ssize_t got = read(fd, out.data() + done, out.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return show(kMsgReadError), kBadStart;
    done += static_cast<size_t>(got);
  }
  return 0;
}

}  // namespace

int load_file(const std::string& path, std::string& contents) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return show_fmt(kMsgCantOpen, path), kBadStart;
  int r = read_all(fd, path, contents);
  close(fd);
  return r;
}

int write_file(const std::string& name, const std::string& contents) {
  // Through a link the file it names is replaced, not the link.
  char resolved[PATH_MAX];
  std::string path = realpath(name.c_str(), resolved) ? resolved : name;
  struct stat st;
  mode_t mode = 0666;
  if (stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  std::string temp;
  int fd = temp_file_open(directory_of(path), ".wp", "", temp);
  if (fd < 0) return show_fmt(kMsgCantCreate, std::to_string(errno)), kNotWritten;
  bool ok = fchmod(fd, mode) == 0 && write_all(fd, contents.data(), contents.size()) == 0 &&
            fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok) {
    unlink(temp.c_str());
    return show(kMsgWriteError), kNotWritten;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int e = errno;
    unlink(temp.c_str());
    return show_fmt(kMsgCantCreate, std::to_string(e)), kNotWritten;
  }
  return 0;
}

}  // namespace kor::korwp
