// Eight processes run transactions over several of four files, and are
// killed and started again at random, for a bounded time (30 s; set
// KOR_SOAK_SECONDS for longer).  Afterwards every file is sound and every
// transaction is in all of its files or in none.
//
// Worker w keeps, in each file, a counter record (the number of its last
// transaction there) and one data record of that transaction.  Its
// transaction t, over the files subset(w, t): in each, reads the counter,
// sets it to t, inserts the record (w, t) and deletes the record of the
// transaction before.  It logs "B t" before it begins and "C t" once End
// succeeded.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "runtime/data/recman/check.h"
#include "tests/runtime/data/recman_child.h"
#include "tests/runtime/data/recman_fixture.h"
#include "tests/support/install.h"

namespace {

using namespace rm_test;

constexpr int workers = 8, files = 4;
constexpr uint16_t reclen = 100;

std::string file_name(const std::string &dir, int i) { return dir + "/s" + std::to_string(i) + ".btr"; }
std::string log_name(const std::string &dir, int w) { return dir + "/w" + std::to_string(w) + ".log"; }

uint32_t id_of(int w, uint32_t t) { return uint32_t(w) * 1000000u + t; }

// Record: id (key 0), worker (key 1, duplicates), transaction number.
std::string record(int w, uint32_t t, uint32_t value) { return rec(le(id_of(w, t), 4) + le(uint32_t(w), 4) + le(value, 4), reclen); }

std::string spec() {
  return make_spec(reclen, {{{1, 4, 0, recman_type_unsigned}},
                            {{5, 4, recman_seg_duplicates | recman_seg_modifiable, recman_type_unsigned}}});
}

// The files of a transaction: one to four of them, the same in every run.
std::vector<int> subset(int w, uint32_t t) {
  std::mt19937 rng(uint32_t(w) * 7919u + t);
  std::vector<int> out;
  for (int f = 0; f < files; f++)
    if (rng() % 2) out.push_back(f);
  if (out.empty()) out.push_back(int(rng() % files));
  return out;
}

// One transaction; 0, or the status that ended it.
int work(File *fs, int w, uint32_t t) {
  if (int st = txn(recman_begin_transaction)) return st;
  int st = 0;
  for (int f : subset(w, t)) {
    File &h = fs[f];
    st = h.get(recman_get_equal, 0, le(id_of(w, 0), 4));
    uint32_t prev = st ? 0 : get_le32(h.data, 8);
    if (!st) st = h.update(record(w, 0, t));
    if (!st) st = h.insert(record(w, t, t));
    if (!st && prev) {
      st = h.get(recman_get_equal, 0, le(id_of(w, prev), 4));
      if (!st) st = h.remove();
    }
    if (st) break;
  }
  if (st) {
    txn(recman_abort_transaction);
    return st;
  }
  return txn(recman_end_transaction);
}

// The worker's log: the transactions begun and committed.
void read_log(const std::string &path, std::set<uint32_t> &begun, std::set<uint32_t> &committed) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY);
  char buf[4096];
  for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  if (fd >= 0) close(fd);
  size_t at = 0;
  for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
    uint32_t t = uint32_t(std::strtoul(text.c_str() + at + 2, nullptr, 10));
    (text[at] == 'B' ? begun : committed).insert(t);
  }
}

int worker(int w, const std::string &dir) {
  std::set<uint32_t> begun, committed;
  read_log(log_name(dir, w), begun, committed);
  uint32_t t = begun.empty() ? 1 : *begun.rbegin() + 1;
  int log = open(log_name(dir, w).c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  File fs[files];
  std::mt19937 rng{uint32_t(getpid())};
  // An open meets a commit in flight as a busy file: wait and open again.
  for (int f = 0; f < files; f++) {
    int st;
    while ((st = fs[f].open(file_name(dir, f))) == recman_file_locked || st == recman_record_locked)
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 5000));
    if (st) return st;
  }
  for (;; t++) {
    std::string line = "B " + std::to_string(t) + "\n";
    if (write(log, line.data(), line.size()) != ssize_t(line.size())) return 1;
    int st;
    // Locked out by another transaction, or a counter read before another
    // process finished this worker's last commit (80): begin again.
    while ((st = work(fs, w, t)) == recman_file_locked || st == recman_record_locked || st == recman_conflict)
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 5000));
    if (st) return st;
    line = "C " + std::to_string(t) + "\n";
    if (write(log, line.data(), line.size()) != ssize_t(line.size())) return 1;
  }
}

const bool worker_done = [] {
  const char *w = std::getenv("KOR_SOAK_WORKER");
  if (w) _exit(worker(std::atoi(w), std::getenv("KOR_SOAK_DIR")));
  return true;
}();

pid_t start(int w, const std::string &dir) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("KOR_SOAK_WORKER", std::to_string(w).c_str(), 1);
    setenv("KOR_SOAK_DIR", dir.c_str(), 1);
    std::string self = self_path();
    execl(self.c_str(), self.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  return pid;
}

// Stops a worker; false when it had ended by itself (a fault), with the
// status it ended with in *code.
bool stop(pid_t pid, int *code = nullptr) {
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(Soak, KilledWorkersLeaveEveryTransactionWholeOrAbsent) {
  kor_test::TempDir dir;
  for (int f = 0; f < files; f++) {
    ASSERT_EQ(File::create(file_name(dir.path(), f), spec()), 0);
    File h;
    ASSERT_EQ(h.open(file_name(dir.path(), f)), 0);
    for (int w = 0; w < workers; w++) ASSERT_EQ(h.insert(record(w, 0, 0)), 0);
    ASSERT_EQ(h.close(), 0);
  }
  const char *env = std::getenv("KOR_SOAK_SECONDS");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(env ? std::atoi(env) : 30);
  std::vector<pid_t> pids;
  for (int w = 0; w < workers; w++) pids.push_back(start(w, dir.path()));
  std::mt19937 rng(20261217);
  int kills = 0;
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 200));
    int w = int(rng() % workers);
    int code = 0;
    EXPECT_TRUE(stop(pids[size_t(w)], &code)) << "worker " << w << " ended by itself with " << code;
    kills++;
    pids[size_t(w)] = start(w, dir.path());
  }
  for (pid_t pid : pids) EXPECT_TRUE(stop(pid));

  // counters[w][f]: the worker's last transaction in file f; data[w][f]:
  // the transactions whose records file f holds.
  std::vector<std::vector<uint32_t>> counters(workers, std::vector<uint32_t>(files));
  std::vector<std::vector<std::vector<uint32_t>>> data(workers, std::vector<std::vector<uint32_t>>(files));
  for (int f = 0; f < files; f++) {
    std::string fault;
    ASSERT_EQ(kor::recman_check(file_name(dir.path(), f).c_str(), fault), 0);
    EXPECT_EQ(fault, "") << "file " << f;
    File h;
    ASSERT_EQ(h.open(file_name(dir.path(), f)), 0);
    for (int st = h.get(recman_get_first, 0); st == 0; st = h.get(recman_get_next, 0)) {
      uint32_t id = get_le32(h.data), w = get_le32(h.data, 4), t = id % 1000000u;
      ASSERT_LT(w, uint32_t(workers));
      if (t == 0)
        counters[w][size_t(f)] = get_le32(h.data, 8);
      else
        data[w][size_t(f)].push_back(t);
    }
    ASSERT_EQ(h.close(), 0);
  }
  uint64_t committed_total = 0;
  for (int w = 0; w < workers; w++) {
    SCOPED_TRACE("worker " + std::to_string(w));
    std::set<uint32_t> begun, committed;
    read_log(log_name(dir.path(), w), begun, committed);
    committed_total += committed.size();
    for (int f = 0; f < files; f++) {
      uint32_t x = counters[w][size_t(f)];
      // One record per file: that of the last transaction there.
      EXPECT_EQ(data[w][size_t(f)], x ? std::vector<uint32_t>{x} : std::vector<uint32_t>{}) << "file " << f;
      if (!x) continue;
      EXPECT_TRUE(begun.count(x));
      // The transaction is in every one of its files (or was followed there).
      for (int g : subset(w, x)) EXPECT_GE(counters[w][size_t(g)], x) << "transaction " << x << " file " << g;
    }
    for (uint32_t t : committed)
      for (int g : subset(w, t)) EXPECT_GE(counters[w][size_t(g)], t) << "committed " << t << " file " << g;
  }
  EXPECT_GT(kills, 10);
  EXPECT_GT(committed_total, uint64_t(workers));
  std::printf("%d kills, %llu transactions committed\n", kills, static_cast<unsigned long long>(committed_total));
}

}  // namespace
