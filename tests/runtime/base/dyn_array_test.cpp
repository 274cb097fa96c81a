// dyn_array: growth and shrink by the step, insert and remove order, an
// array without storage, and indexes outside the elements refused.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/base/text/dyn_array.h"

namespace {

using kor::dyn_array;

// The int elements of the array, in order.
std::vector<int> items(const dyn_array *a) {
  // The cast holds only for arrays made with sizeof(int) as the element size.
  std::vector<int> out;
  for (int i = 0; i < a->count; ++i) out.push_back(*static_cast<int *>(kor::array_item(a, i)));
  return out;
}

dyn_array *filled(int capacity, int step, int n) {
  dyn_array *a = kor::array_new(capacity, sizeof(int), step);
  // Each element equals its own index, which lets callers check content by position. The array
  // copies the value, so reusing the address of i is fine. The caller must release the result with
  // array_free.
  for (int i = 0; i < n; ++i) EXPECT_EQ(kor::array_append(a, &i), 0);
  return a;
}

TEST(DynArray, GrowsByTheStepWhenFull) {
  struct {
    int capacity, step, appended, count, grown;
  } cases[] = {
      {100, 30, 100, 100, 100},  // full, not grown yet
      {100, 30, 101, 101, 130},  // the 101st grows by the step, not by doubling
      {100, 30, 131, 131, 160},
      {0, 10, 1, 1, 10},         // capacity 0 grows to the step
      {25, 10, 35, 35, 35},
  };
  for (auto& c : cases) {
    dyn_array *a = filled(c.capacity, c.step, c.appended);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->count, c.count) << c.capacity << "+" << c.appended;
    EXPECT_EQ(a->capacity, c.grown) << c.capacity << "+" << c.appended;
    // The last value must survive the growth. For 131 appends the capacity goes 100, 130, 160, so
    // the storage has been resized twice by then.
    EXPECT_EQ(*static_cast<int *>(kor::array_item(a, c.appended - 1)), c.appended - 1);
    kor::array_free(a);
  }
}

TEST(DynArray, ShrinksByTheStepAtCapacityLessStep) {
  dyn_array *a = filled(25, 10, 35);
  ASSERT_EQ(a->capacity, 35);
  std::vector<std::pair<int, int>> seen;  // count, capacity after each remove
  while (a->count > 0) {
    // The assertion also ends the loop: if a remove failed, count would stay above 0 and the loop
    // would not finish.
    ASSERT_EQ(kor::array_remove(a, a->count - 1), 0);
    seen.push_back({a->count, a->capacity});
  }
  // Entry k holds the state at 34 - k elements. Capacity 35 drops to 25 once count reaches 35 -
  // 10, and to 15 at 15 elements. At capacity 5 another step would give -5, so it stays at 5 down
  // to the empty array.
  EXPECT_EQ(seen[9], (std::pair<int, int>{25, 25})) << "back at 25 elements";
  EXPECT_EQ(seen[10], (std::pair<int, int>{24, 25})) << "24 keeps 25";
  EXPECT_EQ(seen[19], (std::pair<int, int>{15, 15}));
  EXPECT_EQ(seen[29], (std::pair<int, int>{5, 5}));
  EXPECT_EQ(seen[34], (std::pair<int, int>{0, 5})) << "never resized to 0 or less";
  kor::array_free(a);
}

TEST(DynArray, InsertAndRemoveKeepTheOrder) {
  dyn_array *a = filled(2, 2, 3);  // 0 1 2, capacity 4
  int x = 7, y = 8, z = 9;
  EXPECT_EQ(kor::array_insert(a, &x, 1), 0);
  EXPECT_EQ(items(a), (std::vector<int>{0, 7, 1, 2}));
  // The insert at 1 filled all four places, so this one adds the step of 2 and shifts the elements
  // up by one.
  EXPECT_EQ(kor::array_insert(a, &y, 0), 0) << "grows while inserting";
  EXPECT_EQ(a->capacity, 6);
  EXPECT_EQ(kor::array_insert(a, &z, a->count), 0) << "at count: an append";
  EXPECT_EQ(items(a), (std::vector<int>{8, 0, 7, 1, 2, 9}));
  EXPECT_EQ(kor::array_remove(a, 2), 0);
  EXPECT_EQ(items(a), (std::vector<int>{8, 0, 1, 2, 9}));
  // Index 4 is the last of five elements. array_set replaces in place and leaves count alone, so
  // it can't be used to append.
  EXPECT_EQ(kor::array_set(a, &x, 4), 0);
  EXPECT_EQ(items(a), (std::vector<int>{8, 0, 1, 2, 7}));
  kor::array_free(a);
}

TEST(DynArray, WithoutStorageEverythingIsRefused) {
  dyn_array *a = filled(5, 5, 3);
  // Clearing frees the storage but keeps the header. No later call brings the storage back, not
  // even array_resize, so the array is then fit only for array_free.
  kor::array_clear(a);
  int v = 1;
  EXPECT_EQ(a->count, 0);
  EXPECT_EQ(a->data, nullptr);
  EXPECT_EQ(kor::array_append(a, &v), 1);
  EXPECT_EQ(kor::array_insert(a, &v, 0), 1);
  EXPECT_EQ(kor::array_set(a, &v, 0), 1);
  EXPECT_EQ(kor::array_remove(a, 0), 1);
  EXPECT_EQ(kor::array_resize(a, 10), 1);
  EXPECT_EQ(kor::array_item(a, 0), nullptr);
  EXPECT_EQ(a->count, 0);
  kor::array_free(a);  // the header is still freed
  kor::array_free(nullptr);
}

TEST(DynArray, IndexesOutsideTheElementsAreRefused) {
  dyn_array *a = filled(4, 4, 3);  // 0 1 2
  int v = 5;
  struct {
    const char *call;
    int result;
  } cases[] = {
      {"item -1", kor::array_item(a, -1) == nullptr ? 1 : 0},
      {"item count", kor::array_item(a, 3) == nullptr ? 1 : 0},
      {"item capacity", kor::array_item(a, 4) == nullptr ? 1 : 0},
      {"set -1", kor::array_set(a, &v, -1)},
      {"set count", kor::array_set(a, &v, 3)},
      {"remove -1", kor::array_remove(a, -1)},
      {"remove count", kor::array_remove(a, 3)},
      {"insert -1", kor::array_insert(a, &v, -1)},
      {"insert beyond count", kor::array_insert(a, &v, 4)},
      {"resize below count", kor::array_resize(a, 2)},
  };
  for (auto& c : cases) EXPECT_EQ(c.result, 1) << c.call;
  EXPECT_EQ(items(a), (std::vector<int>{0, 1, 2})) << "nothing changed";
  EXPECT_EQ(a->capacity, 4);
  // Zero and negative sizes report success without doing anything, unlike a positive size below
  // count, which returns 1.
  EXPECT_EQ(kor::array_resize(a, 0), 0) << "0 or less: no change";
  EXPECT_EQ(kor::array_resize(a, -3), 0);
  EXPECT_EQ(a->capacity, 4);
  // A negative capacity or an element size of 0 yields a null pointer, so callers have to check
  // before use.
  EXPECT_EQ(kor::array_new(-1, 4, 1), nullptr);
  EXPECT_EQ(kor::array_new(4, 0, 1), nullptr);
  kor::array_free(a);
}

}  // namespace
