// check_password for each kind of login against an installation whose
// lib/kordbc.passwd holds one user's hash: a right and a wrong password,
// a registered user without a line and an unknown user.  Every answer is
// one hash and one comparison, so the four times should agree.
#include <benchmark/benchmark.h>
#include <crypt.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>

#include "servers/odbc/passwords.h"

namespace {

struct Installation {
  Installation() {
    char tmpl[] = "/tmp/korvel-bench-XXXXXX";
    root = mkdtemp(tmpl) ? tmpl : "/tmp";
    mkdir((root + "/lib").c_str(), 0755);
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    crypt_data data;
    std::memset(&data, 0, sizeof data);
    crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt);
    std::string hash = crypt_rn("bench-secret", salt, &data, sizeof data);
    std::ofstream(root + "/lib/kordbc.passwd") << "smith:" << hash << "\n";
    chmod((root + "/lib/kordbc.passwd").c_str(), 0644);
    setenv("KORVEL", (root + "/").c_str(), 1);
  }
  ~Installation() {
    std::remove((root + "/lib/kordbc.passwd").c_str());
    rmdir((root + "/lib").c_str());
    rmdir(root.c_str());
  }
  std::string root;
};

Installation& installation() {
  static Installation inst;
  return inst;
}

void check(benchmark::State& state, const char *login, const char *password, bool expected) {
  installation();
  for (auto _ : state) {
    bool ok = kor::odbc::check_password(login, password);
    if (ok != expected) state.SkipWithError("unexpected answer");
    benchmark::DoNotOptimize(ok);
  }
}

void BM_RightPassword(benchmark::State& s) { check(s, "smith", "bench-secret", true); }
void BM_WrongPassword(benchmark::State& s) { check(s, "smith", "bench-wrong", false); }
void BM_NoPasswordLine(benchmark::State& s) { check(s, "brown", "bench-secret", false); }
void BM_UnknownUser(benchmark::State& s) { check(s, "nobody", "bench-secret", false); }

BENCHMARK(BM_RightPassword)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WrongPassword)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoPasswordLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnknownUser)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
