// The executor on a loop over program fields, built with the test
// builder as the compiler lays it out and loaded by the loader:
//
//   i = 0  sum = 0
//   WHILE i < n
//     sum = sum + i
//     i = i + 1
//   END-WHILE
//
// Each pass runs 11 operations: the condition (push i, push n, compare)
// and two assignments (each: push, push, add, store).  Reported: ops/s,
// the time per pass, and allocs/call, which must be 0 (a heap allocation
// inside the loop fails the run).  KOR_BENCH_LOOP sets n (10^7).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>

#include "bench/common/alloc_count.h"
#include "runtime/base/values/storage.h"
#include "runtime/interp/exec/block_runner.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/load/loader.h"
#include "runtime/optab/op_layout.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/run/run_options.h"
#include "tests/support/install.h"
#include "tests/support/optab_builder.h"

namespace {

namespace ot = kor::optab;
namespace rc = kor::oprec;
using Chain = kor_test::OptabBuilder::Chain;

constexpr int kOpsPerPass = 11;

long passes() {
  const char *v = std::getenv("KOR_BENCH_LOOP");
  long n = v && *v ? std::strtol(v, nullptr, 10) : 10000000L;
  return n > 0 ? n : 10000000L;
}

struct Loop {
  uint32_t start = 0, i = 0, sum = 0;
};

// The table: the two program fields and the chain of the loop.
Loop write_table(const std::string& path, long n) {
  kor_test::OptabBuilder b;
  Loop l;
  uint16_t count = 0x2000 | 0x0400 | (9 << 5);   // signed binary, 9 digits
  uint16_t total = 0x2000 | 0x0400 | (16 << 5);  // 16 digits
  l.i = b.add_field("i", count, 'N');
  l.sum = b.add_field("sum", total, 'N');
  auto add_to = [&](Chain& chain, uint32_t field, bool by_i) {
    Chain value;
    b.add_field_push(value, field);
    if (by_i) b.add_field_push(value, l.i);
    else b.add_number(value, 1, count);
    b.add_op(value, rc::ADD);
    b.add_assign(chain, field, value.first);
  };
  Chain main, zero_i, zero_sum, cond, body;
  b.add_number(zero_i, 0, count);
  b.add_assign(main, l.i, zero_i.first);
  b.add_number(zero_sum, 0, count);
  b.add_assign(main, l.sum, zero_sum.first);
  b.add_field_push(cond, l.i);
  b.add_number(cond, static_cast<double>(n), count);
  b.set(b.add_op(cond, rc::COMPARE), rc::op_flags, ot::op_compare::LT);
  add_to(body, l.sum, true);
  add_to(body, l.i, false);
  uint32_t loop = b.add_op(main, rc::LOOP);
  b.set(loop, rc::op_loop::condition, cond.first);
  b.set(loop, rc::op_loop::body, body.first);
  b.add_proc("main", ot::proc::PROCEDURE);
  b.write(path);
  l.start = main.first;
  return l;
}

void BM_WhileLoop(benchmark::State& state) {
  long n = passes();
  kor_test::TempDir dir;
  Loop l = write_table(dir.file("loop.op6"), n);
  setenv("KORPATH", dir.path().c_str(), 1);
  kor::run_settings().batch = true;
  kor::ProgFrame frame;
  kor::init_run_frame(frame);
  if (kor::load_program("loop", false, false) != 0) {
    state.SkipWithError("load failed");
    return;
  }
  kor::install_block_runner();
  auto field = [&](uint32_t f) {
    ot::Rec r = frame.table.rec(f, ot::field::size);
    double v = 0;
    kor::fld_to_dbl(frame.data.data() + r.get(ot::field::storage),
                    static_cast<kor::type_word>(r.get(ot::field::type)), &v);
    return v;
  };
  kor_bench::measure_calls(
      state, n, [&] { kor::execute(l.start); }, "heap allocation inside the executor's loop");
  if (field(l.i) != n || field(l.sum) != double(n) * double(n - 1) / 2)
    state.SkipWithError("the loop computed a wrong sum");
  state.counters["ops/s"] =
      benchmark::Counter(double(kOpsPerPass) * double(n) * double(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["time/pass"] = benchmark::Counter(double(n) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  kor::free_program_tables(frame);
}

BENCHMARK(BM_WhileLoop)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
