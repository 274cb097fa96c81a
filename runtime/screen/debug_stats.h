// The order the debugger lists object access statistics in: entries
// sorted by their objects' total accesses, ascending, then shown from the
// end (runtime/screen/debug_stats.cpp).
#pragma once

#include "runtime/interp/frames/prog_frame.h"

namespace kor {

// One object of the listing: its object_desc in the loaded operations
// table and its run-time entry.
struct debug_stat_entry {
  const unsigned char *object = nullptr;
  const ObjectInfo *info = nullptr;
};

// The five access counters summed (in 64 bits: busy objects pass 2^31).
int64_t debug_access_total(const ObjectInfo& info);
// For the array sort: -1, 0 or 1 as the first entry's total is below,
// equal to or above the second's.
int debug_sort_compare(const void *a, const void *b);

}  // namespace kor
