// The work file: the private copy of the source that every change goes
// into, locked for the whole run so that a second painter on the same
// source is refused; the scanner's descriptor on it; and whether it was
// changed since it was made.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/base/text/text_helpers.h"
#include "tools/korpaint/run/file_copy.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/run/painter.h"
#include "tools/paintkit/scanner.h"

namespace kor::korpaint {

namespace {

[[noreturn]] void cant_create_work(const std::string& holder) {
  show(msg(M_CANT_CREATE_NEW) + " - '" + holder + "' " + msg(M_CONTAINS_NEW));
  prog_exit(-1);
}

// Opens the work file and takes its lock; a lock another painter holds
// ends the run before anything is written.
int open_and_lock(mode_t mode) {
  PaintFiles& f = files();
  int fd = open(f.work_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) cant_create_work(f.work_path);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    show(msg(M_PAINTED_ELSEWHERE) + " '" + f.source_path + "'");
    prog_exit(-1);
  }
  return fd;
}

}  // namespace

void make_work_file() {
  PaintFiles& f = files();
  int src = open(f.source_path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (src < 0 || fstat(src, &st) != 0) {
    show(msg(M_CANT_OPEN_FILE) + " '" + f.source_path + "'");
    prog_exit(-1);
  }
  f.lock_fd = open_and_lock(st.st_mode & 0666);
  // The lock is ours: a work file left by a run that was killed is taken over.
  f.work_owned = true;
  bool ok = ftruncate(f.lock_fd, 0) == 0 && lseek(f.lock_fd, 0, SEEK_SET) == 0 &&
            copy_all(src, f.lock_fd);
  close(src);
  if (!ok) cant_create_work(f.work_path);
  f.baseline = stamp_of(f.work_path);
  f.work_written = false;
}

void relock_work_file() {
  PaintFiles& f = files();
  struct stat held, now;
  if (f.lock_fd >= 0 && fstat(f.lock_fd, &held) == 0 && lstat(f.work_path.c_str(), &now) == 0 &&
      held.st_ino == now.st_ino && held.st_dev == now.st_dev)
    return;
  int fd = open(f.work_path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return;
  }
  if (f.lock_fd >= 0) close(f.lock_fd);
  f.lock_fd = fd;
}

bool work_file_changed() {
  const PaintFiles& f = files();
  return f.work_written || stamp_of(f.work_path) != f.baseline;
}

bool remove_file(const std::string& path, bool quiet) {
  if (path.empty() || unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  if (!quiet)
    show(msg(M_CANT_REMOVE) + " '" + path + "' - " + msg(M_ERROR) + " " +
         std::string(num_text(static_cast<unsigned>(errno)).view()));
  return false;
}

void remove_work_file() {
  PaintFiles& f = files();
  close_checked(f.scan_fd);
  paint::scan_state().fd = -1;
  if (f.work_owned && f.kept_file != f.work_path) remove_file(f.work_path);
  f.work_owned = false;
  close_checked(f.lock_fd);
}

void open_source_scan() {
  PaintFiles& f = files();
  close_checked(f.scan_fd);
  f.scan_fd = open(f.work_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (f.scan_fd < 0) {
    show(msg(M_CANT_OPEN) + " '" + f.work_path + "'");
    prog_exit(-1);
  }
  paint::start_file_pass(f.scan_fd);
}

void rewind_scan() { paint::start_store_pass(); }

}  // namespace kor::korpaint
