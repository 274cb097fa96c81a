// The order application in a scratch installation for the benchmarks
// that run the installed programs: an installation made by
// tests/support/make_install.sh, the demo's dictionary and load program
// in its app directory, runs of its programs there, and the failure that
// ends a benchmark through its main.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace kor_bench {

// A failure ends the run through main, so that the temporary
// directories are removed on the way.
struct Failure {
  std::string what;
};

[[noreturn]] inline void die(const std::string& what) { throw Failure{what}; }

struct App {
  kor_test::TempDir root;
  std::string dir() const { return root.file("app"); }
  kor_test::RunResult run(const std::vector<std::string>& argv, const std::string& input = "") const {
    kor_test::RunOptions o;
    o.cwd = dir();
    o.input = input;
    o.timeout_seconds = 3600;
    o.env = {{"KORVEL", root.path() + "/"}, {"KORPATH", dir()},         {"TMPDIR", dir()},
             {"KORCMPINC", ""},            {"KORDICT", dir() + "/orders"}, {"KORUSRDICT", ""},
             {"KORDISTDICT", ""},          {"NETKORVEL", ""},            {"KORSERVER", ""},
             {"KORVEL_HEADLESS", "1"},     {"KORVEL_KEYS", "/dev/null"}};
    return kor_test::run(argv, o);
  }
  kor_test::RunResult must(const std::vector<std::string>& argv, const std::string& input = "") const {
    kor_test::RunResult r = run(argv, input);
    if (r.exit_code != 0) die(argv[0] + " failed: " + r.out + r.err);
    return r;
  }
};

// The installation, the dictionary built and load.spl compiled.
inline void set_up(const App& a) {
  namespace fs = std::filesystem;
  std::string demo = kor_test::source_dir() + "/tools/demo";
  kor_test::RunResult r = kor_test::run(
      {"/bin/sh", kor_test::source_dir() + "/tests/support/make_install.sh", a.root.path() + "/",
       kor_test::build_bin()});
  if (r.exit_code != 0) die("make_install.sh failed: " + r.err);
  fs::create_directories(a.dir());
  for (const char *f : {"load.spl", "orders.dict"}) fs::copy_file(demo + "/" + f, a.dir() + "/" + f);
  a.must({"kordict-standin", "build", a.dir() + "/orders.dict", a.dir() + "/orders"});
  a.must({"korcmp", "load.spl"});
}

// A benchmark's main: its files on /dev/shm unless TMPDIR says
// otherwise, its failure shown under its name with the exit code 1.
template <class Run>
int bench_main(const char *name, Run run) {
  if (!std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
  try {
    return run();
  } catch (const Failure& f) {
    std::fprintf(stderr, "%s: %s\n", name, f.what.c_str());
    return 1;
  }
}

}  // namespace kor_bench
