// Comparing statistics entries by the total accesses of their objects.
#include "runtime/screen/debug_stats.h"

namespace kor {

int64_t debug_access_total(const ObjectInfo& info) {
  return int64_t{info.inserts} + info.updates + info.deletes + info.positions + info.gets;
}

int debug_sort_compare(const void *a, const void *b) {
  const auto *x = static_cast<const debug_stat_entry *>(a);
  const auto *y = static_cast<const debug_stat_entry *>(b);
  int64_t tx = x->info ? debug_access_total(*x->info) : 0;
  int64_t ty = y->info ? debug_access_total(*y->info) : 0;
  return tx < ty ? -1 : tx > ty ? 1 : 0;
}

}  // namespace kor
