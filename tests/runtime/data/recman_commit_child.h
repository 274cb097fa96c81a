// Processes for the tests of transactions over several files: the test
// program started again with KOR_COMMIT_CHILD set does one thing to the
// files of KOR_COMMIT_DIR and exits.  The files hold a counter record (id
// 0) whose value is the number of the last transaction committed; the
// transaction n sets the counter to n, inserts the record n and deletes
// the record n - 2, in every file.
//   txn:<step>:<file>  commits transaction 1, then dies at that commit
//                      step of transaction 2 (step -1: never)
//   fail:<step>:<file> transaction 1; then a commit of transaction 2 that
//                      fails at that step (status 18 stands in for a full
//                      disk) every time it comes there; exits with End's
//                      status
//   once:<step>:<file> the same, failing only the first time
//   pause              commits transaction 2 up to its first file, says
//                      "paused" and waits for a line before going on
//   recover:<file>     opens the files, dying while the recovery applies
//                      that file
//   hold:<file>        opens the files; while the recovery applies that
//                      file, says "paused" and waits for a line
//   loop               says "ready", then commits one transaction after another
//                      until killed
//   verify             opens the files and prints, per file, its counter,
//                      its ids and what recman_check finds
// Include it in one file of a test program.
#pragma once
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/data/recman/check.h"
#include "runtime/data/recman/commit_hook.h"
#include "tests/runtime/data/recman_fixture.h"

namespace commit_test {

using namespace rm_test;
using kor::recman::CommitStep;

constexpr int nfiles = 3;
constexpr uint16_t reclen = 16;

inline std::string file_name(const std::string &dir, int i) { return dir + "/f" + std::to_string(i) + ".btr"; }

// Record: id (4 bytes, key 0), value (4 bytes, key 1 with duplicates).
inline std::string record(uint32_t id, uint32_t value) { return rec(le(id, 4) + le(value, 4), reclen); }

inline std::string spec() {
  return make_spec(reclen, {{{1, 4, 0, recman_type_unsigned}},
                            {{5, 4, recman_seg_duplicates | recman_seg_modifiable, recman_type_unsigned}}});
}

struct Files {
  File f[nfiles];
  int open(const std::string &dir) {
    for (int i = 0; i < nfiles; i++)
      if (int st = f[i].open(file_name(dir, i))) return st;
    return 0;
  }
  // The counter of file i, or -1.
  long counter(int i) {
    if (f[i].get(recman_get_equal, 0, le(0, 4))) return -1;
    return long(get_le32(f[i].data, 4));
  }
};

// One transaction: the counter becomes n in every file.
inline int transaction(Files &fs, uint32_t n) {
  if (int st = txn(recman_begin_transaction)) return st;
  int st = 0;
  for (int i = 0; i < nfiles && !st; i++) {
    File &f = fs.f[i];
    st = f.get(recman_get_equal, 0, le(0, 4));
    if (!st) st = f.update(record(0, n));
    if (!st) st = f.insert(record(n, n));
    if (!st && n > 2 && f.get(recman_get_equal, 0, le(n - 2, 4)) == 0) st = f.remove();
  }
  if (st) {
    txn(recman_abort_transaction);
    return st;
  }
  return txn(recman_end_transaction);
}

inline int kill_step = -1, kill_file = -1;

inline int kill_hook(CommitStep step, size_t file) {
  if (int(step) == kill_step && (kill_file < 0 || size_t(kill_file) == file)) raise(SIGKILL);
  return 0;
}

inline bool fail_once = false;

inline int fail_hook(CommitStep step, size_t file) {
  if (int(step) != kill_step || (kill_file >= 0 && size_t(kill_file) != file)) return 0;
  if (fail_once) kill_step = -1;
  return recman_disk_full;
}

inline int pause_hook(CommitStep step, size_t file) {
  if (int(step) == kill_step && size_t(kill_file) == file) {
    std::printf("paused\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin)) _exit(3);
  }
  return 0;
}

inline void print_files(const std::string &dir) {
  Files fs;
  if (int st = fs.open(dir)) {
    std::printf("open %d\n", st);
    return;
  }
  for (int i = 0; i < nfiles; i++) {
    File &f = fs.f[i];
    std::string ids;
    for (int st = f.get(recman_get_first, 0); st == 0; st = f.get(recman_get_next, 0))
      ids += " " + std::to_string(get_le32(f.data));
    std::string fault;
    int st = kor::recman_check(file_name(dir, i).c_str(), fault);
    std::printf("counter %ld ids%s check %s\n", fs.counter(i), ids.c_str(),
                st ? ("status " + std::to_string(st)).c_str() : fault.empty() ? "ok" : fault.c_str());
  }
}

inline int child_action(const std::string &what, const std::string &dir) {
  Files fs;
  if (what == "verify") {
    print_files(dir);
    return 0;
  }
  if (what.rfind("recover:", 0) == 0 || what.rfind("hold:", 0) == 0) {
    kill_step = kor::recman::step_recovery_apply;
    kill_file = std::atoi(what.c_str() + what.find(':') + 1);
    kor::recman::commit_hook = what[0] == 'r' ? kill_hook : pause_hook;
    return fs.open(dir);
  }
  if (int st = fs.open(dir)) return st;
  if (what == "loop") {
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
      long n = fs.counter(0);
      if (n < 0) return 1;
      int st = transaction(fs, uint32_t(n + 1));
      if (st && st != recman_file_locked) return st;
    }
  }
  if (int st = transaction(fs, 1)) return st;
  if (what == "pause") {
    kill_step = kor::recman::step_file_committed;
    kill_file = 0;
    kor::recman::commit_hook = pause_hook;
  } else if (what.rfind("fail:", 0) == 0 || what.rfind("once:", 0) == 0 || what.rfind("txn:", 0) == 0) {
    kill_step = std::atoi(what.c_str() + what.find(':') + 1);
    kill_file = std::atoi(what.c_str() + what.rfind(':') + 1);
    fail_once = what[0] == 'o';
    kor::recman::commit_hook = what[0] == 't' ? kill_hook : fail_hook;
  }
  return transaction(fs, 2);
}

inline const bool child_done = [] {
  const char *what = std::getenv("KOR_COMMIT_CHILD");
  if (what) {
    int st = child_action(what, std::getenv("KOR_COMMIT_DIR"));
    std::fflush(stdout);
    _exit(st);
  }
  return true;
}();

}  // namespace commit_test
