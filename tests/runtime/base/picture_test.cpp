// scan_picture: masks, type words, widths and malformed pictures.
#include "runtime/base/edit/picture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tests feed picture texts to scan_picture and check what it returns and what it stores in a
// Picture: the mask, the type word, the width and the debit flag. Good pictures come from a table
// with each expected field, malformed ones from a plain list that must all give kPictureMalformed.
// The remaining tests cover reuse of a Picture, masks too long to store and text with a NUL
// inside.
struct PictureCase {
  const char *text;
  // 0 for plain digits or text, with at most a leading sign and one point; 1 once there is any
  // other editing, or a date or time.
  int result;
  const char *mask;
  // For numbers, the digits before the point are shifted left by 5 and the decimals added below:
  // "zzz,zz9.99-" has 6 and 2, plus 0x400 for its sign. The first of several floating signs or
  // currency marks is no digit, so "--9" counts 2.
  kor::type_word type;
  // Counts printed characters, not mask characters: "999cr" has a mask of 4 but a width of 5. For
  // "x(1024)" the type stops at 1023 while the width stays 1024.
  int width;
};

const PictureCase kGood[] = {
    {"zzz,zz9.99-", 1, "zzz,zz9.99-", 0x1000 | 0x400 | 6 << 5 | 2, 11},
    {"9(5)", 0, "99999", 0x1000 | 5 << 5, 5},
    {"9(5).99", 0, "99999.99", 0x1000 | 5 << 5 | 2, 8},
    {"9(02)", 0, "99", 0x1000 | 2 << 5, 2},
    {"-999", 0, "-999", 0x1400 | 3 << 5, 4},
    {"s999", 0, "-999", 0x1400 | 3 << 5, 4},
    {"999-", 1, "999-", 0x1400 | 3 << 5, 4},
    {"--9", 1, "--9", 0x1400 | 2 << 5, 3},
    {"-(3)9", 1, "---9", 0x1400 | 3 << 5, 4},
    {"(999)", 1, "(999)", 0x1400 | 3 << 5, 5},
    {"999cr", 1, "999c", 0x1400 | 3 << 5, 5},
    {"999dr", 1, "999d", 0x1400 | 3 << 5, 5},
    {"9.99", 0, "9.99", 0x1000 | 1 << 5 | 2, 4},
    {"9v99", 0, "9.99", 0x1000 | 1 << 5 | 2, 4},
    {"9t99", 0, "9t99", 0x1000 | 1 << 5 | 2, 4},
    {"zz9t99", 1, "zz9t99", 0x1000 | 3 << 5 | 2, 6},
    {"$$$,$$9.99", 1, "$$$,$$9.99", 0x1000 | 5 << 5 | 2, 10},
    {"$(3),$$9.99", 1, "$$$,$$9.99", 0x1000 | 5 << 5 | 2, 10},
    {"\xa3\xa3\xa3" "9", 1, "$$$9", 0x1000 | 3 << 5, 4},
    {"***,**9", 1, "***,**9", 0x1000 | 6 << 5, 7},
    {"b(3)9", 1, "bbb9", 0x1000 | 1 << 5, 4},
    {"99%", 1, "99%", 0x1000 | 2 << 5, 3},
    {"99/99", 1, "99/99", 0x1000 | 4 << 5, 5},
    {"9(18)", 0, "999999999999999999", 0x1000 | 18 << 5, 18},
    {"x(30)", 0, "", 30, 30},
    {"xxx", 0, "", 3, 3},
    {"x(1024)", 0, "", 1023, 1024},
    {"dd/mm/yyyy", 1, "D/M/y", 0x2080, 10},
    {"dd-mmm-yyyy", 1, "D-m-y", 0x2080, 11},
    {"yyyy.mm.dd", 1, "y.M.D", 0x2080, 10},
    {"mm/dd/yy", 1, "M/D/Y", 0x2080, 8},
    {"dd b mmm", 1, "D b m", 0x2080, 8},
    {"hh:mm am", 1, "h:I P", 0x2100, 8},
    {"hh:mm:ss", 1, "H:I:S", 0x2100, 8},
    {"hh.mm", 1, "H.I", 0x2100, 5},
    {"dd/mm/yy hh:mm", 1, "D/M/Y H:I", 0x2100, 14},
    {"hh:mm dd/mm/yy", 1, "H:I D/M/Y", 0x2100, 14},
    {"pm hh", 1, "P h", 0x2100, 5},
};

TEST(ScanPicture, GoodPictures) {
  for (const PictureCase& c : kGood) {
    kor::Picture pic;
    EXPECT_EQ(kor::scan_picture(c.text, pic), c.result) << c.text;
    EXPECT_EQ(std::string(pic.mask()), c.mask) << c.text;
    EXPECT_EQ(std::string(pic.mask_text), c.mask) << c.text;
    EXPECT_EQ(pic.type, c.type) << c.text << std::hex << " 0x" << pic.type;
    EXPECT_EQ(pic.width, c.width) << c.text;
  }
}

TEST(ScanPicture, DebitFlag) {
  kor::Picture pic;
  ASSERT_EQ(kor::scan_picture("zz9dr", pic), 1);
  EXPECT_TRUE(pic.debit);
  // The same Picture is scanned again, so the flag left by "dr" must be cleared.
  ASSERT_EQ(kor::scan_picture("zz9cr", pic), 1);
  EXPECT_FALSE(pic.debit);
}

TEST(ScanPicture, MalformedPictures) {
  // The limits lie just past good cases: 19 digits fail, also when split as 10 and 9, and so does
  // text of 1025. The huge counts must be refused, not wrap round to a small number.
  const char *bad[] = {
      "9(19)",      "9(10).9(9)", "99.9.9",  "9.9t9",   "yyy",     "y",        "yyyyy",
      "x(1025)",    "9()",        "9(0)",    "9(3",     "9(a)",    "",         "ddd",
      "dd/dd",      "mm/mm/mm",   "hh:hh",   "am pm",   "9dd",     "x9",       "xx-",
      "Z99",        "9)",         "9(3)(",   "(9)(",    "((9",     "9c",       "9d",
      "dd/mm/yy9",  "dd%",        "mmmm",    "mmm mm",  "h",       "a",        "q",
      "9(99999999999999999999)",  "x(99999999999)",    "hh:mm 9", "dd/mm v",
  };
  for (const char *text : bad) {
    kor::Picture pic;
    EXPECT_EQ(kor::scan_picture(text, pic), kor::kPictureMalformed) << '"' << text << '"';
  }
}

TEST(ScanPicture, LongMasksAreCut) {
  kor::Picture pic;
  ASSERT_EQ(kor::scan_picture("9(5)b(60)", pic), 1);
  EXPECT_EQ(pic.mask_len, kor::Picture::kMaxMask);
  EXPECT_EQ(std::string(pic.mask_text).size(), 49u);
  // Only the stored mask is cut: the width is still 5 + 60, and the type still has 5 digits.
  EXPECT_EQ(pic.width, 65);
  EXPECT_EQ(pic.type, 0x1000 | 5 << 5);
}

TEST(ScanPicture, PictureEndsAtNul) {
  kor::Picture pic;
  // The explicit length 6 keeps the NUL and "zz" in the string, so the scan itself has to stop at
  // the NUL.
  EXPECT_EQ(kor::scan_picture(std::string("999\0zz", 6), pic), 0);
  EXPECT_EQ(std::string(pic.mask()), "999");
}

}  // namespace
