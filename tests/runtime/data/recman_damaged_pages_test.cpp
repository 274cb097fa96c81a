// The record manager over a file with one page damaged in turn (zeroed,
// cut off, bytes flipped): read by the first key, by the second and in
// physical order, each read either finds every record before end of file
// or stops with a status that is not end of file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/runtime/data/damaged_file.h"
#include "tests/runtime/data/recman_fixture.h"
#include "tests/support/install.h"

namespace {

using namespace rm_test;

constexpr uint16_t length = 64;

// Records read in one order until a read fails; the status of that read.
int read_all(const std::string& name, int order, int& count) {
  count = 0;
  File f;
  if (int st = f.open(name)) return st;
  bool physical = order == 2;
  uint16_t first = physical ? recman_step_first : recman_get_first;
  uint16_t next = physical ? recman_step_next : recman_get_next;
  int16_t key = physical ? 0 : int16_t(order);
  int st = f.get(first, key);
  for (; st == 0; st = f.get(next, key)) count++;
  f.close();
  return st;
}

TEST(RecmanDamagedPages, EveryOrderFindsEveryRecordOrFailsOtherThanEndOfFile) {
  kor_test::TempDir dir;
  std::string name = dir.file("member.btr");
  std::string spec = make_spec(length, {{{1, 4, 0, recman_type_unsigned}},
                                        {{5, 20, recman_seg_duplicates | recman_seg_modifiable, recman_type_string}}});
  ASSERT_EQ(File::create(name, spec), 0);
  {
    File f;
    ASSERT_EQ(f.open(name), 0);
    for (int i = 1; i <= damaged::member_count; i++)
      ASSERT_EQ(f.insert(rec(le(uint32_t(i), 4) + std::to_string(i * 7919 % 1000), length)), 0);
    ASSERT_EQ(f.close(), 0);
  }
  ASSERT_EQ(recman_call(recman_reset, nullptr, nullptr, nullptr, nullptr, 0), 0);
  std::string image = kor_test::read_file(name);
  size_t pages = image.size() / damaged::page_size(image);
  ASSERT_GT(pages, 5u);
  int failed = 0;
  for (damaged::Kind kind : damaged::kinds) {
    for (size_t p = 0; p < pages; p++) {
      for (const char *side : {"-wal", "-shm", "-lock"}) std::filesystem::remove(name + side);
      kor_test::write_file(name, damaged::damage(image, p, kind));
      for (int order = 0; order < 3; order++) {
        SCOPED_TRACE(std::string(damaged::kind_name(kind)) + " page " + std::to_string(p) + " order " +
                     std::to_string(order));
        int count = 0;
        int st = read_all(name, order, count);
        if (st == recman_end_of_file) {
          EXPECT_EQ(count, damaged::member_count);
        } else {
          failed++;
          EXPECT_NE(st, 0);
        }
      }
      ASSERT_EQ(recman_call(recman_reset, nullptr, nullptr, nullptr, nullptr, 0), 0);
    }
  }
  EXPECT_GT(failed, 3);
}

}  // namespace
