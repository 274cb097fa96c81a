// Temporary directory, names and exclusively created files.
#include "runtime/base/install/tempfile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kor {

// Makes names for temporary files and, where asked, creates the files. temp_file_open creates its
// file exclusively and so takes the name at that moment, while temp_name and temp_file_create
// without create reserve nothing. When descriptors run out, create_exclusive asks the process-wide
// release_hook to give one up. Searches end with -1 after kTries names.
static constexpr int kTries = 1000;
static release_handle_fn release_hook = nullptr;

void set_release_handle_hook(release_handle_fn fn) { release_hook = fn; }

bool release_file_handle() { return release_hook && release_hook(); }

std::string temp_dir() {
  for (const char *name : {"TMPDIR", "TEMP"}) {
    const char *v = std::getenv(name);
    if (v && *v) return v;
  }
  return "/tmp";
}

// 8 characters from 40 random bits, 5 bits each: 0..25 'A'..'Z', 26..31 '0'..'5'.
static std::string random_letters() {
  unsigned char bytes[5] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    // A signal may interrupt the call, and it may deliver fewer bytes than asked, so the loop goes
    // on until all five are there.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();  // the kernel's random source is always there
    got += static_cast<std::size_t>(n);
  }
  unsigned long long v = 0;
  for (unsigned char b : bytes) v = v << 8 | b;
  std::string s(8, ' ');
  for (char& c : s) {
    // The lowest five bits go first; a value of 27, for example, becomes '1'.
    unsigned d = v & 31;
    c = static_cast<char>(d < 26 ? 'A' + d : '0' + (d - 26));
    v >>= 5;
  }
  return s;
}

static std::string in_dir(std::string dir) {
  if (dir.empty()) dir = temp_dir();
  if (dir.back() != '/') dir += '/';
  return dir;
}

static bool exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing. So does a path that may
  // not be looked up.
  return lstat(path.c_str(), &st) == 0 || errno == EACCES;
}

int temp_name(std::string& out, int kind) {
  if (kind == 'M') {
    // Each process starts at its own multiple, 3276800 for process 100, so names of two processes
    // stay apart for the first 32768.
    static long counter = static_cast<long>(getpid()) * 32768;
    out = "/mem/tmp" + std::to_string(counter++) + "_";
    return 0;
  }
  std::string dir = in_dir("");
  for (int i = 0; i < kTries; ++i) {
    std::string name = dir + random_letters();
    // The check for an existing file is made for kind 0 alone.
    if (kind != 0 || !exists(name)) {
      out = name;
      return 0;
    }
  }
  return -1;
}

static int create_exclusive(const std::string& path) {
  // O_EXCL makes the call fail with EEXIST when the name exists, which temp_file_open answers with
  // a new name. Mode 0600 leaves access to the owner.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE) && release_file_handle())
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  return fd;
}

int temp_file_open(const std::string& dir, const std::string& prefix, const std::string& suffix,
                   std::string& out) {
  std::string d = in_dir(dir);
  for (int i = 0; i < kTries; ++i) {
    std::string name = d + prefix + random_letters() + suffix;
    int fd = create_exclusive(name);
    if (fd >= 0) {
      out = name;
      return fd;
    }
    // A taken name or a lack of descriptors is worth another try, which also calls the hook again;
    // a missing directory, for one, would fail each time.
    if (errno != EEXIST && errno != EMFILE && errno != ENFILE) return -1;
  }
  return -1;
}

int temp_file_create(const std::string& dir, const std::string& suffix, bool create,
                     std::string& out, const std::string& prefix) {
  if (create) {
    int fd = temp_file_open(dir, prefix, suffix, out);
    if (fd < 0) return -1;
    // The empty file stays behind and keeps the name taken for the caller.
    close(fd);
    return 0;
  }
  std::string d = in_dir(dir);
  for (int i = 0; i < kTries; ++i) {
    std::string name = d + prefix + random_letters() + suffix;
    if (!exists(name)) {
      out = name;
      return 0;
    }
  }
  return -1;
}

}  // namespace kor
