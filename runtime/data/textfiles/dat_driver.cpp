// ".dat" files (C): records of the record length, each followed by one
// newline byte, read only.  A slot whose last byte is no newline is no
// record: next and previous reads pass over it.
#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "runtime/data/textfiles/textfile_internal.h"
#include "runtime/data/textfiles/textfiles.h"

namespace kor::textfiles {

namespace {

constexpr size_t name_max = 255;

// The name with the extension of its last component replaced by ".dat"
// (added when it has none); false when the name is too long.
bool dat_name(const char *name, std::string& out) {
  if (std::strlen(name) > name_max) return false;
  out = name;
  size_t slash = out.rfind('/');
  size_t dot = out.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) out.erase(dot);
  out += ".dat";
  return true;
}

int dat_open(const Call& c) {
  const char *name = reinterpret_cast<const char *>(c.buffer);
  if (!name || !*name) return fail(st_bad_argument);
  std::string path;
  if (!dat_name(name, path)) return fail(st_name_too_long);
  return open_file(c, path.c_str(), open_kind::dat);
}

int dat_exists(const Call& c) {
  const char *name = reinterpret_cast<const char *>(c.buffer);
  if (!name) return fail(st_bad_argument);
  std::string path;
  if (!dat_name(name, path)) return fail(st_name_too_long);
  return file_exists(path.c_str());
}

int dat_start(const Call& c) {
  if (c.flags & mode_first) return seek_to(c.fd, 0) == 0 ? 0 : sys_fail();
  if (c.flags & mode_last) {
    // After the last record: a previous read returns it.
    off_t size = size_of(c.fd);
    if (size < 0 || seek_to(c.fd, size) != 0) return sys_fail();
    mark_past_end(c.fd);
    return 0;
  }
  return fail(st_bad_argument);
}

int dat_read(const Call& c) {
  off_t n = c.length, slot = n + 1;
  uint32_t f = c.flags;
  bool forward = !(f & (mode_prev | mode_current | mode_last));
  bool last = (f & mode_last) != 0, current = !last && (f & mode_current);
  if (!(f & (mode_first | mode_next | mode_prev | mode_current | mode_last)))
    return fail(st_end_of_file);  // no keyed reads
  off_t at;
  if (f & mode_first) at = 0;
  else {
    bool after = past_end(c.fd) && !last;
    at = last ? size_of(c.fd) : offset_of(c.fd);
    if (at < 0) return sys_fail();
    at = at / slot * slot;
    if (f & mode_prev) at -= after ? slot : 2 * slot;
    else if (last || current) at -= after ? 0 : slot;
  }
  static unsigned char buf[record_max + 1];
  for (;;) {
    if (at < 0) {
      seek_to(c.fd, 0);
      return fail(st_end_of_file);
    }
    ssize_t got = pread_all(c.fd, buf, size_t(slot), at);
    if (got < 0) return sys_fail();
    if (got < slot) {
      // A following previous read returns the last record.
      if (forward) {
        seek_to(c.fd, at);
        mark_past_end(c.fd);
      }
      return fail(st_end_of_file);
    }
    if (buf[n] == '\n') break;
    if (current) return fail(st_not_found);
    at += forward ? slot : -slot;
  }
  std::memcpy(c.buffer, buf, size_t(n));
  if (seek_to(c.fd, at + slot) != 0) return sys_fail();
  put_position(at + slot);
  return 0;
}

int dat_stat(const Call& c) {
  off_t size = size_of(c.fd);
  return stat_file(c, size < 0 ? -1 : int32_t(size / (off_t(c.length) + 1)));
}

int dat_body(const Call& c) {
  switch (c.op) {
    case op_open: return dat_open(c);
    case op_close: return close_file(c);
    case op_get_position: return get_position(c);
    case op_get_direct:
    case op_get_direct_alt: return get_direct(c);
    case op_exists: return dat_exists(c);
    case op_start: case op_read: case op_stat:
      if (!length_ok(c.length)) return fail(st_record_too_long);
      if (c.op == op_start) return dat_start(c);
      if (!c.buffer) return fail(st_bad_argument);
      return c.op == op_read ? dat_read(c) : dat_stat(c);
    default: return fail(st_bad_argument);
  }
}

}  // namespace

}  // namespace kor::textfiles

namespace kor {

KOR_PLAIN_FILE_DRIVER(dat_driver, textfiles::run_call('C', textfiles::dat_body, c))

}  // namespace kor
