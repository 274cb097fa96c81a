// sendmail-standin: a mail transfer agent for tests.  Each run takes its
// message on standard input and records, in the directory named by
// SENDMAIL_STANDIN_LOG, N.args (one argument a line, the program's own
// name left out) and N.msg (the input as it came), N counting runs from 1.
// It ends with SENDMAIL_STANDIN_EXIT (default 0).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool write_file(const std::string& path, const std::string& data) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  return close(fd) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
  std::string input;
  char buf[4096];
  ssize_t n;
  while ((n = read(0, buf, sizeof buf)) > 0) input.append(buf, static_cast<size_t>(n));
  const char *dir = std::getenv("SENDMAIL_STANDIN_LOG");
  if (dir && *dir) {
    std::string args;
    for (int i = 1; i < argc; ++i) args += std::string(argv[i]) + "\n";
    for (int run = 1; run < 10000; ++run) {
      std::string base = std::string(dir) + "/" + std::to_string(run);
      if (write_file(base + ".args", args)) {
        if (!write_file(base + ".msg", input)) return 70;
        break;
      }
    }
  }
  const char *code = std::getenv("SENDMAIL_STANDIN_EXIT");
  return code && *code ? std::atoi(code) : 0;
}
