// Held sections on the record-driver hot path: a hold and its release
// when no signal has arrived, nested holds, and the same with a dispatch
// after each release (what every release cost when it always looked at
// every signal and drained the wake pipe).  And a numeric store with the
// overflow hook installed beside one without.
#include <benchmark/benchmark.h>
#include <signal.h>

#include "bench/common/alloc_count.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/values/storage.h"

using namespace kor;

namespace {

void nothing(int) {}
void no_overflow(double) {}

// A caught signal, so that the wake pipe is open as in a run.
struct CaughtSignal {
  CaughtSignal() { catch_signal(SIGUSR1, nothing); }
  ~CaughtSignal() { uncatch_signal(SIGUSR1); }
};

template <typename Op>
void measure(benchmark::State& state, Op op) {
  CaughtSignal caught;
  std::uint64_t allocs = kor_bench::heap_allocations();
  for (auto _ : state) op();
  state.counters["allocs"] = static_cast<double>(kor_bench::heap_allocations() - allocs);
}

void BM_HoldRelease(benchmark::State& state) {
  measure(state, [] {
    hold_signals();
    release_signals();
  });
}
BENCHMARK(BM_HoldRelease);

void BM_NestedHoldRelease(benchmark::State& state) {
  measure(state, [] {
    hold_signals();
    hold_signals();
    release_signals();
    release_signals();
  });
}
BENCHMARK(BM_NestedHoldRelease);

void BM_HoldReleaseThenDispatch(benchmark::State& state) {
  measure(state, [] {
    hold_signals();
    release_signals();
    dispatch_signals();
  });
}
BENCHMARK(BM_HoldReleaseThenDispatch);

void BM_Store(benchmark::State& state) {
  bool hooked = state.range(0) != 0;
  state.SetLabel(hooked ? "overflow hook" : "no hook");
  store_overflow_hook old = set_store_overflow_hook(hooked ? no_overflow : nullptr);
  type_word t = type_word(TW_BINARY | TW_SIGNED | (7 << 5) | 2);
  unsigned char buf[8];
  double v = -12345.67;
  measure(state, [&] {
    dbl_to_fld(&v, t, buf);
    benchmark::DoNotOptimize(buf);
    v += 1.01;
    if (v > 1e6) v = -12345.67;
  });
  set_store_overflow_hook(old);
}
BENCHMARK(BM_Store)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
