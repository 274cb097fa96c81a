// Key order of the record manager: every key type and width, descending
// segments, a two-segment key and duplicates, seen through Get Next and
// Get Previous.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/runtime/data/recman_fixture.h"
#include "tests/support/install.h"

namespace {

using namespace rm_test;

// One key layout and the values to try with it. Flags are segment flags, and ascending holds raw
// key images of exactly width bytes in index order. For a descending segment that puts the largest
// value first.
struct OrderCase {
  const char *name;
  uint8_t type;
  uint16_t width;
  uint16_t flags;
  std::vector<std::string> ascending;  // key values in the order Get Next returns them
};

// The values for width w as two's complement images, lowest first. The later conditions replace or
// extend the starting list, so width 8 gets the 4-byte list between the 64-bit limits, while width
// 6 gets its own list ending at the 48-bit limits. Width 1 doesn't fit here, since 32767 cut to
// one byte is 0xFF, the same image as -1.
std::vector<std::string> signed_values(uint16_t w) {
  std::vector<int64_t> v = {-2, -1, 0, 1, 32767};
  if (w >= 4) v = {INT32_MIN, -70000, -2, -1, 0, 1, 32767, 70000, INT32_MAX};
  if (w == 8) v.insert(v.begin(), INT64_MIN), v.push_back(INT64_MAX);
  if (w == 6) v = {-(int64_t(1) << 47), -70000, -2, -1, 0, 1, 32767, (int64_t(1) << 47) - 1};
  std::vector<std::string> out;
  for (int64_t x : v) out.push_back(le(uint64_t(x), w));
  return out;
}

// Pairs around the byte and sign limits expose a wrong comparison. 255 is stored as FF 00 and 256
// as 00 01, so comparing the bytes from the left would swap them. At width 2 a signed comparison
// would put 32768 before 0.
std::vector<std::string> unsigned_values(uint16_t w) {
  std::vector<uint64_t> v = {0, 1, 255, 256, 32767, 32768, 65535};
  if (w >= 4) v.push_back(0xFFFFFFFFu);
  if (w == 8) v.push_back(UINT64_MAX);
  std::vector<std::string> out;
  for (uint64_t x : v) out.push_back(le(x, w));
  return out;
}

// Builds the table that the main order test walks through. The lists must be strictly in key order
// without equal values, because their keys don't permit duplicates and a value's index serves as
// its record id.
std::vector<OrderCase> order_cases() {
  std::vector<OrderCase> cases;
  for (uint16_t w : {2, 4, 6, 8}) {
    cases.push_back({"signed", recman_type_integer, w, 0, signed_values(w)});
    auto d = signed_values(w);
    std::reverse(d.begin(), d.end());
    cases.push_back({"signed descending", recman_type_integer, w, recman_seg_descending, d});
    cases.push_back({"unsigned", recman_type_unsigned, w, 0, unsigned_values(w)});
  }
  cases.push_back({"signed 1 byte", recman_type_integer, 1, 0, signed_values(1)});
  // Replaces the list from signed_values, whose 32767 would collide with -1 in one byte.
  cases.back().ascending = {le(uint64_t(-128), 1), le(uint64_t(-2), 1), le(uint64_t(-1), 1), le(0, 1), le(1, 1),
                            le(127, 1)};
  cases.push_back({"float", recman_type_float, 4, 0,
                   {le_f32(-1e30f), le_f32(-2.0f), le_f32(-1.5f), le_f32(-0.25f), le_f32(0.0f), le_f32(1e-30f),
                    le_f32(2.0f), le_f32(1e30f)}});
  cases.push_back({"double", recman_type_float, 8, 0,
                   {le_f64(-1e300), le_f64(-1.5), le_f64(-1e-300), le_f64(0.0), le_f64(0.5), le_f64(2.0),
                    le_f64(1e300)}});
  cases.push_back({"double descending", recman_type_float, 8, recman_seg_descending,
                   {le_f64(2.0), le_f64(0.0), le_f64(-1.5)}});
  // The last value begins with byte FF, so it sorts after the letters only if bytes compare as
  // unsigned.
  cases.push_back({"string", recman_type_string, 3, 0, {"   ", "A  ", "AB ", "ABC", "ABD", "B  ", "a  ", "\xff\x01 "}});
  cases.push_back({"string descending", recman_type_string, 3, recman_seg_descending, {"b  ", "ABD", "ABC", "AB ", "A  "}});
  return cases;
}

// The reset in TearDown also runs when a failed ASSERT leaves a test before its close. Since name
// is initialised from dir, dir must stay declared first.
class KeyOrder : public ::testing::Test {
 protected:
  void TearDown() override { recman_call(recman_reset, nullptr, nullptr, nullptr, nullptr, 0); }
  kor_test::TempDir dir;
  std::string name = dir.file("order.btr");
};

// Inserts the values in a shuffled order and reads them back both ways.
TEST_F(KeyOrder, GetNextAndPreviousFollowTheKeyOrder) {
  for (const OrderCase &c : order_cases()) {
    SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(c.width));
    const uint16_t reclen = 16;
    // The key starts at position 3, counted from 1, which is offset 2 in the record, right after
    // the two-byte id.
    ASSERT_EQ(File::create(name, make_spec(reclen, {{{3, c.width, c.flags, c.type}}})), 0);
    File f;
    ASSERT_EQ(f.open(name), 0);
    std::vector<size_t> order(c.ascending.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    // The fixed seed keeps the insertion order the same from run to run, so a failure can be
    // repeated.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (size_t i : order) ASSERT_EQ(f.insert(rec(le(i, 2) + c.ascending[i], reclen)), 0);

    std::vector<std::string> seen;
    for (int st = f.get(recman_get_first, 0); st == 0; st = f.get(recman_get_next, 0)) {
      // No key value is passed in these reads, so a match shows that the call itself wrote the
      // found key to the key buffer.
      EXPECT_EQ(f.key_bytes(c.width), f.data.substr(2, c.width));
      seen.push_back(f.data.substr(2, c.width));
    }
    EXPECT_EQ(seen, c.ascending);
    // The loop stops on any nonzero status, so this checks that the end was the reason, and that
    // asking again past it gives the same answer.
    EXPECT_EQ(f.get(recman_get_next, 0), recman_end_of_file);

    seen.clear();
    // Each record goes to the front of the list, so a correct backward pass yields the ascending
    // order again.
    for (int st = f.get(recman_get_last, 0); st == 0; st = f.get(recman_get_previous, 0))
      seen.insert(seen.begin(), f.data.substr(2, c.width));
    EXPECT_EQ(seen, c.ascending);
    EXPECT_EQ(f.get(recman_get_previous, 0), recman_end_of_file);

    // Each value is found by Get Equal, its neighbours by Greater and Less.
    for (size_t i = 0; i < c.ascending.size(); i++) {
      ASSERT_EQ(f.get(recman_get_equal, 0, c.ascending[i]), 0);
      EXPECT_EQ(f.data.substr(0, 2), le(i, 2));
      int st = f.get(recman_get_greater, 0, c.ascending[i]);
      if (i + 1 < c.ascending.size()) {
        ASSERT_EQ(st, 0);
        EXPECT_EQ(f.data.substr(2, c.width), c.ascending[i + 1]);
      } else {
        EXPECT_EQ(st, recman_end_of_file);
      }
      // The value is passed again so that the search doesn't depend on what Get Greater left in
      // the key buffer.
      st = f.get(recman_get_less, 0, c.ascending[i]);
      if (i > 0) {
        ASSERT_EQ(st, 0);
        EXPECT_EQ(f.data.substr(2, c.width), c.ascending[i - 1]);
      } else {
        EXPECT_EQ(st, recman_end_of_file);
      }
    }
    // The next case creates its file under the same name, so this one is closed first.
    ASSERT_EQ(f.close(), 0);
  }
}

// The two zeros differ in their sign bit, so their images differ although the numbers are equal.
// The index must treat them as one key, both on insert and in searches.
TEST_F(KeyOrder, MinusZeroIsZero) {
  for (uint16_t w : {4, 8}) {
    SCOPED_TRACE(w);
    auto val = [w](double d) { return w == 4 ? le_f32(float(d)) : le_f64(d); };
    ASSERT_EQ(File::create(name, make_spec(10, {{{1, w, 0, recman_type_float}}})), 0);
    File f;
    ASSERT_EQ(f.open(name), 0);
    ASSERT_EQ(f.insert(rec(val(0.0), 10)), 0);
    // The key has no duplicates flag, so the second zero is refused.
    EXPECT_EQ(f.insert(rec(val(-0.0), 10)), recman_duplicate_key);
    ASSERT_EQ(f.insert(rec(val(-1.5), 10)), 0);
    ASSERT_EQ(f.insert(rec(val(2.0), 10)), 0);
    ASSERT_EQ(f.get(recman_get_equal, 0, val(-0.0)), 0);
    // The record comes back with the bytes it was stored with, not those of the zero searched for.
    EXPECT_EQ(f.data.substr(0, w), val(0.0));
    ASSERT_EQ(f.get(recman_get_less, 0, val(-0.0)), 0);
    EXPECT_EQ(f.data.substr(0, w), val(-1.5));
    ASSERT_EQ(f.get(recman_get_greater, 0, val(-0.0)), 0);
    EXPECT_EQ(f.data.substr(0, w), val(2.0));
    ASSERT_EQ(f.close(), 0);
  }
}

// A string segment and a descending unsigned segment in one key.
TEST_F(KeyOrder, TwoSegmentKey) {
  ASSERT_EQ(File::create(name, make_spec(12, {{{1, 3, 0, recman_type_string},
                                               {4, 2, recman_seg_descending, recman_type_unsigned}}})),
            0);
  File f;
  ASSERT_EQ(f.open(name), 0);
  // Listed in the expected order: the string decides first, then the larger number comes first, so
  // AAA gives 300, 2, 1.
  const std::vector<std::string> keys = {"AAA" + le(300, 2), "AAA" + le(2, 2), "AAA" + le(1, 2),
                                         "AAB" + le(65535, 2), "AAB" + le(0, 2), "B  " + le(7, 2)};
  for (size_t i : {3, 0, 5, 2, 4, 1}) ASSERT_EQ(f.insert(rec(keys[i], 12)), 0);
  std::vector<std::string> seen;
  for (int st = f.get(recman_get_first, 0); st == 0; st = f.get(recman_get_next, 0)) {
    seen.push_back(f.data.substr(0, 5));
    EXPECT_EQ(f.key_bytes(5), f.data.substr(0, 5));
  }
  EXPECT_EQ(seen, keys);
  // In descending order 70 lies between 65535 and 0. The next key at or after it is therefore the
  // one with 0, and the one at or before it has 65535.
  ASSERT_EQ(f.get(recman_get_greater_or_equal, 0, "AAB" + le(70, 2)), 0);
  EXPECT_EQ(f.data.substr(0, 5), keys[4]);
  ASSERT_EQ(f.get(recman_get_less_or_equal, 0, "AAB" + le(70, 2)), 0);
  EXPECT_EQ(f.data.substr(0, 5), keys[3]);
  EXPECT_EQ(f.get(recman_get_equal, 0, "AAB" + le(70, 2)), recman_key_not_found);
}

// Duplicates come back in the order they were inserted, and in reverse
// order backwards; Greater and Less step over the whole group.
TEST_F(KeyOrder, DuplicatesKeepInsertionOrder) {
  ASSERT_EQ(File::create(name, make_spec(8, {{{1, 2, recman_seg_duplicates, recman_type_integer}},
                                             {{3, 2, recman_seg_duplicates | recman_seg_descending,
                                               recman_type_unsigned}}})),
            0);
  File f;
  ASSERT_EQ(f.open(name), 0);
  // Key 0: value 5 for ids 1, 3, 4, 6 (inserted in this order), 2 for id 2, 9 for id 5.
  const int values[] = {5, 2, 5, 5, 9, 5};
  // Two bytes of value, two of the constant 7 and four of id fill the 8-byte record exactly.
  for (int id = 1; id <= 6; id++) ASSERT_EQ(f.insert(le(uint64_t(values[id - 1]), 2) + le(7, 2) + le(id, 4)), 0);
  // Starts with one read, steps until a call fails, and returns the ids met as a string. One digit
  // per id is enough for 1 to 6. With no value given, the key buffer is left as it is.
  auto ids = [&](uint16_t first, uint16_t step, int16_t k, const std::string &value = std::string()) {
    std::string out;
    for (int st = f.get(first, k, value); st == 0; st = f.get(step, k)) out += char('0' + get_le32(f.data, 4));
    return out;
  };
  EXPECT_EQ(ids(recman_get_first, recman_get_next, 0), "213465");
  EXPECT_EQ(ids(recman_get_last, recman_get_previous, 0), "564312");
  EXPECT_EQ(ids(recman_get_equal, recman_get_next, 0, le(5, 2)), "13465");
  // Less Or Equal enters the group at its last duplicate, id 6, whereas Get Equal enters at the
  // first, id 1. Stepping on from either end thus covers the whole group.
  EXPECT_EQ(ids(recman_get_less_or_equal, recman_get_previous, 0, le(5, 2)), "64312");
  EXPECT_EQ(ids(recman_get_greater, recman_get_next, 0, le(5, 2)), "5");
  EXPECT_EQ(ids(recman_get_less, recman_get_previous, 0, le(5, 2)), "2");
  // Key 1: all equal: insertion order, also on a descending segment.
  EXPECT_EQ(ids(recman_get_first, recman_get_next, 1), "123456");
  EXPECT_EQ(ids(recman_get_last, recman_get_previous, 1), "654321");
}

}  // namespace
