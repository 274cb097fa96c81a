// Finding a table along KORPATH: element order, the start index, absolute
// names, empty and trailing elements, both separators.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "runtime/interp/load/loader.h"
#include "tests/support/install.h"

namespace {

// Looks for small table files along KORPATH in two temporary directories: a holds p.op6, b holds
// p.op6 and q.op6, so the index and path that come back tell which element matched. Tests mostly
// go through find(), which sets KORPATH, empties the shared found string and passes on the result,
// -1 when nothing matches. KORPATH and the current directory belong to the whole process, so
// TearDown puts them back.
class FindInPath : public ::testing::Test {
 protected:
  void SetUp() override {
    kor_test::write_file(a.file("p.op6"), "a");
    kor_test::write_file(b.file("p.op6"), "b");
    kor_test::write_file(b.file("q.op6"), "b");
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  }
  void TearDown() override {
    unsetenv("KORPATH");
    // Runs before the members a and b are destroyed, so the process no longer stands inside b by
    // then.
    ASSERT_EQ(chdir(cwd), 0);
  }
  int find(const std::string& korpath, const std::string& name, int start) {
    setenv("KORPATH", korpath.c_str(), 1);
    found.clear();
    return kor::find_in_path(found, name, start);
  }
  kor_test::TempDir a, b;
  std::string found;
  char cwd[4096];
};

TEST_F(FindInPath, FirstElementHoldingTheFileWins) {
  EXPECT_EQ(find(a.path() + ":" + b.path(), "p.op6", 0), 0);
  EXPECT_EQ(found, a.file("p.op6"));
  EXPECT_EQ(find(a.path() + ":" + b.path(), "q.op6", 0), 1);
  EXPECT_EQ(found, b.file("q.op6"));
  // Start index 1 skips a, which holds p.op6 too; the result still counts from the front of
  // KORPATH, and the trailing "/" is not doubled in found.
  EXPECT_EQ(find(a.path() + ";" + b.path() + "/", "p.op6", 1), 1);
  EXPECT_EQ(found, b.file("p.op6"));
  EXPECT_EQ(find(a.path() + ":" + b.path(), "none.op6", 0), -1);
}

TEST_F(FindInPath, AbsoluteNamesCountAsFound) {
  EXPECT_EQ(find(a.path() + ":" + b.path(), b.file("p.op6"), 0), 1);
  EXPECT_EQ(found, b.file("p.op6"));
  EXPECT_EQ(find(a.path(), "/elsewhere/x.op6", 0), 0);  // under no element: index 0
  EXPECT_EQ(found, "/elsewhere/x.op6");
}

TEST_F(FindInPath, EmptyElementsAndUnsetPathMeanTheCurrentDirectory) {
  ASSERT_EQ(chdir(b.path().c_str()), 0);
  EXPECT_EQ(find("", "q.op6", 0), 0);
  EXPECT_EQ(found, b.file("q.op6"));
  EXPECT_EQ(find(":" + a.path(), "q.op6", 0), 0);  // a leading ':' is the current directory
  EXPECT_EQ(find(a.path() + ":", "q.op6", 0), -1);   // a trailing ':' adds nothing
  unsetenv("KORPATH");
  found.clear();
  EXPECT_EQ(kor::find_in_path(found, "q.op6", 0), 0);
}

TEST_F(FindInPath, PathsLongerThanTheLimitAreNotTried) {
  // Steps of 11 characters end at a length of 235 to 245. "/short.op6" adds 10, at most 255, while
  // the long name adds 25, at least 260, so the limit falls between the two whatever the length of
  // the temporary path.
  std::string deep = a.path();
  while (deep.size() < 235) deep += "/dddddddddd";
  kor_test::write_file(deep + "/short.op6", "x");
  kor_test::write_file(deep + "/" + std::string(20, 'l') + ".op6", "x");
  EXPECT_EQ(find(deep, "short.op6", 0), 0);
  EXPECT_EQ(find(deep, std::string(20, 'l') + ".op6", 0), -1);
}

}  // namespace
