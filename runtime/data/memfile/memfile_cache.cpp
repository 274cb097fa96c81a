// The record cache of a memory file: records kept in memory up to the
// file's maximum, the least recently used unlocked one written to the
// overflow file (record n at (n - 1) x record length) when a slot is
// needed, the free list of deleted record numbers, and the overflow file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/base/install/tempfile.h"
#include "runtime/data/data_hooks.h"
#include "runtime/data/memfile/memfile_internal.h"

namespace kor::memfile {

namespace {

uint32_t page_clock = 0;      // stamps of cached records
uint32_t overflow_clock = 0;  // use stamps of overflow files

using page_iter = std::list<memfile_page>::iterator;

int open_overflow(memfile_def& d) {
  if (d.fd >= 0) return 0;
  for (;;) {
    if (d.overflow_name.empty()) {
      std::string name;
      d.fd = temp_file_open(temp_dir(), "MEM", "", name);
      if (d.fd >= 0) d.overflow_name = name;
    } else {
      d.fd = open(d.overflow_name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    }
    if (d.fd >= 0) return 0;
    int e = errno;
    if ((e == EMFILE || e == ENFILE) && release_file_handle()) continue;
    iserrno = e ? e : st_too_many_files;
    return -1;
  }
}

off_t place(const memfile_def& d, int32_t n) { return off_t(n - 1) * d.record_length; }

bool write_out(memfile_def& d, memfile_page& p) {
  if (open_overflow(d) != 0) return false;
  d.use_stamp = ++overflow_clock;
  errno = 0;
  ssize_t w = pwrite(d.fd, p.bytes.get(), size_t(d.record_length), place(d, p.recno));
  if (w != d.record_length) {
    iserrno = w < 0 && errno ? errno : 28;
    return false;
  }
  p.dirty = 0;
  return true;
}

bool read_in(memfile_def& d, memfile_page& p, int32_t n) {
  if (open_overflow(d) != 0) return false;
  d.use_stamp = ++overflow_clock;
  ssize_t r = pread(d.fd, p.bytes.get(), size_t(d.record_length), place(d, n));
  if (r != d.record_length) {
    iserrno = st_not_found;
    return false;
  }
  return true;
}

void forget(memfile_def& d, memfile_page& p) {
  if (p.recno) d.cached.erase(p.recno);
  p.recno = 0;
  p.dirty = 0;
}

// A clean slot at the front of the cache; nullptr with iserrno when a
// dirty victim cannot be written out.
memfile_page *take_slot(memfile_def& d) {
  if (int(d.cache.size()) >= d.cache_max) {
    for (auto it = d.cache.end(); it != d.cache.begin();) {
      --it;
      if (it->locked) continue;
      if (it->dirty && it->recno && !write_out(d, *it)) return nullptr;
      forget(d, *it);
      it->stamp = ++page_clock;
      d.cache.splice(d.cache.begin(), d.cache, it);
      return &d.cache.front();
    }
  }
  memfile_page p;
  p.bytes = std::make_unique<unsigned char[]>(size_t(d.record_length));
  p.stamp = ++page_clock;
  d.cache.push_front(std::move(p));
  if (int(d.cache.size()) > d.cache_peak) d.cache_peak = int(d.cache.size());
  return &d.cache.front();
}

// A slot that could not be filled goes to the back, to be taken first.
void give_back(memfile_def& d) {
  memfile_page& p = d.cache.front();
  p.stamp = 0;
  d.cache.splice(d.cache.end(), d.cache, d.cache.begin());
}

void put_be32(unsigned char *p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
int32_t get_be32(const unsigned char *p) {
  return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}

}  // namespace

memfile_page *fetch(memfile_def& d, int32_t n) {
  if (n < 1 || n > d.handed_out) {
    iserrno = st_not_found;
    return nullptr;
  }
  auto hit = d.cached.find(n);
  if (hit != d.cached.end()) {
    page_iter it = hit->second;
    it->stamp = ++page_clock;
    if (it != d.cache.begin()) d.cache.splice(d.cache.begin(), d.cache, it);
    return &*it;
  }
  memfile_page *p = take_slot(d);
  if (!p) return nullptr;
  if (!read_in(d, *p, n)) {
    give_back(d);
    return nullptr;
  }
  p->recno = n;
  d.cached[n] = d.cache.begin();
  return p;
}

memfile_page *new_record(memfile_def& d) {
  if (d.free_head) {
    int32_t n = d.free_head;
    memfile_page *p = fetch(d, n);
    if (!p) return nullptr;
    d.free_head = get_be32(p->bytes.get());
    return p;
  }
  if (d.handed_out == INT32_MAX) {
    iserrno = st_disk_full;
    return nullptr;
  }
  memfile_page *p = take_slot(d);
  if (!p) return nullptr;
  p->recno = ++d.handed_out;
  d.cached[p->recno] = d.cache.begin();
  return p;
}

bool free_record(memfile_def& d, int32_t n) {
  memfile_page *p = fetch(d, n);
  if (!p) return false;
  put_be32(p->bytes.get(), uint32_t(d.free_head));
  p->dirty = 1;
  d.free_head = n;
  return true;
}

void lock_page(memfile_def& d, memfile_page *p) {
  if (p->locked) return;
  p->locked = 1;
  d.locked.push_back(p);
}

void unlock_pages(memfile_def& d) {
  for (memfile_page *p : d.locked) p->locked = 0;
  d.locked.clear();
}

void drop_cache(memfile_def& d) {
  d.locked.clear();
  d.cached.clear();
  d.cache.clear();
}

void close_overflow(memfile_def& d) {
  if (d.fd >= 0) close(d.fd);
  d.fd = -1;
}

void delete_overflow(memfile_def& d) {
  close_overflow(d);
  if (!d.overflow_name.empty()) unlink(d.overflow_name.c_str());
  d.overflow_name.clear();
}

const unsigned char *tree_record(memfile_def& d, int32_t n, bool neighbour) {
  memfile_page *p = fetch(d, n);
  if (p) return p->bytes.get();
  int e = iserrno ? iserrno : errno;
  drop_trees(d);
  char text[120];
  std::snprintf(text, sizeof text,
                neighbour ? "Internal error in Find_leaf (iserrno=%d/errno=%d/recno=%d)"
                          : "Internal error in find_leaf (iserrno=%d,errno=%d,recno=%d)",
                e, errno, int(n));
  data_misc_error(text);
}

}  // namespace kor::memfile
