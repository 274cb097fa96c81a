// A break-style allocator over a private heap of zeroed 64 KB blocks: the
// temporary string area takes its memory from it.
#pragma once

namespace kor {

// The failure answer of brk_alloc, as sbrk gives it.
inline void *const kBrkFailed = reinterpret_cast<void *>(-1);

// n >= 0: moves the break up by n and returns the old break, taking a new
// block when the region lacks room (a block that follows the region
// extends it, any other starts a new region whose start is returned).
// n < 0: moves the break down and returns the new break, or kBrkFailed
// when that is more than the region has in use.  More than one block
// (65536 bytes) at once, or no memory: kBrkFailed.
void *brk_alloc(long n);

// Gives the whole heap back and resets the break: 0; -1 when a pointer is
// given that is not the current region's start.
int brk_release(void *region_start);

}  // namespace kor
