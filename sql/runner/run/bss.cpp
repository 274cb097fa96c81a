// The static work area: blocks from the private heap, handed out by a
// bump pointer at multiples of 8 and given back stack-wise.
#include "sql/runner/run/bss.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/os/brk_heap.h"

namespace kor::sql {

namespace {

struct Area {
  char *next = nullptr;       // next free address
  char *end = nullptr;        // end of the free space (free count: end - next)
  char *base = nullptr;       // start of the current block
};

Area area;
BssHeap heap{brk_alloc, brk_release};

[[noreturn]] void default_failure(int error_number) {
  std::fprintf(stderr, "%s\n", bss_failure_text(error_number).c_str());
  end_program(-1);
}

BssFailure failure = default_failure;

[[noreturn]] void fail(int error_number) {
  failure(error_number);
  default_failure(error_number);  // a failure routine that returned
}

std::size_t free_count() { return area.end > area.next ? std::size_t(area.end - area.next) : 0; }

// The next free address moved up to a multiple of 8; the skipped bytes
// leave the free space.
void align() {
  auto at = reinterpret_cast<std::uintptr_t>(area.next);
  area.next += (8 - at % 8) % 8;
}

// The size of the next block for a request: the usual block, or what the
// request still lacks (one more, rounded down to even) when that is more.
long block_size(std::size_t size) {
  std::size_t lacking = size - free_count();
  if (lacking <= std::size_t(kBssBlock)) return kBssBlock;
  if (lacking >= std::size_t(kBssLargestBlock)) return kBssLargestBlock;
  return long((lacking + 1) & ~std::size_t(1));
}

// Adds one block to the free space.  A block that does not continue the
// free space becomes the current block; two such blocks for one request
// mean the heap cannot give the request in one piece.
void grow(std::size_t size, bool& restarted) {
  long n = block_size(size);
  errno = 0;
  void *got = heap.alloc(n);
  if (got == kBrkFailed || !got) fail(errno ? errno : ENOMEM);
  char *block = static_cast<char *>(got);
  if (block != area.end) {
    if (restarted) fail(ENOMEM);
    restarted = true;
    area.base = area.next = block;
    area.end = block;
  }
  area.end += n;
  align();
}

}  // namespace

std::string bss_failure_text(int error_number) {
  return "Can't allocate bss (errno=" + std::to_string(error_number) + ")";
}

BssHeap bss_set_heap(const BssHeap& h) {
  BssHeap old = heap;
  heap.alloc = h.alloc ? h.alloc : brk_alloc;
  heap.release = h.release ? h.release : brk_release;
  bss_reset();
  return old;
}

void bss_set_failure(BssFailure f) { failure = f ? f : default_failure; }

void bss_reset() { area = Area(); }

void *bss_alloc(std::size_t size) {
  align();
  bool restarted = false;
  while (free_count() < size) grow(size, restarted);
  char *p = area.next;
  area.next += size;
  std::memset(p, 0, size);
  return p;
}

void bss_release(void *address) {
  char *a = static_cast<char *>(address);
  if (a > area.next) {
    area.next = area.end = a;
    return;
  }
  if (!area.base || a < area.base) return;
  area.next = a;
  // Everything given back down to the heap's start: the heap goes too.
  if (area.end == heap.alloc(0) && heap.release(a) == 0) area = Area();
}

void *bss_savemem(const void *source, std::size_t n) {
  void *p = bss_alloc(n);
  if (n) std::memcpy(p, source, n);
  return p;
}

char *bss_savestr(const char *text) {
  return static_cast<char *>(bss_savemem(text, std::strlen(text) + 1));
}

}  // namespace kor::sql
