// Values on the evaluation stack and in every storage format: the time and
// cycles each operation takes, and the heap allocations it makes (counted
// by replacing the global operator new; each run reports them as the
// "allocs" counter, which must be 0).
#include <benchmark/benchmark.h>

#include "bench/common/alloc_count.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <x86intrin.h>

#include "runtime/base/values/stack.h"
#include "runtime/base/values/storage.h"


using namespace kor;

// Runs op in the benchmark loop and reports allocations and cycles per
// operation.
template <typename Op>
static void measure(benchmark::State& state, Op op) {
  std::uint64_t allocs = kor_bench::heap_allocations();
  std::uint64_t start = __rdtsc();
  for (auto _ : state) op();
  std::uint64_t cycles = __rdtsc() - start;
  state.counters["allocs"] = static_cast<double>(kor_bench::heap_allocations() - allocs);
  state.counters["cycles/op"] =
      static_cast<double>(cycles) / static_cast<double>(state.iterations());
}

static void BM_PushPushAddPop(benchmark::State& state) {
  unsigned char a[4] = {0, 0, 0x30, 0x39}, b[4] = {0, 0, 0x01, 0x00}, out[4];
  type_word t = make_type_word(TW_BINARY, true, 7, 2);
  measure(state, [&] {
    push_fld(a, t, 'N');
    push_fld(b, t, 'N');
    op_add();
    pop_fld(out, t, 'N');
    benchmark::DoNotOptimize(out);
  });
}
BENCHMARK(BM_PushPushAddPop);

static void BM_CompareAlpha(benchmark::State& state) {
  const char *l = "CUSTOMER 0001   ", *r = "CUSTOMER 0002   ";
  measure(state, [&] {
    push_fld(l, 16, 'A');
    push_fld(r, 16, 'A');
    benchmark::DoNotOptimize(op_cmp(CMP_LESS));
    stack_clear();
  });
}
BENCHMARK(BM_CompareAlpha);

struct Format {
  const char *name;
  type_word tw;
};

static const Format kFormats[] = {
    {"binary2", make_type_word(TW_BINARY, true, 4, 0)},
    {"binary4", make_type_word(TW_BINARY, true, 7, 2)},
    {"binary8", make_type_word(TW_BINARY, true, 16, 2)},
    {"zoned9", make_type_word(TW_ZONED, true, 7, 2)},
    {"float8", make_type_word(TW_FLOAT, true, 10, 2)},
    {"sortable", make_type_word(TW_SORTABLE, true, 7, 2)},
    {"sortable18", make_type_word(TW_SORTABLE, true, 16, 2)},
};

static void BM_Store(benchmark::State& state) {
  type_word t = kFormats[state.range(0)].tw;
  state.SetLabel(kFormats[state.range(0)].name);
  unsigned char buf[40];
  double v = -12345.67;
  measure(state, [&] {
    dbl_to_fld(&v, t, buf);
    benchmark::DoNotOptimize(buf);
    v += 1.01;
  });
}
BENCHMARK(BM_Store)->DenseRange(0, 6);

static void BM_Load(benchmark::State& state) {
  type_word t = kFormats[state.range(0)].tw;
  state.SetLabel(kFormats[state.range(0)].name);
  unsigned char buf[40];
  double v = -12345.67, out = 0;
  dbl_to_fld(&v, t, buf);
  measure(state, [&] {
    fld_to_dbl(buf, t, &out);
    benchmark::DoNotOptimize(out);
  });
}
BENCHMARK(BM_Load)->DenseRange(0, 6);

BENCHMARK_MAIN();
