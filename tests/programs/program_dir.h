// Running korcmp, korspl and optdump on sources in a scratch directory:
// one test installation for the whole test program, a fresh directory
// (also the program search path and the temporary directory) per test.
#pragma once
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace kor_test {

class ProgramDir {
 public:
  // The enquiry runner of this installation is the recording stand-in,
  // so that QUERY statements leave their command lines to read back.
  static TestInstall& install() {
    static TestInstall shared;
    static bool linked = link_query_standin(shared);
    (void)linked;
    return shared;
  }
  RunResult run(const std::vector<std::string>& argv,
                const std::vector<std::pair<std::string, std::string>>& extra_env = {}) const {
    RunOptions o;
    o.cwd = dir.path();
    o.env = {{"KORVEL", install().root()}, {"KORPATH", dir.path()}, {"TMPDIR", dir.path()},
             {"KORCMPINC", ""}};
    o.env.insert(o.env.end(), extra_env.begin(), extra_env.end());
    return kor_test::run(argv, o);
  }
  const std::string& path() const { return dir.path(); }
  void write(const std::string& name, const std::string& text) const { dir.write(name, text); }
  std::string file(const std::string& name) const { return dir.file(name); }
  bool exists(const std::string& name) const { return !read_file(dir.file(name)).empty(); }

 private:
  static bool link_query_standin(const TestInstall& inst) {
    std::string link = inst.path("bin/korsql");
    unlink(link.c_str());
    return symlink((build_bin() + "/korsql-standin").c_str(), link.c_str()) == 0;
  }
  TempDir dir;
};

}  // namespace kor_test
