// The compile of report specifications as korrpt -c reports it: the
// page declarations, work fields, command groups and statements that are
// refused, with the message and the line that becomes the exit code, and
// the warnings that let the report run.
#include <gtest/gtest.h>

#include <string>

#include "tests/sql/reports/rpt/rpt_fixture.h"

namespace {

using kor_test::RunResult;
using kor_test::sale;

// One sale is extracted before each test so that the specifications can name the fields cust,
// amount and qty.
class KorrptCompile : public kor_test::RptTest {
 protected:
  void SetUp() override { sales({sale("c1", 1250, 3)}); }
};

// Each specification is compiled alone with -c, and the line of its error must come back both as
// the exit code and in the message.
TEST_F(KorrptCompile, RefusedSpecifications) {
  struct Case {
    std::string spec;
    // Counted from 1 inside spec, without the lines put before it; where two clauses clash, it is
    // the line of the later one.
    int line;  // of the specification
    std::string message;
  };
  const Case cases[] = {
      {"margin 200\nwidth 132\n", 1, "Margin invalid or not in allowed range"},
      {"width 0\n", 1, "PAGE WIDTH invalid or not in allowed range"},
      {"width 290\nmargin 20\n", 2, "Margin invalid or not in allowed range"},
      {"depth 1000\n", 1, "Page DEPTH invalid or not in allowed range"},
      {"length 0\n", 1, "Page LENGTH invalid or not in allowed range"},
      {"length 66\ndepth 70\n", 2, "DEPTH cannot be greater than report LENGTH"},
      {"depth 70\nlength 66\n", 2, "DEPTH cannot be greater than report LENGTH"},
      {"width 80\nwidth 90\n", 2, "Duplicate or incompatible clause"},
      {"default font 16\n", 1, "Numeric value invalid or out of range"},
      {"form type 7\n", 1, "Alpha-literal expected"},
      {"detail\nprint cust\ndetail\nprint qty\n", 3, "Command group already defined"},
      {"footer\nneed 3\n", 2, "Statement invalid in page FOOTER/HEADER"},
      {"header\npage\n", 2, "Statement not valid in page HEADER/FOOTER"},
      {"footer\npage no header\n", 2, "Statement not valid in page HEADER/FOOTER"},
      {"detail\nprint cust col 301\n", 2, "Column value out of range"},
      {"detail\nprint cust col 296\n", 2, "Report line too large"},
      {"detail\nswitch qty\ncase 1\nprint cust\n", 4, "END-SWITCH missing"},
      {"detail\nif qty > 1\nprint cust\n", 3, "END missing"},
      {"detail\nwhile qty > 1\nprint cust\nafter cust\n", 4, "END missing"},
      {"define field w occurs 1\n", 1, "Invalid field occurrence"},
      {"define field w type numeric\ndefine field w type alpha\n", 2,
       "Field name already exists or defined"},
      {"define field w type colour\n", 1, "Invalid TYPE"},
      {"define field w pic \"xx\" type numeric\n", 1, "PICTURE & TYPE not compatible"},
      {"before nothing\n", 1, "Field not defined"},
      {"define field w type alpha\nafter w\n", 2, "Field must be part of extracted record"},
      {"detail\nset amount = 1\n", 2, "Can't change an extracted field"},
      {"define field w type alpha\ndetail\nset w += 1\n", 3, "Invalid operator"},
      {"define field w type numeric\ndetail\nset w = cust\n", 3,
       "Mixed numeric and alpha operands in expression"},
      {"detail\nprint cust\nwidth 80\n", 3, "Statement invalid in command group"},
      {"print cust\n", 1, "Statement must be in a command group"},
      {"detail\nend\n", 2, "Incorrect nesting of conditional statements"},
      {"detail\nswitch qty\ncase \"a\"\nend\n", 3,
       "CASE value not compatible with expression in SWITCH"},
      {"detail\nswitch qty\ncase qty\nend\n", 3, "Literal value expected"},
      {"detail\nprint qty pic \"xxx\"\n", 2, "PICTURE not compatible with field/expression"},
      {"sort cust\nsort qty\n", 2, "Duplicate or incompatible clause"},
      {"detail\nprint cust\nfrobnicate\n", 3, "Statement is invalid or not known"},
  };
  for (const Case &c : cases) {
    RunResult r = report(c.spec, {"-c"}, {"out.lst"});
    // An exit status keeps 8 bits, so the comparison below can hold only while this sum stays
    // under 256.
    int line = kor_test::kRptHeadLines + c.line;
    EXPECT_EQ(r.exit_code, line) << c.spec << r.err;
    EXPECT_NE(r.err.find("q.enq, line " + std::to_string(line) + ": ERROR  " + c.message),
              std::string::npos)
        << c.spec << r.err;
  }
}

// The sum stands in the detail group, while the after group holds just a count. The report is run
// with -b, and 255 is here the code of an internal error, not a line number.
TEST_F(KorrptCompile, AggregateWithoutAGroupToKeepIt) {
  RunResult r = report("detail\nprint sum(amount)\nafter cust\nprint count\n", {"-b"}, {"out.lst"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("Internal error in put_aggr"), std::string::npos) << r.err;
  EXPECT_EQ(kor_test::read_file(app.file("out.lst")), "");
}

TEST_F(KorrptCompile, WarningsLetTheReportRun) {
  struct Case {
    std::string spec;
    std::string warning;
  };
  // cust is 6 wide, so from column 18 it ends at 23, past the width of 20; 123 has three digits
  // for a picture of two.
  const Case cases[] = {
      {"width 20\ndetail\nprint cust col 18\n", "WARNING  Report line exceeds WIDTH"},
      {"define field w pic \"99\"\ndetail\nset w = 123\nprint w\n",
       "WARNING  Literal value larger than field"},
  };
  for (const Case &c : cases) {
    RunResult r = report(c.spec, {"-b"}, {"out.lst"});
    // The message is a warning only if the exit code stays 0, as a refusal would give its line
    // number here.
    EXPECT_EQ(r.exit_code, 0) << c.spec << r.err;
    EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
  }
}

}  // namespace
