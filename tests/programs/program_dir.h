// Running korcmp, korspl and optdump on sources in a scratch directory:
// one test installation for the whole test program, a fresh directory
// (also the program search path and the temporary directory) per test.
#pragma once
#include <string>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace kor_test {

class ProgramDir {
 public:
  static TestInstall& install() {
    static TestInstall shared;
    return shared;
  }
  // extra: variables set after (and over) the directory's own.
  RunResult run(const std::vector<std::string>& argv,
                const std::vector<std::pair<std::string, std::string>>& extra = {}) const {
    RunOptions o;
    o.cwd = dir.path();
    o.env = {{"KORVEL", install().root()}, {"KORPATH", dir.path()}, {"TMPDIR", dir.path()},
             {"KORCMPINC", ""}};
    o.env.insert(o.env.end(), extra.begin(), extra.end());
    return kor_test::run(argv, o);
  }
  const std::string& path() const { return dir.path(); }
  void write(const std::string& name, const std::string& text) const { dir.write(name, text); }
  std::string file(const std::string& name) const { return dir.file(name); }
  bool exists(const std::string& name) const { return !read_file(dir.file(name)).empty(); }

 private:
  TempDir dir;
};

}  // namespace kor_test
