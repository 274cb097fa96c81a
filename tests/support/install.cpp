// Test installations and scratch directories.
#include "tests/support/install.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kor_test {

// A variable set to the empty string counts as not set, so TMPDIR="" still gives /tmp.
static std::string env_or(const char *name, const char *fallback) {
  const char *v = std::getenv(name);
  return (v && *v) ? v : fallback;
}

std::string build_bin() { return env_or("KOR_BUILD_BIN", KOR_DEFAULT_BIN); }
std::string source_dir() { return env_or("KOR_SOURCE_DIR", KOR_DEFAULT_SOURCE); }

std::string screen_picture(const std::string& name) {
  fs::path dir = fs::path(build_bin()).parent_path() / "screens";
  // A directory that can't be made is not reported here; the path is returned all the same, and
  // the failure shows when the picture is written.
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  return (dir / name).string();
}

static std::string make_temp_dir(const char *prefix) {
  std::string tmpl = env_or("TMPDIR", "/tmp");
  tmpl += "/";
  tmpl += prefix;
  tmpl += "XXXXXX";
  // mkdtemp writes the chosen name over the six X's in place, so they must come last and the
  // buffer must be writable.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

// A file that can't be opened gives an empty string, just as an empty file does.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

TestInstall::TestInstall() {
  // The closing slash lets path() and write() join a relative name by plain appending.
  root_ = make_temp_dir("korvel-") + "/";
  std::string cmd = "'" + source_dir() + "/tests/support/make_install.sh' '" + root_ + "' '" +
                    build_bin() + "'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("make_install.sh failed");
}

TestInstall::~TestInstall() {
  // The error_code form keeps remove_all from throwing out of a destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void TestInstall::write(const std::string& rel, const std::string& text) const {
  write_file(root_ + rel, text);
}

TempDir::TempDir() : path_(make_temp_dir("kortmp-")) {}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void TempDir::write(const std::string& rel, const std::string& text) const {
  write_file(file(rel), text);
}

}  // namespace kor_test
