// Committed transactions per second.  Each transaction writes one 100-byte
// record in each of three files; 1, 2, 4 and 8 processes, each on files of
// its own and all on the same three files.  Baselines in the same run, in
// one process: the three writes without a transaction, a transaction over
// one file, and a write plus fsync of a small file beside the data (the
// same file each time, and a new one each time as the commit log is).  The
// end of the run prints the table and the ratios.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/data/recman/recman.h"

namespace {

using namespace kor;
using Clock = std::chrono::steady_clock;

const uint16_t reclen = 100;

double seconds() {
  const char *v = std::getenv("KOR_BENCH_SECONDS");
  double s = v ? std::atof(v) : 0;
  return s > 0 ? s : 2.0;
}

struct Handle {
  uint8_t pb[recman_pos_block_size] = {};
  char key[recman_key_max] = {};
  int open(const std::string &name) {
    std::strncpy(key, name.c_str(), sizeof key - 1);
    uint16_t len = 0;
    return recman_call(recman_open, pb, nullptr, &len, key, 0);
  }
  int insert(uint32_t id) {
    uint8_t r[reclen] = {};
    std::memcpy(r, &id, 4);
    std::memset(r + 4, 'x', reclen - 4);
    uint16_t len = reclen;
    return recman_call(recman_insert, pb, r, &len, key, 0);
  }
  void close() {
    uint16_t len = 0;
    recman_call(recman_close, pb, nullptr, &len, key, 0);
  }
};

int txn(uint16_t op) {
  uint8_t pb[recman_pos_block_size] = {};
  uint8_t key[recman_key_max] = {};
  uint16_t len = 0;
  return recman_call(op, pb, nullptr, &len, key, 0);
}

void create(const std::string &name) {
  uint8_t spec[32] = {};
  spec[0] = reclen;      // record length
  spec[2] = 0x00;        // page size 4096
  spec[3] = 0x10;
  spec[4] = 1;           // one index
  spec[16] = 1;          // segment: position 1, length 4, unsigned binary
  spec[18] = 4;
  spec[20] = 0x00;
  spec[21] = 0x01;
  spec[26] = recman_type_unsigned;
  uint8_t pb[recman_pos_block_size] = {};
  char key[recman_key_max] = {};
  std::strncpy(key, name.c_str(), sizeof key - 1);
  uint16_t len = sizeof spec;
  if (recman_call(recman_create, pb, spec, &len, key, 0)) {
    std::fprintf(stderr, "cannot create %s\n", name.c_str());
    std::exit(1);
  }
}

// Runs `one` (given the number of the operation) for the measuring time;
// operations per second.
double rate(const std::function<int(uint32_t)> &one) {
  auto end = Clock::now() + std::chrono::duration<double>(seconds());
  uint32_t n = 0;
  auto start = Clock::now();
  while (Clock::now() < end) {
    if (int st = one(n++)) {
      std::fprintf(stderr, "status %d\n", st);
      std::exit(1);
    }
  }
  return n / std::chrono::duration<double>(Clock::now() - start).count();
}

// A transaction over the three files.
int three_file_txn(Handle *h, uint32_t id) {
  if (int st = txn(recman_begin_transaction)) return st;
  for (int f = 0; f < 3; f++)
    if (int st = h[f].insert(id)) {
      txn(recman_abort_transaction);
      return st;
    }
  return txn(recman_end_transaction);
}

// procs processes, each on its own files or all on the same ones; the
// committed transactions per second of all of them together.
double processes(const std::string &dir, int procs, bool shared, int run) {
  std::vector<std::string> names;
  for (int p = 0; p < procs; p++)
    for (int f = 0; f < 3; f++) {
      std::string name = dir + "/r" + std::to_string(run) + (shared ? "s" : "p" + std::to_string(p)) + "-" +
                         std::to_string(f) + ".btr";
      if (!shared || p == 0) create(name);
      names.push_back(name);
    }
  std::vector<int> pipes;
  std::vector<pid_t> pids;
  for (int p = 0; p < procs; p++) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      Handle h[3];
      for (int f = 0; f < 3; f++)
        if (h[f].open(names[size_t(p * 3 + f)])) _exit(1);
      double r = rate([&](uint32_t n) {
        int st;
        while ((st = three_file_txn(h, uint32_t(p) * 100000000u + n)) == recman_file_locked) {
        }
        return st;
      });
      if (write(fds[1], &r, sizeof r) != sizeof r) _exit(1);
      _exit(0);
    }
    close(fds[1]);
    pipes.push_back(fds[0]);
    pids.push_back(pid);
  }
  double total = 0;
  for (int p = 0; p < procs; p++) {
    double r = 0;
    if (read(pipes[size_t(p)], &r, sizeof r) == sizeof r) total += r;
    close(pipes[size_t(p)]);
    waitpid(pids[size_t(p)], nullptr, 0);
  }
  return total;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/recman-commit-bench-XXXXXX";
  const char *base = std::getenv("KOR_BENCH_DIR");  // a directory on the disk to measure
  std::string dir = base ? std::string(base) : std::string(mkdtemp(tmpl) ? tmpl : "/tmp");

  for (int f = 0; f < 4; f++) create(dir + "/base-" + std::to_string(f) + ".btr");
  Handle h[4];
  for (int f = 0; f < 4; f++) h[f].open(dir + "/base-" + std::to_string(f) + ".btr");
  double plain3 = rate([&](uint32_t n) {
    for (int f = 0; f < 3; f++)
      if (int st = h[f].insert(n)) return st;
    return 0;
  });
  double plain1 = rate([&](uint32_t n) { return h[3].insert(1000000000u + n); });
  double one_file = rate([&](uint32_t n) {
    if (int st = txn(recman_begin_transaction)) return st;
    if (int st = h[3].insert(2000000000u + n)) return st;
    return txn(recman_end_transaction);
  });
  double three = rate([&](uint32_t n) { return three_file_txn(h, 3000000000u + n); });
  std::string small = dir + "/fsync-probe";
  int fd = open(small.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  double fsyncs = rate([&](uint32_t n) {
    char buf[128] = {};
    std::memcpy(buf, &n, sizeof n);
    return pwrite(fd, buf, sizeof buf, 0) == ssize_t(sizeof buf) && fsync(fd) == 0 ? 0 : 1;
  });
  close(fd);
  // The same for a new file each time, as the commit log is.
  double new_fsyncs = rate([&](uint32_t n) {
    std::string name = small + "-" + std::to_string(n);
    int nfd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char buf[128] = {};
    bool ok = nfd >= 0 && write(nfd, buf, sizeof buf) == ssize_t(sizeof buf) && fsync(nfd) == 0;
    if (nfd >= 0) close(nfd);
    unlink(name.c_str());
    return ok ? 0 : 1;
  });
  for (int f = 0; f < 4; f++) h[f].close();

  std::printf("one process, operations per second:\n");
  std::printf("  three plain writes        %10.0f  (%.1f us)\n", plain3, 1e6 / plain3);
  std::printf("  one plain write           %10.0f  (%.1f us)\n", plain1, 1e6 / plain1);
  std::printf("  one-file transaction      %10.0f  (%.1f us)\n", one_file, 1e6 / one_file);
  std::printf("  three-file transaction    %10.0f  (%.1f us)\n", three, 1e6 / three);
  std::printf("  small write + fsync       %10.0f  (%.1f us)\n", fsyncs, 1e6 / fsyncs);
  std::printf("  new small file + fsync    %10.0f  (%.1f us)\n", new_fsyncs, 1e6 / new_fsyncs);
  double budget = 1e6 / plain3 + 1.5 * 1e6 / fsyncs, new_budget = 1e6 / plain3 + 1.5 * 1e6 / new_fsyncs;
  std::printf("three-file transaction / (three plain writes + 1.5 fsync): %.2f\n", (1e6 / three) / budget);
  std::printf("three-file transaction / (three plain writes + 1.5 new-file fsync): %.2f\n", (1e6 / three) / new_budget);
  std::printf("one-file transaction / one plain write: %.2f\n", plain1 / one_file);

  std::printf("\nthree-file transactions per second, all processes together:\n");
  std::printf("  processes   separate files   shared files\n");
  int run = 0;
  for (int procs : {1, 2, 4, 8}) {
    double sep = processes(dir, procs, false, run++);
    double sh = processes(dir, procs, true, run++);
    std::printf("  %9d   %14.0f   %12.0f\n", procs, sep, sh);
  }
  if (!base) {
    std::string rm = "rm -rf '" + dir + "'";
    if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
  }
  return 0;
}
