// The pending-commit marker: while a commit over several files is under
// way, each file's lock file ("<name>-lock") names the commit's id and its
// log, from byte 0:
//   "KRMC", total length (4 bytes), id (16 bytes), log path, checksum (8)
// Only the holder of the file's SQLite write transaction writes or clears
// it, under a lock byte of its own beyond the record positions.  Readers
// read it without waiting; a torn one (bad checksum) counts as none once
// its lock byte is free.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/data/recman/internal.h"

namespace kor::recman {

namespace {

const uint8_t marker_magic[4] = {'K', 'R', 'M', 'C'};
const size_t marker_fixed = 4 + 4 + id_size + 8;
const size_t marker_max = marker_fixed + log_path_max;
const off_t marker_lock_byte = off_t(1) << 32;  // past every record position

int lock_marker(int fd, short type, bool wait) { return set_lock(fd, type, marker_lock_byte, wait); }

}  // namespace

uint64_t checksum(const uint8_t *p, size_t n, uint64_t h) {
  for (size_t i = 0; i < n; i++) {
    h ^= p[i];
    h *= 0x100000001b3ULL;
  }
  return h;
}

void marker_open(Db &db) {
  std::string path = db.path + "-lock";
  db.marker_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (db.marker_fd < 0) db.marker_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

void marker_close(Db &db) {
  if (db.marker_fd >= 0) close(db.marker_fd);
  db.marker_fd = -1;
}

MarkerState marker_read(const Db &db, Marker &m) {
  if (db.marker_fd < 0) return marker_none;
  uint8_t buf[marker_max];
  ssize_t n = pread(db.marker_fd, buf, sizeof buf, 0);
  if (n <= 0) return marker_none;
  size_t len = n >= 8 ? get_u32(buf + 4) : 0;
  bool whole = n >= ssize_t(marker_fixed) && std::memcmp(buf, marker_magic, 4) == 0 && len >= marker_fixed &&
               len <= size_t(n) && checksum(buf, len - 8) == get_u64(buf + len - 8);
  if (!whole) return lock_held_elsewhere(db.marker_fd, marker_lock_byte) ? marker_torn_held : marker_none;
  std::memcpy(m.id, buf + 8, id_size);
  m.log.assign(reinterpret_cast<const char *>(buf) + 8 + id_size, len - marker_fixed);
  return marker_valid;
}

int marker_write(Db &db, const uint8_t *id, const std::string &log) {
  if (log.size() > log_path_max) return recman_bad_file_name;
  if (db.marker_fd < 0) return recman_permission_error;
  std::string buf(marker_fixed + log.size(), '\0');
  uint8_t *p = reinterpret_cast<uint8_t *>(buf.data());
  std::memcpy(p, marker_magic, 4);
  put_u32(p + 4, uint32_t(buf.size()));
  std::memcpy(p + 8, id, id_size);
  std::memcpy(p + 8 + id_size, log.data(), log.size());
  put_u64(p + buf.size() - 8, checksum(p, buf.size() - 8));
  if (lock_marker(db.marker_fd, F_WRLCK, true) != 0) return errno == EBADF ? recman_permission_error : recman_lock_error;
  int st = recman_ok;
  if (pwrite(db.marker_fd, p, buf.size(), 0) != ssize_t(buf.size()))
    st = errno == EBADF ? recman_permission_error : status_from_errno(errno);
  else if (sync_full() && fdatasync(db.marker_fd) != 0)
    st = status_from_errno(errno);
  if (st == recman_ok && sync_full() && !db.lock_file_synced) {
    // The lock file's own name must outlive a power loss too.
    sync_directory_of(db.path);
    db.lock_file_synced = true;
  }
  lock_marker(db.marker_fd, F_UNLCK, false);
  return st;
}

void marker_clear(Db &db, const uint8_t *id) {
  Marker m;
  if (marker_read(db, m) != marker_valid || std::memcmp(m.id, id, id_size) != 0) return;
  if (lock_marker(db.marker_fd, F_WRLCK, true) != 0) return;
  // A marker that stays names an applied commit or a log that is gone:
  // nothing, and the next commit overwrites it.
  int rc = ftruncate(db.marker_fd, 0);
  (void)rc;
  lock_marker(db.marker_fd, F_UNLCK, false);
}

bool marker_present(const Db &db) {
  uint8_t b;
  return db.marker_fd >= 0 && pread(db.marker_fd, &b, 1, 0) == 1;
}

}  // namespace kor::recman
