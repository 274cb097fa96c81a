// The static work area in-process, over a recording heap: alignment, the
// size of the blocks it takes, giving back and taking again, and the end
// of the run when the heap cannot give a block.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/base/os/brk_heap.h"
#include "sql/runner/run/bss.h"
#include "sql/runner/run/prog_exit.h"

namespace {

// A heap of fixed capacity that records each request; blocks follow one
// another unless a test asks for a gap.
struct RecordingHeap {
  alignas(16) char memory[1 << 18];
  long used = 0;
  long gap = 0;  // bytes left out before the next block
  std::vector<long> requests;
  int releases = 0;
};
RecordingHeap heap;

void *record_alloc(long n) {
  if (n == 0) return heap.memory + heap.used;
  heap.requests.push_back(n);
  heap.used += heap.gap;
  heap.gap = 0;
  if (heap.used + n > long(sizeof heap.memory)) {
    errno = ENOMEM;
    return kor::kBrkFailed;
  }
  char *p = heap.memory + heap.used;
  std::memset(p, 0x5A, size_t(n));  // not zeroed: the area must zero what it gives
  heap.used += n;
  return p;
}

int record_release(void *start) {
  if (start != heap.memory) return -1;
  heap.used = 0;
  heap.releases++;
  return 0;
}

class BssArea : public ::testing::Test {
 protected:
  void SetUp() override {
    heap.used = heap.gap = 0;
    heap.requests.clear();
    heap.releases = 0;
    old_ = kor::sql::bss_set_heap({record_alloc, record_release});
  }
  void TearDown() override { kor::sql::bss_set_heap(old_); }
  kor::sql::BssHeap old_{};
};

bool zeroed(const void *p, size_t n) {
  const char *c = static_cast<const char *>(p);
  for (size_t i = 0; i < n; i++)
    if (c[i]) return false;
  return true;
}

TEST_F(BssArea, TwoSmallRequestsAreEightApart) {
  char *a = static_cast<char *>(kor::sql::bss_alloc(3));
  char *b = static_cast<char *>(kor::sql::bss_alloc(3));
  EXPECT_EQ(b - a, 8);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 8, 0u);
  EXPECT_TRUE(zeroed(a, 3));
  EXPECT_EQ(heap.requests, (std::vector<long>{kor::sql::kBssBlock}));
}

TEST_F(BssArea, ALargeRequestOnAFreshAreaTakesOneBlockOfItsSize) {
  void *p = kor::sql::bss_alloc(3000);
  EXPECT_EQ(heap.requests, (std::vector<long>{3000}));
  EXPECT_EQ(p, heap.memory);
  EXPECT_TRUE(zeroed(p, 3000));
}

TEST_F(BssArea, GivenBackAndTakenAgainIsTheSamePlaceZeroed) {
  kor::sql::bss_alloc(16);
  char *p = static_cast<char *>(kor::sql::bss_alloc(100));
  std::memset(p, 'x', 100);
  kor::sql::bss_release(p);
  char *q = static_cast<char *>(kor::sql::bss_alloc(100));
  EXPECT_EQ(q, p);
  EXPECT_TRUE(zeroed(q, 100));
  EXPECT_EQ(heap.releases, 0) << "the heap's start was not given back";
}

TEST_F(BssArea, BlocksFollowOrStartAnew) {
  // A request that outgrows a block goes on in a block that follows; a
  // block after a gap starts the area there, and the request is met from
  // that block and the next.
  char *a = static_cast<char *>(kor::sql::bss_alloc(2000));
  char *b = static_cast<char *>(kor::sql::bss_alloc(100));
  EXPECT_EQ(b - a, 2000);
  EXPECT_EQ(heap.requests, (std::vector<long>{2048, 2048}));
  heap.gap = 64;
  char *c = static_cast<char *>(kor::sql::bss_alloc(2100));
  EXPECT_EQ(c, heap.memory + 4096 + 64);
  EXPECT_EQ(heap.requests, (std::vector<long>{2048, 2048, 2048, 2048}));
  EXPECT_TRUE(zeroed(c, 2100));
  char *d = static_cast<char *>(kor::sql::bss_alloc(1));
  EXPECT_EQ(d - c, 2104);
}

TEST_F(BssArea, EverythingGivenBackGivesTheHeapBack) {
  char *a = static_cast<char *>(kor::sql::bss_alloc(40));
  kor::sql::bss_alloc(4000);
  kor::sql::bss_release(a);
  EXPECT_EQ(heap.releases, 1);
  char *b = static_cast<char *>(kor::sql::bss_alloc(8));
  EXPECT_EQ(b, heap.memory);
}

TEST_F(BssArea, OnThePrivateHeap) {
  kor::sql::bss_set_heap({nullptr, nullptr});
  char *a = static_cast<char *>(kor::sql::bss_alloc(3));
  char *b = static_cast<char *>(kor::sql::bss_alloc(3));
  EXPECT_EQ(b - a, 8);
  char *big = static_cast<char *>(kor::sql::bss_alloc(60000));
  std::memset(big, 1, 60000);
  kor::sql::bss_release(b);
  char *again = static_cast<char *>(kor::sql::bss_alloc(3));
  EXPECT_EQ(again, b);
  EXPECT_TRUE(zeroed(again, 3));
  EXPECT_TRUE(heap.requests.empty());
}

TEST_F(BssArea, CopiesOfBytesAndTexts) {
  const char bytes[5] = {'a', 0, 'b', 0, 'c'};
  char *m = static_cast<char *>(kor::sql::bss_savemem(bytes, 5));
  EXPECT_EQ(std::memcmp(m, bytes, 5), 0);
  char *s = kor::sql::bss_savestr("korsql");
  EXPECT_STREQ(s, "korsql");
  EXPECT_EQ(s - m, 8);
}

TEST_F(BssArea, ARequestTheHeapCannotGiveEndsTheRun) {
  EXPECT_EXIT(
      {
        kor::sql::bss_alloc(100);
        kor::sql::bss_alloc(sizeof heap.memory);
      },
      testing::ExitedWithCode(255), "Can't allocate bss \\(errno=12\\)");
}

TEST_F(BssArea, InKorsqlTheFailureEndsThroughItsExit) {
  EXPECT_EXIT(
      {
        kor::sql::install_sql_exit_paths();
        kor::sql::bss_alloc(sizeof heap.memory + 1);
      },
      testing::ExitedWithCode(255), "^\nCan't allocate bss \\(errno=12\\)$");
}

TEST_F(BssArea, ARequestNoBlockCanHoldFailsInsteadOfLooping) {
  // Every block after a gap: a request larger than the largest block is
  // never met in one piece.
  EXPECT_EXIT(
      {
        struct Gaps {
          static void *alloc(long n) {
            heap.gap = 8;
            return record_alloc(n);
          }
        };
        kor::sql::bss_set_heap({Gaps::alloc, record_release});
        kor::sql::bss_alloc(100000);
      },
      testing::ExitedWithCode(255), "Can't allocate bss \\(errno=12\\)");
}

}  // namespace
