// What the query benchmarks share: a program built with the test builder
// around one ISAM object whose file lies in a temporary directory of its
// own, loaded as the current program with the executor's block runner
// serving the screen statements, and everything closed and removed at
// the end; and the one program a run's benchmarks share, made at first use.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/common/bench_program.h"
#include "runtime/base/services/screen_statements.h"
#include "runtime/data/objects/objects.h"
#include "runtime/interp/exec/block_runner.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/select/select.h"
#include "tests/support/optab_builder.h"

namespace kor_bench {

struct QueryProgram {
  kor_test::OptabBuilder b;
  kor::ProgFrame frame;
  kor::BlockRunner runner;
  kor::ScreenStatements *old = nullptr;
  std::string dir;

  // The directory is /tmp/<name>XXXXXX; empty when it cannot be made.
  explicit QueryProgram(const std::string& name) {
    std::string tmpl = "/tmp/" + name + "XXXXXX";
    if (mkdtemp(tmpl.data())) dir = tmpl;
  }
  // Loads the built table and opens the way for its object's reads.
  void start(uint32_t object) {
    load_program(frame, b);
    kor::object_info(object).obj_flags = kor::of_at_start | kor::of_at_end;
    old = kor::set_screen_statements(&runner);
  }
  ~QueryProgram() {
    kor::sel_close_all();
    kor::close_all_objects(1);
    kor::set_screen_statements(old);
    kor::set_program(nullptr);
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
};

// The shared program, made and filled at the first benchmark that needs
// it; false (the benchmark skipped) when its file cannot be made.
template <class P>
bool ready(benchmark::State& state, P *&program) {
  if (!program) {
    program = new P;
    if (!program->fill()) {
      state.SkipWithError("cannot make the file");
      return false;
    }
  }
  return true;
}

// main for these benchmarks: runs them, then frees the shared program.
template <class P>
int run_benchmarks(int argc, char **argv, P *&program) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  delete program;
  program = nullptr;
  benchmark::Shutdown();
  return 0;
}

}  // namespace kor_bench
