// The record cache of a memory file: records kept in memory up to the
// file's maximum, the least recently used unlocked one written to the
// overflow file (record n at (n - 1) x record length) when a slot is
// needed, the free list of deleted record numbers, and the overflow file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "runtime/base/install/tempfile.h"
#include "runtime/data/data_hooks.h"
#include "runtime/data/memfile/memfile_internal.h"

namespace kor::memfile {

namespace {

// Keeps a memory file's records in a limited set of slots and moves the others to and from an
// overflow file. fetch and new_record get slots from take_slot, which makes one or evicts the
// least recently used unlocked page, writing it out first if it is dirty. PageCache keeps a
// use-ordered list and a hash table over the same pages, so a page must leave the table before its
// record number changes. Freed record numbers form a chain that starts at free_head and runs
// through the freed records themselves.
uint32_t page_clock = 0;  // stamps of cached records

uint32_t own_stamps() {
  static uint32_t n = 0;
  return ++n;
}
uint32_t (*overflow_stamp)() = own_stamps;  // use stamps of overflow files

// The overflow file created, its identity kept for reopening.
int create_overflow(memfile_def& d) {
  std::string name;
  int fd = temp_file_open(temp_dir(), "MEM", "", name);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // close and unlink may change errno, which open_overflow reads to decide whether to try again.
    int e = errno;
    close(fd);
    unlink(name.c_str());
    errno = e;
    return -1;
  }
  d.overflow_name = name;
  d.overflow_dev = st.st_dev;
  d.overflow_ino = st.st_ino;
  return fd;
}

// The overflow file opened again after its descriptor was taken back: no
// link followed, and only the file that was created.
int reopen_overflow(const memfile_def& d) {
  int fd = open(d.overflow_name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_dev != d.overflow_dev || st.st_ino != d.overflow_ino) {
    close(fd);
    errno = ESTALE;
    return -1;
  }
  return fd;
}

int open_overflow(memfile_def& d) {
  if (d.fd >= 0) return 0;
  // When descriptors run out, release_file_handle is asked to give one up and the open is
  // repeated. The loop ends on success, on another error, or when nothing could be released.
  for (;;) {
    d.fd = d.overflow_name.empty() ? create_overflow(d) : reopen_overflow(d);
    if (d.fd >= 0) return 0;
    int e = errno;
    if ((e == EMFILE || e == ENFILE) && release_file_handle()) continue;
    iserrno = e ? e : st_too_many_files;
    return -1;
  }
}

// The cast comes before the multiplication, so large offsets do not overflow an int. With records
// of 100 bytes, record 3 starts at 200.
off_t place(const memfile_def& d, int32_t n) { return off_t(n - 1) * d.record_length; }

bool write_out(memfile_def& d, memfile_page& p) {
  if (open_overflow(d) != 0) return false;
  d.use_stamp = overflow_stamp();
  errno = 0;
  ssize_t w = pwrite(d.fd, p.bytes.get(), size_t(d.record_length), place(d, p.recno));
  if (w != d.record_length) {
    // A short write sets no errno, which was cleared above for this test, and is reported as 28.
    // The page stays dirty, so it still counts as unsaved.
    iserrno = w < 0 && errno ? errno : 28;
    return false;
  }
  p.dirty = 0;
  return true;
}

bool read_in(memfile_def& d, memfile_page& p, int32_t n) {
  if (open_overflow(d) != 0) return false;
  d.use_stamp = overflow_stamp();
  ssize_t r = pread(d.fd, p.bytes.get(), size_t(d.record_length), place(d, n));
  if (r != d.record_length) {
    iserrno = st_not_found;
    return false;
  }
  return true;
}

void forget(memfile_def& d, memfile_page& p) {
  // A slot with recno 0 is not in the table, and leave would never find it and never stop.
  if (p.recno) d.cache.leave(&p);
  p.recno = 0;
  p.dirty = 0;
}

// A clean slot at the front of the cache; nullptr with iserrno when a
// dirty victim cannot be written out.
memfile_page *take_slot(memfile_def& d) {
  PageCache& c = d.cache;
  if (int(c.pages.size()) >= d.cache_max) {
    // If every slot is locked, no victim is found and another slot is made below, so the cache can
    // grow past cache_max. A victim whose write fails stays cached. A reused slot keeps its old
    // bytes.
    for (memfile_page *p = c.last; p; p = p->newer) {
      if (p->locked) continue;
      if (p->dirty && p->recno && !write_out(d, *p)) return nullptr;
      forget(d, *p);
      p->stamp = ++page_clock;
      c.to_front(p);
      return p;
    }
  }
  auto p = std::make_unique<memfile_page>();
  p->bytes = std::make_unique<unsigned char[]>(size_t(d.record_length));
  p->stamp = ++page_clock;
  memfile_page *slot = p.get();
  c.pages.push_back(std::move(p));
  c.to_front(slot);
  if (int(c.pages.size()) > d.cache_peak) d.cache_peak = int(c.pages.size());
  return slot;
}

// A slot that could not be filled goes to the back, to be taken first.
void give_back(memfile_def& d, memfile_page *p) {
  p->stamp = 0;
  d.cache.to_back(p);
}

// The mask needs a table length that is a power of 2. In a table of 64, record 1 has its home at
// 49 and record 2 at 34.
size_t home(const std::vector<memfile_page *>& table, int32_t n) {
  return (uint32_t(n) * 2654435761u) & (table.size() - 1);
}

// A new page passes through unchanged: it has no neighbours and is neither first nor last, so the
// list is not touched.
void unlink_page(PageCache& c, memfile_page *p) {
  if (p->newer) p->newer->older = p->older;
  else if (c.first == p) c.first = p->older;
  if (p->older) p->older->newer = p->newer;
  else if (c.last == p) c.last = p->newer;
  p->newer = p->older = nullptr;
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

memfile_page *PageCache::find(int32_t n) const {
  if (table.empty()) return nullptr;
  // An empty place ends the search, and there is one because enter keeps the table at most half
  // full.
  for (size_t i = home(table, n);; i = (i + 1) & (table.size() - 1)) {
    if (!table[i]) return nullptr;
    if (table[i]->recno == n) return table[i];
  }
}

void PageCache::enter(memfile_page *p) {
  // The 33rd record in a table of 64 gives 66 > 64 and doubles it to 128. Homes depend on the
  // length, so the old entries are entered again and filled is counted anew.
  if ((filled + 1) * 2 > table.size()) {
    std::vector<memfile_page *> old(std::max<size_t>(64, table.size() * 2), nullptr);
    old.swap(table);
    filled = 0;
    for (memfile_page *q : old)
      if (q) enter(q);
  }
  size_t i = home(table, p->recno);
  while (table[i]) i = (i + 1) & (table.size() - 1);
  table[i] = p;
  filled++;
}

// Removal from the open-addressed table, moving later entries of the
// same run back into the gap.
void PageCache::leave(memfile_page *p) {
  size_t mask = table.size() - 1, i = home(table, p->recno);
  while (table[i] != p) i = (i + 1) & mask;
  for (size_t j = (i + 1) & mask; table[j]; j = (j + 1) & mask) {
    size_t k = home(table, table[j]->recno);
    // An entry stays when its home k lies after the gap i and no later than j, counted round the
    // end. With the gap at 62 and j at 0, home 63 stays but home 62 moves, since find would
    // otherwise stop at the gap before reaching it.
    bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
    if (stays) continue;
    table[i] = table[j];
    i = j;
  }
  table[i] = nullptr;
  filled--;
}

void PageCache::to_front(memfile_page *p) {
  if (first == p) return;
  unlink_page(*this, p);
  p->older = first;
  if (first) first->newer = p;
  first = p;
  if (!last) last = p;
}

void PageCache::to_back(memfile_page *p) {
  if (last == p) return;
  unlink_page(*this, p);
  p->newer = last;
  if (last) last->older = p;
  last = p;
  if (!first) first = p;
}

void PageCache::clear() {
  pages.clear();
  table.clear();
  first = last = nullptr;
  filled = 0;
}

memfile_page *fetch(memfile_def& d, int32_t n) {
  if (n < 1 || n > d.handed_out) {
    iserrno = st_not_found;
    return nullptr;
  }
  if (memfile_page *hit = d.cache.find(n)) {
    hit->stamp = ++page_clock;
    d.cache.to_front(hit);
    return hit;
  }
  memfile_page *p = take_slot(d);
  if (!p) return nullptr;
  if (!read_in(d, *p, n)) {
    give_back(d, p);
    return nullptr;
  }
  // Set only after a full read, so a slot that failed to fill never enters the table as record n.
  p->recno = n;
  d.cache.enter(p);
  return p;
}

memfile_page *new_record(memfile_def& d) {
  if (d.free_head) {
    int32_t n = d.free_head;
    memfile_page *p = fetch(d, n);
    if (!p) return nullptr;
    // The head moves on only after its link has been read, so a failed fetch leaves the free list
    // whole.
    d.free_head = get_be32(p->bytes.get());
    return p;
  }
  if (d.handed_out == INT32_MAX) {
    iserrno = st_disk_full;
    return nullptr;
  }
  memfile_page *p = take_slot(d);
  if (!p) return nullptr;
  // The number is taken only once there is a slot for it. The page is not marked dirty here.
  p->recno = ++d.handed_out;
  d.cache.enter(p);
  return p;
}

bool free_record(memfile_def& d, int32_t n) {
  memfile_page *p = fetch(d, n);
  if (!p) return false;
  // With free_head 7, freeing record 3 stores 7 in its first four bytes and makes 3 the head; the
  // next new_record hands out 3 and restores 7. The dirty mark carries the link through an
  // eviction.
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
  // These pointers lead into the pages that are freed next.
  d.locked.clear();
  d.cache.clear();
}

void close_overflow(memfile_def& d) {
  if (d.fd >= 0) close(d.fd);
  // The name and identity stay, so the next use can reopen the same file.
  d.fd = -1;
}

void set_overflow_stamps(uint32_t (*next_stamp)()) { overflow_stamp = next_stamp ? next_stamp : own_stamps; }

void delete_overflow(memfile_def& d) {
  close_overflow(d);
  if (!d.overflow_name.empty()) unlink(d.overflow_name.c_str());
  // With no name left, a later open_overflow creates a new file instead of reopening.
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
