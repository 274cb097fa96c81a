// standin-recorder: a program started by the screen runtime that records
// how it was started.
//   RECORDER_LOG       file that receives the argument vector, argv[0]
//                      included, one entry a line (appended; runs are
//                      separated by a line "--")
//   RECORDER_COPY_ARG  index of an argument naming a file to copy ...
//   RECORDER_COPY_TO   ... to this file, byte for byte
//   RECORDER_WRITE_FROM  overwrite the file named by the RECORDER_COPY_ARG
//                      argument with this file's bytes (an editor's save)
//   RECORDER_REPLACE_ARG  index of an argument naming a file that ...
//   RECORDER_REPLACE_FROM ... gets this file's bytes after the record (an
//                      editor saving)
//   RECORDER_ENV       name of a variable whose value (or "<unset>") is
//                      recorded after the arguments, as NAME=value
//   RECORDER_SIGNAL    end by this signal
//   RECORDER_EXIT      exit code (default 0)
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

bool write_all(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void record(const char *log, int argc, char **argv) {
  std::string text;
  for (int i = 0; i < argc; ++i) text += std::string(argv[i]) + "\n";
  if (const char *name = std::getenv("RECORDER_ENV")) {
    const char *value = std::getenv(name);
    text += std::string(name) + "=" + (value ? value : "<unset>") + "\n";
  }
  text += "--\n";
  int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  write_all(fd, text);
  close(fd);
}

bool copy_file(const char *from, const char *to) {
  int in = open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = out >= 0;
  char buf[8192];
  ssize_t n;
  while (ok && (n = read(in, buf, sizeof buf)) > 0) ok = write_all(out, std::string(buf, static_cast<std::size_t>(n)));
  close(in);
  if (out >= 0) close(out);
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (const char *log = std::getenv("RECORDER_LOG")) record(log, argc, argv);
  const char *index = std::getenv("RECORDER_COPY_ARG");
  const char *to = std::getenv("RECORDER_COPY_TO");
  const char *from = std::getenv("RECORDER_WRITE_FROM");
  int i = index ? std::atoi(index) : -1;
  if (index && (to || from) && (i < 0 || i >= argc)) return 3;
  if (index && to && !copy_file(argv[i], to)) return 3;
  if (index && from && !copy_file(from, argv[i])) return 3;
  const char *replace = std::getenv("RECORDER_REPLACE_ARG");
  const char *replace_from = std::getenv("RECORDER_REPLACE_FROM");
  if (replace && replace_from) {
    int r = std::atoi(replace);
    if (r < 0 || r >= argc || !copy_file(replace_from, argv[r])) return 3;
  }
  if (const char *sig = std::getenv("RECORDER_SIGNAL")) {
    signal(std::atoi(sig), SIG_DFL);
    kill(getpid(), std::atoi(sig));
    pause();
  }
  const char *code = std::getenv("RECORDER_EXIT");
  return code ? std::atoi(code) : 0;
}
