// A table with an OPEN ... CREATE run by korspl in batch mode: the file
// appears in the data directory and the run ends with 0.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "runtime/data/objects/objects.h"
#include "tests/runtime/data/objects/open_create_program.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

TEST(KorsplObjects, OpenCreateLeavesTheFileInTheDataDirectory) {
  kor_test::TestInstall inst;
  kor_test::TempDir app;
  kor_test::write_open_create_program(app.file("prog.op6"));

  kor_test::RunOptions o;
  o.cwd = app.path();
  o.env = {{"KORVEL", inst.root()}, {"KORPATH", app.path()}, {"NETKORVEL", ""},
           {"KORRUNSTATS", ""}};
  kor_test::RunResult r = kor_test::run({"korspl", "-b", "prog"}, o);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  struct stat st;
  EXPECT_EQ(stat(app.file("cust.btr").c_str(), &st), 0) << r.out << r.err;
}

}  // namespace
