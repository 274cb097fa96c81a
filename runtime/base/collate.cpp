// Collation: comparing texts in the installation's national order.
// Until the national table is loaded, texts compare byte by byte.
#include "runtime/base/collate.h"

#include <cstring>

namespace kor {

int coll_cmp(const unsigned char *a, size_t alen, const unsigned char *b, size_t blen) {
  size_t n = alen < blen ? alen : blen;
  int c = n ? std::memcmp(a, b, n) : 0;
  if (c) return c;
  return alen < blen ? -1 : alen > blen ? 1 : 0;
}

}  // namespace kor
