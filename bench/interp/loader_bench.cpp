// Time to load a table whose operations area is 64 kB, 1 MB or 4 MB, with
// its 32 kB data area: mapped read-only (sharing letter M), where only the
// data area is copied, against read into private memory (N).  Then the
// loader's checks of a table of about 3.5 MB full of units, fields and
// their chains, with their cost per MB, and the whole checked load of
// that table from its file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "runtime/base/install/regional.h"
#include "runtime/interp/exec/op_check.h"
#include "runtime/interp/load/loader.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/run/run_options.h"
#include "tests/support/install.h"
#include "tests/support/optab_builder.h"

namespace {

namespace ot = kor::optab;

// Loads dir's prog.op6 at every pass, mapped (M) or read (N).
void time_loads(benchmark::State& state, const kor_test::TempDir& dir, char sharing) {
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
}

void load_table(benchmark::State& state, char sharing) {
  kor_test::TempDir dir;
  kor_test::OptabBuilder b;
  size_t ops = static_cast<size_t>(state.range(0)) * 1024;
  b.op_alloc(ops - 4096);
  for (int i = 0; i < 16; ++i) b.add_field("f" + std::to_string(i), 2000, 'A');
  b.add_proc("main", ot::proc::PROCEDURE);
  b.write(dir.file("prog.op6"));
  time_loads(state, dir, sharing);
  state.counters["ops_kB"] = static_cast<double>(ops / 1024);
}

void BM_LoadMapped(benchmark::State& state) { load_table(state, 'M'); }
void BM_LoadRead(benchmark::State& state) { load_table(state, 'N'); }

// A table of about 3.5 MB full of what the loader checks: units, each
// with local fields and a chain of assignments, and program fields.
std::string checked_table() {
  kor_test::OptabBuilder b;
  for (int u = 0; u < 2000; ++u) {
    uint32_t proc = b.add_proc("u" + std::to_string(u), ot::proc::PROCEDURE);
    kor_test::OptabBuilder::Chain body;
    for (int k = 0; k < 4; ++k) {
      uint32_t f = b.add_local_field(proc, "l" + std::to_string(k), 0x2524, 'N');
      kor_test::OptabBuilder::Chain value;
      b.add_number(value, k);
      b.add_assign(body, f, value.first);
    }
    b.set(proc, ot::proc::detail, body.first);
  }
  for (int i = 0; i < 20000; ++i) b.add_field("f" + std::to_string(i), 0x2524, 'N');
  std::string image = b.image();
  if (image.size() < 3500u * 1024) b.op_alloc(3500u * 1024 - image.size());
  return b.image();
}

// The checks the loader makes before a program's first statement (its
// lists and records, then every operation chain) on that table, with
// their cost per MB.
void BM_CheckPerMB(benchmark::State& state) {
  std::string image = checked_table();
  const auto *p = reinterpret_cast<const unsigned char *>(image.data());
  uint32_t ops = ot::get_raw(p, ot::header::ops_length);
  ot::Table t(p, ops, static_cast<uint32_t>(image.size()) - ops);
  kor::SoundOps sound;
  for (auto _ : state) {
    if (!ot::verify(t).empty() || !kor::check_operations(t, sound).empty())
      state.SkipWithError("the table fails its check");
  }
  double mb = double(image.size()) / (1024.0 * 1024.0);
  state.counters["table_MB"] = mb;
  state.counters["check/MB"] = benchmark::Counter(double(state.iterations()) * mb,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The whole checked load of that table from its file, mapped: finding,
// mapping, the checks and the data areas.
void BM_CheckedLoad(benchmark::State& state) {
  kor_test::TempDir dir;
  std::string image = checked_table();
  dir.write("prog.op6", image);
  time_loads(state, dir, 'M');
  state.counters["table_MB"] = double(image.size()) / (1024.0 * 1024.0);
}

BENCHMARK(BM_LoadMapped)->Arg(64)->Arg(1024)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadRead)->Arg(64)->Arg(1024)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckPerMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckedLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
