// Heap allocations counted in every benchmark program: the global operator
// new is replaced (bench/common/alloc_count.cpp) to count each call.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>

namespace kor_bench {

// The number of operator new calls made so far by this process.
std::uint64_t heap_allocations();

// Runs body (calls_per_iteration calls) once before measuring, so that what
// the C library sets up on first use is not counted, then runs it in the
// benchmark loop and reports "allocs/call"; any allocation fails the run
// with the text given.
template <typename F>
void measure_calls(benchmark::State& state, long calls_per_iteration, F body, const char *failure) {
  body();
  std::uint64_t before = heap_allocations();
  long calls = 0;
  for (auto _ : state) {
    body();
    calls += calls_per_iteration;
  }
  std::uint64_t allocs = heap_allocations() - before;
  state.counters["allocs/call"] = calls ? static_cast<double>(allocs) / calls : 0;
  state.SetItemsProcessed(calls);
  if (allocs != 0) state.SkipWithError(failure);
}

}  // namespace kor_bench
