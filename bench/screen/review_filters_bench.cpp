// The filtered fetch of a review screen against the plain fetch, in one
// run over the same file: one ISAM object of 10^5 records (an 8-character
// code, a quantity, a 20-character name and a date), the screen's query
// reading it whole, and fetch_row taking every row to the end.  The
// filtered loop has three column filters: the quantity BETWEEN two values,
// the name CONTAINS a text with match case off, and the date IN three
// values.  Both loops must make 0 heap allocations per row; the ratio of
// their times is the filters' cost.

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/common/alloc_count.h"
#include "bench/select/select_program.h"
#include "runtime/base/dates/dates.h"
#include "runtime/base/values/storage.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/select/grid_requests.h"
#include "runtime/interp/select/select.h"
#include "runtime/screen/review/review.h"
#include "tests/support/optab_builder.h"

namespace {

namespace ot = kor::optab;

constexpr int record_size = 8 + 4 + 20 + 2;
constexpr long record_count = 100000;
constexpr kor::type_word qty_type = kor::make_type_word(kor::TW_BINARY, true, 6, 0);

struct Program : kor_bench::QueryProgram {
  kor::ScreenFrame top;
  uint32_t object = 0, select = 0, qty = 0, name = 0, day = 0;

  Program() : QueryProgram("korrvfilter") {
    object = b.add_object("items", 'I', record_size, dir + "/items");
    uint32_t code = b.add_field("code", 8, 'A');
    qty = b.add_field("qty", qty_type, kor::TL_NUMBER);
    name = b.add_field("name", 20, 'A');
    day = b.add_field("day", kor::TW_DATE, kor::TL_DATE);
    b.add_record_field(object, code, 0);
    b.add_record_field(object, qty, 8);
    b.add_record_field(object, name, 12);
    b.add_record_field(object, day, 32);
    b.add_key_field(b.add_key(object, 1, 1), code);
    select = b.add_select(0);
    uint32_t from = b.add_from(select, object);
    for (uint32_t f : {code, qty, name, day}) b.add_select_field(select, f, from, ot::query_field::output);
    b.add_proc("list", ot::proc::SCREEN);
    start(object);
    top.program = &frame;
    kor::set_screen_top(&top);
  }
  ~Program() { kor::set_screen_top(nullptr); }

  // Records "00000000", ...: quantities 0..999, every name holding "Abc",
  // dates over ten days.
  bool fill() {
    if (dir.empty() || kor::open_object(object, 0, kor::open_create_mode, 0, false) < 0) return false;
    int first_day = kor::parse_date("01-01-2001");
    for (long i = 0; i < record_count; i++) {
      unsigned char *r = kor::record_area(object);
      char text[32];
      std::snprintf(text, sizeof text, "%08ld", i);
      std::memcpy(r, text, 8);
      double q = double(i % 1000), d = double(first_day + i % 10);
      kor::dbl_to_fld(&q, qty_type, r + 8);
      std::snprintf(text, sizeof text, "item %06ld xAbcx     ", i);
      std::memcpy(r + 12, text, 20);
      kor::dbl_to_fld(&d, kor::TW_DATE, r + 32);
      if (kor::insert_object(object, 0, nullptr) != 0) return false;
    }
    top.query = kor::sel_open(select, nullptr, false);
    return top.query != nullptr;
  }
  void add(uint32_t field, int op, const char *values) {
    kor::ColumnFilter f;
    f.field = field;
    f.op = static_cast<int16_t>(op);
    kor::set_filter_values(f, values, kor::FilterCase::as_typed);
    kor::grid_state(top).grid_filters.push_back(f);
  }
  void filters(bool on) {
    kor::GridState& g = kor::grid_state(top);
    g.grid_filters.clear();
    if (!on) return;
    add(qty, kor::filter_between, "0,999");
    add(name, kor::filter_contains | kor::filter_ignore_case, "abc");
    add(day, kor::filter_in, "01-01-2001,05-01-2001,09-01-2001");
  }
  // Every row through fetch_row; the rows that passed.
  long read_all() {
    kor::sel_restart(static_cast<kor::SelQuery *>(top.query), false, false, false);
    long rows = 0;
    while (kor::fetch_row(kor::sel_next) == 0) rows++;
    return rows;
  }
};

Program *program = nullptr;

void fetch(benchmark::State& state, bool filtered) {
  if (!kor_bench::ready(state, program)) return;
  program->filters(filtered);
  long passed = 0;
  kor_bench::measure_calls(state, record_count, [&] { passed = program->read_all(); },
                           "fetch_row allocates");
  state.counters["rows passed"] = double(passed);
  long want = filtered ? record_count * 3 / 10 : record_count;
  if (passed != want) state.SkipWithError("wrong number of rows passed");
}

void fetch_row_unfiltered(benchmark::State& state) { fetch(state, false); }
void fetch_row_three_filters(benchmark::State& state) { fetch(state, true); }

BENCHMARK(fetch_row_unfiltered)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(fetch_row_three_filters)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv) { return kor_bench::run_benchmarks(argc, argv, program); }
