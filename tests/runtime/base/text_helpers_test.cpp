// Byte and text helpers.
#include "runtime/base/text/text_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Pins down the byte and text helpers at their edges: NULs inside the data, signed characters,
// buffers without room and dots in directory names. The tests work on local data only and do not
// depend on one another.
TEST(TextHelpers, Compare) {
  EXPECT_EQ(kor::byte_cmp("abc", "abd", 3), 'c' - 'd');
  EXPECT_EQ(kor::byte_cmp("\xff", "\x01", 1), 0xfe);  // bytes compare unsigned
  EXPECT_EQ(kor::byte_cmp("ab\0x", "ab\0y", 3), 0);     // n bytes, NULs included
  EXPECT_EQ(kor::str_ncmp_diff("abc", "abd", 2), 0);
  EXPECT_EQ(kor::str_ncmp_diff("ab\0x", "ab\0y", 4), 0);  // stops after the NUL
  EXPECT_EQ(kor::str_ncmp_diff("\xff", "\x01", 1), -1 - 1);  // signed characters
  EXPECT_EQ(kor::str_ncmp_diff("ab", "abc", 5), -'c');
}

TEST(TextHelpers, AppendWithinSize) {
  char buf[8] = "abc";
  EXPECT_EQ(kor::append_str(buf, "de", sizeof buf), 5u);
  EXPECT_STREQ(buf, "abcde");
  // Eight bytes hold seven characters and the NUL, so "hij" is cut off; the result is the length
  // reached.
  EXPECT_EQ(kor::append_str(buf, "fghij", sizeof buf), 7u);
  EXPECT_STREQ(buf, "abcdefg");
  char full[4] = {'w', 'x', 'y', 'z'};  // no NUL: left alone
  EXPECT_EQ(kor::append_str(full, "q", sizeof full), 4u);
  EXPECT_EQ(std::string(full, 4), "wxyz");
}

TEST(TextHelpers, TrimRight) {
  char s[] = "name \t\r\n  ";
  kor::trim_right_nul(s);
  EXPECT_STREQ(s, "name");
  // This byte was the tab: the trimmed characters are overwritten with NULs, not just cut off at
  // the first one.
  EXPECT_EQ(s[5], '\0');
  std::string t = "  x \x01";
  kor::trim_right_nul(t);
  EXPECT_EQ(t, "  x");
}

TEST(TextHelpers, NumText) {
  EXPECT_STREQ(kor::num_text(0).c_str(), "0");
  EXPECT_STREQ(kor::num_text(18446744073709551615ULL).c_str(), "18446744073709551615");
  EXPECT_EQ(kor::num_text_width(42, 5).view(), "   42");
  EXPECT_EQ(kor::num_text_width(123456, 3).view(), "123456");
  // A width beyond 63 is reduced to 63, while a width too small for the number does not cut it.
  EXPECT_EQ(kor::num_text_width(7, 1000).view().size(), 63u);
  // Each result is its own: no shared buffer.
  kor::NumText a = kor::num_text(1), b = kor::num_text(2);
  EXPECT_STREQ(a.c_str(), "1");
  EXPECT_STREQ(b.c_str(), "2");
}

TEST(TextHelpers, ShiftRight) {
  char buf[] = "ab....";
  // Copies the first two characters to the end of the six-byte field and leaves the others alone.
  kor::shift_right(buf, 2, 6);
  EXPECT_STREQ(buf, "ab..ab");
  char small[] = "abc";
  kor::shift_right(small, 3, 2);
  EXPECT_STREQ(small, "abc");
}

TEST(TextHelpers, Extensions) {
  std::string p = "dir.v2/prog.spl";
  kor::set_ext(p, ".op6");
  EXPECT_EQ(p, "dir.v2/prog.op6");
  p = "dir.v2/prog";
  kor::strip_ext(p);
  // The dot belongs to the directory, so there is no extension to remove.
  EXPECT_EQ(p, "dir.v2/prog");
  p = "a\\b.c\\name.x.y";
  kor::strip_ext(p);
  EXPECT_EQ(p, "a\\b.c\\name.x");
  p = "report";
  kor::set_ext(p, ".enq");
  EXPECT_EQ(p, "report.enq");
}

}  // namespace
