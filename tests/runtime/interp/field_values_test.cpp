// The executor's inline loads and stores of binary fields against the
// general storage conversions: for every binary size, with and without
// sign and decimals, over values near the rounding fraction, near the
// limits, beyond them, negative and not finite, the bytes stored, the
// values read and the overflow reports are the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "runtime/interp/exec/field_values.h"

namespace {

using kor::FieldInfo;

FieldInfo binary_field(kor::type_word t) {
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

std::vector<double> values_for(kor::type_word t, std::mt19937& rng) {
  int bytes = kor::value_size(t);
  double limit = std::ldexp(1.0, 8 * bytes);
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

TEST(FieldValues, BinaryStoresAndLoadsMatchTheStorageConversions) {
  std::mt19937 rng(7);
  kor::store_overflow_hook old = kor::set_store_overflow_hook(count_overflow);
  for (kor::type_word t : binary_types()) {
    FieldInfo f = binary_field(t);
    ASSERT_EQ(f.codec, kor::FieldCodec::binary) << std::hex << t;
    for (double v : values_for(t, rng)) {
      unsigned char general[8], inline_bytes[8];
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
      EXPECT_EQ(kor::load_binary(general, f), read) << std::hex << t << " " << v;
      kor::push_field_value(general, f);
      ASSERT_EQ(kor::stack_depth(), 1);
      EXPECT_EQ(kor::stack_top_item().num, read);
      EXPECT_EQ(kor::stack_top_item().letter, 'N');
      kor::stack_clear();
    }
  }
  kor::set_store_overflow_hook(old);
}

TEST(FieldValues, OtherKindsAndShortElementsKeepTheGeneralConversions) {
  const kor::type_word general[] = {kor::make_type_word(kor::TW_ZONED, true, 5, 2),
                                    kor::make_type_word(kor::TW_FLOAT, false, 10, 2),
                                    kor::make_type_word(kor::TW_SORTABLE, true, 6, 1), 12};
  for (kor::type_word t : general) EXPECT_EQ(binary_field(t).codec, kor::FieldCodec::general);
  FieldInfo shorter = binary_field(kor::make_type_word(kor::TW_BINARY, true, 9, 0));
  shorter.elem_size = 2;  // a broken table: the element cannot hold 4 bytes
  kor::set_field_codec(shorter);
  EXPECT_EQ(shorter.codec, kor::FieldCodec::general);
}

}  // namespace
