// Rows of a query ordered by a field that no key gives against the same
// query in key order, in one run over the same file: one ISAM object of
// 10^5 records of 100 bytes keyed on an 8-character code, with a scrambled
// 8-character name.  The ordered query builds its sort file (every row
// inserted into the in-memory ISAM) and reads it back; items are the rows
// delivered per second, the build included.

#include <cstdio>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/select/select_program.h"
#include "bench/select/isam_fill.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/data/recman/recman.h"
#include "runtime/interp/select/select.h"
#include "runtime/interp/select/select_services.h"
#include "runtime/optab/op_layout.h"
#include "tests/support/optab_builder.h"

namespace {

namespace ot = kor::optab;
namespace qf = ot::query_field;

constexpr int record_size = 100;
constexpr long record_count = 100000;

// The object rows(code, name, rest); SELECT code, name, rest FROM rows,
// once as it is and once ORDER BY name.
struct Program : kor_bench::QueryProgram {
  uint32_t object = 0, plain = 0, ordered = 0;

  uint32_t query(uint32_t code, uint32_t name, uint32_t rest, bool by_name) {
    uint32_t s = b.add_select(0);
    uint32_t from = b.add_from(s, object);
    b.add_select_field(s, code, from, qf::output);
    uint32_t e = b.add_select_field(s, name, from, qf::output | (by_name ? qf::ordered : 0));
    b.add_select_field(s, rest, from, qf::output);
    if (by_name) b.add_order(s, e);
    return s;
  }

  Program() : QueryProgram("korselsort") {
    object = b.add_object("rows", 'I', record_size, dir + "/rows");
    uint32_t code = b.add_field("code", 8, 'A'), name = b.add_field("name", 8, 'A'),
             rest = b.add_field("rest", record_size - 16, 'A');
    b.add_record_field(object, code, 0);
    b.add_record_field(object, name, 8);
    b.add_record_field(object, rest, 16);
    b.add_key_field(b.add_key(object, 1, 1), code);
    plain = query(code, name, rest, false);
    ordered = query(code, name, rest, true);
    start(object);
    kor::install_select_services();
  }

  // Records "00000000", "00000001", ... with names in a scrambled order.
  bool fill() {
    return kor_bench::fill_isam(object, dir, record_count, record_size, [](long i, unsigned char *rec) {
      char text[16];
      std::snprintf(text, sizeof text, "%08ld", i);
      std::memcpy(rec, text, 8);
      std::snprintf(text, sizeof text, "%08ld", (i * 7919) % record_count);
      std::memcpy(rec + 8, text, 8);
    });
  }
};

Program *program = nullptr;

// Opens the query (an ordered one builds its sort file) and reads every row.
void read_all(benchmark::State& state, bool by_name) {
  if (!kor_bench::ready(state, program)) return;
  uint32_t select = by_name ? program->ordered : program->plain;
  long rows = 0;
  for (auto _ : state) {
    kor::SelQuery *q = kor::sel_open(select, nullptr, true);
    if (!q) {
      state.SkipWithError("the query did not open");
      return;
    }
    long n = 0;
    while (kor::sel_get(q, kor::sel_next) == 0) n++;
    kor::sel_close(q);
    if (n != record_count) state.SkipWithError("rows missing");
    rows += n;
  }
  state.SetItemsProcessed(rows);
}

void unsorted(benchmark::State& state) { read_all(state, false); }
void ordered_by_name(benchmark::State& state) { read_all(state, true); }

BENCHMARK(unsorted)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ordered_by_name)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) { return kor_bench::run_benchmarks(argc, argv, program); }
