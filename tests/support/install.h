// Test installations: a fresh KORVEL root per test, in a temporary directory.
#pragma once
#include <string>

namespace kor_test {

// The directory the built programs are in, and the source tree.
std::string build_bin();
std::string source_dir();

// Where a test keeps a picture of what it showed: screens/NAME in the
// build tree, the directory made when it is not there yet.
std::string screen_picture(const std::string& name);

// A new installation root (ending in '/') under the temporary directory,
// laid out by tests/support/make_install.sh.  Removed by the destructor.
class TestInstall {
 public:
  TestInstall();
  ~TestInstall();
  TestInstall(const TestInstall&) = delete;
  TestInstall& operator=(const TestInstall&) = delete;
  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return root_ + rel; }
  // Write a file below the root (directories are made as needed).
  void write(const std::string& rel, const std::string& text) const;
 private:
  std::string root_;
};

// A scratch directory removed at the end of its scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& rel) const { return path_ + "/" + rel; }
  void write(const std::string& rel, const std::string& text) const;
 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

}  // namespace kor_test
