// Reading a file in key order (op_read with mode_next) through the file
// server stand-in over loopback against the same reads of a local file:
// 10^4 records of 100 bytes (KOR_BENCH_RECORDS), each read one request
// and one reply.  The end of the run prints both times per read and
// their ratio.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/data/item_object.h"
#include "runtime/data/btrieve.h"
#include "runtime/data/file_server.h"
#include "runtime/data/table_base.h"
#include "tests/support/optab_builder.h"

namespace {

using namespace kor;
using Clock = std::chrono::steady_clock;

// An unset, non-numeric or zero KOR_BENCH_RECORDS parses to 0 and falls back to 10000. The
// variable is read again on each call, so it has to stay the same between filling a file and
// checking a pass.
size_t records() {
  const char *v = std::getenv("KOR_BENCH_RECORDS");
  size_t n = v ? std::strtoull(v, nullptr, 10) : 0;
  return n ? n : 10000;
}

// Runs the server as a child process and learns its port from the first line it prints. The
// destructor closes the pipe to the child's stdin and then waits without sending a signal, so it
// returns only once the child ends by itself.
struct Standin {
  pid_t pid = -1;
  int in = -1;
  int port = 0;
  explicit Standin(const std::string& root) {
    int i[2], o[2];
    if (pipe(i) != 0 || pipe(o) != 0) std::abort();
    pid = fork();
    if (pid == 0) {
      dup2(i[0], 0);
      dup2(o[1], 1);
      // Without this close the child would hold a write end of its own stdin and would not see end
      // of file when the parent closes its end.
      close(i[1]);
      close(o[0]);
      execl(KOR_STANDIN, KOR_STANDIN, "--port", "0", "--root", root.c_str(), nullptr);
      // Reached only when execl fails; the parent then reads an empty line and aborts at the
      // prefix check.
      _exit(127);
    }
    close(i[0]);
    // With this copy left open, the read loop below would block for good if the child died before
    // printing a newline.
    close(o[1]);
    in = i[1];
    std::string line;
    char ch;
    while (read(o[0], &ch, 1) == 1 && ch != '\n') line += ch;
    close(o[0]);
    if (line.rfind("port ", 0) != 0) std::abort();
    port = std::atoi(line.c_str() + 5);
  }
  ~Standin() {
    close(in);
    waitpid(pid, nullptr, 0);
  }
};

struct File {
  const unsigned char *object;
  key_desc keys[2]{};
  int handle = -1;
  uint32_t flags;
  File(const unsigned char *obj, const std::string& path, uint32_t f) : object(obj), flags(f) {
    keys[0] = {0, 1, {{0, 4, seg_int32}}, 0};
    keys[1] = {1, 1, {{4, 10, seg_bytes}}, 0};
    std::string p = path;
    handle = btrieve_driver(op_open, open_create | flags, 0, p.data(), kor_bench::item_length, keys,
                            2, object, 0);
    if (handle < 0) {
      std::fprintf(stderr, "open %s: %s\n", path.c_str(), io_error_text(-1));
      std::abort();
    }
    unsigned char rec[kor_bench::item_length];
    for (size_t i = 0; i < records(); i++) {
      std::memset(rec, ' ', sizeof rec);
      // 1000003 is prime, so the ids are distinct for up to 1000003 records, yet arrive out of key
      // order: i = 1 gives 7919 and i = 127 wraps to 5710.
      uint32_t v = uint32_t(i * 7919 % 1000003);
      for (int k = 0; k < 4; k++) rec[k] = uint8_t(v >> (24 - 8 * k));
      std::snprintf(reinterpret_cast<char *>(rec + 4), 11, "N%09u", unsigned(v % 5000));
      if (call(op_insert, 0, rec) != 0) std::abort();
    }
  }
  int call(int op, uint32_t f, unsigned char *rec) {
    return btrieve_driver(op, f | flags, handle, rec, kor_bench::item_length, keys, 1, object, 0);
  }
  // One pass in key order; the time per read in ns.
  double pass() {
    unsigned char rec[kor_bench::item_length];
    auto t0 = Clock::now();
    // The comparison counts the first record as 1, or as 0 when the read fails.
    size_t n = call(op_read, mode_first, rec) == 0;
    while (call(op_read, mode_next, rec) == 0) n++;
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    if (n != records()) std::abort();
    return ns / double(n);
  }
};

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  char t[] = "/tmp/korsrvbenchXXXXXX";
  std::string dir = mkdtemp(t);
  std::filesystem::create_directories(dir + "/root");
  kor_test::OptabBuilder b;
  uint32_t object = kor_bench::add_item_object(b, 'I');
  std::string img = b.image();
  std::vector<unsigned char> image(img.begin(), img.end());
  select_table_base({image.data(), image.size(), image.data(), image.size()});
  double remote_ns = 0, local_ns = 0;
  {
    Standin server(dir + "/root");
    setenv("KORSERVERPORT", std::to_string(server.port).c_str(), 1);
    setenv("KORSERVER", "127.0.0.1", 1);
    if (connect_server("") != 0) std::abort();
    File local(image.data() + object, dir + "/local", flag_local);
    File remote(image.data() + object, "remote", 0);
    // The remote file has to appear under the server's root, which shows that the open went
    // through the server and not to a local path.
    if (!std::filesystem::exists(dir + "/root/remote.btr")) std::abort();
    // One untimed pass over each file, so that neither timed series includes a first read.
    local.pass();
    remote.pass();
    const int rounds = 3;
    for (int r = 0; r < rounds; r++) {
      local_ns += local.pass() / rounds;
      remote_ns += remote.pass() / rounds;
    }
    // Called inside the block, before the destructor of server starts to wait for the child.
    shutdown_file_services();
  }
  std::filesystem::remove_all(dir);
  std::printf("GET NEXT over %zu records: local %.0f ns, file server over loopback %.0f ns a read; "
              "ratio %.1f\n",
              records(), local_ns, remote_ns, remote_ns / local_ns);
  return 0;
}
