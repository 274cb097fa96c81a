// Fixed answers, the file copy and the break heap.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/base/os/brk_heap.h"
#include "runtime/base/os/small_services.h"
#include "tests/support/install.h"

namespace {

using kor_test::read_file;

TEST(SmallServices, FixedAnswers) {
  EXPECT_EQ(kor::tty_name(), nullptr);
  EXPECT_EQ(kor::get_uid(), 1);
  EXPECT_EQ(kor::stub_one(), 1);
  EXPECT_EQ(kor::stub_true(), 1);
  errno = 5;
  EXPECT_EQ(kor::process_probe(getpid(), 0), -1);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(kor::is_dir_mode(S_IFDIR | 0755), 0x4000);
  EXPECT_EQ(kor::is_dir_mode(S_IFREG | 0755), 0);
}

TEST(CopyFile, CopiesIntoANewFileOnly) {
  kor_test::TempDir dir;
  std::string big(512 * 3 + 7, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  dir.write("src", big);
  ASSERT_EQ(kor::copy_file(dir.file("src").c_str(), dir.file("dst").c_str()), 0);
  EXPECT_EQ(read_file(dir.file("dst")), big);

  dir.write("kept", "mine");
  EXPECT_EQ(kor::copy_file(dir.file("src").c_str(), dir.file("kept").c_str()), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read_file(dir.file("kept")), "mine");

  EXPECT_EQ(kor::copy_file(dir.file("nope").c_str(), dir.file("n2").c_str()), -1);
  EXPECT_NE(access(dir.file("n2").c_str(), F_OK), 0);

  // A directory opens but every read fails: no copy is left behind.
  EXPECT_EQ(kor::copy_file(dir.path().c_str(), dir.file("d2").c_str()), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_NE(access(dir.file("d2").c_str(), F_OK), 0);
}

TEST(BrkHeap, GrowsGivesBackAndStartsRegions) {
  ASSERT_EQ(kor::brk_release(nullptr), 0);
  char *start = static_cast<char *>(kor::brk_alloc(0));
  ASSERT_NE(start, kor::kBrkFailed);
  struct Step {
    long n;
    long expect;  // offset from start of the answer; -1 failure
  } steps[] = {
      {100, 0},        // growth inside the first block
      {60000, 100},
      {10000, 60100},  // past the block: the next block follows it
      {-70000, 100},   // giving back returns the new break
      {-101, -1},      // more than is in use
      {70000, -1},     // more than a block at once
      {0, 100},
  };
  for (const Step& s : steps) {
    void *r = kor::brk_alloc(s.n);
    if (s.expect < 0) EXPECT_EQ(r, kor::kBrkFailed) << s.n;
    else EXPECT_EQ(static_cast<char *>(r) - start, s.expect) << s.n;
  }
  // Memory is zeroed and usable.
  EXPECT_EQ(start[50], 0);
  std::memset(start, 7, 100);

  // Filling the reserved window makes the next block start a new region.
  char *last = start;
  for (int i = 0; i < 40; ++i) {
    char *p = static_cast<char *>(kor::brk_alloc(65536));
    ASSERT_NE(p, kor::kBrkFailed);
    if (p != last + (i == 0 ? 100 : 65536)) {
      EXPECT_EQ(kor::brk_alloc(-65537), kor::kBrkFailed) << "only the new region is in use";
      EXPECT_EQ(kor::brk_release(start), -1) << "not the region's start";
      EXPECT_EQ(kor::brk_release(p), 0);
      return;
    }
    last = p;
  }
  ADD_FAILURE() << "no new region was ever started";
}

}  // namespace
