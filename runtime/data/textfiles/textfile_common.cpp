// The frame of every plain-file call, opening, offsets and the end mark,
// and the operations every kind of plain file has alike.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/install/tempfile.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/values/collate.h"
#include "runtime/data/file_server.h"
#include "runtime/data/textfiles/textfile_internal.h"
#include "runtime/data/textfiles/textfiles.h"

namespace kor::textfiles {

namespace {

// What the drivers keep of each descriptor, by number: the offset they
// read and write at (-1: the system's offset of the descriptor, as after
// an open or an append) and the end mark.
struct FdState {
  off_t offset = -1;
  bool past_end = false;
};
// Entries outlive their files: the table only grows, and the system hands out closed descriptor
// numbers again. Whoever opens or closes a descriptor must therefore reset its entry with
// forget_fd.
std::vector<FdState> states;

// With make false, a descriptor without an entry gives null, which the callers treat like the
// default state. With make true the table grows to fit: descriptor 7 on an empty table makes 8
// entries. Growing can move the entries, so the pointer must not be kept across another call that
// makes one.
FdState *state_of(int fd, bool make) {
  if (fd < 0) return nullptr;
  if (size_t(fd) >= states.size()) {
    if (!make) return nullptr;
    states.resize(size_t(fd) + 1);
  }
  return &states[size_t(fd)];
}

}  // namespace

// flag_local wins over both other conditions; without it, either the server mode or the slot flag
// is enough.
bool remote(uint32_t flags) {
  return !(flags & flag_local) &&
         (file_server_mode() == server_mode::on || (flags & flag_server_slot) != 0);
}

int run_held(body_fn body, const Call& c) {
  iserrno = 0;
  errno = 0;
  hold_signals();
  int r = body(c);
  // errno is copied before the signals are released, so that nothing done there can change the
  // code reported. A code the body has already put in iserrno takes precedence over it.
  int e = errno;
  if (r < 0 && iserrno == 0) iserrno = e ? e : EIO;
  release_signals();
  return r;
}

int run_call(char letter, body_fn body, const Call& c) {
  if (letter && remote(c.flags))
    return server_request(letter, c.op, c.flags, c.fd, c.buffer, c.length, c.keys, c.key_no,
                          c.object, c.fields);
  return run_held(body, c);
}

int fail(int code) {
  iserrno = code;
  return -1;
}

int sys_fail() { return fail(errno ? errno : EIO); }

bool length_ok(int length) { return length >= 1 && length <= record_max; }

bool hooks_on() { return database_handle_open(); }

int open_file(const Call& c, const char *name, open_kind kind) {
  if (!name || !*name) return fail(st_bad_argument);
  if (!length_ok(c.length)) return fail(st_record_too_long);
  // The dat kind is read only whatever the flags say, and a request to create is ignored for it.
  bool ro = (c.flags & open_readonly) || kind == open_kind::dat;
  bool create = (c.flags & open_create) && kind != open_kind::dat;
  int fl = O_CLOEXEC | (ro ? O_RDONLY : O_RDWR);
  // With O_APPEND the system puts every write at the current end of the file, so text_append needs
  // no seek, even when several programs add lines.
  if (!ro && kind == open_kind::text) fl |= O_APPEND;
  if (create) fl |= O_CREAT;
  mode_t mode = (c.flags & open_private) ? 0600 : 0666;
  int fd;
  do fd = ::open(name, fl, mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return sys_fail();
  if (kind == open_kind::text) {
    int how = (c.flags & mode_lock) && !create ? LOCK_EX : LOCK_SH;
    if (flock(fd, how | LOCK_NB) != 0) {
      // Saved first, because close may overwrite errno.
      int e = errno;
      ::close(fd);
      return fail(e == EWOULDBLOCK ? st_locked : e);
    }
  }
  // Truncated only once the lock is held, so that a file another program
  // holds is never emptied under it.
  if (create && !ro && ftruncate(fd, 0) != 0) {
    int e = errno;
    ::close(fd);
    return fail(e);
  }
  // The number may have belonged to an earlier file, whose offset and end mark must not carry over
  // to this one.
  forget_fd(fd);
  if (create && hooks_on()) hook_file_open(name, fd);
  return fd;
}

off_t offset_of(int fd) {
  FdState *st = state_of(fd, false);
  if (st && st->offset >= 0) return st->offset;
  return lseek(fd, 0, SEEK_CUR);
}

// Only the table changes here, so an offset beyond the end of the file is accepted and shows up at
// the next read. errno is set on refusal because callers report it through sys_fail.
int seek_to(int fd, off_t off) {
  FdState *st = state_of(fd, true);
  if (!st || off < 0) {
    errno = st ? EINVAL : EBADF;
    return -1;
  }
  st->offset = off;
  st->past_end = false;
  return 0;
}

off_t size_of(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

bool past_end(int fd) {
  FdState *st = state_of(fd, false);
  return st && st->past_end;
}

void mark_past_end(int fd) {
  if (FdState *st = state_of(fd, true)) st->past_end = true;
}

void forget_fd(int fd) {
  if (FdState *st = state_of(fd, false)) *st = FdState{};
}

void put_position(off_t off) {
  uint32_t v = uint32_t(off);
  std::memcpy(position_buffer, &v, sizeof v);
}

uint32_t taken_position() {
  uint32_t v;
  std::memcpy(&v, position_buffer, sizeof v);
  return v;
}

int close_file(const Call& c) {
  // Forgotten before the close, so that no old offset is left even if the close fails. An
  // interrupted close counts as done: Linux has already released the number, and a second close
  // could hit another file that has since received it.
  forget_fd(c.fd);
  if (::close(c.fd) != 0 && errno != EINTR) return sys_fail();
  return 0;
}

int stat_file(const Call& c, int32_t records) {
  if (c.key_no == -1) return stat_system(c);
  if (c.key_no != 0 || !c.buffer) return fail(st_bad_argument);
  // The length given back is the caller's own, not something read from the file.
  stat_record r{0, int16_t(c.length), 0, records};
  std::memcpy(c.buffer, &r, sizeof r);
  return 0;
}

int stat_system(const Call& c) {
  if (!c.buffer) return fail(st_bad_argument);
  struct stat st;
  if (fstat(c.fd, &st) != 0) return sys_fail();
  uint16_t words[3] = {uint16_t(st.st_mode), uint16_t(st.st_nlink), uint16_t(st.st_uid)};
  int32_t values[2] = {st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(st.st_size),
                       int32_t(st.st_mtim.tv_sec)};
  // Copied in two parts so that the values start at byte 6, right after the three words, with no
  // padding between. read_file_status relies on these offsets.
  std::memcpy(c.buffer, words, sizeof words);
  std::memcpy(c.buffer + sizeof words, values, sizeof values);
  return 0;
}

int remove_file(const char *name) {
  if (!name) return fail(st_bad_argument);
  if (unlink(name) != 0) return sys_fail();
  if (hooks_on()) hook_file_remove(name);
  return 0;
}

int file_exists(const char *name) {
  if (!name) return fail(st_bad_argument);
  struct stat st;
  return stat(name, &st) == 0 ? 0 : sys_fail();
}

int make_temp_name(const Call& c, char letter) {
  std::string name;
  if (temp_name(name, letter) != 0) return fail(errno ? errno : EEXIST);
  // The ending NUL needs room too: a name of 12 characters takes a length of at least 13. A
  // negative length counts as 0 instead of turning into a huge unsigned size.
  if (!c.buffer || name.size() + 1 > size_t(std::max(c.length, 0))) return fail(st_name_too_long);
  std::memcpy(c.buffer, name.c_str(), name.size() + 1);
  return 0;
}

int get_position(const Call& c) {
  off_t off = offset_of(c.fd);
  if (off < 0) {
    // Zeroed on failure, so that a position from an earlier call is not taken for this one's.
    put_position(0);
    return sys_fail();
  }
  put_position(off);
  return 0;
}

int get_direct(const Call& c) { return seek_to(c.fd, off_t(taken_position())) == 0 ? 0 : sys_fail(); }

// An error after some bytes went out returns their count, not -1, so callers must compare the
// result with n. If 6 of 10 bytes are written before the disk fills, the result is 6, and
// text_append uses that count to cut the partial line off again.
ssize_t write_all(int fd, const void *p, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd, static_cast<const char *>(p) + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return done ? ssize_t(done) : -1;
    done += size_t(w);
  }
  return ssize_t(done);
}

// The end of the file gives a short count, possibly 0, while an error gives -1 even if some bytes
// were already read. The system's offset of the descriptor does not move.
ssize_t pread_all(int fd, void *p, size_t n, off_t off) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, static_cast<char *>(p) + done, n - done, off + off_t(done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += size_t(r);
  }
  return ssize_t(done);
}

ssize_t pwrite_all(int fd, const void *p, size_t n, off_t off) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::pwrite(fd, static_cast<const char *>(p) + done, n - done, off + off_t(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return done ? ssize_t(done) : -1;
    done += size_t(w);
  }
  return ssize_t(done);
}

// Asks whether a write lock could be placed, so a read lock held elsewhere counts as well. Locks
// taken through this same open file do not conflict with the question.
bool range_locked(int fd, off_t off, off_t n) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = off;
  fl.l_len = n;
  // The open-file-description lock commands require l_pid to be 0.
  fl.l_pid = 0;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

void unlock_range(int fd, off_t off, off_t n) {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  // A negative start is moved to 0 while the length stays as given; a length of 0 reaches to the
  // end of the file.
  fl.l_start = off < 0 ? 0 : off;
  fl.l_len = n;
  fl.l_pid = 0;
  fcntl(fd, F_OFD_SETLK, &fl);
}

}  // namespace kor::textfiles

namespace kor {

system_file_status read_file_status(const void *p) {
  system_file_status st;
  const unsigned char *b = static_cast<const unsigned char *>(p);
  // Each field is copied from its fixed offset, since the struct is usually padded after owner and
  // so does not match the 14 packed bytes.
  std::memcpy(&st.mode, b, 2);
  std::memcpy(&st.links, b + 2, 2);
  std::memcpy(&st.owner, b + 4, 2);
  std::memcpy(&st.size, b + 6, 4);
  std::memcpy(&st.mtime, b + 10, 4);
  return st;
}

}  // namespace kor
