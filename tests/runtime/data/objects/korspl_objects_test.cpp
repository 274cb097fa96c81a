// A table with an OPEN ... CREATE run by korspl in batch mode: the file
// appears in the data directory and the run ends with 0.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "runtime/data/objects/objects.h"
#include "runtime/optab/op_layout.h"
#include "tests/support/install.h"
#include "tests/support/optab_builder.h"
#include "tests/support/run.h"

namespace {

namespace ot = kor::optab;
namespace rc = kor::oprec;

TEST(KorsplObjects, OpenCreateLeavesTheFileInTheDataDirectory) {
  kor_test::TestInstall inst;
  kor_test::TempDir app;
  kor_test::OptabBuilder b;
  uint32_t main = b.add_proc("main", ot::proc::PROCEDURE);
  b.add_unit_mode(main, b.add_mode("entry", 0x4002));
  uint32_t code = b.add_field("code", 8, 'A');
  uint32_t cust = b.add_object("cust", 'I', 20, "cust");
  b.add_record_field(cust, code, 0);
  b.add_key_field(b.add_key(cust, 1, 1), code);
  kor_test::OptabBuilder::Chain body;
  uint32_t op = b.add_op(body, rc::OPEN);
  b.set(op, rc::op_first, b.add_open_desc(cust, 0, kor::open_create_mode));
  b.set(main, ot::proc::detail, body.first);
  b.write(app.file("prog.op6"));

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
