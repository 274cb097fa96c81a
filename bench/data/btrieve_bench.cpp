// Reading a file in key order through the record-manager driver (op_read
// with mode_next: Get Next, the conversion into the program's byte order
// and the position) against Get Next called on the record manager itself,
// on one file of N records (KOR_BENCH_RECORDS, default 20000).  Neither
// may allocate; the end of the run prints both times per record and their
// ratio.  Both read the file in turns in the same benchmark.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/alloc_count.h"
#include "bench/data/item_object.h"
#include "runtime/base/values/type_word.h"
#include "runtime/data/btrieve.h"
#include "runtime/data/recman/recman.h"
#include "runtime/data/table_base.h"
#include "tests/support/optab_builder.h"

namespace {

using namespace kor;
using Clock = std::chrono::steady_clock;

constexpr int reclen = 100;

size_t records() {
  const char *v = std::getenv("KOR_BENCH_RECORDS");
  size_t n = v ? std::strtoull(v, nullptr, 10) : 0;
  return n ? n : 20000;
}

// The object: id (4-byte signed), name (10), amount (4-byte signed), filler.
struct Setup {
  std::string dir, path;
  kor_test::OptabBuilder b;
  std::vector<unsigned char> image;
  uint32_t object = 0;
  int handle = -1;

  Setup() {
    char t[] = "/tmp/korbtrXXXXXX";
    dir = mkdtemp(t);
    path = dir + "/bench";
    object = kor_bench::add_item_object(b, 'I');
    std::string img = b.image();
    image.assign(img.begin(), img.end());
    select_table_base({image.data(), image.size(), image.data(), image.size()});
    handle = call(op_open, open_create, 0, path.data());
    if (handle < 0) std::abort();
    call(op_begin, 0, handle, nullptr);
    unsigned char rec[reclen];
    for (size_t i = 0; i < records(); i++) {
      std::memset(rec, ' ', sizeof rec);
      uint32_t v = uint32_t(i * 7919 % 1000003);
      for (int k = 0; k < 4; k++) rec[k] = uint8_t(v >> (24 - 8 * k));
      std::snprintf(reinterpret_cast<char *>(rec + 4), 11, "N%09u", unsigned(v % 5000));
      if (call(op_insert, 0, handle, rec) != 0) std::abort();
    }
    call(op_commit, 0, handle, nullptr);
  }
  ~Setup() {
    btrieve_driver(op_reset, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    std::filesystem::remove_all(dir);
  }
  int call(int op, uint32_t flags, int h, void *buffer) {
    return btrieve_driver(op, flags, h, buffer, reclen, nullptr, 1, image.data() + object, 0);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// The record manager the driver calls, counting what it allocates itself
// (its read transactions are renewed every 50 ms), so that what remains is
// the driver's own.
std::uint64_t inside_recman = 0;
int counting_recman(uint16_t op, void *pos, void *data, uint16_t *len, void *key, int16_t key_no) {
  std::uint64_t before = kor_bench::heap_allocations();
  int st = recman_call(op, pos, data, len, key, key_no);
  inside_recman += kor_bench::heap_allocations() - before;
  return st;
}

double driver_ns = 0, recman_ns = 0;
long passes = 0;

// One pass over the file through the driver; its time in ns.
double driver_pass(Setup& s, unsigned char *rec) {
  auto t0 = Clock::now();
  s.call(op_read, mode_first, s.handle, rec);
  while (s.call(op_read, mode_next, s.handle, rec) == 0) {
  }
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

// One pass with Get Next on the record manager itself.
double recman_pass(unsigned char *pos, unsigned char *data, unsigned char *key) {
  auto t0 = Clock::now();
  uint16_t l = reclen;
  recman_call(recman_get_first, pos, data, &l, key, 0);
  do l = reclen;
  while (recman_call(recman_get_next, pos, data, &l, key, 0) == 0);
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

// The driver's own allocations over three passes, the record manager's
// left out.
std::uint64_t driver_allocations(Setup& s, unsigned char *rec) {
  set_record_manager(counting_recman);
  driver_pass(s, rec);
  std::uint64_t before = kor_bench::heap_allocations(), before_inside = inside_recman;
  for (int i = 0; i < 3; i++) driver_pass(s, rec);
  std::uint64_t total = kor_bench::heap_allocations() - before;
  set_record_manager(nullptr);
  return total - (inside_recman - before_inside);
}

// Each iteration reads the file once each way, in turns, so that both
// see the same load.
void BM_GetNext(benchmark::State& state) {
  Setup& s = setup();
  unsigned char rec[reclen];
  unsigned char pos[recman_pos_block_size] = {}, key[256] = {}, data[recman_record_max];
  std::strcpy(reinterpret_cast<char *>(key), (s.path + ".btr").c_str());
  uint16_t len = 0;
  if (recman_call(recman_open, pos, data, &len, key, 0) != 0) std::abort();
  std::uint64_t own = driver_allocations(s, rec);
  for (auto _ : state) {
    if (passes % 2 == 0) {
      recman_ns += recman_pass(pos, data, key);
      driver_ns += driver_pass(s, rec);
    } else {
      driver_ns += driver_pass(s, rec);
      recman_ns += recman_pass(pos, data, key);
    }
    passes++;
  }
  double calls = double(passes) * double(records());
  state.counters["driver allocs/call"] = double(own) / (3.0 * double(records()));
  state.counters["ratio"] = driver_ns / recman_ns;
  state.SetItemsProcessed(int64_t(calls));
  recman_call(recman_close, pos, data, &len, key, 0);
  if (own != 0) state.SkipWithError("the driver's Get Next allocated");
}

BENCHMARK(BM_GetNext)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (passes) {
    double d = driver_ns / double(passes) / double(records());
    double r = recman_ns / double(passes) / double(records());
    std::printf("\n%zu records of %d bytes, two indexes\n", records(), reclen);
    std::printf("%16s %16s %7s\n", "driver ns/rec", "recman ns/rec", "ratio");
    std::printf("%16.0f %16.0f %7.2f\n", d, r, d / r);
  }
  benchmark::Shutdown();
  return 0;
}
