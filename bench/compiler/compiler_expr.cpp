// Compiling generated sources of n conditions each (n = 1000 .. 16000):
// the time per source should grow linearly with n, and the operations,
// data and text-item areas are obtained once for the whole run however
// many sources are compiled.
#include <benchmark/benchmark.h>

#include <string>

#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/expressions/expr.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/ops_area.h"
#include "compiler/driver/recovery.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/layout.h"

namespace {

namespace L = kor::optab;

const char *const kShapes[] = {
    "a + b * 3 = x AND s LIKE 'ab%'",
    "x IN {1 2 3} OR NOT (a <= 2 AND b <> 4)",
    "str(x) = s AND a BETWEEN 1 AND 99",
    "if_then_else(a > b, a, b) * 2 >= x / 4 + 1",
    "sub_string(s, 1, 3) = 'abc' OR abs(x - a) < 0.5",
};

std::string source(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += "if ";
    s += kShapes[i % 5];
    s += " then\n";
  }
  return s;
}

void install() {
  kor::compile_phase = kor::CompilePhase::compiling;
  kor::lex_masks = {0x20000000u, 0x10000000u, 0x08000000u};
  kor::set_diag_output([](const std::string&) {});
  kor::expr_hooks.field_operand = [](const std::string& name) {
    kor::add_op(L::op::FIELD);
    kor::fold_type(name == "s" ? 10 : 0x4000 | (5 << 5), name == "s" ? 'A' : 'N');
    return 0;
  };
}

// One source: the areas reset, the header allocated, every condition
// compiled at a level of its own.  Returns the operations bytes used.
std::size_t compile_source(const std::string& text) {
  kor::reset_areas();
  kor::reset_emitter();
  kor::reset_expr();
  kor::diag_start_file("");
  L::put(kor::op_alloc(L::header::size), L::header::version, 3);
  kor::data_alloc(2);
  kor::lex_open_text(text, "bench.spl");
  for (;;) {
    std::uint32_t code = kor::get_token();
    if (code == kor::TOK_EOF) break;
    kor::consume_token();  // the IF
    kor::push_level();
    if (kor::compile_condition() == 0) kor::end_expr();
    kor::pop_level();
    if (kor::get_token() == kor::VERB_THEN) kor::consume_token();
  }
  return kor::op_break();
}

void BM_CompileConditions(benchmark::State& state) {
  install();
  std::string text = source(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) bytes = compile_source(text);
  state.SetComplexityN(state.range(0));
  state.counters["ops_bytes"] = static_cast<double>(bytes);
  state.counters["errors"] = kor::diag.error_count;
  state.counters["areas_obtained"] = kor::area_allocations();
  state.counters["per_condition"] = benchmark::Counter(
      static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_CompileConditions)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
