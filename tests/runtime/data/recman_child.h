// A second process for the record manager's tests: the test program
// started again with KOR_RECMAN_CHILD set does one thing to a file and
// exits with the record manager's status.
//   open:<mode>        open and hold nothing
//   delete:<key0 hex>  delete the record with that key 0
//   insert:<hex>       insert the record
//   update:<key0 hex>/<hex>  update the record with that key 0 to the record
//   lock:<key0 hex>    read the record with a single-record lock
//   hold:<key0 hex>    the same, then say "locked" and wait to be killed
//   reopen:<n>         open, read the first record and close, n times
// Include it in one file of a test program.
#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/runtime/data/recman_fixture.h"
#include "tests/support/run.h"

extern char **environ;

namespace rm_test {

inline std::string hex(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += std::string{digits[c >> 4], digits[c & 15]};
  return out;
}

inline std::string unhex(const std::string &text) {
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out += char(std::stoi(text.substr(i, 2), nullptr, 16));
  return out;
}

inline int reopen_times(int n, const char *file) {
  for (int i = 0; i < n; i++) {
    File f;
    int st = f.open(file);
    if (st == 0) st = f.get(recman_get_first, 0);
    if (st != 0 && st != recman_end_of_file) return st;
    f.close();
  }
  return 0;
}

inline int child_action(const std::string &w, const char *file) {
  File f;
  if (w.rfind("open:", 0) == 0) return f.open(file, int16_t(std::atoi(w.c_str() + 5)));
  if (w.rfind("reopen:", 0) == 0) return reopen_times(std::atoi(w.c_str() + 7), file);
  if (int st = f.open(file)) return st;
  size_t colon = w.find(':');
  std::string verb = w.substr(0, colon), rest = w.substr(colon + 1);
  size_t slash = rest.find('/');
  std::string arg = unhex(rest.substr(0, slash));
  int st = recman_invalid_operation;
  if (verb == "delete") {
    st = f.get(recman_get_equal, 0, arg);
    if (st == 0) st = f.remove();
  } else if (verb == "insert") {
    st = f.insert(arg);
  } else if (verb == "update" && slash != std::string::npos) {
    st = f.get(recman_get_equal, 0, arg);
    if (st == 0) st = f.update(unhex(rest.substr(slash + 1)));
  } else if (verb == "lock" || verb == "hold") {
    st = f.get(recman_get_equal + recman_lock_single, 0, arg);
    if (st == 0 && verb == "hold") {
      if (write(1, "locked\n", 7) != 7) return 1;
      pause();
    }
  }
  f.close();
  return st;
}

inline const bool child_done = [] {
  const char *what = std::getenv("KOR_RECMAN_CHILD");
  if (what) _exit(child_action(what, std::getenv("KOR_RECMAN_FILE")));
  return true;
}();

inline std::string self_path() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = 0;
  return self;
}

// Runs one action in another process; its status.
inline int in_other_process(const std::string &what, const std::string &file) {
  kor_test::RunOptions opts;
  opts.env = {{"KOR_RECMAN_CHILD", what}, {"KOR_RECMAN_FILE", file}};
  return kor_test::run({self_path()}, opts).exit_code;
}

// A process that holds a record lock until it is killed.
struct Holder {
  pid_t pid = -1;
  bool locked = false;
  Holder(const std::string &key0, const std::string &file) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string what = "KOR_RECMAN_CHILD=hold:" + hex(key0), where = "KOR_RECMAN_FILE=" + file;
    std::string path = self_path();
    char *argv[] = {path.data(), nullptr};
    char *envp[] = {what.data(), where.data(), nullptr};
    if (posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, envp) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    char buf[8] = {};
    locked = pid > 0 && read(out[0], buf, 7) == 7 && std::string(buf) == "locked\n";
    close(out[0]);
  }
  void kill_it() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  ~Holder() { kill_it(); }
};

}  // namespace rm_test
