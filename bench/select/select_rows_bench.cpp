// Rows through the SELECT statement against the record manager's own
// Get Next, in one run over the same file: one ISAM object of 10^6
// records of 100 bytes, keyed on an 8-character code, read whole by a
// SELECT whose DETAIL block is one no-op.  The counters give rows per
// second (items) and the heap allocations per row, which must be 0: a
// statement allocates its query once, never per row.  Between them, the
// object layer's own reads of the same records, which the SELECT makes.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/common/alloc_count.h"
#include "bench/select/select_program.h"
#include "bench/select/isam_fill.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/data/recman/recman.h"
#include "runtime/interp/select/select.h"
#include "runtime/optab/op_layout.h"
#include "tests/support/optab_builder.h"

namespace {

namespace ot = kor::optab;

constexpr int record_size = 100;

// 10^6 records; KOR_BENCH_ROWS gives fewer (or more) for a profiler's run.
long record_count() {
  const char *rows = std::getenv("KOR_BENCH_ROWS");
  long n = rows ? std::atol(rows) : 0;
  return n > 0 ? n : 1000000;
}

// The program: object rows(code, rest), its query SELECT code, rest FROM
// rows, and the DETAIL block.
struct Program : kor_bench::QueryProgram {
  uint32_t object = 0, select = 0, detail = 0;

  Program() : QueryProgram("korselrows") {
    object = b.add_object("rows", 'I', record_size, dir + "/rows");
    uint32_t code = b.add_field("code", 8, 'A'), rest = b.add_field("rest", record_size - 8, 'A');
    b.add_record_field(object, code, 0);
    b.add_record_field(object, rest, 8);
    b.add_key_field(b.add_key(object, 1, 1), code);
    select = b.add_select(0);
    uint32_t from = b.add_from(select, object);
    b.add_select_field(select, code, from, ot::query_field::output);
    b.add_select_field(select, rest, from, ot::query_field::output);
    kor_test::OptabBuilder::Chain block;
    b.add_op(block, kor::oprec::NOP);
    detail = block.first;
    start(object);
  }

  // Creates the file through the object and fills it through the record
  // manager in one transaction: records "00000000", "00000001", ...
  bool fill() {
    return kor_bench::fill_isam(object, dir, record_count(), record_size, [](long i, unsigned char *rec) {
      char code[24];
      std::snprintf(code, sizeof code, "%08ld", i);
      std::memcpy(rec, code, 8);
    });
  }

};

Program *program = nullptr;

// One SELECT statement reads the whole file.
void select_statement(benchmark::State& state) {
  if (!kor_bench::ready(state, program)) return;
  long rows = 0;
  uint64_t allocs = 0;
  for (auto _ : state) {
    long before = kor::object_info(program->object).gets;
    uint64_t at = kor_bench::heap_allocations();
    int32_t r = kor::select_statement(program->select, program->detail, 0, 0);
    allocs += kor_bench::heap_allocations() - at;
    rows += kor::object_info(program->object).gets - before - 1;  // the last get finds the end
    if (r != 0) state.SkipWithError("the statement failed");
  }
  state.SetItemsProcessed(rows);
  state.counters["allocs/row"] = rows ? double(allocs) / double(rows) : 0;
  state.counters["allocs/statement"] = double(allocs) / double(state.iterations());
  if (rows && allocs / uint64_t(state.iterations()) > 1000) state.SkipWithError("allocations per row");
}

// The object layer's reads that the SELECT makes, alone: position at the
// first record, then next records into the key buffer until the end.
void object_get_next(benchmark::State& state) {
  if (!kor_bench::ready(state, program)) return;
  long rows = 0;
  for (auto _ : state) {
    kor::position_object(program->object, 0x0010, kor::key_buffer(), 0);
    while (kor::get_next_prev(program->object, 0x0001, kor::key_buffer(), 0) == 0) rows++;
  }
  state.SetItemsProcessed(rows);
}

// Get First and Get Next of the record manager over the same file.
void recman_get_next(benchmark::State& state) {
  if (!kor_bench::ready(state, program)) return;
  unsigned char pos[128] = {}, key[kor::recman_key_max] = {};
  std::snprintf(reinterpret_cast<char *>(key), sizeof key, "%s/rows.btr", program->dir.c_str());
  char owner[8] = {};
  uint16_t len = 0;
  if (kor::recman_call(kor::recman_open, pos, owner, &len, key, kor::recman_mode_normal) != 0) {
    state.SkipWithError("cannot open the file");
    return;
  }
  unsigned char rec[record_size];
  long rows = 0;
  for (auto _ : state) {
    for (uint16_t op = kor::recman_get_first;; op = kor::recman_get_next) {
      len = record_size;
      if (kor::recman_call(op, pos, rec, &len, key, 0) != 0) break;
      rows++;
    }
    benchmark::DoNotOptimize(rec);
  }
  len = 0;
  kor::recman_call(kor::recman_close, pos, nullptr, &len, key, 0);
  state.SetItemsProcessed(rows);
}

BENCHMARK(select_statement)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(object_get_next)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(recman_get_next)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) { return kor_bench::run_benchmarks(argc, argv, program); }
