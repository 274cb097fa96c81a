// The join planner on 8 and 20 objects joined as a chain (each object's
// key joined to the one before), a star (every object joined to the
// first) and not joined at all, beside opening and closing a one-object
// query in the same run.  Each plan is made on fresh nodes; the counters
// give the positions the search scored and the heap allocations inside
// sel_plan per plan, which must not grow with the orders tried.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/alloc_count.h"
#include "bench/common/bench_program.h"
#include "runtime/data/objects/objects.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/select/select.h"
#include "runtime/interp/select/select_internal.h"
#include "tests/support/optab_builder.h"

namespace {

namespace ot = kor::optab;

enum Shape { chain, star, none };

// A program with one query of n objects o0..o{n-1}(k, next), each keyed
// uniquely on k, with an equality on o0.k.
struct Program {
  kor_test::OptabBuilder b;
  kor::ProgFrame frame;
  uint32_t select = 0;
  uint32_t first_object = 0;

  Program(int n, Shape shape, char letter = 'M', const std::string& file = "") {
    select = b.add_select(0);
    uint32_t previous = 0, hub = 0;
    for (int i = 0; i < n; i++) {
      std::string name = "o" + std::to_string(i);
      uint32_t o = b.add_object(name, letter, 8, file.empty() ? name : file);
      if (!first_object) first_object = o;
      uint32_t k = b.add_field("k", 4, 'A'), next = b.add_field("next", 4, 'A');
      b.add_record_field(o, k, 0);
      b.add_record_field(o, next, 4);
      b.add_key_field(b.add_key(o, 1, 1), k);
      uint32_t from = b.add_from(select, o);
      uint32_t ek = b.add_select_field(select, k, from, ot::query_field::output);
      uint32_t en = b.add_select_field(select, next, from, 0);
      if (shape == chain && previous) b.join_fields(previous, ek);
      if (shape == star && hub) b.join_fields(hub, en);
      if (i == 0) {
        kor_test::OptabBuilder::Chain c;
        b.add_alpha_literal(c, "K001");
        uint32_t r = b.add_range(ek);
        b.add_bound(r, c.first, ot::bound::GE);
        b.add_bound(r, c.first, ot::bound::LE);
        b.set(ek, ot::query_field::flags, b.get(ek, ot::query_field::flags) | ot::query_field::equality);
      }
      previous = en;
      if (!hub) hub = ek;
    }
    kor_bench::load_program(frame, b);
  }
  ~Program() { kor::set_program(nullptr); }
};

void plan(benchmark::State& state, int n, Shape shape) {
  Program program(n, shape);
  uint64_t plan_allocs = 0;
  long plans = 0, positions = 0;
  for (auto _ : state) {
    auto q = std::make_unique<kor::SelQuery>();
    q->select = program.select;
    kor::sel_build_nodes(*q, nullptr);
    uint64_t before = kor_bench::heap_allocations();
    kor::sel_plan(*q);
    plan_allocs += kor_bench::heap_allocations() - before;
    positions += kor::plan_positions_scored();
    plans++;
    benchmark::DoNotOptimize(q->from);
  }
  state.counters["allocs/plan"] = plans ? double(plan_allocs) / double(plans) : 0;
  state.counters["positions"] = plans ? double(positions) / double(plans) : 0;
}

// sel_open and sel_close of a query over one open ISAM object.
void open_one(benchmark::State& state) {
  char dir[] = "/tmp/korselbenchXXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no temporary directory");
    return;
  }
  {
    Program program(1, none, 'I', std::string(dir) + "/one");
    kor::object_info(program.first_object).obj_flags = kor::of_at_start | kor::of_at_end;
    if (kor::open_object(program.first_object, 0, kor::open_create_mode, 0, true) < 0) {
      state.SkipWithError("cannot create the file");
    } else {
      for (auto _ : state) {
        kor::SelQuery *q = kor::sel_open(program.select, nullptr, true);
        if (!q) {
          state.SkipWithError("the query did not open");
          break;
        }
        kor::sel_close(q);
      }
      kor::close_all_objects(1);
    }
  }
  std::filesystem::remove_all(dir);
}

BENCHMARK_CAPTURE(plan, chain_8, 8, chain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plan, star_8, 8, star)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plan, none_8, 8, none)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plan, chain_20, 20, chain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plan, star_20, 20, star)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plan, none_20, 20, none)->Unit(benchmark::kMillisecond);
BENCHMARK(open_one)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
