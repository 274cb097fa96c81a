// odbcdriver-standin: the ODBC driver's side of the kordbc channel, for
// tests.  It creates the shared area and the three semaphores (mode
// 0600), starts kordbc on them and sends it the frames of its commands.
//
//   odbcdriver-standin [-n|-x|-b] [--kordbc PATH] [--area-size N]
//
//   -n  named objects with random names (the default), passed without
//       their leading '/'
//   -x  the fixed names
//   -b  eventfd counters and a memfd, passed as inherited descriptors
//   --kordbc  the server (default: $KORVEL/bin/kordbc)
//   --area-size  the size of the area it makes (default 4102)
//
// Commands on standard input, one a line:
//   frame CODE ID TEXT    a request with the text as its data
//   hex CODE ID HEX       a request with the data in hex
//   header W1 W2 LEN      a raw header with any length word
//   colinfo ID            Get Col Info: frames until the one whose word 2 is 0
//   rows ID N             fetches up to N rows, decoded by the column frames
//   fuzz SEED COUNT       random frames (codes -5..40 but 2, lengths 0..4096),
//                         each checked to get exactly one final reply;
//                         "fuzz ok COUNT next ID" (the id the next New
//                         Statement must get), else what went wrong
//   fuzz SEED COUNT catalog   the same with catalog requests among New
//                         Statement, Close, Drop, Fetch and Get Col Info,
//                         their data short texts of names, ',', '%', '_'
//                         and a few other bytes; the same check and line
//   wait                  waits for kordbc's end
//   rss                   "rss N": kordbc's resident memory in KB
//                         (/proc/PID/statm)
//   kill                  the driver dies at once (SIGKILL)
// Output: "reply W1 W2 LEN" with the data as text (or "hex ..."), one line
// per frame; "timeout" after 10 s without a reply; "exit N" (or
// "signal N") when kordbc ends.  At the end of the input it waits for
// kordbc (10 s, then kills it) and removes the named objects.
#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/base/values/numeric.h"
#include "runtime/base/values/storage.h"
#include "servers/odbc/frame.h"

using namespace kor::odbc;

namespace {

constexpr int kReplyWaitMs = 10000;
constexpr int kSliceMs = 50;

struct sem {
  std::string name;     // named: with its '/'
  sem_t *named = SEM_FAILED;
  int fd = -1;          // eventfd
};

struct driver {
  char mode = 'n';
  std::string kordbc;
  size_t area_size = kAreaSize;
  sem sem1, sem2, sem3;
  std::string area_name;
  int area_fd = -1;
  unsigned char *area = nullptr;
  pid_t pid = -1;
  int pidfd = -1;
  bool ended = false;
  bool unlinked = false;
};
driver d;

// A column of the last Get Col Info.
struct column {
  int type = 0, size = 0, offset = 0;
  char letter = 'A';
};
std::vector<column> columns;

std::string random_tag() {
  std::random_device rd;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d_%08x", int(getpid()), unsigned(rd()));
  return buf;
}

bool make_named(sem& s, const std::string& name) {
  s.name = name;
  sem_unlink(name.c_str());
  s.named = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
  return s.named != SEM_FAILED;
}

bool make_objects() {
  if (d.mode == 'b') {
    for (sem *s : {&d.sem1, &d.sem2, &d.sem3})
      if ((s->fd = eventfd(0, EFD_SEMAPHORE | EFD_CLOEXEC)) < 0) return false;
    d.area_fd = int(syscall(SYS_memfd_create, "korvel-odbc", MFD_CLOEXEC));
  } else {
    std::string tag = d.mode == 'x' ? "" : random_tag();
    auto name = [&](const char *fixed, const char *role) {
      return d.mode == 'x' ? std::string(fixed) : "/kor_odbc_" + tag + "_" + role;
    };
    if (!make_named(d.sem1, name(kFixedSem1, "s1")) || !make_named(d.sem2, name(kFixedSem2, "s2")) ||
        !make_named(d.sem3, name(kFixedSem3, "s3")))
      return false;
    d.area_name = name(kFixedArea, "mem");
    shm_unlink(d.area_name.c_str());
    d.area_fd = shm_open(d.area_name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  }
  if (d.area_fd < 0 || ftruncate(d.area_fd, off_t(d.area_size)) != 0) return false;
  void *p = mmap(nullptr, std::max(d.area_size, kAreaSize), PROT_READ | PROT_WRITE, MAP_SHARED,
                 d.area_fd, 0);
  if (p == MAP_FAILED) return false;
  d.area = static_cast<unsigned char *>(p);
  return true;
}

void unlink_objects() {
  if (d.unlinked || d.mode == 'b') return;
  d.unlinked = true;
  for (sem *s : {&d.sem1, &d.sem2, &d.sem3})
    if (!s->name.empty()) sem_unlink(s->name.c_str());
  if (!d.area_name.empty()) shm_unlink(d.area_name.c_str());
}

// The name as passed: -n drops the leading '/', which the server adds.
std::string passed(const sem& s) { return s.name.substr(1); }

bool start_kordbc() {
  std::vector<std::string> args = {d.kordbc};
  if (d.mode == 'x') {
    args.push_back("-x");
  } else if (d.mode == 'b') {
    args.push_back("-b");
    for (int fd : {d.sem2.fd, d.sem3.fd, d.sem1.fd, d.area_fd}) args.push_back(std::to_string(fd));
  } else {
    args.insert(args.end(), {"-n", passed(d.sem2), passed(d.sem3), passed(d.sem1),
                             d.area_name.substr(1)});
  }
  std::fflush(nullptr);
  d.pid = fork();
  if (d.pid < 0) return false;
  if (d.pid == 0) {
    if (d.mode == 'b')
      for (int fd : {d.sem2.fd, d.sem3.fd, d.sem1.fd, d.area_fd}) fcntl(fd, F_SETFD, 0);
    // The server's batch log lines join the driver's standard error, so
    // that its standard output holds only the frames.
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, STDIN_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    std::vector<char *> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  d.pidfd = int(syscall(SYS_pidfd_open, d.pid, 0));
  return d.pidfd >= 0;
}

// Reaps kordbc when it has ended; prints its end.
bool reap(int timeout_ms) {
  if (d.ended) return true;
  pollfd p = {d.pidfd, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  int status = 0;
  waitpid(d.pid, &status, 0);
  d.ended = true;
  if (WIFEXITED(status)) std::printf("exit %d\n", WEXITSTATUS(status));
  else std::printf("signal %d\n", WTERMSIG(status));
  std::fflush(stdout);
  return true;
}

void post(sem& s) {
  if (s.named != SEM_FAILED) {
    sem_post(s.named);
  } else {
    uint64_t one = 1;
    ssize_t n = write(s.fd, &one, sizeof one);
    (void)n;
  }
}

bool try_take(sem& s) {
  if (s.named != SEM_FAILED) return sem_trywait(s.named) == 0;
  pollfd p = {s.fd, POLLIN, 0};
  uint64_t v;
  return poll(&p, 1, 0) == 1 && read(s.fd, &v, sizeof v) == ssize_t(sizeof v);
}

// Waits for SEM1 while kordbc lives: 1 taken, 0 kordbc ended, -1 timeout.
int wait_reply_sem() {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyWaitMs);
  while (std::chrono::steady_clock::now() < until) {
    if (try_take(d.sem1)) return 1;
    if (d.ended || reap(0)) return try_take(d.sem1) ? 1 : 0;
    if (d.sem1.named != SEM_FAILED) {
      timespec t;
      clock_gettime(CLOCK_REALTIME, &t);
      t.tv_nsec += kSliceMs * 1000000L;
      if (t.tv_nsec >= 1000000000L) t.tv_sec++, t.tv_nsec -= 1000000000L;
      if (sem_timedwait(d.sem1.named, &t) == 0) return 1;
    } else {
      pollfd p[2] = {{d.sem1.fd, POLLIN, 0}, {d.pidfd, POLLIN, 0}};
      poll(p, 2, kSliceMs);
    }
  }
  return -1;
}

struct frame {
  int w1 = 0, w2 = 0, len = 0;
  std::string data;
};

// Takes one reply frame: releases SEM3, waits for SEM1 and reads the area.
int take_frame(frame& f) {
  post(d.sem3);
  int r = wait_reply_sem();
  if (r < 0) {
    std::printf("timeout\n");
    std::fflush(stdout);
  }
  if (r <= 0) return r;
  unlink_objects();
  f.w1 = kor::get_be16(d.area + kWord1At);
  f.w2 = kor::get_be16(d.area + kWord2At);
  f.len = kor::get_be16(d.area + kLengthAt);
  int n = std::clamp(f.len, 0, kDataMax);
  f.data.assign(reinterpret_cast<const char *>(d.area + kHeaderSize), size_t(n));
  return 1;
}

void print_frame(const frame& f) {
  bool text = true;
  for (unsigned char c : f.data)
    if (c < ' ' || c > '~') text = false;
  std::printf("reply %d %d %d", f.w1, f.w2, f.len);
  if (!f.data.empty() && text) {
    std::printf(" %s", f.data.c_str());
  } else if (!f.data.empty()) {
    std::printf(" hex ");
    for (unsigned char c : f.data) std::printf("%02x", c);
  }
  std::printf("\n");
  std::fflush(stdout);
}

void write_request(int w1, int w2, int len, const std::string& data) {
  kor::put_be16(d.area + kWord1At, uint16_t(w1));
  kor::put_be16(d.area + kWord2At, uint16_t(w2));
  kor::put_be16(d.area + kLengthAt, uint16_t(len));
  std::memcpy(d.area + kHeaderSize, data.data(), std::min(data.size(), size_t(kDataMax)));
  post(d.sem2);
}

// A request and its one reply, printed; false when none came.
bool exchange(int code, int id, const std::string& data, frame& f) {
  if (d.ended) return false;
  write_request(code, id, int(data.size()), data);
  return take_frame(f) == 1;
}

std::string unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(char(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
  return out;
}

// Frames until word 2 is 0; the columns are kept for rows.
void column_info(int id, bool print) {
  columns.clear();
  write_request(RQ_COL_INFO, id, 0, "");
  for (int n = 0; n <= kDataMax; ++n) {
    frame f;
    if (take_frame(f) != 1) return;
    if (print) print_frame(f);
    if (f.w2 == 0) return;
    if (f.data.size() >= 7) {
      const auto *b = reinterpret_cast<const unsigned char *>(f.data.data());
      columns.push_back({kor::get_ube16(b), kor::get_be16(b + 2), kor::get_be16(b + 4),
                         char(b[6])});
    }
  }
}

std::string column_value(const std::string& row, const column& c) {
  if (c.offset < 0 || c.size <= 0 || size_t(c.offset + c.size) > row.size()) return "?";
  const char *at = row.data() + c.offset;
  if (c.type & 0x7800) {
    double v = 0;
    kor::fld_to_dbl(at, kor::type_word(c.type), &v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
  }
  std::string s(at, size_t(c.size));
  while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
  return s;
}

void rows(int id, int count) {
  for (int i = 0; i < count; ++i) {
    frame f;
    if (!exchange(RQ_FETCH, id, "", f)) return;
    if (f.w1 != 0) {
      print_frame(f);
      return;
    }
    std::string line = "row";
    for (size_t c = 0; c < columns.size(); ++c) line += (c ? "|" : " ") + column_value(f.data, columns[c]);
    std::printf("%s\n", line.c_str());
  }
  std::fflush(stdout);
}

// The status a request must get whatever the server holds (-2: any).
int fixed_status(int code) {
  if (code < RQ_DISCONNECT || code > RQ_TYPE_INFO || code == RQ_UNSUPPORTED_11 ||
      code == RQ_UNSUPPORTED_13)
    return -1;
  if (code == RQ_CLOSE || code == RQ_DROP || code == RQ_PREPARE || code == RQ_NEW_STATEMENT) return 0;
  return -2;
}

// A request's data in catalog mode: a short text of pieces of names and
// separators.
std::string catalog_text(std::mt19937& rng) {
  static const char *const pieces[] = {",", ",", ",", "%", "_", "^", "\\", "ab", "abc",
                                       "customers", "orders", "order_lines", "cust", "invoices",
                                       "'TABLE'", "R", "U", "A", "~", "\xff", "x", ""};
  std::uniform_int_distribution<int> count_of(0, 12), piece_of(0, int(std::size(pieces)) - 1),
      raw(0, 255);
  std::string text;
  for (int n = count_of(rng); n > 0; --n) {
    int p = piece_of(rng);
    text += pieces[p][0] ? std::string(pieces[p]) : std::string(1, char(raw(rng)));
  }
  return text;
}

void fuzz(unsigned seed, int count, int& next_id, bool catalog) {
  static const int catalog_codes[] = {3, 3, 4, 5, 8, 8, 8, 9, 10, 12, 14, 15, 16, 17, 18};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> code_of(-5, 40), length_of(0, kDataMax), byte(0, 255),
      id_of(-2, 24), catalog_code_of(0, int(std::size(catalog_codes)) - 1), small_id(0, 4);
  for (int i = 0; i < count; ++i) {
    int code, id;
    std::string data;
    if (catalog) {
      code = catalog_codes[catalog_code_of(rng)];
      id = small_id(rng);
      data = catalog_text(rng);
    } else {
      do code = code_of(rng);
      while (code == RQ_DISCONNECT);
      id = id_of(rng);
      data.assign(size_t(length_of(rng)), '\0');
      for (char& c : data) c = char(byte(rng));
    }
    write_request(code, id, int(data.size()), data);
    frame f;
    for (int n = 0; n <= kDataMax; ++n) {
      if (take_frame(f) != 1) {
        std::printf("fuzz lost at %d: code %d\n", i, code);
        return;
      }
      if (code != RQ_COL_INFO || f.w2 == 0) break;
    }
    int want = fixed_status(code);
    bool bad = (want != -2 && f.w1 != want) || (code == RQ_NEW_STATEMENT && f.w2 != int16_t(next_id));
    if (bad) {
      std::printf("fuzz mismatch at %d: code %d id %d: ", i, code, id);
      print_frame(f);
      return;
    }
    if (code == RQ_NEW_STATEMENT) ++next_id;
  }
  if (try_take(d.sem1)) {
    std::printf("fuzz: a reply too many\n");
    return;
  }
  std::printf("fuzz ok %d next %d\n", count, next_id);
  std::fflush(stdout);
}

void print_rss() {
  std::ifstream statm("/proc/" + std::to_string(d.pid) + "/statm");
  long size = 0, resident = -1;
  statm >> size >> resident;
  long kb = resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
  std::printf("rss %ld\n", kb);
}

void run_commands() {
  std::string line;
  int next_id = 1;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "frame" || cmd == "hex") {
      int code = 0, id = 0;
      in >> code >> id;
      std::string rest;
      std::getline(in, rest);
      if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      if (cmd == "hex") rest = unhex(rest);
      frame f;
      if (exchange(code, id, rest, f)) print_frame(f);
      if (code == RQ_NEW_STATEMENT && f.w1 == 0) next_id = f.w2 + 1;
    } else if (cmd == "header") {
      int w1 = 0, w2 = 0, len = 0;
      in >> w1 >> w2 >> len;
      kor::put_be16(d.area + kWord1At, uint16_t(w1));
      kor::put_be16(d.area + kWord2At, uint16_t(w2));
      kor::put_be16(d.area + kLengthAt, uint16_t(len));
      post(d.sem2);
      frame f;
      if (take_frame(f) == 1) print_frame(f);
    } else if (cmd == "colinfo") {
      int id = 0;
      in >> id;
      column_info(id, true);
    } else if (cmd == "rows") {
      int id = 0, n = 0;
      in >> id >> n;
      rows(id, n);
    } else if (cmd == "fuzz") {
      unsigned seed = 0;
      int count = 0;
      std::string mode;
      in >> seed >> count >> mode;
      fuzz(seed, count, next_id, mode == "catalog");
    } else if (cmd == "rss") {
      print_rss();
    } else if (cmd == "wait") {
      if (!reap(kReplyWaitMs)) std::printf("timeout\n");
    } else if (cmd == "kill") {
      unlink_objects();
      std::fflush(nullptr);
      raise(SIGKILL);
    } else if (!cmd.empty()) {
      std::printf("unknown command %s\n", cmd.c_str());
    }
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char **argv) {
  const char *root = std::getenv("KORVEL");
  d.kordbc = std::string(root ? root : "") + "/bin/kordbc";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-n" || a == "-x" || a == "-b") d.mode = a[1];
    else if (a == "--kordbc" && i + 1 < argc) d.kordbc = argv[++i];
    else if (a == "--area-size" && i + 1 < argc) d.area_size = std::strtoul(argv[++i], nullptr, 10);
    else return std::fprintf(stderr, "usage: odbcdriver-standin [-n|-x|-b] [--kordbc PATH] [--area-size N]\n"), 2;
  }
  if (!make_objects() || !start_kordbc()) {
    std::fprintf(stderr, "odbcdriver-standin: can't set up the channel: %s\n", std::strerror(errno));
    unlink_objects();
    return 1;
  }
  run_commands();
  if (!reap(kReplyWaitMs)) {
    kill(d.pid, SIGKILL);
    reap(-1);
  }
  unlink_objects();
  return 0;
}
