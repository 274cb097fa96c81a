// Built-ins through operation 13 against their handlers called directly.
// Each call pushes the arguments as the executor's literal operations
// leave them; "op13" then runs the one operation 13 through the executor
// (the dispatcher's checks and jump included), "direct" calls the same
// handler with the same entries.  allocs/call must be 0: a heap
// allocation after the first call fails the run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/common/alloc_count.h"
#include "bench/interp/builtin_args.h"
#include "runtime/interp/builtins/builtins.h"
#include "runtime/interp/builtins/tmp_area.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/optab/op_layout.h"
#include "tests/support/optab_builder.h"

namespace {

namespace ot = kor::optab;
namespace rc = kor::oprec;

using kor_bench::Arg;
using kor_bench::n;
using kor_bench::t;

struct Call {
  const char *name;
  int code;
  std::vector<Arg> args;
};

const Call kCalls[] = {
    {"sub_string", 87, {t("ABCDEFGHIJ"), n(3), n(7)}},
    {"str", 84, {n(1234.5678)}},
    {"concat", 13, {t("ABCDEF"), t("GHIJ"), t("KLMN")}},
    {"fstr", 33, {n(-5.5), n(8), n(2)}},
    {"format_picture", 31, {n(1234.5), t("$$$,$$9.99")}},
    {"num", 61, {t("12,345.67")}},
    {"integer", 41, {n(-2.7)}},
    {"power_of", 67, {n(2), n(10)}},
    {"today", 94, {}},
};

// A program whose table holds one operation 13 per call, made current.
struct Program {
  kor::ProgFrame frame;
  std::vector<uint32_t> ops;
  Program() {
    kor_test::OptabBuilder b;
    for (const Call& c : kCalls) {
      kor_test::OptabBuilder::Chain chain;
      uint32_t op = b.add_op(chain, rc::CALL_BUILTIN);
      b.set(op, ot::op_call::code, static_cast<uint32_t>(c.code));
      b.set(op, ot::op_call::argc, static_cast<uint32_t>(c.args.size()));
      ops.push_back(chain.first);
    }
    b.add_proc("main", ot::proc::PROCEDURE);
    std::string image = b.image();
    auto *p = reinterpret_cast<unsigned char *>(image.data());
    uint32_t len = ot::get_raw(p, ot::header::ops_length);
    frame.own_ops.assign(p, p + len);
    frame.data.assign(p + len, p + image.size());
    frame.table = ot::Table(frame.own_ops.data(), len, static_cast<uint32_t>(frame.data.size()));
    kor::init_run_frame(frame);
    kor::set_program(&frame);
  }
};

Program& program() {
  static Program p;
  return p;
}

void through_op13(benchmark::State& state, int i) {
  const Call& c = kCalls[i];
  uint32_t op = program().ops[i];
  kor_bench::measure_calls(state, 1, [&] {
    kor_bench::push_args(c.args);
    kor::execute(op);
    benchmark::DoNotOptimize(kor::stack_top_item());
    kor::tmp_str_reset();
  }, "a heap allocation through operation 13");
}

void direct(benchmark::State& state, int i) {
  const Call& c = kCalls[i];
  program();
  kor::builtin_handler h = kor::builtin_handler_of(c.code);
  kor_bench::measure_calls(state, 1, [&] {
    kor_bench::push_args(c.args);
    kor::EvalStack& s = kor::eval_stack();
    int base = s.top + 1 - static_cast<int>(c.args.size());
    kor::BuiltinCall call{&s.items[base], static_cast<int>(c.args.size()), c.code};
    h(call);
    s.top = base;
    benchmark::DoNotOptimize(kor::stack_top_item());
    kor::tmp_str_reset();
  }, "a heap allocation in the handler");
}

int register_all() {
  for (int i = 0; i < static_cast<int>(sizeof kCalls / sizeof kCalls[0]); ++i) {
    std::string name = kCalls[i].name;
    benchmark::RegisterBenchmark(("op13/" + name).c_str(), through_op13, i)->Iterations(1000000);
    benchmark::RegisterBenchmark(("direct/" + name).c_str(), direct, i)->Iterations(1000000);
  }
  return 0;
}
const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();
