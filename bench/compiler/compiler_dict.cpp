// Compiling generated programs that name n dictionary fields (n = 1000 ..
// 4000) spread over objects of 40 fields each, every name used three
// times and every object declared LIKE its dictionary object, so that the
// end of the program loads their records.  The time per program should
// grow about linearly with n (twice the names at most 2.5 times as long),
// and the counter reads_per_name, the dictionary reads by name divided by
// the names, stays at most 1.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/driver/options.h"
#include "compiler/driver/recovery.h"
#include "compiler/lexer/lexer.h"
#include "compiler/objects/dictionaries.h"
#include "runtime/data/dictionary/dictionary.h"
#include "tools/standins/kordict/description.h"

namespace {

constexpr int kFieldsPerObject = 40;
constexpr int kMaxFields = 4000;

std::string field_name(int i) { return "f" + std::to_string(i); }

// The dictionary: kMaxFields fields in objects of 40.
std::string description() {
  std::string d = "version \"BENCH 1\"\n";
  for (int i = 0; i < kMaxFields; ++i)
    d += "field " + field_name(i) + " A 8 id " + std::to_string(i + 1) + "\n";
  for (int o = 0; o < kMaxFields / kFieldsPerObject; ++o) {
    d += "object obj" + std::to_string(o) + " id " + std::to_string(o + 1) + " type I file \"o" +
         std::to_string(o) + "\"\n  record";
    for (int j = 0; j < kFieldsPerObject; ++j) d += " " + field_name(o * kFieldsPerObject + j);
    d += "\n  key unique " + field_name(o * kFieldsPerObject) + "\n";
  }
  return d;
}

// A program naming the first n fields, each three times.
std::string program(int n) {
  std::string s;
  for (int o = 0; o < (n + kFieldsPerObject - 1) / kFieldsPerObject; ++o)
    s += "OBJECT p" + std::to_string(o) + " LIKE obj" + std::to_string(o) + "\n";
  s += "PROCEDURE main\nDEFINE v PIC x(8)\n";
  for (int pass = 0; pass < 3; ++pass)
    for (int i = 0; i < n; ++i) s += pass == 1 ? "SET " + field_name(i) + " = v\n" : "SET v = " + field_name(i) + "\n";
  return s;
}

std::string dictionary_path() {
  static std::string path;
  if (!path.empty()) return path;
  char dir[] = "/tmp/kordictbenchXXXXXX";
  if (!mkdtemp(dir)) std::abort();
  path = std::string(dir) + "/bench";
  kordict::Description d = kordict::parse_description(description());
  kordict::check_description(d);
  if (!kordict::write_dictionary(d, path).empty()) std::abort();
  return path;
}

void BM_CompileDictionaryFields(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::string path = dictionary_path();
  kor::close_dictionaries();
  kor::dict_mask = kor::dict_sel_default;
  if (kor::open_dictionary(path.c_str(), true) != 0) std::abort();
  std::string text = program(n);
  kor::set_diag_output([](const std::string&) {});
  kor::compile_phase = kor::CompilePhase::compiling;
  long reads = 0;
  int errors = 0;
  for (auto _ : state) {
    kor::diag_start_file("");
    long before = kor::dictionary_name_reads();
    kor::lex_open_text(text, "bench.spl");
    try {
      kor::compile_program();
    } catch (const kor::CompileAbort&) {
    }
    reads = kor::dictionary_name_reads() - before;
    errors = kor::diag.error_count;
  }
  state.SetComplexityN(n);
  state.counters["errors"] = errors;
  // The names the program uses: the n fields, v and the unit's name main.
  state.counters["reads_per_name"] = static_cast<double>(reads) / (n + 2);
  kor::close_dictionaries();
}

BENCHMARK(BM_CompileDictionaryFields)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
