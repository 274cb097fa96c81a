// Writing reports: 10^5 lines of 132 columns with attributes as a text
// spool and as a basic XML report, each beside fwrite of the bytes that
// report produced (the baseline).  "allocs/line" counts heap allocations
// while the lines are written (open and close excluded); it must be 0.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/alloc_count.h"
#include "runtime/base/report/report.h"

namespace {

constexpr int kLines = 100000;
constexpr int kWidth = 132;
constexpr int kVariants = 16;

struct LineImage {
  char chars[kWidth];
  int16_t attrs[kWidth];
};

// Lines of an invoice listing: a number, a description, amounts, a bold
// total column and an underlined note.
std::vector<LineImage> make_lines() {
  std::vector<LineImage> v(kVariants);
  for (int k = 0; k < kVariants; k++) {
    char text[kWidth + 1];
    std::snprintf(text, sizeof text,
                  "%06d  %-40s %12.2f %12.2f %10d  %-20s %-18s", 1000 + k * 37,
                  k % 3 ? "Hexagon bolts, zinc plated" : "Washers & nuts <M8>",
                  k * 12.5, k * 99.95, k * 3, "paid", "see note");
    for (int c = 0; c < kWidth; c++) {
      v[k].chars[c] = c < static_cast<int>(std::strlen(text)) ? text[c] : ' ';
      v[k].attrs[c] = c >= 64 && c < 76 ? kor::RA_BOLD : c >= 100 ? kor::RA_UNDERLINE | 1 : 0;
    }
  }
  return v;
}

std::string temp_directory() {
  char dir[] = "/tmp/korbenchXXXXXX";
  return mkdtemp(dir) ? dir : "/tmp";
}

// One report of kLines lines; the allocations made while writing them and
// the path of the file.
std::uint64_t write_report(bool xml, const std::vector<LineImage>& lines, std::string& path) {
  setenv("KORXMLREPORTS", xml ? "spool" : "no", 1);
  kor::report_desc r;
  r.page_length = 66;
  r.width = kWidth;
  if (kor::report_open(&r, "Benchmark") < 0) return ~0ull;
  std::uint64_t before = kor_bench::heap_allocations();
  for (int i = 0; i < kLines; i++) {
    const LineImage& l = lines[static_cast<size_t>(i % kVariants)];
    std::memcpy(r.line_chars, l.chars, kWidth);
    std::memcpy(r.line_attrs, l.attrs, sizeof l.attrs);
    kor::report_line_out(&r);
    kor::report_newlines(&r, 1);
    if (i % 60 == 59) kor::report_page(&r, 0);
  }
  std::uint64_t allocs = kor_bench::heap_allocations() - before;
  path = r.spool_name;
  kor::report_close(&r);
  return allocs;
}

void run_report(benchmark::State& state, bool xml) {
  std::string dir = temp_directory();
  setenv("REPORTDIR", dir.c_str(), 1);
  auto lines = make_lines();
  std::uint64_t allocs = 0;
  long written = 0;
  for (auto _ : state) {
    std::string path;
    allocs += write_report(xml, lines, path);
    written += kLines;
    state.PauseTiming();
    unlink(path.c_str());
    if (xml) unlink((path.substr(0, path.size() - 4) + ".xsl").c_str());
    state.ResumeTiming();
  }
  state.counters["allocs/line"] = written ? static_cast<double>(allocs) / written : 0;
  state.SetItemsProcessed(written);
  rmdir(dir.c_str());
  if (allocs != 0) state.SkipWithError("writing lines allocated on the heap");
}

// fwrite of the bytes the same report produced, in 512-byte blocks as the
// writer writes them.
void run_fwrite(benchmark::State& state, bool xml) {
  std::string dir = temp_directory();
  setenv("REPORTDIR", dir.c_str(), 1);
  auto lines = make_lines();
  std::string path;
  write_report(xml, lines, path);
  std::FILE *in = std::fopen(path.c_str(), "rb");
  std::string bytes;
  char block[65536];
  for (size_t n; in && (n = std::fread(block, 1, sizeof block, in)) > 0;) bytes.append(block, n);
  if (in) std::fclose(in);
  unlink(path.c_str());
  if (xml) unlink((path.substr(0, path.size() - 4) + ".xsl").c_str());
  std::string out = dir + "/baseline";
  for (auto _ : state) {
    std::FILE *f = std::fopen(out.c_str(), "wb");
    for (size_t at = 0; at < bytes.size(); at += 512)
      std::fwrite(bytes.data() + at, 1, std::min<size_t>(512, bytes.size() - at), f);
    std::fclose(f);
  }
  state.SetItemsProcessed(static_cast<long>(state.iterations()) * kLines);
  state.counters["bytes"] = static_cast<double>(bytes.size());
  unlink(out.c_str());
  rmdir(dir.c_str());
}

void BM_TextSpool(benchmark::State& state) { run_report(state, false); }
void BM_TextSpoolFwrite(benchmark::State& state) { run_fwrite(state, false); }
void BM_XmlReport(benchmark::State& state) { run_report(state, true); }
void BM_XmlReportFwrite(benchmark::State& state) { run_fwrite(state, true); }
BENCHMARK(BM_TextSpool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextSpoolFwrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlReportFwrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
