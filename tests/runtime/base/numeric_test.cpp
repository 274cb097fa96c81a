// The rounding rule, rounded conversions, powers of ten, byte helpers and
// the storage sizes of type words.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/base/values/numeric.h"
#include "runtime/base/values/type_word.h"

using namespace kor;

// The rows close in on the fraction from which a value rounds away from zero. It is not exactly
// one half: 0.49999997 still gives 0, while 2.49999998 already gives 3. Negative values round by
// magnitude, so -2.5 gives -3.
TEST(Rounding, FractionThreshold) {
  struct { double in, out; } cases[] = {
      {2.4999999, 2}, {2.49999998, 3}, {2.5, 3}, {-2.5, -3}, {-2.4, -2},
      {0.49999997, 0}, {0.499999985, 1}, {7.0, 7}, {-0.2, -0.0}, {1e20, 1e20},
  };
  // EXPECT_EQ compares with ==, under which -0.0 equals 0.0, so the -0.2 row does not check the
  // sign of its zero.
  for (auto c : cases) EXPECT_EQ(round_rule(c.in), c.out) << c.in;
  EXPECT_EQ(round_rule(NAN), 0.0);
}

// A result outside the range gives 0, not the nearest limit. The range is symmetric: -2147483648
// would fit an int32_t but gives 0 too.
TEST(Rounding, DblToLong) {
  struct { double in; int32_t out; } cases[] = {
      {2.4999999, 2}, {-2.5, -3}, {3e9, 0}, {2147483647.0, 2147483647},
      {-2147483647.0, -2147483647}, {2147483647.6, 0}, {-2147483648.0, 0},
      {0.0, 0}, {NAN, 0}, {INFINITY, 0}, {-INFINITY, 0},
  };
  for (auto c : cases) EXPECT_EQ(dbl_to_long(c.in), c.out) << c.in;
}

// The sign is dropped, so -3.5 gives 4. 4294967295.5 would round to 2^32, which no longer fits,
// and gives 0.
TEST(Rounding, DblToUlong) {
  struct { double in; uint32_t out; } cases[] = {
      {4294967295.0, 4294967295u}, {4294967295.5, 0}, {-3.5, 4}, {3e9, 3000000000u},
      {0.49999998, 1}, {NAN, 0},
  };
  for (auto c : cases) EXPECT_EQ(dbl_to_ulong(c.in), c.out) << c.in;
}

TEST(Rounding, ToU64) {
  EXPECT_EQ(round_to_u64(0.6), 1u);
  EXPECT_EQ(round_to_u64(-12.5), 13u);
  EXPECT_EQ(round_to_u64(0.3), 0u);
  // This is 2^64, one past the largest uint64_t.
  EXPECT_EQ(round_to_u64(18446744073709551616.0), 0u);
  EXPECT_EQ(round_to_u64(9007199254740992.0), 9007199254740992u);
}

TEST(PowerOfTen, TableAndBeyond) {
  for (int n = 0; n <= 22; ++n) EXPECT_EQ(power_of_ten(n), std::pow(10.0, n)) << n;
  // The sign of the exponent is ignored: -3 gives 10^3.
  EXPECT_EQ(power_of_ten(-3), 1000.0);
  EXPECT_TRUE(std::isinf(power_of_ten(1 << 30)));
}

TEST(BigEndian, SixteenBits) {
  unsigned char b[2] = {0xFF, 0xFE};
  // The same two bytes read as 65534 unsigned and as 65534 - 65536 = -2 signed.
  EXPECT_EQ(get_be16(b), -2);
  EXPECT_EQ(get_ube16(b), 65534);
  put_be16(b, 0x1234);
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(b[1], 0x34);
}

TEST(BigEndian, TwentyFourAndThirtyTwoBits) {
  unsigned char b[8] = {};
  put_be24(b, 0x800123);
  EXPECT_EQ(b[0], 0x80);
  EXPECT_EQ(b[2], 0x23);
  // The 24-bit read does not extend the sign, although the top bit is set.
  EXPECT_EQ(get_be24(b), 0x800123u);
  put_be32(b, 0xFFFFFFFEu);
  EXPECT_EQ(get_be32(b), -2);
  put_be_n(b, 0x0102030405060708ull, 8);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[7], 8);
  // Starting at b + 2, the six bytes are 03 to 08.
  EXPECT_EQ(get_be_n(b + 2, 6), 0x030405060708ull);
}

// A non-numeric word such as 30 is its own size in bytes. A zoned number takes one byte a digit,
// so 5 + 2 digits take 7.
TEST(TypeWord, ValueSize) {
  struct { type_word tw; int size; } cases[] = {
      {0x2080, 2},
      {0x2100, 4},
      {make_type_word(TW_BINARY, false, 13, 0), 6},
      {make_type_word(TW_BINARY, false, 14, 0), 8},
      {make_type_word(TW_ZONED, false, 5, 2), 7},
      {make_type_word(TW_FLOAT, false, 5, 2), 8},
      {make_type_word(TW_FLOAT, true, 4, 2), 4},
      {make_type_word(TW_SORTABLE, false, 5, 2), 5},
      {make_type_word(TW_SORTABLE, true, 5, 0), 4},
      {30, 30},
      {TW_COMPUTED, 4},
  };
  for (auto c : cases) EXPECT_EQ(value_size(c.tw), c.size) << std::hex << c.tw;
}

TEST(TypeWord, Parts) {
  type_word t = make_type_word(TW_ZONED, true, 6, 2);
  EXPECT_EQ(t, 0x1000 | 0x400 | (6 << 5) | 2);
  EXPECT_TRUE(tw_numeric(t));
  EXPECT_TRUE(tw_signed(t));
  EXPECT_EQ(tw_int_digits(t), 6);
  EXPECT_EQ(tw_decimals(t), 2);
  EXPECT_EQ(tw_digits(t), 8);
  EXPECT_FALSE(tw_numeric(30));
}
