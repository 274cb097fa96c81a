// The lock file beside a data file ("<name>-lock").  Byte 0 carries the
// open mode of every position block that has the file open: a shared lock
// for normal and read-only opens, an exclusive one for exclusive opens and
// while Create replaces the file.  The locks are open-file-description
// locks, so they belong to the position block (two opens in one process
// conflict like two processes) and die with the process.  Record locks take
// the byte at the record's position.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/data/recman/internal.h"

namespace kor::recman {

namespace {

int set_lock(int fd, short type, off_t at) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl);
}

}  // namespace

int lock_open(const std::string &data_path, bool exclusive, int &fd) {
  std::string path = data_path + "-lock";
  fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    // A directory we may not write in: a lock file that is there still
    // serves for shared opens; without one, shared opens go unguarded.
    if (exclusive) return recman_permission_error;
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return recman_ok;
  }
  if (fd < 0) return status_from_errno(errno);
  if (set_lock(fd, exclusive ? F_WRLCK : F_RDLCK, 0) != 0) {
    int err = errno;
    lock_close(fd);
    return err == EAGAIN || err == EACCES ? recman_file_locked : status_from_errno(err);
  }
  return recman_ok;
}

void lock_close(int &fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace kor::recman
