// Numeric helpers every value passes through: the rounding rule, the
// rounded conversions of doubles to 32-bit integers, powers of ten and the
// big-endian byte helpers used for record buffers and operations tables.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kor {

// A fraction of this much or more rounds a magnitude up.
inline constexpr double kRoundUpFraction = 0.49999998;

// Numbers whose difference lies within this much compare equal.
inline constexpr double kCompareEpsilon = 2e-8;

// The rounding rule: split the magnitude into integer part and fraction,
// add 1 to the integer part when the fraction is 0.49999998 or more, and
// restore the sign.  The result is a whole number held in a double
// (NaN gives 0, infinities stay as they are).
double round_rule(double v);

// The rounded magnitude of v as a 64-bit unsigned integer; 0 when the
// rounded magnitude is below 1, not a number, or 2^64 or more.
uint64_t round_to_u64(double v);

// Signed 32-bit, rounded by the rule; 0 when the rounded magnitude
// exceeds 2147483647.
int32_t dbl_to_long(double v);

// Unsigned 32-bit of the magnitude, rounded by the rule; 0 when the
// rounded magnitude exceeds 4294967295.
uint32_t dbl_to_ulong(double v);

// 10^|n| as a double: 10^0..10^8 from a table, larger exponents by
// further multiplication by 10.
double power_of_ten(int n);

// Big-endian integers in byte buffers.  get_be16 sign-extends from the
// first byte; get_ube16 and get_be24 read unsigned.
int16_t get_be16(const unsigned char *p);
uint16_t get_ube16(const unsigned char *p);
void put_be16(unsigned char *p, uint16_t v);
uint32_t get_be24(const unsigned char *p);
void put_be24(unsigned char *p, uint32_t v);
int32_t get_be32(const unsigned char *p);
void put_be32(unsigned char *p, uint32_t v);

// The low n bytes (1..8) of v, most significant first, and back.
uint64_t get_be_n(const unsigned char *p, int n);
void put_be_n(unsigned char *p, uint64_t v, int n);

}  // namespace kor
