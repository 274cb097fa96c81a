// Locks, kept in the lock file beside a data file ("<name>-lock").
//
// Byte 0 carries the open mode of every position block that has the file
// open: a shared lock for normal and read-only opens, an exclusive one for
// exclusive opens and while Create replaces the file.  The byte at a
// record's position carries its record lock.  The locks are
// open-file-description locks on the position block's own descriptor, so
// they belong to the position block (two position blocks in one process
// conflict like two processes) and die with the process.
//
// A read with a lock returns the record as committed once the lock is
// held (read again in a new read transaction), so that the holder never
// updates a record it saw before another process's last change.
//
// A read with a single-record lock gives up the position block's earlier
// single-record lock; Update and Delete give it up too.  Multiple-record
// locks stay until Unlock, Delete of the record or Close.  A record locked
// through another position block cannot be locked (84), updated or
// deleted; it can be read without a lock.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "runtime/data/recman/internal.h"

namespace kor::recman {

namespace {

int set_lock(int fd, short type, off_t at, bool wait) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  return fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
}

bool is_multi(uint16_t bias) { return bias == recman_lock_multi_wait || bias == recman_lock_multi; }
bool is_wait(uint16_t bias) { return bias == recman_lock_single_wait || bias == recman_lock_multi_wait; }

// Another position block of this process holding the record: waiting for
// it would wait for ever.
bool held_in_process(const Handle &h, uint32_t pos) {
  for (const Handle *o : h.db->handles) {
    if (o == &h) continue;
    if (o->single_lock == pos ||
        std::find(o->multi_locks.begin(), o->multi_locks.end(), pos) != o->multi_locks.end())
      return true;
  }
  return false;
}

bool holds(const Handle &h, uint32_t pos) {
  return h.single_lock == pos || std::find(h.multi_locks.begin(), h.multi_locks.end(), pos) != h.multi_locks.end();
}

void release(const Handle &h, uint32_t pos) {
  if (h.lock_fd >= 0) set_lock(h.lock_fd, F_UNLCK, off_t(pos), false);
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
  if (set_lock(fd, exclusive ? F_WRLCK : F_RDLCK, 0, false) != 0) {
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

int lock_record(Handle &h, uint32_t pos, uint16_t bias) {
  bool multi = is_multi(bias);
  if (multi ? h.single_lock != 0 : !h.multi_locks.empty()) return recman_incompatible_lock;
  if (holds(h, pos)) return recman_ok;
  if (h.exclusive) {
    // Nobody else has the file open: the lock is only noted.
  } else {
    bool wait = is_wait(bias) && !held_in_process(h, pos);
    if (h.lock_fd < 0 || set_lock(h.lock_fd, F_WRLCK, off_t(pos), wait) != 0) {
      if (h.lock_fd >= 0 && (errno == EAGAIN || errno == EACCES || errno == EINTR)) return recman_record_locked;
      return recman_lock_error;
    }
  }
  if (multi) {
    h.multi_locks.push_back(pos);
  } else {
    unlock_single(h);
    h.single_lock = pos;
  }
  return recman_ok;
}

bool locked_by_other(const Handle &h, uint32_t pos) {
  if (h.exclusive || h.lock_fd < 0 || holds(h, pos)) return false;
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(pos);
  fl.l_len = 1;
  if (fcntl(h.lock_fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

void unlock_single(Handle &h) {
  if (h.single_lock) release(h, h.single_lock);
  h.single_lock = 0;
}

void unlock_record(Handle &h, uint32_t pos) {
  if (h.single_lock == pos) unlock_single(h);
  auto it = std::find(h.multi_locks.begin(), h.multi_locks.end(), pos);
  if (it != h.multi_locks.end()) {
    release(h, pos);
    h.multi_locks.erase(it);
  }
}

void unlock_all(Handle &h) {
  unlock_single(h);
  for (uint32_t pos : h.multi_locks) release(h, pos);
  h.multi_locks.clear();
}

// Unlock: key number -1 gives up the multiple-record lock at the position
// in the data buffer, -2 every multiple-record lock, any other the
// single-record lock.  Giving up a lock not held is no error.
int op_unlock(Handle &h, const uint8_t *data, const uint16_t *data_len, int key_no) {
  if (key_no == -1) {
    if (!data || *data_len < 4) return recman_buffer_too_short;
    unlock_record(h, get_u32(data));
  } else if (key_no == -2) {
    for (uint32_t pos : h.multi_locks) release(h, pos);
    h.multi_locks.clear();
  } else {
    unlock_single(h);
  }
  return recman_ok;
}

}  // namespace kor::recman
