// Bringing a table into memory: a read-only shared view of the file
// (sharing letter M), or a private copy read from it.  Either way the data
// area is a private copy of the image that follows the operations area.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "runtime/interp/load/loader.h"
#include "runtime/interp/load/loader_internal.h"
#include "runtime/interp/load/shared_table.h"

namespace kor {

namespace ot = optab;
using namespace loader;

// Whether n bytes hold a table header whose two blocks fit in n bytes.
static bool blocks_fit(const unsigned char *p, size_t n) {
  if (ot::check_header(p, n) != ot::HeaderState::ok) return false;
  uint64_t ops = ot::get_raw(p, ot::header::ops_length);
  uint64_t data = ot::get_raw(p, ot::header::data_length);
  return ops + data <= n;
}

int map_table() {
  ProgFrame& f = frame();
  bool reload = false;
  if (!f.table_entry) f.table_entry = get_shared_table(f.path);
  else reload = f.table_entry->address != nullptr;
  SharedTable *e = f.table_entry;
  if (!sharing_maps() || map_shared_table(e) != 0) {
    if (reload) {
      f.table = ot::Table();
      report_state() = 1;
      fatal("Can't reload shared memory for '%s'", f.path.c_str());
    }
    return -1;
  }
  // A view that is no table, or whose blocks pass the end of the file, is
  // given up here; reading the file privately reports what is wrong.
  if (!blocks_fit(e->address, e->length)) {
    unmap_shared_table(e, false);
    return -1;
  }
  uint32_t ops_len = ot::get_raw(e->address, ot::header::ops_length);
  uint32_t data_len = ot::get_raw(e->address, ot::header::data_length);
  if (reload) {
    if (e->address != f.mapped_at) {
      report_state() = -1;
      fatal("Op. table reloaded at incorrect address for '%s'", f.path.c_str());
    }
    if (ot::get_raw(e->address, ot::header::stamp) != f.stamp) {
      report_state() = -1;
      fatal("Operations table different on reload for '%s'", f.path.c_str());
    }
    f.table = ot::Table(e->address, ops_len, data_len);
    return 0;
  }
  try {
    f.data.assign(e->address + ops_len, e->address + ops_len + data_len);
  } catch (const std::bad_alloc&) {
    unmap_shared_table(e, false);
    fatal("Can't allocate data area for program");
  }
  f.table = ot::Table(e->address, ops_len, data_len);
  f.mapped_at = e->address;
  return 0;
}

// Read exactly n bytes; false on a short read.
static bool read_all(int fd, unsigned char *p, size_t n) {
  while (n > 0) {
    ssize_t got = read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

int read_table(int fd) {
  ProgFrame& f = frame();
  const char *path = f.path.c_str();
  unsigned char head[ot::header::size];
  if (!read_all(fd, head, sizeof head)) {
    show("Error reading header of '%s'", path);
    return -1;
  }
  if (ot::check_header(head, sizeof head) != ot::HeaderState::ok) {
    show("Not the correct operation table format - '%s'", path);
    return -1;
  }
  uint32_t ops_len = ot::get_raw(head, ot::header::ops_length);
  uint32_t data_len = ot::get_raw(head, ot::header::data_length);
  struct stat st;
  uint64_t size = fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  // Lengths that pass the end of the file are refused before anything is
  // allocated for them.
  if (ops_len > size) {
    show("Error reading header info. in '%s'", path);
    return -1;
  }
  try {
    f.own_ops.assign(ops_len, 0);
  } catch (const std::bad_alloc&) {
    fatal("Can't allocate header for program (errno=%d)", ENOMEM);
  }
  if (lseek(fd, 0, SEEK_SET) != 0) {
    show("Error seeking to start of op. table '%s'", path);
    return -1;
  }
  if (!read_all(fd, f.own_ops.data(), ops_len)) {
    show("Error reading header info. in '%s'", path);
    return -1;
  }
  if (data_len > size - ops_len) {
    show("Error reading data area in '%s'", path);
    return -1;
  }
  try {
    f.data.assign(data_len, 0);
  } catch (const std::bad_alloc&) {
    fatal("Can't allocate data area for program (errno=%d)", ENOMEM);
  }
  if (!read_all(fd, f.data.data(), data_len)) {
    show("Error reading data area in '%s'", path);
    return -1;
  }
  f.table = ot::Table(f.own_ops.data(), ops_len, data_len);
  return 0;
}

}  // namespace kor
