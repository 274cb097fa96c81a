// What the logging stand-ins share: each run records its arguments as
// N.args (one a line, the program's own name left out) in a log
// directory, N counting runs from 1, and may add files named N.<ext>.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace standin {

// Writes a new file (never one that exists); false on failure.  The data
// goes to a private file first and is then linked into place, so a reader
// waiting for the name never sees it half written.
inline bool write_new(const std::string& path, const std::string& data) {
  std::string tmp = path + ".part." + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  ok = close(fd) == 0 && ok;
  ok = ok && link(tmp.c_str(), path.c_str()) == 0;
  unlink(tmp.c_str());
  return ok;
}

// Records the arguments as the next N.args in dir; the path without its
// extension ("dir/N"), or "" when nothing could be written.
inline std::string log_args(const char *dir, int argc, char **argv) {
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(argv[i]) + "\n";
  for (int run = 1; run < 10000; ++run) {
    std::string base = std::string(dir) + "/" + std::to_string(run);
    if (write_new(base + ".args", args)) return base;
  }
  return "";
}

}  // namespace standin
