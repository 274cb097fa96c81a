// The plain-file drivers against a plain read loop: N records of 100
// bytes (KOR_BENCH_RECORDS, default 10^6) read as lines through the T
// driver, read as fixed-length records through the S driver, and written
// as comma-separated lines through the P driver (a text, a number with two
// decimals and a text per record); beside them read() over the same file
// in 64 KiB chunks.  Each iteration runs all four in turns; the end of the
// run prints records per second of each and their ratios to the plain loop.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/alloc_count.h"
#include "runtime/base/values/type_word.h"
#include "runtime/data/table_base.h"
#include "runtime/data/textfiles/textfiles.h"
#include "tests/support/optab_builder.h"

namespace {

using namespace kor;
using Clock = std::chrono::steady_clock;

constexpr int reclen = 100;  // a line: 99 bytes and its newline

size_t records() {
  const char *v = std::getenv("KOR_BENCH_RECORDS");
  size_t n = v ? std::strtoull(v, nullptr, 10) : 0;
  return n ? n : 1000000;
}

struct Setup {
  std::string dir, path, csv;
  kor_test::OptabBuilder b;
  std::vector<unsigned char> image;
  uint32_t object = 0;
  int csv_length = 0;

  Setup() {
    char t[] = "/tmp/kortxbXXXXXX";
    dir = mkdtemp(t);
    path = dir + "/lines";
    csv = dir + "/out.csv";
    // The file: lines of 99 characters, so that it is also a file of
    // 100-byte fixed records.
    std::string all;
    all.reserve(records() * reclen);
    std::string line = std::string(20, ' ') + "customer" + std::string(71, '.') + "\n";
    for (size_t i = 0; i < records(); i++) {
      for (size_t k = 0, v = i; k < 10; k++, v /= 10) line[19 - k] = char('0' + v % 10);
      all += line;
    }
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(all.data(), 1, all.size(), f) != all.size()) std::abort();
    std::fclose(f);
    // The delimited object: name (30), amount (2 decimals), note (60).
    object = b.add_object("bench", 'P', 0);
    uint16_t money = make_type_word(TW_BINARY, true, 9, 2);
    uint32_t name = b.add_field("name", 30, 'A'), amount = b.add_field("amount", money, 'N');
    uint32_t note = b.add_field("note", 60, 'A');
    b.add_record_field(object, name, 0);
    b.add_record_field(object, amount, 30);
    b.add_record_field(object, note, 30 + value_size(money));
    csv_length = 30 + value_size(money) + 60;
    b.set(object, optab::object::record_size, uint32_t(csv_length));
    std::string img = b.image();
    image.assign(img.begin(), img.end());
    select_table_base({image.data(), image.size(), image.data(), image.size()});
  }
  ~Setup() { std::filesystem::remove_all(dir); }
};

Setup& setup() {
  static Setup s;
  return s;
}

double elapsed(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// One forward pass over the file through a driver without an object.
double read_pass(Setup& s, file_driver driver) {
  unsigned char rec[reclen];
  int fd = driver(op_open, open_readonly, 0, s.path.data(), reclen, nullptr, 0, nullptr, 0);
  auto t0 = Clock::now();
  size_t n = 0;
  while (driver(op_read, mode_next, fd, rec, reclen, nullptr, 1, nullptr, 0) == 0) n++;
  double t = elapsed(t0);
  close(fd);
  if (n != records()) std::abort();
  return t;
}

double csv_pass(Setup& s) {
  std::vector<unsigned char> rec(size_t(s.csv_length), ' ');
  std::memcpy(rec.data(), "customer \"north\"", 16);
  std::memcpy(rec.data() + 36, "paid on delivery", 16);
  const unsigned char *obj = s.image.data() + s.object;
  int fd = csv_driver(op_open, open_create, 0, s.csv.data(), s.csv_length, nullptr, 0, obj, 0);
  auto t0 = Clock::now();
  for (size_t i = 0; i < records(); i++) {
    uint64_t v = i * 101;  // the amount, big-endian in 6 bytes
    for (int k = 0; k < 6; k++) rec[size_t(30 + k)] = uint8_t(v >> (40 - 8 * k));
    if (csv_driver(op_insert, 0, fd, rec.data(), s.csv_length, nullptr, 1, obj, 0) != 0)
      std::abort();
  }
  double t = elapsed(t0);
  close(fd);
  return t;
}

double plain_pass(Setup& s) {
  static char buf[65536];
  int fd = open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
  auto t0 = Clock::now();
  size_t total = 0;
  ssize_t got;
  while ((got = read(fd, buf, sizeof buf)) > 0) total += size_t(got);
  double t = elapsed(t0);
  close(fd);
  if (total != records() * reclen) std::abort();
  return t;
}

double text_s = 0, fixed_s = 0, csv_s = 0, plain_s = 0;
long passes = 0;

void BM_PlainFiles(benchmark::State& state) {
  Setup& s = setup();
  plain_pass(s);  // the file in the page cache
  for (auto _ : state) {
    plain_s += plain_pass(s);
    text_s += read_pass(s, text_driver);
    fixed_s += read_pass(s, fixed_driver);
    csv_s += csv_pass(s);
    passes++;
  }
  state.SetItemsProcessed(int64_t(passes) * int64_t(records()));
}

BENCHMARK(BM_PlainFiles)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (passes) {
    double n = double(records()) * double(passes);
    double plain = n / plain_s;
    std::printf("\n%zu records of %d bytes, %ld passes\n", records(), reclen, passes);
    std::printf("%-28s %14s %12s\n", "", "records/s", "plain/this");
    std::printf("%-28s %14.0f %12s\n", "read() in 64 KiB chunks", plain, "1.00");
    const struct {
      const char *name;
      double seconds;
    } rows[] = {{"T lines read", text_s}, {"S records read", fixed_s}, {"P lines written", csv_s}};
    for (const auto& r : rows)
      std::printf("%-28s %14.0f %12.1f\n", r.name, n / r.seconds, plain / (n / r.seconds));
  }
  benchmark::Shutdown();
  return 0;
}
