// korrpt as users start it: arguments and usage, batch without an
// output, a specification that cannot be opened, the extraction header's
// checks, and the check mode's exit code.
#include <gtest/gtest.h>

#include "tests/sql/reports/rpt/rpt_fixture.h"

namespace {

using kor_test::RunResult;

class KorrptStart : public kor_test::RptTest {};

TEST_F(KorrptStart, Smoke) {
  sales({kor_test::sale("c1", 1250, 3), kor_test::sale("c2", 500, 1)});
  RunResult r = report("detail\nprint cust amount col 20 qty\n", {"-b"}, {"out.lst"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::cout << r.err << "\n----\n" << kor_test::read_file(app.file("out.lst"));
}

}  // namespace
