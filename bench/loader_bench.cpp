// Time to load a table whose operations area is 64 kB, 1 MB or 4 MB, with
// its 32 kB data area: mapped read-only (sharing letter M), where only the
// data area is copied, against read into private memory (N).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "runtime/base/install/regional.h"
#include "runtime/interp/load/loader.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/run/run_options.h"
#include "tests/support/install.h"
#include "tests/support/optab_builder.h"

namespace {

namespace ot = kor::optab;

void load_table(benchmark::State& state, char sharing) {
  kor_test::TempDir dir;
  kor_test::OptabBuilder b;
  size_t ops = static_cast<size_t>(state.range(0)) * 1024;
  b.op_alloc(ops - 4096);
  for (int i = 0; i < 16; ++i) b.add_field("f" + std::to_string(i), 2000, 'A');
  b.add_proc("main", ot::proc::PROCEDURE);
  b.write(dir.file("prog.op6"));
  setenv("KORPATH", dir.path().c_str(), 1);
  kor::regional().table_sharing = sharing;
  kor::run_settings().batch = true;
  kor::ProgFrame frame;
  kor::init_run_frame(frame);
  for (auto _ : state) {
    if (kor::load_program("prog", false, false) != 0) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(frame.table.ops());
    kor::free_program_tables(frame);
  }
  state.counters["ops_kB"] = static_cast<double>(ops / 1024);
}

void BM_LoadMapped(benchmark::State& state) { load_table(state, 'M'); }
void BM_LoadRead(benchmark::State& state) { load_table(state, 'N'); }

BENCHMARK(BM_LoadMapped)->Arg(64)->Arg(1024)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadRead)->Arg(64)->Arg(1024)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
