// The log generations and the new log's heading.  A korcopy.log that is
// not a plain file (a directory, a symbolic link) is never moved nor
// written through: the run cannot log and ends before it touches anything.
#include "tools/data_utilities/copy_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "tools/data_utilities/copy_output.h"

namespace kor::datautil {

namespace {

constexpr int generations = 9;

std::string generation(const std::string& dir, int n) {
  return dir + "/korcopy.log" + (n ? std::to_string(n) : "");
}

bool exists(const std::string& name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0;
}

}  // namespace

void rotate_logs(const std::string& dir) {
  std::remove(generation(dir, generations).c_str());
  for (int n = generations; n >= 1; --n) {
    std::string older = generation(dir, n - 1);
    if (exists(older)) std::rename(older.c_str(), generation(dir, n).c_str());
  }
}

bool open_run_log(const std::string& dir, const char *first_line, const std::string& dictionary) {
  std::string name = generation(dir, 0);
  struct stat st;
  if (lstat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  if (access(dir.c_str(), W_OK) != 0) return false;
  rotate_logs(dir);
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  std::FILE *log = fdopen(fd, "w");
  if (!log) {
    close(fd);
    return false;
  }
  std::fprintf(log, "%s\nDictionary %s\nDirectory %s\n\n", first_line, dictionary.c_str(), dir.c_str());
  output().log = log;
  return true;
}

}  // namespace kor::datautil
