// Raw byte streams (N): a named pipe, a device or a plain file opened by
// its path, read or written in whole buffers.  No command is run.  Calls
// are not held against signals, so that a wait on a pipe can be
// interrupted; never sent to a file server.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

#include "runtime/base/os/signals.h"
#include "runtime/data/textfiles/textfile_internal.h"
#include "runtime/data/textfiles/textfiles.h"

namespace kor::textfiles {

namespace {

int pipe_open(const Call& c) {
  const char *name = reinterpret_cast<const char *>(c.buffer);
  if (!name || !*name || (c.flags & open_create)) return fail(st_bad_argument);
  int fl = O_CLOEXEC | ((c.flags & open_readonly) ? O_RDONLY : O_WRONLY);
  int fd;
  for (;;) {
    fd = ::open(name, fl);
    if (fd >= 0 || errno != EINTR) break;
    dispatch_signals();
  }
  if (fd < 0) return sys_fail();
  if ((c.flags & mode_lock) && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    return fail(e == EWOULDBLOCK ? st_locked : e);
  }
  return fd;
}

int pipe_read(const Call& c) {
  if (c.flags & (mode_prev | mode_current)) return fail(st_bad_argument);
  if (!c.buffer || c.length < 0) return fail(st_bad_argument);
  size_t done = 0, n = size_t(c.length);
  while (done < n) {
    ssize_t r = ::read(c.fd, c.buffer + done, n - done);
    if (r < 0 && errno == EINTR) {
      dispatch_signals();
      continue;
    }
    if (r < 0) return sys_fail();
    if (r == 0) return fail(st_end_of_file);
    done += size_t(r);
  }
  return 0;
}

// A reader gone away is an error of the write, not the end of the program.
int pipe_write(const Call& c) {
  if (!c.buffer || c.length < 0) return fail(st_bad_argument);
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &old);
  size_t done = 0, n = size_t(c.length);
  int e = 0;
  while (done < n) {
    ssize_t w = ::write(c.fd, c.buffer + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      e = w < 0 ? errno : EIO;
      break;
    }
    done += size_t(w);
  }
  sigaction(SIGPIPE, &old, nullptr);
  return e ? fail(e) : 0;
}

int pipe_body(const Call& c) {
  switch (c.op) {
    case op_open: return pipe_open(c);
    case op_close: return close_file(c);
    case op_read: return pipe_read(c);
    case op_insert: return pipe_write(c);
    case op_unlock: return 0;
    case op_remove: return remove_file(reinterpret_cast<const char *>(c.buffer));
    case op_stat:
      if (c.key_no == -1) return stat_system(c);
      if (!c.buffer) return fail(st_bad_argument);
      {
        stat_record r{0, int16_t(c.length), 0, -1};
        std::memcpy(c.buffer, &r, sizeof r);
      }
      return 0;
    default: return fail(st_bad_argument);
  }
}

}  // namespace

}  // namespace kor::textfiles

namespace kor {

int pipe_driver(int op, uint32_t flags, int handle, void *buffer, int length, const key_desc *,
                int key_no, const unsigned char *object, uint32_t fields) {
  using namespace textfiles;
  iserrno = 0;
  errno = 0;
  Call c{op, flags, handle, static_cast<unsigned char *>(buffer), length, nullptr, key_no, object,
         fields};
  int r = pipe_body(c);
  if (r < 0 && iserrno == 0) iserrno = errno ? errno : EIO;
  return r;
}

}  // namespace kor
