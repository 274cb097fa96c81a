// PRINT at run time.  A table built as the compiler lays it out:
//
//   REPORT NAME rep DEPTH 0 FILE 'print.txt' NO-MESSAGE
//   WHILE i < n
//     PRINT 'item0001', 'item0002', ... 'item0008' ON rep
//     i = i + 1
//   END-WHILE
//
// runs through the executor and the report statements; the baseline puts
// the same eight texts into the writer's line buffer and ends the line
// with the writer's own calls.  Both files must hold the same bytes.
// Reported: time per line, and allocs/call per PRINT (must be 0).
// KOR_BENCH_LINES sets n (10^5).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>

#include "bench/common/alloc_count.h"
#include "runtime/base/report/report.h"
#include "runtime/interp/exec/block_runner.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/load/loader.h"
#include "runtime/interp/report/report_statements.h"
#include "runtime/interp/run/run_options.h"
#include "runtime/optab/op_layout.h"
#include "tests/support/install.h"
#include "tests/support/optab_builder.h"

namespace {

namespace ot = kor::optab;
namespace rc = kor::oprec;
namespace E = rc::display_element;
using Chain = kor_test::OptabBuilder::Chain;

constexpr int kItems = 8;

long lines() {
  const char *v = std::getenv("KOR_BENCH_LINES");
  long n = v && *v ? std::strtol(v, nullptr, 10) : 100000L;
  // Unset, empty, zero, negative and non-numeric values all fall back to 100000: "abc" makes
  // strtol return 0, while "500x" gives 500.
  return n > 0 ? n : 100000L;
}

std::string item_text(int k) {
  char t[16];
  // k counts from 0 and the text from 1, so k = 0 gives "item0001". The text stays 8 characters
  // wide, which the fixed length 8 in write_table relies on.
  std::snprintf(t, sizeof t, "item%04d", k + 1);
  return t;
}

struct Program {
  uint32_t start = 0, loop = 0, i = 0;
};

// Builds each expression and block as its own chain, then joins them by storing a chain's first
// offset in the operation that uses it. Expressions are in postfix order: the operands come first,
// then COMPARE or ADD. The main chain is REPORT, the assignment i = 0, then LOOP; its first offset
// is returned because add_proc is given no chain and the caller must say where to start.
Program write_table(const std::string& path, const std::string& out, long n) {
  kor_test::OptabBuilder b;
  Program p;
  uint16_t count = 0x2000 | 0x0400 | (9 << 5);
  p.i = b.add_field("i", count, 'N');
  uint32_t rep = b.add_report("rep");
  Chain dest;
  b.add_alpha_literal(dest, out);
  b.set(rep, ot::report::destination, dest.first);
  b.set(rep, ot::report::flags, ot::report::file);
  b.set(rep, ot::report::depth, ot::report::unlimited);
  Chain main, zero, cond, body, step;
  uint32_t start = b.add_op(main, rc::REPORT);
  b.set(start, rc::op_report::record, rep);
  b.set(start, rc::op_report::no_message, 1);
  b.add_number(zero, 0, count);
  b.add_assign(main, p.i, zero.first);
  b.add_field_push(cond, p.i);
  b.add_number(cond, static_cast<double>(n), count);
  b.set(b.add_op(cond, rc::COMPARE), rc::op_flags, ot::op_compare::LT);
  for (int k = 0; k < kItems; k++) {
    Chain value;
    b.add_alpha_literal(value, item_text(k));
    uint32_t e = b.op_alloc(E::print_long);
    b.set(e, E::value, value.first);
    b.set(e, E::type, 8);
    // The last item alone (k = 7) carries END_LINE, so eight PRINT operations make one line of the
    // report.
    b.set(e, E::flags, E::LONG | (k == kItems - 1 ? E::END_LINE : 0));
    uint32_t op = b.add_op(body, rc::PRINT);
    b.set(op, rc::op_print::element, e);
    b.set(op, rc::op_print::report, rep);
  }
  b.add_field_push(step, p.i);
  b.add_number(step, 1, count);
  b.add_op(step, rc::ADD);
  // The increment goes last in the body chain, after the eight PRINTs. Without it the condition i
  // < n would stay true and the loop would not end.
  b.add_assign(body, p.i, step.first);
  uint32_t loop = b.add_op(main, rc::LOOP);
  b.set(loop, rc::op_loop::condition, cond.first);
  b.set(loop, rc::op_loop::body, body.first);
  b.add_proc("main", ot::proc::PROCEDURE);
  b.write(path);
  p.start = main.first;
  return p;
}

// Text mode: the report is a plain file.
void text_reports() { setenv("KORXMLREPORTS", "no", 1); }

void BM_PrintStatements(benchmark::State& state) {
  long n = lines();
  kor_test::TempDir dir;
  text_reports();
  Program p = write_table(dir.file("print.op6"), dir.file("print.txt"), n);
  // load_program gets the bare name "print", so the directory holding print.op6 has to be set
  // before the load.
  setenv("KORPATH", dir.path().c_str(), 1);
  kor::run_settings().batch = true;
  kor::ProgFrame frame;
  kor::init_run_frame(frame);
  if (kor::load_program("print", false, false) != 0) {
    state.SkipWithError("load failed");
    return;
  }
  kor::install_block_runner();
  kor::install_report_statements();
  // The call count is n * 8, so the allocation figure is per PRINT and not per line.
  kor_bench::measure_calls(
      state, n * kItems, [&] { kor::execute(p.start); }, "heap allocation inside PRINT");
  kor::finish_program_reports();
  // An inverted rate is elapsed time divided by the count, here seconds per line: 3 iterations of
  // 100000 lines in 0.3 s give 1 microsecond.
  state.counters["time/line"] = benchmark::Counter(double(n) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  std::string got = kor_test::read_file(dir.file("print.txt"));
  std::string line;
  for (int k = 0; k < kItems; k++) line += (k ? " " : "") + item_text(k);
  line += "\n";
  // Each run adds to the same file, so the size is checked over all runs, one more than the timed
  // iterations. A line is 8 * 8 characters, 7 blanks and a newline, 72 bytes; 100000 lines in 4
  // runs make 28,800,000 bytes.
  size_t runs = static_cast<size_t>(state.iterations()) + 1;
  if (got.size() != line.size() * static_cast<size_t>(n) * runs || got.compare(0, line.size(), line) != 0)
    state.SkipWithError("the report holds other bytes than the lines printed");
  kor::free_program_tables(frame);
}

void BM_WriterBaseline(benchmark::State& state) {
  long n = lines();
  kor_test::TempDir dir;
  text_reports();
  kor::report_desc r;
  r.spool_name = dir.file("base.txt");
  r.flags = kor::RF_PLAIN;
  r.body_depth = -1;
  if (kor::report_open(&r, "") != 0) {
    state.SkipWithError("open failed");
    return;
  }
  std::string texts[kItems];
  for (int k = 0; k < kItems; k++) texts[k] = item_text(k);
  auto body = [&] {
    for (long l = 0; l < n; l++) {
      int col = 0;
      for (int k = 0; k < kItems; k++) {
        std::memcpy(r.line_chars + col, texts[k].data(), texts[k].size());
        for (size_t c = 0; c < texts[k].size(); c++) r.line_attrs[col + c] = 0;
        // One column is left between items, so they start at 0, 9, 18 and on to 63. The loop does
        // not write the gaps, so the line buffer must already hold blanks there for the bytes to
        // match.
        col += static_cast<int>(texts[k].size()) + 1;
      }
      r.flags |= kor::RF_LINE_TEXT;
      kor::report_line_out(&r);
      kor::report_newlines(&r, 1);
    }
  };
  kor_bench::measure_calls(state, n * kItems, body, "heap allocation inside the writer");
  state.counters["time/line"] = benchmark::Counter(double(n) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  kor::report_close(&r);
}

BENCHMARK(BM_PrintStatements)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriterBaseline)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
