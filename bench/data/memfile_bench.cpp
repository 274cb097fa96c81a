// The in-memory ISAM driver on 100-byte records with a 4-byte and a
// 10-byte key: n records inserted in ascending and in random order, then
// read with next on the first index; beside it a std::multimap per index
// holding the same keys and records, timed in the same run.  It checks
// what the driver promises: the cache never holds more than its maximum,
// ordered inserts leave ceil(n / 64) full leaves per index, and the trees
// take at most 8 bytes per record and index.  The exit status is 1 when
// a check fails.
#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/common/alloc_count.h"
#include "bench/data/item_object.h"
#include "runtime/base/values/type_word.h"
#include "runtime/data/memfile/memfile.h"
#include "runtime/data/table_base.h"
#include "tests/support/optab_builder.h"

namespace {

using namespace kor;
using Clock = std::chrono::steady_clock;

constexpr int reclen = 100;
using Record = std::array<unsigned char, reclen>;
using Name = std::array<char, 10>;

// Owns the table image that select_table_base and each call point into, so image must not be
// resized, nor the Layout destroyed, while the driver is in use.
struct Layout {
  kor_test::OptabBuilder b;
  std::vector<unsigned char> image;
  uint32_t object = 0;
  Layout() {
    object = kor_bench::add_item_object(b, 'M');
    std::string img = b.image();
    image.assign(img.begin(), img.end());
    select_table_base({image.data(), image.size(), image.data(), image.size()});
  }
  int call(int op, uint32_t flags, int h, void *buffer) {
    return memfile_call(op, flags, h, buffer, reclen, nullptr, 1, image.data() + object, 0);
  }
};

// Both keys rise with the id: 258 gives the bytes 00 00 01 02 and the name N000000258. Ids in
// ascending order are therefore ascending for both indexes, which the leaf check in main needs.
Record make_record(uint32_t id) {
  Record r;
  std::memset(r.data(), ' ', reclen);
  for (int k = 0; k < 4; k++) r[size_t(k)] = uint8_t(id >> (24 - 8 * k));
  char name[11];
  std::snprintf(name, sizeof name, "N%09u", unsigned(id));
  std::memcpy(r.data() + 4, name, 10);
  return r;
}

double ns_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

struct Result {
  double insert_ns, next_ns, map_insert_ns, map_next_ns;
  double insert_allocs, next_allocs;
  size_t leaves[2];
  double bytes_per_entry[2];
  double heap_per_record;
  int cache_peak, cache_max;
};

// Measures one record count in one insertion order, first on the driver and then on the multimaps.
// The file is created and removed here, so each run starts empty; a failed open or insert, or a
// short scan, aborts.
Result run(Layout& lay, size_t n, bool ascending) {
  std::vector<uint32_t> ids(n);
  std::iota(ids.begin(), ids.end(), 1u);
  // The fixed seed gives the same shuffled order on each run of the program.
  if (!ascending) std::shuffle(ids.begin(), ids.end(), std::mt19937(20261217));
  // The records are built before the heap is sampled and the clock started, so neither their
  // memory nor their formatting counts against the driver.
  std::vector<Record> recs;
  recs.reserve(n);
  for (uint32_t id : ids) recs.push_back(make_record(id));
  Result r{};

  size_t heap0 = mallinfo2().uordblks;
  int h = lay.call(op_open, open_create, 0, const_cast<char *>("bench"));
  if (h < 0) std::abort();
  std::uint64_t a0 = kor_bench::heap_allocations();
  auto t0 = Clock::now();
  for (Record& rec : recs)
    if (lay.call(op_insert, 0, h, rec.data()) != 0) std::abort();
  r.insert_ns = ns_since(t0) / double(n);
  r.insert_allocs = double(kor_bench::heap_allocations() - a0) / double(n);
  // Both figures become doubles before the subtraction, because an unsigned difference would wrap
  // if the heap had shrunk.
  r.heap_per_record = (double(mallinfo2().uordblks) - double(heap0)) / double(n);

  Record buf;
  // Positions before the first record, so the loop of next reads returns all n; the check on read
  // below depends on that.
  lay.call(op_start, mode_first, h, buf.data());
  a0 = kor_bench::heap_allocations();
  t0 = Clock::now();
  size_t read = 0;
  while (lay.call(op_read, mode_next, h, buf.data()) == 0) read++;
  r.next_ns = ns_since(t0) / double(n);
  r.next_allocs = double(kor_bench::heap_allocations() - a0) / double(n);
  if (read != n) std::abort();

  memfile_info info;
  // Has to come before the file is closed and removed, while its trees and cache still exist.
  memfile_inspect("bench", info);
  for (int ix = 0; ix < 2; ix++) {
    r.leaves[ix] = info.leaves[size_t(ix)].size();
    r.bytes_per_entry[ix] = double(info.tree_bytes[size_t(ix)]) / double(n);
  }
  r.cache_peak = info.cache_peak;
  r.cache_max = info.cache_max;
  lay.call(op_close, 0, h, nullptr);
  // Frees the name, so the next run can create "bench" again.
  lay.call(op_remove, 0, 0, const_cast<char *>("bench"));

  // The same keys and records in a std::multimap per index.
  {
    std::multimap<uint32_t, Record> by_id;
    // Holds iterators into by_id and not second copies of the records; a multimap's iterators stay
    // valid while more entries are inserted.
    std::multimap<Name, std::multimap<uint32_t, Record>::iterator> by_name;
    t0 = Clock::now();
    for (size_t i = 0; i < n; i++) {
      auto it = by_id.emplace(ids[i], recs[i]);
      Name name;
      std::memcpy(name.data(), recs[i].data() + 4, 10);
      by_name.emplace(name, it);
    }
    r.map_insert_ns = ns_since(t0) / double(n);
    t0 = Clock::now();
    size_t seen = 0;
    for (auto it = by_id.begin(); it != by_id.end(); ++it) {
      std::memcpy(buf.data(), it->second.data(), reclen);
      // Adding up a byte of each copy, and testing the sum after the timing, keeps the compiler
      // from dropping the loop as unused work.
      seen += buf[0];
    }
    r.map_next_ns = ns_since(t0) / double(n);
    if (seen == size_t(-1)) std::abort();
  }
  return r;
}

}  // namespace

int main() {
  std::vector<size_t> counts{100000, 1000000};
  if (const char *v = std::getenv("KOR_BENCH_RECORDS"))
    if (size_t n = std::strtoull(v, nullptr, 10)) counts = {n};
  Layout lay;
  bool ok = true;
  std::printf("%9s %-9s %10s %10s %7s %10s %10s %7s %8s %8s %8s %9s %6s\n", "records", "order",
              "insert ns", "map ns", "ratio", "next ns", "map ns", "ratio", "allocs/i", "B/rec/ix",
              "heap/rec", "leaves", "cache");
  for (size_t n : counts) {
    // Each count is run in both orders; the limits on leaves and tree bytes are applied to the
    // ascending run alone, those on the cache and on allocations to both.
    for (bool ascending : {true, false}) {
      Result r = run(lay, n, ascending);
      // Rounds up: 100000 records need 1563 leaves, the last one half full, while 1000000 fill
      // exactly 15625.
      size_t want_leaves = (n + 63) / 64;
      // The larger of the two indexes is printed and checked, so one within the limit cannot hide
      // the other.
      double bytes = std::max(r.bytes_per_entry[0], r.bytes_per_entry[1]);
      std::printf("%9zu %-9s %10.0f %10.0f %7.2f %10.0f %10.0f %7.2f %8.2f %8.2f %8.1f %4zu/%-4zu %3d/%d\n",
                  n, ascending ? "ascending" : "random", r.insert_ns, r.map_insert_ns,
                  r.insert_ns / r.map_insert_ns, r.next_ns, r.map_next_ns, r.next_ns / r.map_next_ns,
                  r.insert_allocs, bytes, r.heap_per_record, r.leaves[0], r.leaves[1], r.cache_peak,
                  r.cache_max);
      if (r.cache_peak > r.cache_max) {
        std::printf("  FAIL: the cache held %d records, more than %d\n", r.cache_peak, r.cache_max);
        ok = false;
      }
      if (ascending && (r.leaves[0] != want_leaves || r.leaves[1] != want_leaves)) {
        std::printf("  FAIL: %zu and %zu leaves, not %zu\n", r.leaves[0], r.leaves[1], want_leaves);
        ok = false;
      }
      if (ascending && bytes > 8) {
        std::printf("  FAIL: %.2f bytes per record and index\n", bytes);
        ok = false;
      }
      // The count has to be exactly zero, and it covers the last read too, the one that fails at
      // the end of the file.
      if (r.next_allocs != 0) {
        std::printf("  FAIL: %.3f allocations per next read\n", r.next_allocs);
        ok = false;
      }
    }
  }
  std::printf("%s\n", ok ? "all checks passed" : "a check failed");
  // A failed check only clears ok, so the remaining runs are still measured and printed before the
  // exit status reports it.
  return ok ? 0 : 1;
}
