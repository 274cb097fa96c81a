// Fixed-length record files (S and D): records of exactly the record
// length one after the other from offset 0, read forward and backward by
// the file offset, appended and rewritten in place.  The driver takes no
// locks itself; a record another process holds locked is not read or
// rewritten (107).
#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "runtime/base/values/collate.h"
#include "runtime/data/table_base.h"
#include "runtime/data/textfiles/textfile_internal.h"
#include "runtime/data/textfiles/textfiles.h"

namespace kor::textfiles {

namespace {

namespace ot = optab;

off_t round_down(off_t off, off_t n) { return off < 0 ? 0 : off / n * n; }

int fixed_start(const Call& c) {
  off_t n = c.length;
  uint32_t f = c.flags;
  if (f & mode_first) return seek_to(c.fd, 0) == 0 ? 0 : sys_fail();
  if (f & (mode_after | mode_prev)) return fail(st_bad_argument);
  if (f & mode_last) {
    off_t size = size_of(c.fd);
    if (size < 0 || seek_to(c.fd, round_down(size, n)) != 0) return sys_fail();
    mark_past_end(c.fd);
    return 0;
  }
  off_t at = offset_of(c.fd);
  if (at < 0) return sys_fail();
  bool after = past_end(c.fd);
  // So that the next forward read returns the record just passed.
  off_t to = round_down(at, n) - (after ? 0 : n);
  return seek_to(c.fd, to < 0 ? 0 : to) == 0 ? 0 : sys_fail();
}

int fixed_read(const Call& c) {
  off_t n = c.length;
  uint32_t f = c.flags;
  bool forward = !(f & (mode_prev | mode_current | mode_last));
  off_t at;
  if (f & mode_first) at = 0;
  else if (!(f & (mode_next | mode_prev | mode_current | mode_last)))
    return fail(st_end_of_file);  // no keyed reads
  else {
    bool after = past_end(c.fd);
    if (f & mode_last) {
      at = size_of(c.fd);
      after = false;
    } else
      at = offset_of(c.fd);
    if (at < 0) return sys_fail();
    at = round_down(at, n);
    // After the end the last record is one back, not two.
    if (f & mode_prev) at -= after ? n : 2 * n;
    else if (f & (mode_current | mode_last)) at -= after ? 0 : n;
  }
  if (at < 0) {
    seek_to(c.fd, 0);
    return fail(st_end_of_file);
  }
  if (range_locked(c.fd, at, n)) {
    seek_to(c.fd, at + n);
    return fail(st_locked);
  }
  ssize_t got = pread_all(c.fd, c.buffer, size_t(n), at);
  if (got < 0) return sys_fail();
  if (got < n) {
    // A following previous read returns the last whole record.
    if (forward) {
      seek_to(c.fd, at);
      mark_past_end(c.fd);
    }
    return fail(st_end_of_file);
  }
  if (seek_to(c.fd, at + n) != 0) return sys_fail();
  put_position(at + n);
  return 0;
}

int fixed_insert(const Call& c) {
  off_t n = c.length;
  off_t size = size_of(c.fd);
  if (size < 0) return sys_fail();
  off_t end = size % n ? (size / n + 1) * n : size;
  ssize_t w = pwrite_all(c.fd, c.buffer, size_t(n), end);
  if (w != n) {
    int e = errno ? errno : EIO;
    // No part of a record is left behind.
    if (size_of(c.fd) > size && ftruncate(c.fd, size) != 0) e = errno;
    return fail(e);
  }
  if (seek_to(c.fd, end + n) != 0) return sys_fail();
  put_position(end + n);
  if (hooks_on()) hook_rec_insert(c.fd, c.buffer, size_t(n));
  return 0;
}

// Copies the listed fields of the record buffer into the stored record.
void merge_fields(const Call& c, unsigned char *stored) {
  uint32_t obj = base_offset(c.object);
  size_t limit = table_base().ops_length / ot::field_list::size + 1;
  for (uint32_t e = c.fields; e != 0 && limit-- > 0;) {
    ot::Rec entry = base_rec(e, ot::field_list::size);
    uint32_t field = entry.get(ot::field_list::field);
    ot::Rec fd = base_rec(field, ot::field::size);
    size_t off = size_t(rec_offs(obj, field));
    size_t bytes = size_t(fd.get(ot::field::elem_size)) * fd.get(ot::field::occurs);
    if (off < size_t(c.length)) {
      if (bytes > size_t(c.length) - off) bytes = size_t(c.length) - off;
      std::memcpy(stored + off, c.buffer + off, bytes);
    }
    e = entry.get(ot::field_list::next);
  }
}

int fixed_update(const Call& c) {
  off_t n = c.length;
  off_t at = offset_of(c.fd), size = size_of(c.fd);
  if (at < 0 || size < 0) return sys_fail();
  // The record just read lies before the offset; nothing read, nothing to rewrite.
  if (past_end(c.fd) || at < n || size < at - 1) return fail(st_no_current);
  off_t rec = at - n;
  if (range_locked(c.fd, rec, n)) return fail(st_locked);
  const unsigned char *out = c.buffer;
  static unsigned char stored[record_max];
  if (c.fields && c.object) {
    ssize_t got = pread_all(c.fd, stored, size_t(n), rec);
    if (got < 0) return sys_fail();
    if (got < n) std::memset(stored + got, 0, size_t(n - got));
    merge_fields(c, stored);
    out = stored;
  }
  if (pwrite_all(c.fd, out, size_t(n), rec) != n) return sys_fail();
  if (seek_to(c.fd, at) != 0) return sys_fail();
  if (hooks_on()) hook_rec_update(c.fd, out, size_t(n));
  if ((c.flags & flag_transaction) && !(c.flags & mode_lock)) unlock_range(c.fd, rec, n);
  return 0;
}

int fixed_unlock(const Call& c) {
  off_t at = offset_of(c.fd);
  if (at < 0) return sys_fail();
  unlock_range(c.fd, at - c.length, c.length);
  return 0;
}

int fixed_stat(const Call& c) {
  off_t size = size_of(c.fd);
  return stat_file(c, size < 0 ? -1 : int32_t(size / c.length));
}

// The operations on an open file, with a valid record length.
int fixed_record_op(const Call& c) {
  switch (c.op) {
    case op_start: return fixed_start(c);
    case op_read: return fixed_read(c);
    case op_insert: return fixed_insert(c);
    case op_update: return fixed_update(c);
    case op_unlock: return fixed_unlock(c);
    case op_stat: return fixed_stat(c);
    default: return fail(st_bad_argument);
  }
}

int fixed_op(const Call& c) {
  switch (c.op) {
    case op_open: return open_file(c, reinterpret_cast<const char *>(c.buffer), open_kind::fixed);
    case op_close: return close_file(c);
    case op_remove: return remove_file(reinterpret_cast<const char *>(c.buffer));
    case op_get_position: return get_position(c);
    case op_get_direct:
    case op_get_direct_alt: return get_direct(c);
    case op_exists: return file_exists(reinterpret_cast<const char *>(c.buffer));
    case op_temp_name: return make_temp_name(c, 'S');
    case op_start: case op_read: case op_insert: case op_update: case op_unlock: case op_stat:
      if (!length_ok(c.length)) return fail(st_record_too_long);
      if (!c.buffer && c.op != op_start && c.op != op_unlock) return fail(st_bad_argument);
      return fixed_record_op(c);
    default: return fail(st_bad_argument);
  }
}

// Access refused by the system is a lock of another process.
int fixed_body(const Call& c) {
  int r = fixed_op(c);
  if (r < 0 && c.op != op_open && c.op != op_remove && iserrno == EACCES) iserrno = st_locked;
  return r;
}

}  // namespace

}  // namespace kor::textfiles

namespace kor {

KOR_PLAIN_FILE_DRIVER(fixed_core, textfiles::run_call(0, textfiles::fixed_body, c))
KOR_PLAIN_FILE_DRIVER(fixed_driver, textfiles::run_call('S', textfiles::fixed_body, c))
KOR_PLAIN_FILE_DRIVER(dbfixed_driver, textfiles::run_call('D', textfiles::fixed_body, c))

}  // namespace kor
