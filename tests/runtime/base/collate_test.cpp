// Collation order of texts and keys (no national table: plain order).
#include "runtime/base/values/collate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Byte lengths go to coll_cmp explicitly, so a NUL inside a std::string reaches the comparison
// instead of ending the argument early.
int cmp(const std::string& a, const std::string& b) {
  return kor::coll_cmp(reinterpret_cast<const unsigned char *>(a.data()), a.size(),
                       reinterpret_cast<const unsigned char *>(b.data()), b.size());
}

int sign(int v) { return (v > 0) - (v < 0); }

TEST(Collate, OrdersTexts) {
  struct Case {
    std::string a, b;
    int sign;
  } cases[] = {
      {"ABC", "ABD", -1},  {"b", "a", 1},           {"same", "same", 0},
      {"AB", "ABC", -1},   {"", "", 0},             {"AB", "AB   ", 0},
      {"AB  ", "AB", 0},   {std::string("AB\0Z", 4), "AB", 0},  // a NUL ends the text
      {"AB", "AB\t", 0},   {"AB", "AB !", -1},       {"\xe9", "z", 1},  // unsigned bytes
      {"Ab", "AB", 1},
  };
  // Only the sign counts for the table. Trailing blanks don't matter: "AB" equals "AB   ", but "AB
  // !" is greater, as '!' (0x21) lies above the blank (0x20).
  for (const auto& c : cases) EXPECT_EQ(sign(cmp(c.a, c.b)), c.sign) << c.a << " / " << c.b;
  EXPECT_EQ(cmp("ABC", "ABD"), 'C' - 'D');
}

TEST(Collate, LengthsUpToTheNul) {
  const unsigned char a[] = "AB", b[] = "AB  ";
  EXPECT_EQ(kor::coll_cmp(a, kor::COLL_TO_NUL, b, kor::COLL_TO_NUL), 0);
  EXPECT_LT(kor::coll_cmp(a, kor::COLL_TO_NUL, reinterpret_cast<const unsigned char *>("ABC"), 3), 0);
}

TEST(Collate, KeysAndCharacters) {
  const unsigned char ab[] = "AB", ab_lower[] = "Ab";
  EXPECT_LT(kor::key_cmp(ab, ab_lower, 2, 2), 0);  // 'B' 0x42 below 'b' 0x62
  EXPECT_EQ(kor::key_cmp(ab, ab_lower, 2, 2), 'B' - 'b');
  EXPECT_EQ(kor::key_cmp(ab, ab_lower, 1, 1), 0);
  const unsigned char hi[] = {0xFF}, lo[] = {0x01};
  EXPECT_GT(kor::key_cmp(hi, lo, 1, 0x4020), 0);
  // Characters compare as unsigned: 255 - 1 = 254. Read as signed char, 0xFF would be -1 and sort
  // below 0x01.
  EXPECT_EQ(kor::coll_char_cmp(0xFF, 0x01), 254);
  unsigned char s[] = "Text";
  // The mapping works in place, hence the writable array; with no table the bytes stay as they
  // are.
  kor::coll_map_str(s, 4);
  EXPECT_STREQ(reinterpret_cast<char *>(s), "Text");
  EXPECT_FALSE(kor::collation_on());
  // Switching off a collation that is not on is allowed and changes nothing.
  kor::coll_off();
  EXPECT_FALSE(kor::collation_on());
}

}  // namespace
