// Field-entry descriptors: the 20 ACCEPTs of a screen decoded by get_acc,
// with the texts (help line and picture, as display and entry ask) and
// without (as cursor movement asks), beside a plain copy of the same
// twenty 89-byte records.  "allocs/call" must stay 0.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/common/alloc_count.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/optab/op_layout.h"
#include "runtime/screen/entry/entry.h"
#include "tests/support/optab_builder.h"

namespace {

namespace ot = kor::optab;
namespace rc = kor::oprec;
namespace A = rc::accept_record;
using Chain = kor_test::OptabBuilder::Chain;

constexpr int kFields = 20;
constexpr uint16_t kNum = 0x2000 | 0x0400 | (9 << 5) | 2;

// Builds a table in memory with twenty ACCEPTs and makes it the current program, without a file or
// the loader. The vector ops holds the ACCEPT operations for get_acc, and records holds their
// descriptor records for the plain copy, in the same order.
struct Screen {
  kor_test::OptabBuilder b;
  kor::ProgFrame frame;
  kor::ScreenFrame top;
  std::vector<uint32_t> ops, records;

  Screen() {
    uint32_t proc = b.add_proc("main", ot::proc::SCREEN);
    Chain detail;
    for (int i = 0; i < kFields; ++i) {
      // Odd fields are numeric and the only ones with a picture, so ten of the twenty have one to
      // fetch; all twenty have a help line.
      bool numeric = i % 2;
      uint32_t field = b.add_field("f" + std::to_string(i), numeric ? kNum : 20, numeric ? 'N' : 'A');
      uint32_t r = b.op_alloc(A::size);
      b.set(r, A::row, uint32_t(2 + i));
      b.set(r, A::column, 20);
      b.set(r, A::field, field);
      b.set(r, A::type, numeric ? kNum : 20);
      b.set(r, A::width, numeric ? 13 : 20);
      Chain help;
      b.add_alpha_literal(help, "The help line of a field");
      b.set(r, A::help, help.first);
      if (numeric) b.set(r, A::picture, b.savetext("zzz,zz9.99"));
      uint32_t op = b.add_op(detail, rc::ACCEPT);
      b.set(op, rc::op_accept::record, r);
      b.set(op, rc::op_accept::length, A::size);
      ops.push_back(op);
      records.push_back(r);
    }
    b.set(proc, ot::proc::detail, detail.first);
    std::string image = b.image();
    auto *p = reinterpret_cast<unsigned char *>(image.data());
    uint32_t length = ot::get_raw(p, ot::header::ops_length);
    kor::init_run_frame(frame);
    // The image is the operations area, ops_length bytes long, followed by the data area. Both are
    // copied because image ends with the constructor. The table is built on a pointer into
    // own_ops, so own_ops must not be resized after this.
    frame.own_ops.assign(p, p + length);
    frame.data.assign(p + length, p + image.size());
    frame.table = ot::Table(frame.own_ops.data(), length, static_cast<uint32_t>(frame.data.size()));
    frame.field_cache.reset();
    frame.screen_stats.assign(frame.table.head(ot::header::proc_count), kor::ScreenStats{});
    // get_acc is passed only an operation's offset, so the program and the top screen are set
    // before any decode.
    kor::set_program(&frame);
    top.proc = proc;
    top.program = &frame;
    kor::set_screen_top(&top);
  }
};

// Built at the first call and shared by the three benchmarks. It has to outlive them, since the
// runtime is handed the addresses of its frame and screen.
Screen& screen() {
  static Screen s;
  return s;
}

void decode(benchmark::State& state, bool with_text) {
  Screen& s = screen();
  kor::accept_desc d;
  // One run decodes all twenty fields into the same descriptor; the count kFields makes the
  // figures per ACCEPT.
  kor_bench::measure_calls(state, kFields, [&] {
    for (uint32_t op : s.ops) {
      kor::get_acc(op, &d, with_text);
      benchmark::DoNotOptimize(d);
    }
  }, "get_acc allocated");
}

void BM_get_acc_with_text(benchmark::State& state) { decode(state, true); }
void BM_get_acc_positions(benchmark::State& state) { decode(state, false); }

void BM_copy_records(benchmark::State& state) {
  Screen& s = screen();
  unsigned char record[A::size];
  kor_bench::measure_calls(state, kFields, [&] {
    for (uint32_t r : s.records) {
      std::memcpy(record, s.frame.table.ops() + r, sizeof record);
      benchmark::DoNotOptimize(record);
    }
  }, "the copy allocated");
}

BENCHMARK(BM_get_acc_with_text);
BENCHMARK(BM_get_acc_positions);
BENCHMARK(BM_copy_records);

}  // namespace

BENCHMARK_MAIN();
