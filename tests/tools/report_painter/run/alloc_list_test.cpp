// The allocation list's marks and release, and the text routines beside
// it.
#include <gtest/gtest.h>

#include <memory>

#include "tools/report_painter/run/alloc_list.h"
#include "tools/report_painter/run/text_routines.h"

namespace {

namespace rp = kor::rpaint;

// Tests the allocation list by counting live objects: a Counted raises the counter when it is
// built and lowers it when it is destroyed, so a test can tell a release that ran destructors from
// one that just shortened the list. The list is shared by the whole process, so the fixture
// empties it before and after each test. The text routine tests need no fixture, as they compare
// returned values alone.
int alive = 0;

struct Counted {
  Counted() { ++alive; }
  ~Counted() { --alive; }
};

class AllocList : public ::testing::Test {
 protected:
  void SetUp() override {
    // Emptied before the counter is reset: objects left over would otherwise be destroyed later
    // and take it below zero.
    rp::alloc_list_free_all();
    alive = 0;
  }
  void TearDown() override { rp::alloc_list_free_all(); }
};

TEST_F(AllocList, ReleasingAMarkFreesWhatCameAfterIt) {
  for (int i = 0; i < 10; ++i) rp::alloc_new<Counted>();
  long mark = rp::alloc_list_mark();
  EXPECT_EQ(mark, 10);
  for (int i = 0; i < 5; ++i) rp::alloc_new<Counted>();
  EXPECT_EQ(alive, 15);
  // Ten objects at places 0 to 9, the mark at place 10 and five more objects: the mark fills an
  // entry but is no Counted, hence 16 entries against 15 alive.
  EXPECT_EQ(rp::alloc_list_count(), 16u);
  rp::alloc_list_release(mark);
  EXPECT_EQ(rp::alloc_list_count(), 10u);
  EXPECT_EQ(alive, 10);
  // The release changes the caller's variable too, from 10 to 9, the last place still filled.
  EXPECT_EQ(mark, 9);
  // The next registration takes the freed place.
  EXPECT_EQ(rp::alloc_list_mark(), 10);
}

TEST_F(AllocList, ANegativeMarkReleasesNothing) {
  rp::alloc_new<Counted>();
  long mark = -1;
  rp::alloc_list_release(mark);
  EXPECT_EQ(mark, -1);
  EXPECT_EQ(alive, 1);
}

TEST_F(AllocList, FreeAllEmptiesTheList) {
  long outer = rp::alloc_list_mark();
  rp::alloc_new<Counted>();
  rp::alloc_list_mark();
  rp::alloc_new<Counted>();
  rp::alloc_list_free_all();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(rp::alloc_list_count(), 0u);
  // Freeing all leaves the caller's mark as it was; the places start again at 0.
  EXPECT_EQ(outer, 0);
  EXPECT_EQ(rp::alloc_list_mark(), 0);
}

TEST(TextRoutines, FindSubstring) {
  // "define " is 7 characters and "total " 6, so the match starts at 13.
  EXPECT_EQ(rp::find_substring("define total margin", "MARGIN", false), 13u);
  EXPECT_EQ(rp::find_substring("define total margin", "MARGIN", true), std::string_view::npos);
  EXPECT_EQ(rp::find_substring("define total margin", "margin", true), 13u);
  EXPECT_EQ(rp::find_substring("Default Font is 3", "default font", false), 0u);
  EXPECT_EQ(rp::find_substring("ab", "abc", false), std::string_view::npos);
}

TEST(TextRoutines, CompareNoCase) {
  struct Case {
    const char *a, *b;
    // At most n characters count: "detail" and "DEtail" are equal over 3. A trailing blank makes
    // no difference, an extra letter does.
    std::size_t n;
    int result;
  } cases[] = {
      {"Report Header", "report header", 13, 0}, {"before a", "BEFORE B", 8, -1},
      {"detail", "DEtail", 3, 0},                {"footer", "foot", 6, 1},
      {"foot", "foot ", 6, 0},                   {"", "", 5, 0},
      {"abc", "abd", 2, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(rp::compare_nocase(c.a, c.b, c.n), c.result) << c.a;
}

TEST(TextRoutines, CountWords) {
  EXPECT_EQ(rp::count_words("before a b"), 3);
  EXPECT_EQ(rp::count_words("  after\tx\r\n y "), 3);
  EXPECT_EQ(rp::count_words(""), 0);
  EXPECT_EQ(rp::count_words(" \t\n"), 0);
}

}  // namespace
