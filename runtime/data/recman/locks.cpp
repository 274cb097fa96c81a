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
//
// A record inserted, updated or deleted in the process's transaction stays
// locked for the position block that wrote it until End or Abort, so that
// nobody else holds a copy the commit is about to change.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "runtime/data/recman/internal.h"

namespace kor::recman {

namespace {

bool is_multi(uint16_t bias) { return bias == recman_lock_multi_wait || bias == recman_lock_multi; }
bool is_wait(uint16_t bias) { return bias == recman_lock_single_wait || bias == recman_lock_multi_wait; }

bool contains(const std::vector<uint32_t> &v, uint32_t pos) { return std::find(v.begin(), v.end(), pos) != v.end(); }

bool holds(const Handle &h, uint32_t pos) { return h.single_lock == pos || contains(h.multi_locks, pos); }

// Another position block of this process holding the record: waiting for
// it would wait for ever.
bool held_in_process(const Handle &h, uint32_t pos) {
  for (const Handle *o : h.db->handles)
    if (o != &h && (holds(*o, pos) || o->txn_locks.has(pos))) return true;
  return false;
}

// Gives up the byte of a record lock, unless the transaction keeps it.
void release(const Handle &h, uint32_t pos) {
  if (h.lock_fd >= 0 && !h.txn_locks.has(pos)) set_lock(h.lock_fd, F_UNLCK, off_t(pos), false);
}

}  // namespace

// One byte of a lock file, locked for the descriptor's open file
// description: type F_RDLCK, F_WRLCK or F_UNLCK.
int set_lock(int fd, short type, off_t at, bool wait) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  return fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
}

// Whether another open file description holds a lock on the byte.
bool lock_held_elsewhere(int fd, off_t at) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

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
  if (held_in_process(h, pos)) return recman_record_locked;
  if (h.exclusive || h.txn_locks.has(pos)) {
    // Nobody else has the file open: the lock is only noted.
  } else {
    bool wait = is_wait(bias);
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
  if (holds(h, pos) || h.txn_locks.has(pos)) return false;
  if (held_in_process(h, pos)) return true;
  if (h.exclusive || h.lock_fd < 0) return false;
  return lock_held_elsewhere(h.lock_fd, off_t(pos));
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

// Locks a record written in the process's transaction for the writing
// position block; 84 when another one holds it.
int lock_for_txn(Handle &h, uint32_t pos, bool inserted, bool &taken) {
  taken = false;
  if (!globals().in_txn || h.txn_locks.has(pos)) return recman_ok;
  if (held_in_process(h, pos)) return recman_record_locked;
  // A record inserted in the transaction is seen by no other process
  // before its end: the lock is only noted for this process's blocks.
  if (!inserted && !h.exclusive && !holds(h, pos)) {
    if (h.lock_fd < 0) return recman_ok;  // a file nobody can lock
    if (set_lock(h.lock_fd, F_WRLCK, off_t(pos), false) != 0)
      return errno == EAGAIN || errno == EACCES ? recman_record_locked : recman_lock_error;
  }
  h.txn_locks.add(pos, inserted);
  taken = true;
  return recman_ok;
}

// Gives up a lock lock_for_txn took for a write that then failed.
void unlock_for_txn(Handle &h, uint32_t pos) {
  if (!h.txn_locks.remove(pos)) return;
  if (!holds(h, pos)) release(h, pos);
}

// The end of the transaction: every record it wrote is unlocked, unless
// its position block holds it with a lock of its own.
void release_txn_locks() {
  for (auto &slot : globals().slots) {
    if (!slot || slot->txn_locks.empty()) continue;
    Handle &h = *slot;
    TxnLocks kept;
    std::swap(kept, h.txn_locks);
    if (h.lock_fd < 0 || h.exclusive) continue;
    if (h.single_lock == 0 && h.multi_locks.empty()) {
      // Nothing else held: every record position at once.
      struct flock fl = {};
      fl.l_type = F_UNLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = 1;
      fl.l_len = off_t(UINT32_MAX);
      fcntl(h.lock_fd, F_OFD_SETLK, &fl);
      continue;
    }
    // Inserted records were never locked for other processes.
    for (uint32_t pos : kept.others)
      if (!holds(h, pos)) release(h, pos);
  }
}

}  // namespace kor::recman
