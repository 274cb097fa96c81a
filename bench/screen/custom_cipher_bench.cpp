// decipher_text over 1 MB of enciphered customisation text in one pass,
// beside a plain copy of the same buffer; neither may allocate.  Reports
// bytes per second (MB/s) for each.
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/alloc_count.h"
#include "runtime/screen/custom/cipher.h"

namespace {

constexpr size_t kSize = 1 << 20;

struct Input {
  std::string key = kor::custom_file_key("/sites/custprog.vmt");
  std::string enciphered;
  // The extra byte takes the terminating zero, which the plain copy also moves.
  std::vector<char> out = std::vector<char>(kSize + 1);
  Input() {
    const std::string entry = "display\n{\n\ttag = 12\n\ttext = \"Order total\"\n\tcolour = red/white\n}\n";
    std::string plain;
    while (plain.size() < kSize) plain += entry;
    // The entry is 64 bytes, so 16384 copies fill the 1048576 exactly; the cut matters only if the
    // entry changes to a length that does not divide kSize.
    plain.resize(kSize);
    kor::encipher_text(key, plain.data(), plain.size(), enciphered, nullptr);
  }
};

Input& input() {
  static Input in;
  return in;
}

void BM_Decipher(benchmark::State& state) {
  Input& in = input();
  kor_bench::measure_calls(
      state, 1,
      [&] {
        kor::decipher_text(in.key.c_str(), in.enciphered.c_str(), in.out.data());
        benchmark::DoNotOptimize(in.out.data());
      },
      "decipher_text allocated");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

void BM_PlainCopy(benchmark::State& state) {
  Input& in = input();
  kor_bench::measure_calls(
      state, 1,
      [&] {
        // Reads kSize + 1 bytes, so the enciphered text must be at least as long as the plain
        // text.
        std::memcpy(in.out.data(), in.enciphered.c_str(), kSize + 1);
        benchmark::DoNotOptimize(in.out.data());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the copy.
        benchmark::ClobberMemory();
      },
      "copy allocated");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

BENCHMARK(BM_Decipher)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
