// find_verb over every word of the verb table and get_msg over known,
// unknown and translated numbers.  The global operator new is replaced to
// count heap allocations; each benchmark reports allocations per call in
// "allocs/call", which must be 0, and fails when it is not.
#include <benchmark/benchmark.h>

#include "bench/common/alloc_count.h"
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "runtime/base/install/install.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/verbs.h"


template <typename F>
static void measure(benchmark::State& state, long calls_per_iteration, F body) {
  kor_bench::measure_calls(state, calls_per_iteration, body, "find_verb/get_msg allocated on the heap");
}

static void BM_FindVerbAllWords(benchmark::State& state) {
  measure(state, kor::VERB_TABLE_ROWS, [] {
    for (std::size_t i = 0; i < kor::VERB_TABLE_ROWS; ++i)
      benchmark::DoNotOptimize(kor::find_verb(kor::verb_table[i].word));
  });
}
BENCHMARK(BM_FindVerbAllWords);

static void BM_FindVerbSpellings(benchmark::State& state) {
  static const char *const words[] = {"endif", "end-if", "back-to-detail", "no_such_word",
                                      "customer_name", "x", "a_b", "add-months"};
  measure(state, std::size(words), [] {
    for (const char *w : words) benchmark::DoNotOptimize(kor::find_verb(w));
  });
}
BENCHMARK(BM_FindVerbSpellings);

static void BM_GetMsgKnown(benchmark::State& state) {
  static const int numbers[] = {1, 3, 26, 5022, 6021, 10000, 10011, 10103};
  for (int n : numbers) kor::get_msg(n);  // first use fills the entries
  measure(state, std::size(numbers), [] {
    for (int n : numbers) benchmark::DoNotOptimize(kor::get_msg(n));
  });
}
BENCHMARK(BM_GetMsgKnown);

static void BM_GetMsgUnknown(benchmark::State& state) {
  static const int numbers[] = {99999, 123, 4242, 10010, 0, -5};
  for (int n : numbers) kor::get_msg(n);
  measure(state, std::size(numbers), [] {
    for (int n : numbers) benchmark::DoNotOptimize(kor::get_msg(n));
  });
}
BENCHMARK(BM_GetMsgUnknown);

int main(int argc, char **argv) {
  // A language with a translation file, so that the known numbers above
  // include loaded translations.
  std::string root = std::filesystem::temp_directory_path().string() + "/korbench-" +
                     std::to_string(getpid()) + "/";
  std::filesystem::create_directories(root + "nls/xx");
  std::ofstream(root + "nls/xx/0999.txt") << "3 \"Okay\"\n26 \"Weiter mit OK\"\n";
  setenv("KORVEL", root.c_str(), 1);
  unsetenv("NETKORVEL");
  setenv("KORLANGUAGE", "xx", 1);
  if (std::string(kor::get_msg(3)) != "Okay") {
    std::fprintf(stderr, "base_lookup: the translation file was not read\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(root);
  return 0;
}
