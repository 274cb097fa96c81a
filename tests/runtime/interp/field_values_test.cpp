// The executor's loads and stores by codec against the general storage
// conversions: for every binary size and the zoned, float and sortable
// kinds, with and without sign and decimals, over values near the
// rounding fraction, near the limits, beyond them, negative and not
// finite, the bytes stored, the values read and the overflow reports are
// the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "runtime/interp/exec/field_values.h"

namespace {

using kor::FieldInfo;

FieldInfo field_of(kor::type_word t) {
  FieldInfo f;
  f.type = t;
  f.elem_size = static_cast<uint32_t>(kor::value_size(t));
  f.letter = 'N';
  kor::set_field_codec(f);
  return f;
}

std::vector<kor::type_word> binary_types() {
  std::vector<kor::type_word> types;
  for (int digits : {1, 4, 5, 8, 9, 13, 14, 18})
    for (int decimals : {0, 2, 5})
      for (bool sign : {false, true})
        if (decimals < digits)
          types.push_back(kor::make_type_word(kor::TW_BINARY, sign, digits - decimals, decimals));
  types.push_back(kor::TW_DATE);
  types.push_back(kor::TW_SECONDS);
  return types;
}

// Zoned, float and sortable type words of several sizes.
std::vector<kor::type_word> decimal_types() {
  std::vector<kor::type_word> types;
  for (kor::type_word kind : {kor::TW_ZONED, kor::TW_SORTABLE})
    for (int digits : {1, 3, 6, 9, 15, 18})
      for (int decimals : {0, 1, 4})
        for (bool sign : {false, true})
          if (decimals < digits) types.push_back(kor::make_type_word(kind, sign, digits - decimals, decimals));
  for (int digits : {4, 6, 7, 15}) types.push_back(kor::make_type_word(kor::TW_FLOAT, true, digits, 2));
  return types;
}

// The magnitude where the type's storage ends.
double limit_of(kor::type_word t) {
  int bytes = kor::value_size(t);
  switch (kor::tw_format(t)) {
    case kor::TW_ZONED: return kor::power_of_ten(bytes);
    case kor::TW_SORTABLE: return kor::power_of_ten(2 * (bytes - 1)) * kor::power_of_ten(kor::tw_decimals(t));
    case kor::TW_FLOAT: return bytes == 4 ? 3.4028234663852886e38 : 1e300;
    default: return std::ldexp(1.0, 8 * bytes);
  }
}

std::vector<double> values_for(kor::type_word t, std::mt19937& rng) {
  double limit = limit_of(t);
  double scale = kor::power_of_ten(kor::tw_decimals(t));
  std::vector<double> v = {0.0, -0.0, 1.0, -1.0, 0.49999998, 0.49999997, 2.5, -2.5,
                           limit / scale, limit / 2 / scale, (limit / 2 - 1) / scale,
                           (limit - 1) / scale, (limit - 1.5) / scale, (limit - 2.6) / scale,
                           -(limit / 2) / scale, 1e300, -1e300,
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 200; ++i) v.push_back(unit(rng) * limit / scale * (i % 2 ? 1.0 : 1e-6));
  for (int i = 0; i < 50; ++i) v.push_back(std::floor(unit(rng) * 1e6) / scale + 0.49999998 / scale);
  return v;
}

int overflows = 0;
void count_overflow(double) { ++overflows; }

// Stores and loads of field f through the codec against the general
// conversions, for each value.
void expect_same_as_general(const FieldInfo& f, const std::vector<double>& values) {
  kor::type_word t = f.type;
  for (double v : values) {
    unsigned char general[32], inline_bytes[32];  // room for the longest zoned field
    std::memset(general, 0xAA, sizeof general);
    std::memset(inline_bytes, 0xAA, sizeof inline_bytes);
    overflows = 0;
    kor::dbl_to_fld(&v, t, general);
    int general_overflows = overflows;
    overflows = 0;
    kor::eval_stack().top = -1;
    kor::push_number(v);
    kor::pop_field_value(inline_bytes, f);
    EXPECT_EQ(std::memcmp(general, inline_bytes, sizeof general), 0) << std::hex << t << " " << v;
    EXPECT_EQ(overflows, general_overflows) << std::hex << t << " " << v;
    EXPECT_EQ(kor::stack_depth(), 0);
    double read = 0;
    kor::fld_to_dbl(general, t, &read);
    if (std::isnan(read)) continue;
    EXPECT_EQ(kor::load_number(general, f), read) << std::hex << t << " " << v;
    kor::push_field_value(general, f);
    ASSERT_EQ(kor::stack_depth(), 1);
    EXPECT_EQ(kor::stack_top_item().num, read);
    EXPECT_EQ(kor::stack_top_item().letter, 'N');
    kor::stack_clear();
  }
}

// Every type word of the list has a codec of its own that agrees with
// the general conversions.
void expect_codecs_agree(const std::vector<kor::type_word>& types, unsigned seed) {
  std::mt19937 rng(seed);
  kor::store_overflow_hook old = kor::set_store_overflow_hook(count_overflow);
  for (kor::type_word t : types) {
    FieldInfo f = field_of(t);
    ASSERT_NE(f.codec, kor::FieldCodec::general) << std::hex << t;
    expect_same_as_general(f, values_for(t, rng));
  }
  kor::set_store_overflow_hook(old);
}

TEST(FieldValues, BinaryStoresAndLoadsMatchTheStorageConversions) {
  for (kor::type_word t : binary_types()) EXPECT_EQ(field_of(t).codec, kor::FieldCodec::binary);
  expect_codecs_agree(binary_types(), 7);
}

TEST(FieldValues, DecimalStoresAndLoadsMatchTheStorageConversions) {
  expect_codecs_agree(decimal_types(), 11);
}

TEST(FieldValues, AlphaFieldsAndShortElementsKeepTheGeneralConversions) {
  EXPECT_EQ(field_of(12).codec, kor::FieldCodec::general);
  const kor::type_word numeric[] = {kor::make_type_word(kor::TW_BINARY, true, 9, 0),
                                    kor::make_type_word(kor::TW_ZONED, true, 5, 2),
                                    kor::make_type_word(kor::TW_FLOAT, false, 10, 2),
                                    kor::make_type_word(kor::TW_SORTABLE, true, 6, 1)};
  for (kor::type_word t : numeric) {
    FieldInfo shorter = field_of(t);
    shorter.elem_size = 1;  // a broken table: the element cannot hold the value
    kor::set_field_codec(shorter);
    EXPECT_EQ(shorter.codec, kor::FieldCodec::general) << std::hex << t;
  }
}

}  // namespace
