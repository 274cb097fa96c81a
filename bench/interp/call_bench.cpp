// The date, system and environment built-ins through operation 13, and
// CALL in this process beside one korspl start.
//
// "op13/<name>": 10^6 calls of the built-in through the executor; a heap
// allocation after the first call fails the run.
// "call/in_process": 1000 in-process CALLs of a small program per
// iteration; no process may start, the resident size must stay flat and
// the caller's mapped table must stay mapped.  "call/korspl_start" is the
// baseline: one `korspl -b` run of the same program.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/alloc_count.h"
#include "bench/interp/builtin_args.h"
#include "runtime/base/install/install.h"
#include "runtime/base/os/process.h"
#include "runtime/base/values/storage.h"
#include "runtime/interp/builtins/tmp_area.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/load/loader.h"
#include "runtime/interp/run/run_options.h"
#include "runtime/optab/op_layout.h"
#include "tests/support/install.h"
#include "tests/support/optab_builder.h"

namespace {

namespace ot = kor::optab;
namespace rc = kor::oprec;
using Chain = kor_test::OptabBuilder::Chain;

// The digit count sits above the low five bits: 9 << 5 is 0x120, so the whole word is 0x2522.
// Caller uses the same word to store into qty, which keeps the stored bytes and the declared field
// in agreement.
constexpr uint16_t kNum = 0x2000 | 0x0400 | (9 << 5) | 2;

using kor_bench::Arg;
using kor_bench::n;
using kor_bench::t;

struct BuiltinCase {
  const char *name;
  int code;
  std::vector<Arg> args;
};

// A case's index is its identity: Caller appends one operation per entry in this order, and
// through_op13 uses the same i for both lists. The last three names but one, and get_field_value,
// take their input from the parameters and the qty element that Caller sets up.
const BuiltinCase kCases[] = {
    {"julian", 43, {n(31), n(12), n(2025)}},
    {"date_time", 17, {n(46021), n(3600), n(0)}},
    {"julian2date", 42, {n(46021)}},
    {"get_param", 35, {n(2)}},
    {"find_param", 111, {t("second")}},
    {"pattern", 64, {t("orders-2025.spl"), t("[0-9]*\\.spl$")}},
    {"get_field_value", 193, {t("qty[2]")}},
};

// The scratch installation and program directory of the run.
struct Setting {
  kor_test::TestInstall inst;
  kor_test::TempDir dir;
  Setting() {
    // The variables are set before reset_install_dirs(), so directories looked up after it come
    // from the scratch paths; the final 1 replaces values inherited from the shell.
    setenv("KORVEL", inst.root().c_str(), 1);
    setenv("KORPATH", dir.path().c_str(), 1);
    setenv("TMPDIR", dir.path().c_str(), 1);
    kor::reset_install_dirs();
    kor::run_settings().batch = true;
  }
};
// Built on first use. Caller's constructor calls this, so the directories exist before its tables
// are written and are destroyed only after Caller.
Setting& setting() {
  static Setting s;
  return s;
}

// The callee: PROCEDURE main RETURNING r: r = 42.
void write_callee(const std::string& path) {
  kor_test::OptabBuilder b;
  uint32_t main = b.add_proc("main", ot::proc::PROCEDURE);
  b.add_unit_mode(main, b.add_mode("entry", 0x4002));
  uint32_t r = b.add_local_field(main, "r", kNum, 'N');
  b.add_param(main, r, true);
  Chain body, v;
  b.add_number(v, 42);
  b.add_assign(body, r, v.first);
  // body.first is copied here, so the assignment must already be in the chain.
  b.set(main, ot::proc::detail, body.first);
  b.write(path);
}

// The caller's table: one operation 13 per built-in case, a CALL of the
// callee returning into a field, a field qty of three elements.
struct Caller {
  kor::ProgFrame frame;
  std::vector<uint32_t> builtin_ops;
  uint32_t call_op = 0;
  uint32_t result = 0;
  Caller() {
    Setting& s = setting();
    write_callee(s.dir.file("callee.op6"));
    kor_test::OptabBuilder b;
    uint32_t qty = b.add_field("qty", kNum, 'N', 3);
    result = b.add_field("result", kNum, 'N');
    for (const BuiltinCase& c : kCases) {
      Chain chain;
      uint32_t op = b.add_op(chain, rc::CALL_BUILTIN);
      b.set(op, ot::op_call::code, static_cast<uint32_t>(c.code));
      b.set(op, ot::op_call::argc, static_cast<uint32_t>(c.args.size()));
      // Each case has a chain of its own, so executing its first operation runs that built-in
      // alone.
      builtin_ops.push_back(chain.first);
    }
    uint32_t cmd = b.op_alloc(ot::command_record::size);
    Chain name, call;
    b.add_alpha_literal(name, "callee");
    b.set(cmd, ot::command_record::name, name.first);
    uint32_t ret = b.op_alloc(rc::ret_entry::size);
    b.set(ret, rc::ret_entry::field, result);
    b.set(cmd, ot::command_record::returning, ret);
    call_op = b.add_op(call, rc::CALL);
    b.set(call_op, ot::op_call_stmt::command, cmd);
    b.add_proc("main", ot::proc::PROCEDURE);
    (void)qty;
    b.write(s.dir.file("caller.op6"));
    kor::init_run_frame(frame);
    // The program name comes first and is not counted, hence three entries and a param_count of 2.
    frame.params = {"caller", "first", "second"};
    frame.param_count = 2;
    char cwd[4096];
    frame.working_directory = getcwd(cwd, sizeof cwd) ? cwd : "/";
    if (kor::load_program("caller", false, false) != 0) std::abort();
    // One element size past the field's storage is the second of the three elements, the one the
    // qty[2] case names.
    double v = 12.5;
    kor::dbl_to_fld(&v, kNum, frame.data.data() +
                                  frame.table.rec(qty, ot::field::size).get(ot::field::storage) +
                                  kor::value_size(kNum));
  }
};
Caller& caller() {
  static Caller c;
  return c;
}

void through_op13(benchmark::State& state, int i) {
  const BuiltinCase& c = kCases[i];
  uint32_t op = caller().builtin_ops[size_t(i)];
  kor_bench::measure_calls(state, 1, [&] {
    // The arguments are pushed anew for each call, so their cost is part of the measured time.
    kor_bench::push_args(c.args);
    kor::execute(op);
    benchmark::DoNotOptimize(kor::stack_top_item());
    kor::tmp_str_reset();
  }, "a heap allocation through operation 13");
}

// Takes the second number of statm, the resident pages, and scales it to kB: with 4096-byte pages,
// 250 pages give 1000. An unreadable file gives 0.
long resident_kb() {
  long pages = 0, resident = 0;
  if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void in_process_calls(benchmark::State& state) {
  Caller& c = caller();
  const void *mapped = c.frame.table.ops();
  auto thousand = [&] {
    for (int i = 0; i < 1000; ++i) {
      kor::execute(c.call_op);
      if (kor::exit_status() != 0) state.SkipWithError("the CALL did not complete");
    }
  };
  thousand();  // warm: the first loads settle the shared entries
  long before = resident_kb();
  for (auto _ : state) thousand();
  long after = resident_kb();
  state.counters["rss_growth_kb"] = static_cast<double>(after - before);
  state.SetItemsProcessed(state.iterations() * 1000);
  // Nothing here resets last_child, so a child recorded earlier in the run would fail this check
  // too.
  if (kor::child_state().last_child != -1) state.SkipWithError("a process was started");
  if (c.frame.table.ops() != mapped) state.SkipWithError("the caller's table moved");
  // Five iterations make 5000 calls, so 512 kB corresponds to a leak of about 105 bytes per call.
  if (after - before > 512) state.SkipWithError("the resident size grew");
}

void korspl_start(benchmark::State& state) {
  Setting& s = setting();
  // Called for its side effect: it writes callee.op6, which would not exist if a filter selected
  // this benchmark alone.
  caller();
  std::string korspl = s.inst.root() + "bin/korspl";
  std::string callee = s.dir.file("callee.op6");
  for (auto _ : state) {
    int status = kor::run_and_wait(korspl, {korspl, "-b", callee});
    if (status != 0) state.SkipWithError("korspl -b did not end with 0");
  }
}

int register_all() {
  for (int i = 0; i < static_cast<int>(sizeof kCases / sizeof kCases[0]); ++i)
    benchmark::RegisterBenchmark((std::string("op13/") + kCases[i].name).c_str(), through_op13, i)
        ->Iterations(1000000);
  // An iteration is 1000 calls, so its milliseconds read as microseconds per call; an iteration of
  // korspl_start is a single run.
  benchmark::RegisterBenchmark("call/in_process_x1000", in_process_calls)->Iterations(5)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("call/korspl_start", korspl_start)->Iterations(20)->Unit(benchmark::kMillisecond);
  return 0;
}
// The initializer registers the benchmarks before main starts. It must stay below kCases, whose
// names it reads.
const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();
