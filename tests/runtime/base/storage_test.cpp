// Storage formats: the byte images of every numeric format, reading them
// back, high and low values, filling by type, and the sortable format's
// byte order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "runtime/base/values/storage.h"

using namespace kor;

// Checks that numbers turn into the exact bytes of the binary, zoned, sortable and float formats
// and come back from them. The tables feed store() and load(), which wrap the two conversion
// functions, and hex() makes the images readable when a comparison fails. Further tables cover the
// highest and lowest value a field can hold and the filling of repeated fields. The last two tests
// use random values with fixed seeds: one checks that sortable images order under memcmp as their
// values do, the other that values survive a round trip. The tests share only constants and
// helpers, so they can run in any order.
static std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

// The loop variable must be unsigned: a negative char would be widened and print as FFFFFFFE
// instead of FE. The buffer holds two digits, a blank and the NUL.
static std::string hex(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

// Sizes the image by its type word and fills it with 0x55 first, so a byte that the conversion
// leaves alone shows in the comparison.
static std::string store(double v, type_word t) {
  std::string out(value_size(t), '\x55');
  dbl_to_fld(&v, t, out.data());
  return out;
}

// Starts from -999, so a conversion that stores nothing cannot pass for a zero.
static double load(const std::string& image, type_word t) {
  double d = -999;
  fld_to_dbl(image.data(), t, &d);
  return d;
}

static const type_word BIN2S = make_type_word(TW_BINARY, true, 4, 0);
static const type_word BIN2U = make_type_word(TW_BINARY, false, 4, 0);
// Five digits take three bytes of two digits each, and the lead byte makes four.
static const type_word SORT4 = make_type_word(TW_SORTABLE, false, 5, 0);
static const type_word SORT4S = make_type_word(TW_SORTABLE, true, 5, 0);
static const type_word ZON3S = make_type_word(TW_ZONED, true, 3, 0);

struct StoreCase {
  const char *what;
  double value;
  type_word tw;
  std::string image;
};

// A sortable image starts with 0xC0 plus the number of digit pairs before the decimal point, then
// holds one pair per byte: 123 is the pairs 1 and 23, so C2 01 17 00. A negative number is
// inverted to sort below the others: the lead byte is taken from 0xFF and the pairs from 99, which
// makes -123 the bytes 3D 62 4C 63. A number with more integer pairs than the field has bytes for
// stores zero, also when only rounding carried it that far, as with 9999.999.
TEST(Storage, StoredImages) {
  // Binary and zoned values are scaled by the decimals, rounded, and cut to the low end that fits:
  // 70000 is 0x11170, of which two bytes keep 11 70. Rounding also lifts a value a hair short of a
  // half: 0.00499999985 scales to 0.499999985 and stores 1, while 0.004999999 scales to 0.4999999
  // and stores 0. An unsigned field stores the magnitude of a negative number.
  const StoreCase cases[] = {
      {"binary 12.345 at 2 decimals rounds", 12.345, make_type_word(TW_BINARY, false, 2, 2),
       bytes({0x04, 0xD3})},
      {"binary 0.004999999 at 2 decimals", 0.004999999, make_type_word(TW_BINARY, false, 2, 2),
       bytes({0, 0})},
      {"binary 0.00499999985 at 2 decimals", 0.00499999985,
       make_type_word(TW_BINARY, false, 2, 2), bytes({0, 1})},
      {"binary -2 signed", -2, BIN2S, bytes({0xFF, 0xFE})},
      {"binary -2 unsigned stores the magnitude", -2, BIN2U, bytes({0, 2})},
      {"binary keeps the low bytes", 70000, BIN2U, bytes({0x11, 0x70})},
      {"binary 6 bytes", -1, make_type_word(TW_BINARY, true, 13, 0),
       bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"binary 8 bytes", 1e15, make_type_word(TW_BINARY, true, 16, 0),
       bytes({0x00, 0x03, 0x8D, 0x7E, 0xA4, 0xC6, 0x80, 0x00})},
      {"binary 2^64 is zero", 18446744073709551616.0, make_type_word(TW_BINARY, false, 19, 0),
       bytes({0, 0, 0, 0, 0, 0, 0, 0})},
      {"binary NaN is zero", NAN, BIN2S, bytes({0, 0})},
      {"zoned -5 signed", -5, ZON3S, "00\xF5"},
      {"zoned -5 unsigned", -5, make_type_word(TW_ZONED, false, 3, 0), "005"},
      {"zoned keeps the low digits", 12345, ZON3S, "345"},
      {"zoned decimals", 3.14159, make_type_word(TW_ZONED, false, 2, 3), "03142"},
      {"zoned 20 digits", 12345678901234567890.0, make_type_word(TW_ZONED, false, 20, 0),
       "12345678901234567168"},
      {"zoned -0.001 stores zero", -0.001, ZON3S, "000"},
      {"zoned infinity stores zero", INFINITY, ZON3S, "000"},
      {"sortable 123", 123, SORT4, bytes({0xC2, 0x01, 0x17, 0x00})},
      {"sortable 1203", 1203, SORT4, bytes({0xC2, 0x0C, 0x03, 0x00})},
      {"sortable -123", -123, SORT4S, bytes({0x3D, 0x62, 0x4C, 0x63})},
      {"sortable -123 unsigned", -123, SORT4, bytes({0xC2, 0x01, 0x17, 0x00})},
      {"sortable 0", 0, SORT4, bytes({0xC0, 0, 0, 0})},
      {"sortable 0.5", 0.5, SORT4, bytes({0xC0, 50, 0, 0})},
      {"sortable fraction pairs", 123.456, SORT4, bytes({0xC2, 1, 23, 46})},
      {"sortable all pairs integer", 123456, SORT4, bytes({0xC3, 12, 34, 56})},
      {"sortable too large is zero", 1234567, SORT4, bytes({0xC0, 0, 0, 0})},
      {"sortable round carries", 99.999, make_type_word(TW_SORTABLE, false, 2, 2),
       bytes({0xC2, 1, 0})},
      {"sortable carry past the field is zero", 9999.999, make_type_word(TW_SORTABLE, false, 4, 0),
       bytes({0xC0, 0, 0})},
      {"sortable -0.001 stores zero", -0.0000001, SORT4S, bytes({0xC0, 0, 0, 0})},
      {"float double", 1.5, make_type_word(TW_FLOAT, true, 10, 2),
       bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
      {"float single", 1.5, make_type_word(TW_FLOAT, true, 4, 2), bytes({0, 0, 0xC0, 0x3F})},
      {"float -0 is zero", -0.0, make_type_word(TW_FLOAT, true, 4, 2), bytes({0, 0, 0, 0})},
  };
  for (const StoreCase& c : cases)
    EXPECT_EQ(hex(store(c.value, c.tw)), hex(c.image)) << c.what;
}

struct LoadCase {
  const char *what;
  std::string image;
  type_word tw;
  double value;
};

// The type word decides how a sign is read: FF FE is -2 when signed and 65534 when unsigned, but
// eight-byte binaries are read as signed either way. Signed zoned fields accept a leading '-' as
// well as a sign in the last digit, so "12\xF3" is -123; an unsigned field takes the same byte as
// a plain 3.
TEST(Storage, ReadImages) {
  const LoadCase cases[] = {
      {"FF FE signed", bytes({0xFF, 0xFE}), BIN2S, -2},
      {"FF FE unsigned", bytes({0xFF, 0xFE}), BIN2U, 65534},
      {"4 bytes unsigned", bytes({0xFF, 0xFF, 0xFF, 0xFF}), TW_SECONDS, 4294967295.0},
      {"6 bytes signed", bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}),
       make_type_word(TW_BINARY, true, 12, 0), -2},
      {"6 bytes unsigned", bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}),
       make_type_word(TW_BINARY, false, 12, 0), 281474976710654.0},
      {"8 bytes always signed", bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
       make_type_word(TW_BINARY, false, 18, 0), -1},
      {"binary decimals", bytes({0x04, 0xD3}), make_type_word(TW_BINARY, false, 2, 2), 12.35},
      {"zoned -05", "-05", ZON3S, -5},
      {"zoned overpunch", "12\xF3", ZON3S, -123},
      {"zoned overpunch unsigned", "12\xF3", make_type_word(TW_ZONED, false, 3, 0), 123},
      {"zoned lone minus", "-", make_type_word(TW_ZONED, true, 1, 0), 0},
      {"zoned 20 digits", "12345678901234567890", make_type_word(TW_ZONED, false, 20, 0),
       12345678901234567890.0},
      {"sortable 123", bytes({0xC2, 0x01, 0x17, 0x00}), SORT4, 123},
      {"sortable -123", bytes({0x3D, 0x62, 0x4C, 0x63}), SORT4S, -123},
      {"sortable 123.46", bytes({0xC2, 1, 23, 46}), SORT4, 123.46},
      {"sortable 0.5", bytes({0xC0, 50, 0, 0}), SORT4, 0.5},
      {"float single", bytes({0, 0, 0xC0, 0x3F}), make_type_word(TW_FLOAT, true, 4, 2), 1.5},
  };
  for (const LoadCase& c : cases) EXPECT_DOUBLE_EQ(load(c.image, c.tw), c.value) << c.what;
}

// An alpha type word is only a length, so both directions leave their destination alone. A caller
// that reads such a field keeps the value its variable had before.
TEST(Storage, AlphaTypeWordsConvertNothing) {
  char buf[4] = {'a', 'b', 'c', 'd'};
  double v = 7;
  dbl_to_fld(&v, 4, buf);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  fld_to_dbl(buf, 4, &v);
  EXPECT_EQ(v, 7);
}

// dbl_to_cval and cval_to_dbl use the machine's own byte order, and the expected 34 12 assumes a
// little-endian host. dbl_to_fld writes the high byte first, and key_to_dbl reads that same order
// back.
TEST(Storage, HostOrderBinary) {
  unsigned char b[4];
  double v = 0x1234;
  dbl_to_cval(&v, BIN2U, b);
  EXPECT_EQ(b[0], 0x34);
  EXPECT_EQ(b[1], 0x12);
  int32_t host = -70000;
  std::memcpy(b, &host, 4);
  cval_to_dbl(b, make_type_word(TW_BINARY, true, 8, 0), &v);
  EXPECT_EQ(v, -70000);
  dbl_to_fld(&v, make_type_word(TW_BINARY, true, 8, 0), b);
  EXPECT_EQ(hex(std::string(reinterpret_cast<char *>(b), 4)), "FF FE EE 90 ");
  key_to_dbl(b, make_type_word(TW_BINARY, true, 8, 0), &v);
  EXPECT_EQ(v, -70000);
}

struct LimitCase {
  const char *what;
  type_word tw;
  char letter;
  std::string high, low;
};

// The limits are nines for the field's digits, with exceptions. Binary fields count at least four
// digits, so two digits give 9999, or 27 0F. No more than 18 nines are used, so a 20-digit zoned
// field starts with "00". Dates and times take all FF bytes instead. The low value is the negated
// high one in signed fields and zero in unsigned ones: for sortable 5.0 the high C3 9 99 99 turns
// into 3C 90 0 0.
TEST(Storage, HighAndLowValues) {
  std::string nines18(18, '9');
  const LimitCase cases[] = {
      {"binary 2 digits counts 4", make_type_word(TW_BINARY, true, 2, 0), 'N',
       bytes({0x27, 0x0F}), bytes({0xD8, 0xF1})},
      {"binary unsigned", make_type_word(TW_BINARY, false, 5, 0), 'N',
       bytes({0x00, 0x01, 0x86, 0x9F}), bytes({0, 0, 0, 0})},
      {"binary 18 digits exact", make_type_word(TW_BINARY, true, 18, 0), 'N',
       bytes({0x0D, 0xE0, 0xB6, 0xB3, 0xA7, 0x63, 0xFF, 0xFF}),
       bytes({0xF2, 0x1F, 0x49, 0x4C, 0x58, 0x9C, 0x00, 0x01})},
      {"binary 20 digits caps at 18", make_type_word(TW_BINARY, false, 20, 0), 'N',
       bytes({0x0D, 0xE0, 0xB6, 0xB3, 0xA7, 0x63, 0xFF, 0xFF}), std::string(8, '\0')},
      {"date", TW_DATE, 'D', bytes({0xFF, 0xFF}), bytes({0, 0})},
      {"date-time", TW_SECONDS, 'J', bytes({0xFF, 0xFF, 0xFF, 0xFF}), bytes({0, 0, 0, 0})},
      {"time", TW_SECONDS, 'T', bytes({0xFF, 0xFF, 0xFF, 0xFF}), bytes({0, 0, 0, 0})},
      {"zoned 3.1 signed", make_type_word(TW_ZONED, true, 2, 1), 'Z', "999", "99\xF9"},
      {"zoned 18 digits", make_type_word(TW_ZONED, true, 16, 2), 'Z', nines18,
       nines18.substr(0, 17) + "\xF9"},
      {"zoned 20 digits", make_type_word(TW_ZONED, false, 20, 0), 'Z', "00" + nines18,
       std::string(20, '0')},
      {"sortable 5.0", SORT4S, 'P', bytes({0xC3, 9, 99, 99}), bytes({0x3C, 90, 0, 0})},
      {"sortable 2.2", make_type_word(TW_SORTABLE, true, 2, 2), 'P', bytes({0xC1, 99, 99}),
       bytes({0x3E, 0, 0})},
      {"sortable 17.1", make_type_word(TW_SORTABLE, true, 17, 1), 'P',
       bytes({0xC9, 9, 99, 99, 99, 99, 99, 99, 99, 99, 90}),
       bytes({0x36, 90, 0, 0, 0, 0, 0, 0, 0, 0, 9})},
      {"sortable 0.20", make_type_word(TW_SORTABLE, false, 0, 20), 'P',
       bytes({0xC0, 0, 99, 99, 99, 99, 99, 99, 99, 99, 99}), bytes({0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"float 4 digits", make_type_word(TW_FLOAT, true, 3, 1), 'F',
       bytes({0x9A, 0xF9, 0x79, 0x44}), bytes({0x9A, 0xF9, 0x79, 0xC4})},
      {"alpha", 4, 'A', "\xFF\xFF\xFF\xFF", std::string(4, '\0')},
  };
  for (const LimitCase& c : cases) {
    std::string hi(value_size(c.tw), '\x55'), lo(value_size(c.tw), '\x55');
    high_value(hi.data(), c.tw, c.letter);
    low_value(lo.data(), c.tw);
    EXPECT_EQ(hex(hi), hex(c.high)) << c.what;
    EXPECT_EQ(hex(lo), hex(c.low)) << c.what;
  }
  // The limits read back as the numbers they stand for.
  EXPECT_EQ(load("99\xF9", make_type_word(TW_ZONED, true, 2, 1)), -99.9);
  // The limit exceeds the two digits declared, because it fills the two bytes with four nines.
  EXPECT_EQ(load(bytes({0x27, 0x0F}), make_type_word(TW_BINARY, true, 2, 0)), 9999);
}

// The last argument is the number of occurrences: five zoned digits three times fill 15 bytes, and
// the 'x' in the sixteenth shows that the fill stops there. The calls share one buffer, so later
// expectations include bytes left by earlier fills, such as the '0' after the three blanks.
TEST(Storage, FillByType) {
  char buf[16];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(fill_by_type(buf, make_type_word(TW_ZONED, false, 5, 0), 'Z', 3), 1);
  EXPECT_EQ(std::string(buf, 16), std::string(15, '0') + "x");
  EXPECT_EQ(fill_by_type(buf, 3, 'A', 0), 1);  // at least one occurrence
  EXPECT_EQ(std::string(buf, 4), "   0");
  EXPECT_EQ(fill_by_type(buf, make_type_word(TW_FLOAT, false, 9, 0), 'F', 1), 1);
  double d = -1;
  fld_to_dbl(buf, make_type_word(TW_FLOAT, false, 9, 0), &d);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(fill_by_type(buf, 3, 'S', 2), 0);
  // The zero double before this call left NULs in the first eight bytes, and the ninth is still a
  // '0' from the first fill, so the order of the calls matters here.
  EXPECT_EQ(std::string(buf, 9), std::string(8, '\0') + "0");
}

// Random values of every sortable size, with no more digits than the
// field holds: their images order with memcmp as the values order, and
// read back as the values.
TEST(Storage, SortableImagesOrderAsValues) {
  // The fixed seed repeats the same sequence on later runs, so a failure can be reproduced.
  std::mt19937_64 rng(20261216);
  for (int ints = 0; ints <= 31; ++ints) {
    for (int decs = 0; decs <= 31; ++decs) {
      // A field with no digits at all is not tried.
      if (ints + decs == 0) continue;
      type_word t = make_type_word(TW_SORTABLE, true, ints, decs);
      int size = value_size(t);
      // At most 15 significant digits, so that every value is exact.
      int idig = std::min(ints, 15), ddig = std::min(decs, 15 - idig);
      std::vector<std::pair<double, std::string>> v;
      for (int i = 0; i < 40; ++i) {
        // Draws the number of digits first and then a value below that power of ten. A single draw
        // over the whole range would almost never give short numbers, and so few different lead
        // bytes.
        int di = std::uniform_int_distribution<int>(0, idig)(rng);
        int dd = std::uniform_int_distribution<int>(0, ddig)(rng);
        double ipart = std::floor(std::uniform_real_distribution<double>(0, 1)(rng) *
                                  std::pow(10.0, di));
        double fpart = std::floor(std::uniform_real_distribution<double>(0, 1)(rng) *
                                  std::pow(10.0, dd));
        double x = ipart + fpart / std::pow(10.0, dd);
        if (rng() & 1) x = -x;
        // The first three values are fixed: zero, the largest integer part and its negative, so 0,
        // 999 and -999 for three digits. Without integer digits all three are zero.
        if (i < 3) x = i == 0 ? 0 : i == 1 ? std::pow(10.0, idig) - 1 : -(std::pow(10.0, idig) - 1);
        std::string img = store(x, t);
        ASSERT_EQ(static_cast<int>(img.size()), size);
        double back = load(img, t);
        // The allowed error grows with the value, as a double's own precision does, but does not
        // fall below 1e-9.
        ASSERT_NEAR(back, x, std::max(1e-9, std::fabs(x) * 1e-14))
            << ints << "." << decs << " " << x << " " << hex(img);
        // Keeps the value read back rather than x, so that the order is judged by what the image
        // really holds.
        v.push_back({back, img});
      }
      // Compares all ordered pairs, an entry with itself included, so equal values must also have
      // equal images.
      for (auto& a : v)
        for (auto& b : v) {
          int m = std::memcmp(a.second.data(), b.second.data(), size);
          int c = a.first < b.first ? -1 : a.first > b.first ? 1 : 0;
          // memcmp promises only the sign of its result, so it is reduced to -1, 0 or 1 before the
          // comparison.
          ASSERT_EQ(m < 0 ? -1 : m > 0 ? 1 : 0, c)
              << ints << "." << decs << ": " << a.first << " vs " << b.first;
        }
    }
  }
}

// Binary and zoned fields give back what was stored, at their decimals.
TEST(Storage, RoundTripsAtTheFieldsPrecision) {
  std::mt19937_64 rng(7);
  for (type_word kind : {TW_BINARY, TW_ZONED, TW_SORTABLE}) {
    for (int ints = 1; ints <= 12; ++ints)
      for (int decs = 0; decs <= 3; ++decs) {
        type_word t = make_type_word(kind, true, ints, decs);
        for (int i = 0; i < 50; ++i) {
          double scale = std::pow(10.0, decs);
          // Draws a whole number first and divides it by the scale afterwards, so x has no more
          // decimals than the field and storing it loses nothing. With two integer digits and one
          // decimal, a draw of 0.4567 gives 456 and then 45.6.
          double m = std::trunc(std::uniform_real_distribution<double>(-1, 1)(rng) *
                                std::pow(10.0, ints + decs));
          double x = m / scale;
          EXPECT_NEAR(load(store(x, t), t), x, 1e-9) << std::hex << t << " " << x;
        }
      }
  }
}
