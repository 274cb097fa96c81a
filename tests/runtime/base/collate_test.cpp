// Collation order of texts.
#include "runtime/base/collate.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int cmp(const char *a, const char *b) {
  return kor::coll_cmp(reinterpret_cast<const unsigned char *>(a), std::strlen(a),
                       reinterpret_cast<const unsigned char *>(b), std::strlen(b));
}

TEST(Collate, OrdersTexts) {
  EXPECT_LT(cmp("ABC", "ABD"), 0);
  EXPECT_GT(cmp("b", "a"), 0);
  EXPECT_EQ(cmp("same", "same"), 0);
  EXPECT_LT(cmp("AB", "ABC"), 0);
  EXPECT_EQ(cmp("", ""), 0);
}

}  // namespace
