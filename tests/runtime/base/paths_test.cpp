// Expanding variables in paths, normalising paths, and temporary files.
#include "runtime/base/install/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "runtime/base/install/install.h"
#include "runtime/base/install/tempfile.h"
#include "tests/support/install.h"

namespace {

// These tests check how paths are normalised and expanded and how temporary names and files are
// made. The path tests run tables of input and expected output, reusing this pair. Expansion
// depends on environment variables, the current data directory and the installation directories,
// so the Expand fixture sets all three before each test. The temporary file tests look at both the
// returned name and what is really on disk.
struct Case {
  const char *in;
  const char *out;
};

TEST(Paths, Normalise) {
  // A leading ".." stays in a relative path but vanishes at the root. In "a/../../x" the first
  // ".." cancels "a" and the second remains. A trailing slash is kept, and a backslash does not
  // separate: "a\b" is one component, so the ".." after it removes it whole.
  const Case cases[] = {
      {"a/./b/../c", "a/c"},   {"/a/b/../../c", "/c"}, {"a//b", "a/b"},
      {"./x", "x"},            {"../x", "../x"},       {"a/../../x", "../x"},
      {"/../x", "/x"},         {"/", "/"},             {".", "."},
      {"a/..", "."},           {"dir/", "dir/"},       {"a/b/.", "a/b"},
      {"a\\b/../c", "c"},      {"/x/./y/", "/x/y/"},   {"a/b//../c", "a/c"},
  };
  for (const auto& c : cases) EXPECT_EQ(kor::normalise_path(c.in), c.out) << c.in;
}

class Expand : public testing::Test {
 protected:
  void SetUp() override {
    setenv("KORVEL", inst.root().c_str(), 1);
    unsetenv("NETKORVEL");
    setenv("HOME", "/home/u", 1);
    setenv("SPACED", "/with space", 1);
    unsetenv("NOPE");
    // Comes after the variables are set, so that the installation directories are worked out from
    // the new values.
    kor::reset_install_dirs();
    kor::current_data_directory().clear();
  }
  void TearDown() override {
    kor::current_data_directory().clear();
    unsetenv("NETKORVEL");
    kor::reset_install_dirs();
  }
  kor_test::TestInstall inst;
};

TEST_F(Expand, Variables) {
  // An unset variable in brackets leaves the slash after it, so "$(NOPE)/x" gives "/x", but the
  // bare form takes the slash along and gives "x". Blanks at the end are dropped while those
  // inside a value stay, and an unclosed bracket still names its variable.
  const Case cases[] = {
      {"$HOME/x", "/home/u/x"},   {"$(HOME)/x", "/home/u/x"}, {"${HOME}x", "/home/ux"},
      {"$(NOPE)/x", "/x"},        {"$NOPE/x", "x"},           {"a/$NOPE/b", "a/b"},
      {"cost$$", "cost$"},        {"a/./b/../c", "a/c"},      {"$SPACED/f  \t", "/with space/f"},
      {"", ""},                   {"srv:/x/../y", "srv:/x/../y"},  // a drive: as it is
      {"$(HOME", "/home/u"},
  };
  for (const auto& c : cases) EXPECT_EQ(kor::expand_path(c.in), c.out) << c.in;
}

TEST_F(Expand, DataDirectory) {
  kor::current_data_directory() = "/data";
  // The directory goes in front only if the expanded path is relative: "$NOPE/x" becomes "x" and
  // then "/data/x", while "$HOME/f" is already absolute.
  const Case cases[] = {
      {"$NOPE/x", "/data/x"}, {"b/../c", "/data/c"}, {"/abs/f", "/abs/f"}, {"$HOME/f", "/home/u/f"},
  };
  for (const auto& c : cases) EXPECT_EQ(kor::expand_path(c.in), c.out) << c.in;
}

TEST_F(Expand, KorvelIsTheNetworkInstallation) {
  EXPECT_EQ(kor::expand_path("$KORVEL/lib"), kor::normalise_path(inst.root() + "lib"));
  kor_test::TempDir net;
  // KORVEL is still set, so this shows NETKORVEL winning over it. The doubled slash at the end
  // must collapse in the result.
  setenv("NETKORVEL", (net.path() + "//").c_str(), 1);
  kor::reset_install_dirs();
  EXPECT_EQ(kor::expand_path("$KORVEL/lib/x"), net.path() + "/lib/x");
  EXPECT_EQ(kor::expand_path("$(KORVEL)/lib"), net.path() + "/lib");
}

TEST(TempFiles, Directory) {
  // Copied into a string because a later setenv may invalidate the pointer getenv returned.
  std::string saved_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  setenv("TMPDIR", "/var/tmp", 1);
  setenv("TEMP", "/other", 1);
  EXPECT_EQ(kor::temp_dir(), "/var/tmp");
  // An empty TMPDIR counts as unset, so the choice falls to TEMP.
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(kor::temp_dir(), "/other");
  unsetenv("TEMP");
  EXPECT_EQ(kor::temp_dir(), "/tmp");
  if (saved_tmpdir.empty()) unsetenv("TMPDIR");
  else setenv("TMPDIR", saved_tmpdir.c_str(), 1);
}

bool name_letters(const std::string& s) {
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '5'))) return false;
  return s.size() == 8;
}

TEST(TempFiles, NamesDifferAndAreNotACounter) {
  std::set<std::string> names;
  std::string tmp = kor::temp_dir();
  for (int i = 0; i < 200; ++i) {
    std::string n;
    ASSERT_EQ(kor::temp_name(n), 0);
    // A match at position 0 means the name starts with the directory, with a slash added only if
    // the directory lacks one.
    ASSERT_EQ(n.rfind(tmp + (tmp.back() == '/' ? "" : "/"), 0), 0u) << n;
    EXPECT_TRUE(name_letters(n.substr(n.size() - 8))) << n;
    names.insert(n);
  }
  EXPECT_EQ(names.size(), 200u);
  std::string m1, m2;
  kor::temp_name(m1, 'M');
  kor::temp_name(m2, 'M');
  EXPECT_EQ(m1.rfind("/mem/tmp", 0), 0u);
  EXPECT_EQ(m1.back(), '_');
  // Names of kind 'M' do count up. substr(8) skips "/mem/tmp" and stol stops at the closing
  // underscore, so the two numbers can be compared.
  EXPECT_EQ(std::stol(m2.substr(8)), std::stol(m1.substr(8)) + 1);
}

TEST(TempFiles, CreatedExclusivelyOwnerOnly) {
  kor_test::TempDir t;
  std::string name;
  ASSERT_EQ(kor::temp_file_create(t.path(), ".tmp", true, name, "SL"), 0);
  EXPECT_EQ(name.rfind(t.path() + "/SL", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
  struct stat st;
  // lstat does not follow links, so a symbolic link under this name would fail the regular file
  // check.
  ASSERT_EQ(lstat(name.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);

  std::string unmade;
  ASSERT_EQ(kor::temp_file_create(t.path(), "", false, unmade), 0);
  EXPECT_NE(unmade, name);
  EXPECT_NE(access(unmade.c_str(), F_OK), 0);  // only named

  std::string opened;
  int fd = kor::temp_file_open(t.path(), "Ret", "", opened);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, "x", 1), 1);
  close(fd);
  EXPECT_EQ(kor_test::read_file(opened), "x");
}

TEST(TempFiles, MissingDirectoryFails) {
  std::string name = "unchanged";
  EXPECT_EQ(kor::temp_file_create("/no/such/dir", "", true, name), -1);
  // On failure the caller's string must keep its old content.
  EXPECT_EQ(name, "unchanged");
}

}  // namespace
