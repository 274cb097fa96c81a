// The directory scan: names in byte order filtered by the pattern, hidden
// names skipped, the end closing the scan, and a scan set aside and made
// current again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "runtime/base/os/dir_scan.h"
#include "tests/support/install.h"

namespace {

// Reads the current scan to its end. The null that ends the loop also closes the scan.
std::vector<std::string> rest() {
  std::vector<std::string> names;
  while (const char *n = kor::dir_next()) names.push_back(n);
  return names;
}

class DirScan : public ::testing::Test {
 protected:
  // ".h.txt" matches the .txt pattern and must still be left out. "B.TXT" shows that case counts,
  // and that capitals sort before small letters in byte order.
  void SetUp() override {
    for (const char *f : {"b.txt", "a.txt", ".h.txt", "c.spl", "B.TXT"}) dir.write(f, "x");
    mkdir(dir.file("sub.txt").c_str(), 0700);
  }
  // The scan is process-wide, and a test may end with one still open.
  void TearDown() override { kor::dir_close(); }
  kor_test::TempDir dir;
};

// An empty pattern lets everything through. Only hidden names are skipped, not "." and "..", and a
// directory such as sub.txt is listed like a file.
TEST_F(DirScan, NamesMatchingThePatternInByteOrder) {
  struct Case {
    const char *pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"\\.txt$", {"a.txt", "b.txt", "sub.txt"}},
      {"", {".", "..", "B.TXT", "a.txt", "b.txt", "c.spl", "sub.txt"}},
      {"^[ab]", {"a.txt", "b.txt"}},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(kor::dir_open(dir.path().c_str(), c.pattern), 0) << c.pattern;
    EXPECT_EQ(rest(), c.names) << c.pattern;
    EXPECT_EQ(kor::dir_next(), nullptr) << "the end closed the scan";
    EXPECT_EQ(kor::dir_handle(), -1);
  }
}

TEST_F(DirScan, MissingDirectoryAndTheCurrentDirectory) {
  EXPECT_EQ(kor::dir_open(dir.file("missing").c_str(), ""), -1);
  EXPECT_EQ(kor::dir_next(), nullptr);
  EXPECT_EQ(kor::dir_open(dir.file("a.txt").c_str(), ""), -1);
  // An empty or null directory name stands for the current directory.
  EXPECT_EQ(kor::dir_open("", "^\\.\\.$"), 0);
  EXPECT_EQ(rest(), std::vector<std::string>{".."});
  EXPECT_EQ(kor::dir_open(nullptr, nullptr), 0);
  EXPECT_NE(kor::dir_next(), nullptr);
}

TEST_F(DirScan, AScanSetAsideComesBack) {
  ASSERT_EQ(kor::dir_open(dir.path().c_str(), "txt$"), 0);
  EXPECT_STREQ(kor::dir_next(), "a.txt");
  // Asking for the handle takes the scan out of use, so the next read finds none.
  int saved = kor::dir_handle();
  ASSERT_GE(saved, 0);
  EXPECT_EQ(kor::dir_next(), nullptr) << "a called program starts without a scan";
  ASSERT_EQ(kor::dir_open(dir.path().c_str(), "spl$"), 0);
  EXPECT_EQ(rest(), std::vector<std::string>{"c.spl"});
  // The position survives: a.txt was read before, so b.txt comes next. The pattern has to be given
  // again.
  kor::dir_restore(saved, "txt$");
  EXPECT_EQ(rest(), (std::vector<std::string>{"b.txt", "sub.txt"}));
  kor::dir_restore(saved, "txt$");  // closed at its end: nothing to restore
  EXPECT_EQ(kor::dir_next(), nullptr);
}

}  // namespace
