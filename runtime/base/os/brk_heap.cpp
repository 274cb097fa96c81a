// The private heap: address space reserved in windows of 16 blocks and
// committed block by block, so that blocks follow one another until a
// window is full.  A window keeps one block unused at its end, so the next
// window never directly follows a region.
#include "runtime/base/os/brk_heap.h"

#include <sys/mman.h>

#include <cstdint>
#include <vector>

namespace kor {

namespace {

constexpr long kBlock = 64 * 1024;
constexpr long kWindowBlocks = 16;

struct Window {
  char *base = nullptr;
  long used_blocks = 0;
};

std::vector<Window> windows;
char *region_start = nullptr;
char *region_end = nullptr;  // end of the committed blocks of the region
char *brk = nullptr;

// A new zeroed block, or none.
char *take_block() {
  if (windows.empty() || windows.back().used_blocks == kWindowBlocks) {
    void *p = mmap(nullptr, (kWindowBlocks + 1) * kBlock, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    windows.push_back(Window{static_cast<char *>(p), 0});
  }
  Window& w = windows.back();
  char *block = w.base + w.used_blocks * kBlock;
  if (mprotect(block, kBlock, PROT_READ | PROT_WRITE) != 0) return nullptr;
  ++w.used_blocks;
  return block;
}

}  // namespace

void *brk_alloc(long n) {
  if (n < 0) {
    if (-n > brk - region_start) return kBrkFailed;
    brk += n;
    return brk;
  }
  if (n > kBlock) return kBrkFailed;
  if (!region_start || region_end - brk < n) {
    char *block = take_block();
    if (!block) return kBrkFailed;
    if (region_start && block == region_end) {
      region_end += kBlock;
    } else {
      region_start = brk = block;
      region_end = block + kBlock;
    }
  }
  char *old = brk;
  brk += n;
  return old;
}

int brk_release(void *start) {
  if (start && start != region_start) return -1;
  for (const Window& w : windows) munmap(w.base, (kWindowBlocks + 1) * kBlock);
  windows.clear();
  region_start = region_end = brk = nullptr;
  return 0;
}

}  // namespace kor
