// Text files of lines (T and t): lines read forward and backward by the
// file offset, appended with CR LF; the line routines E and P read and
// write through.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "runtime/base/values/collate.h"
#include "runtime/data/textfiles/textfile_internal.h"
#include "runtime/data/textfiles/textfiles.h"

namespace kor::textfiles {

namespace {

constexpr int chunk_max = 1024;

size_t chunk_for(int cap, int count) {
  return size_t(std::clamp((cap + 2) * count, 1, chunk_max));
}

// The start of the line whose last byte lies at end - 1: just after the
// newline before it, or 0.  -1 on a read failure.
off_t line_start(int fd, off_t end, size_t chunk) {
  unsigned char buf[chunk_max];
  off_t hi = end - 1;  // the bytes below hi are looked at
  while (hi > 0) {
    off_t lo = std::max<off_t>(0, hi - off_t(chunk));
    ssize_t got = pread_all(fd, buf, size_t(hi - lo), lo);
    if (got != hi - lo) return -1;
    for (off_t i = hi - lo; i-- > 0;)
      if (buf[i] == '\n') return lo + i + 1;
    hi = lo;
  }
  return 0;
}

// Positions for a backward read: count 1 the line just read, 2 the one
// before it.  0, or -1 with the status.
int step_back(const Call& c, int count) {
  off_t p = offset_of(c.fd), size = size_of(c.fd);
  if (p < 0 || size < 0) return sys_fail();
  if (past_end(c.fd) || p > size) {
    p = size;
    count--;
  }
  if (count == 0) return fail(st_end_of_file);
  if (p == 0) return fail(st_end_of_file);
  size_t chunk = chunk_for(c.length, count);
  off_t start = line_start(c.fd, p, chunk);
  if (start < 0) return sys_fail();
  if (count == 2) {
    if (start == 0) {
      seek_to(c.fd, 0);
      return fail(st_end_of_file);
    }
    start = line_start(c.fd, start, chunk);
    if (start < 0) return sys_fail();
  }
  return seek_to(c.fd, start) == 0 ? 0 : sys_fail();
}

}  // namespace

int read_line(int fd, unsigned char *out, int cap, bool *whole) {
  *whole = true;
  off_t at = offset_of(fd);
  if (at < 0) return sys_fail();
  unsigned char buf[chunk_max];
  size_t chunk = chunk_for(cap, 1);
  int stored = 0;
  for (;;) {
    ssize_t got = pread_all(fd, buf, chunk, at);
    if (got < 0) return sys_fail();
    if (got == 0) {
      // A last line without its newline is not returned.
      seek_to(fd, at);
      mark_past_end(fd);
      return fail(st_end_of_file);
    }
    for (ssize_t i = 0; i < got; i++) {
      unsigned char ch = buf[i];
      if (ch == '\n') {
        off_t next = at + i + 1;
        if (seek_to(fd, next) != 0) return sys_fail();
        put_position(next);
        return stored;
      }
      if (ch == '\r') continue;
      if (stored < cap) out[stored++] = ch;
      else *whole = false;
    }
    at += got;
  }
}

int text_read(const Call& c, unsigned char *out, int cap, bool *whole) {
  uint32_t f = c.flags;
  int r = 0;
  if (f & mode_first) r = seek_to(c.fd, 0) == 0 ? 0 : sys_fail();
  else if (f & mode_last) {
    off_t size = size_of(c.fd);
    r = size < 0 || seek_to(c.fd, size) != 0 ? sys_fail() : step_back(c, 1);
  } else if (f & mode_prev) r = step_back(c, 2);
  else if (f & mode_current) r = step_back(c, 1);
  else if (!(f & mode_next)) r = fail(st_end_of_file);  // no keyed reads
  if (r != 0) return -1;
  return read_line(c.fd, out, cap, whole);
}

int text_append(const Call& c, const unsigned char *p, int n, bool cut) {
  if (!p || n < 0 || n > line_buffer_size) return fail(st_bad_argument);
  if (cut)
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) n--;
  unsigned char line[line_buffer_size + 2];
  std::memcpy(line, p, size_t(n));
  line[n] = '\r';
  line[n + 1] = '\n';
  // Appended at the end, where the descriptor is left.
  forget_fd(c.fd);
  ssize_t w = write_all(c.fd, line, size_t(n) + 2);
  if (w != n + 2) {
    int e = errno ? errno : EIO;
    // A line cut short is taken back, so that the next line does not join it.
    off_t size = size_of(c.fd);
    if (w > 0 && size >= w && ftruncate(c.fd, size - w) == 0) lseek(c.fd, 0, SEEK_END);
    return fail(e);
  }
  if (hooks_on()) hook_rec_insert(c.fd, p, size_t(n));
  return 0;
}

int text_common(const Call& c) {
  switch (c.op) {
    case op_close: return close_file(c);
    case op_start: {
      if (c.flags & (mode_prev | mode_last | mode_before)) {
        off_t size = size_of(c.fd);
        if (size < 0 || seek_to(c.fd, size) != 0) return sys_fail();
        mark_past_end(c.fd);
        return 0;
      }
      return seek_to(c.fd, 0) == 0 ? 0 : sys_fail();
    }
    case op_unlock: return 0;
    case op_remove: return remove_file(reinterpret_cast<const char *>(c.buffer));
    case op_stat: return stat_file(c, -1);
    case op_get_position: return get_position(c);
    case op_get_direct:
    case op_get_direct_alt: return get_direct(c);
    case op_exists: return file_exists(reinterpret_cast<const char *>(c.buffer));
    case op_temp_name: return make_temp_name(c, 'T');
    default: return -2;
  }
}

namespace {

int text_body(const Call& c, bool cut) {
  switch (c.op) {
    case op_open: return open_file(c, reinterpret_cast<const char *>(c.buffer), open_kind::text);
    case op_read: {
      if (!c.buffer) return fail(st_bad_argument);
      if (!length_ok(c.length)) return fail(st_record_too_long);
      bool whole;
      int n = text_read(c, c.buffer, c.length, &whole);
      if (n < 0) return -1;
      std::memset(c.buffer + n, ' ', size_t(c.length - n));
      return 0;
    }
    case op_insert:
      if (!length_ok(c.length)) return fail(st_record_too_long);
      return text_append(c, c.buffer, c.length, cut);
    default: {
      int r = text_common(c);
      return r == -2 ? fail(st_bad_argument) : r;
    }
  }
}

int cut_body(const Call& c) { return text_body(c, true); }
int raw_body(const Call& c) { return text_body(c, false); }

}  // namespace

}  // namespace kor::textfiles

namespace kor {

KOR_PLAIN_FILE_DRIVER(text_driver, textfiles::run_call('T', textfiles::cut_body, c))
KOR_PLAIN_FILE_DRIVER(text_driver_raw, textfiles::run_call('t', textfiles::raw_body, c))

}  // namespace kor
