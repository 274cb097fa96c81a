// Collation: comparing texts in the installation's national order.
#pragma once
#include <cstddef>

namespace kor {

// Compare two texts of the given lengths; <0, 0 or >0.
int coll_cmp(const unsigned char *a, size_t alen, const unsigned char *b, size_t blen);

}  // namespace kor
