// A program that starts the C++ runtime and does no more than korspl's
// small benchmark program is asked to: "-p FILE" gets "1".  Linked twice
// (bench/interp/start_time.cmake), it shows what the shared runtime alone costs.
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
  std::string result;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-p") == 0) result = argv[i + 1];
  if (result.empty()) return 2;
  std::FILE *f = std::fopen(result.c_str(), "w");
  if (!f) return 1;
  std::fputs("1\n", f);
  return std::fclose(f) == 0 ? 0 : 1;
}
