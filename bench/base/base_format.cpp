// Reading dates, times and numbers, scanning pictures and formatting values
// by type and through masks.  The global operator new is replaced to count
// heap allocations; each benchmark reports allocations per call in
// "allocs/call", which must be 0, and fails when it is not.
#include <benchmark/benchmark.h>

#include "bench/common/alloc_count.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string_view>

#include "runtime/base/dates/clock.h"
#include "runtime/base/dates/dates.h"
#include "runtime/base/edit/edit.h"
#include "runtime/base/edit/picture.h"
#include "runtime/base/install/regional.h"


namespace {

// The edge cases matter here: 31/2/26 names a day that does not exist, and 6/6/2079 is 65535 days
// after 1 January 1900, the last day a 16-bit count from that date can hold, with 7/6/2079 one
// past it.
const std::string_view kDates[] = {"25/12/26", "251226", "25-dec-2026", "dec 25", "1", "6/6/2079",
                                   "7/6/2079", "31/2/26", "  15.03.2026  ", "september 3 1999"};
const std::string_view kTimes[] = {"12:30am", "1:05:09 PM", "23:59:59", "24:01", "7"};
// These lie on both sides of the start of 1970: one second after it, and the day before.
const std::string_view kDateTimes[] = {"1/1/1970 00:00:01", "25/12/2026 18:30", "31/12/1969"};
const std::string_view kNumbers[] = {"$1,234.50-", "12CR", "0.5", "-987654321.125", "1.2.3", "  42  "};
// BM_EditMask pairs these with its values by index, so a change of order or number here must be
// made there too.
const std::string_view kPictures[] = {"zzz,zz9.99-", "$$$,$$9.99", "9(5).99", "999cr", "zz9t99",
                                      "dd/mm/yyyy", "hh:mm:ss am", "dd-mmm-yyyy", "x(30)", "9(19)"};

// Gives each benchmark the same default regional settings and a fixed clock, so that results
// depend neither on the day of the run nor on an earlier benchmark.
void start() {
  kor::regional() = kor::RegionalSettings{};
  // Noon on 15 March 2026 in seconds since 1970: 20527 days * 86400 + 43200 = 1773576000. The cast
  // makes the arithmetic 64-bit.
  kor::set_clock((static_cast<std::int64_t>(kor::date_make(15, 3, 2026)) - kor::kDayOf1970) * 86400 + 43200);
}

// calls_per_iteration must equal the calls one run of body makes, because the allocations are
// divided by it. The setup in start() comes before the timing and the counting.
template <typename F>
void measure(benchmark::State& state, long calls_per_iteration, F body) {
  start();
  kor_bench::measure_calls(state, calls_per_iteration, body,
                           "reading or formatting allocated on the heap");
}

// N is deduced from the array, so the calls per iteration follow the table when texts are added.
template <std::size_t N, typename F>
void over(benchmark::State& state, const std::string_view (&texts)[N], F call) {
  measure(state, N, [&] {
    for (std::string_view t : texts) benchmark::DoNotOptimize(call(t));
  });
}

void BM_ParseDate(benchmark::State& state) { over(state, kDates, [](std::string_view t) { return kor::parse_date(t); }); }
BENCHMARK(BM_ParseDate);

void BM_ParseTime(benchmark::State& state) { over(state, kTimes, [](std::string_view t) { return kor::parse_time(t); }); }
BENCHMARK(BM_ParseTime);

void BM_ParseDateTime(benchmark::State& state) {
  over(state, kDateTimes, [](std::string_view t) { return kor::parse_date_time(t); });
}
BENCHMARK(BM_ParseDateTime);

void BM_ParseNumber(benchmark::State& state) {
  over(state, kNumbers, [](std::string_view t) {
    double v;
    kor::type_word tw;
    return kor::parse_number(t, &v, &tw) + v;
  });
}
BENCHMARK(BM_ParseNumber);

void BM_ScanPicture(benchmark::State& state) {
  over(state, kPictures, [](std::string_view t) {
    kor::Picture pic;
    return kor::scan_picture(t, pic) + pic.width;
  });
}
BENCHMARK(BM_ScanPicture);

void BM_EditValueNumbers(benchmark::State& state) {
  const double values[] = {-42, 3.14159, 1234567, 123456789, 0, -0.25};
  // types[i] belongs to values[i]; both arrays, the loop bound and the count given to measure
  // change together.
  const kor::type_word types[] = {0x24A0, 0x2082, 0x20A0, 0x20E0, 0x2082, 0x4648};
  char buf[64];
  measure(state, 6, [&] {
    for (int i = 0; i < 6; ++i) benchmark::DoNotOptimize(kor::edit_value(buf, sizeof buf, &values[i], types[i], 'N', 0));
  });
}
BENCHMARK(BM_EditValueNumbers);

void BM_EditValueDatesAndTimes(benchmark::State& state) {
  // 47109 seconds are 13 * 3600 + 5 * 60 + 9, or 13:05:09. Read as seconds since 1970, stamp is
  // 20458 days and 4061 seconds, 01:07:41 on 5 January 2026 UTC.
  const double day = 46025, time = 47109, stamp = 1767575261;
  char buf[64];
  measure(state, 4, [&] {
    benchmark::DoNotOptimize(kor::edit_value(buf, sizeof buf, &day, kor::TW_DATE, 'D', 0));
    benchmark::DoNotOptimize(kor::edit_value(buf, sizeof buf, &time, kor::TW_SECONDS, 'T', 0));
    benchmark::DoNotOptimize(kor::edit_value(buf, sizeof buf, &stamp, kor::TW_SECONDS, 'L', 0));
    benchmark::DoNotOptimize(kor::edit_value(buf, sizeof buf, &stamp, kor::TW_SECONDS, 'J', 0));
  });
}
BENCHMARK(BM_EditValueDatesAndTimes);

void BM_EditValueAlpha(benchmark::State& state) {
  // The text has exactly 30 characters, the number passed last, while the type word is 40.
  const char text[] = "A customer name of thirty char";
  char buf[64];
  measure(state, 1, [&] { benchmark::DoNotOptimize(kor::edit_value(buf, sizeof buf, text, 40, 'A', 30)); });
}
BENCHMARK(BM_EditValueAlpha);

void BM_EditFld(benchmark::State& state) {
  // Fields as stored, not doubles as edit_value gets above. Read high byte first, binary is
  // 0x0001E240, or 123456.
  const unsigned char binary[4] = {0x00, 0x01, 0xE2, 0x40}, zoned[5] = {'0', '1', '2', '3', 0xF4};
  char buf[64];
  measure(state, 2, [&] {
    benchmark::DoNotOptimize(kor::edit_fld(buf, sizeof buf, binary, 0x2482, 'N'));
    benchmark::DoNotOptimize(kor::edit_fld(buf, sizeof buf, zoned, 0x14A0, 'Z'));
  });
}
BENCHMARK(BM_EditFld);

void BM_EditMask(benchmark::State& state) {
  kor::Picture pics[std::size(kPictures)];
  // Scanned before measure, so that only edit_mask is timed and counted.
  for (std::size_t i = 0; i < std::size(kPictures); ++i) kor::scan_picture(kPictures[i], pics[i]);
  // One value for each picture in table order: -1234.5 goes through zzz,zz9.99- and 47109 through
  // hh:mm:ss am. The loop runs over the pictures, so a new picture needs a value here.
  const double values[] = {-1234.5, 1234.5, 42.25, -5, 12, 46025, 47109, 46025, 0, 1};
  char buf[128];
  measure(state, std::size(pics), [&] {
    for (std::size_t i = 0; i < std::size(pics); ++i)
      benchmark::DoNotOptimize(kor::edit_mask(buf, sizeof buf, &values[i], pics[i].type, pics[i].mask(), 'N'));
  });
}
BENCHMARK(BM_EditMask);

}  // namespace

// The main defined here runs what the BENCHMARK lines registered; a function without such a line
// is not run.
BENCHMARK_MAIN();
