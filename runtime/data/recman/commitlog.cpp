// The commit log of a transaction over several files: what each file
// holds once the transaction is committed, written before the first file
// commits, so that any process can finish a commit whose writer is gone.
//
// It lies beside the first file written, as ".korcommit-<id>" (the id in
// hex): every process that reaches the data reaches it, and it is as
// durable as the data.  It is written unnamed (O_TMPFILE where the file
// system allows), locked, synced, then named: once it is named (and its
// name synced) the transaction is committed, and End Transaction says so
// whatever befalls the files' own commits, which the writer or a recovery
// finishes from the log.  A failure before that leaves nothing a recovery
// could apply: an unnamed log vanishes with its descriptor, and one named
// when the sync of its name fails is voided (emptied, synced) and removed.
// An empty log is a void one.  Its writer keeps it open and locked until
// it removes it.
//
// Layout, little-endian:
//   "KRMLOG01", id (16 bytes), number of files (4)
//   per file: path length (4), path, device (8), inode (8), the inode's
//     creation time in nanoseconds (8, 0 when unknown), last position
//     (4), record count (4), record length (4), number of entries (4),
//     per entry: position (4), 0 deleted / 1 record, the record
//   checksum (8) of everything before it
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/base/os/fd_write.h"
#include "runtime/data/recman/commit_hook.h"
#include "runtime/data/recman/internal.h"

namespace kor::recman {

CommitHook commit_hook = nullptr;

namespace {

const char log_magic[8] = {'K', 'R', 'M', 'L', 'O', 'G', '0', '1'};

void add_u32(std::string &b, uint32_t v) {
  uint8_t p[4];
  put_u32(p, v);
  b.append(reinterpret_cast<char *>(p), 4);
}

void add_u64(std::string &b, uint64_t v) {
  uint8_t p[8];
  put_u64(p, v);
  b.append(reinterpret_cast<char *>(p), 8);
}

// Reads the fields of a log in order, refusing to pass its end.
struct Reader {
  const uint8_t *p;
  size_t n, at = 0;
  bool ok = true;
  const uint8_t *take(size_t k) {
    if (!ok || n - at < k) {
      ok = false;
      return nullptr;
    }
    const uint8_t *q = p + at;
    at += k;
    return q;
  }
  uint32_t u32() {
    const uint8_t *q = take(4);
    return q ? get_u32(q) : 0;
  }
  uint64_t u64() {
    const uint8_t *q = take(8);
    return q ? get_u64(q) : 0;
  }
  std::string bytes(size_t k) {
    const uint8_t *q = take(k);
    return q ? std::string(reinterpret_cast<const char *>(q), k) : std::string();
  }
};

std::string directory_of(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

int lock_log(int fd) { return set_lock(fd, F_WRLCK, 0, false); }

// Writes and syncs the log into fd, then gives it its name: a link to the
// unnamed file, or the rename of the temporary one.
int fill_and_name(int fd, const std::string &path, const std::string &temp, const std::string &bytes) {
  if (lock_log(fd) != 0) return recman_lock_error;
  if (write_all(fd, bytes.data(), bytes.size()) != 0) return status_from_errno(errno);
  if (int st = at_step(step_log_written)) return st;
  if (fsync(fd) != 0) return status_from_errno(errno);
  if (int st = at_step(step_log_synced)) return st;
  if (temp.empty()) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
      return status_from_errno(errno);
  } else if (rename(temp.c_str(), path.c_str()) != 0) {
    return status_from_errno(errno);
  }
  int st = sync_full() ? sync_directory_of(path) : recman_ok;
  if (st == recman_ok) st = at_step(step_log_name_synced);
  if (st != recman_ok) {
    // The name may reach the disk all the same: what it names is void.
    // Nobody else has read it, since this process holds its lock and the
    // files' write transactions.
    int rc = ftruncate(fd, 0);
    if (rc == 0) rc = fsync(fd);
    (void)rc;
    unlink(path.c_str());
  }
  return st;
}

}  // namespace

std::string log_name(const std::string &first_file, const uint8_t *id) {
  static const char digits[] = "0123456789abcdef";
  std::string name = directory_of(first_file) + "/.korcommit-";
  for (size_t i = 0; i < id_size; i++) name += std::string{digits[id[i] >> 4], digits[id[i] & 15]};
  return name;
}

int file_identity(const std::string &path, LogFile &f) {
  struct statx sx;
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_BTIME, &sx) != 0) return status_from_errno(errno);
  f.dev = uint64_t(makedev(sx.stx_dev_major, sx.stx_dev_minor));
  f.ino = sx.stx_ino;
  f.born = sx.stx_mask & STATX_BTIME ? uint64_t(sx.stx_btime.tv_sec) * 1000000000u + sx.stx_btime.tv_nsec : 0;
  return recman_ok;
}

bool same_file(const LogFile &f) {
  LogFile now;
  return file_identity(f.path, now) == recman_ok && now.dev == f.dev && now.ino == f.ino &&
         (now.born == f.born || !now.born || !f.born);
}

std::string log_encode(const CommitLog &log) {
  std::string b(log_magic, sizeof log_magic);
  b.append(reinterpret_cast<const char *>(log.id), id_size);
  add_u32(b, uint32_t(log.files.size()));
  for (const LogFile &f : log.files) {
    add_u32(b, uint32_t(f.path.size()));
    b += f.path;
    add_u64(b, f.dev);
    add_u64(b, f.ino);
    add_u64(b, f.born);
    add_u32(b, f.last_position);
    add_u32(b, f.record_count);
    add_u32(b, f.record_length);
    add_u32(b, uint32_t(f.entries.size()));
    for (const LogEntry &e : f.entries) {
      add_u32(b, e.pos);
      b += char(e.deleted ? 0 : 1);
      if (!e.deleted) b += e.rec;
    }
  }
  add_u64(b, checksum(reinterpret_cast<const uint8_t *>(b.data()), b.size()));
  return b;
}

int log_decode(const std::string &bytes, CommitLog &log) {
  const uint8_t *p = reinterpret_cast<const uint8_t *>(bytes.data());
  if (bytes.size() < sizeof log_magic + id_size + 12 || std::memcmp(p, log_magic, sizeof log_magic) != 0 ||
      checksum(p, bytes.size() - 8) != get_u64(p + bytes.size() - 8))
    return recman_io_error;
  Reader r{p, bytes.size() - 8};
  r.take(sizeof log_magic);
  std::memcpy(log.id, r.take(id_size), id_size);
  uint32_t files = r.u32();
  log.files.clear();
  for (uint32_t i = 0; i < files && r.ok; i++) {
    LogFile f;
    f.path = r.bytes(r.u32());
    f.dev = r.u64();
    f.ino = r.u64();
    f.born = r.u64();
    f.last_position = r.u32();
    f.record_count = r.u32();
    f.record_length = r.u32();
    uint32_t n = r.u32();
    if (f.record_length == 0 || f.record_length > recman_record_max) r.ok = false;
    for (uint32_t k = 0; k < n && r.ok; k++) {
      LogEntry e;
      e.pos = r.u32();
      const uint8_t *kind = r.take(1);
      e.deleted = kind && *kind == 0;
      if (kind && !e.deleted) e.rec = r.bytes(f.record_length);
      f.entries.push_back(std::move(e));
    }
    log.files.push_back(std::move(f));
  }
  return r.ok && r.at == r.n ? recman_ok : recman_io_error;
}

int log_create(const std::string &path, const std::string &bytes, mode_t mode, int &fd) {
  std::string temp;
  fd = open(directory_of(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files here: a temporary name, renamed into place.
    temp = path + ".tmp";
    fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  }
  if (fd < 0) return status_from_errno(errno);
  // The first file's permission bits; when they cannot be given, the log
  // stays private, which still serves whoever may write the data.
  int rc = fchmod(fd, mode & 07777);
  (void)rc;
  int st = fill_and_name(fd, path, temp, bytes);
  if (st != recman_ok) {
    if (!temp.empty()) unlink(temp.c_str());
    log_release(fd);
  }
  return st;
}

void log_release(int &fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

LogState log_take(const std::string &path, int &fd) {
  fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return log_gone;
    // A log this process may not write: it cannot finish the commit, and
    // the data stays as it was committed so far.
    return log_held;
  }
  if (lock_log(fd) != 0) {
    log_release(fd);
    return log_held;
  }
  // Finished and removed by another process meanwhile?
  struct stat mine, named;
  if (fstat(fd, &mine) != 0 || stat(path.c_str(), &named) != 0 || mine.st_dev != named.st_dev ||
      mine.st_ino != named.st_ino) {
    log_release(fd);
    return log_gone;
  }
  return log_free;
}

int log_read(int fd, std::string &bytes) {
  struct stat sb;
  if (fstat(fd, &sb) != 0) return status_from_errno(errno);
  bytes.resize(size_t(sb.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return recman_io_error;
    done += size_t(n);
  }
  return recman_ok;
}

}  // namespace kor::recman
