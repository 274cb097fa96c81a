// korrpt as users start it: arguments and usage, batch without an
// output, a specification that cannot be opened, the extraction header's
// checks, the title and the error file, and the check mode's exit code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/sql/reports/rpt/rpt_fixture.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;
using kor_test::sale;

// Runs korrpt as a separate process and judges it by its exit code, its error text and the files
// it leaves in the test's own directory. SetUp writes t.xtr before each test; the test then writes
// q.enq itself or lets report do it, and starts the program with the environment from options().
// Starts that must be refused end with 255. The check mode returns a line number or 0 instead, and
// the title test reads the first line of the spool file.
bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

class KorrptStart : public kor_test::RptTest {
 protected:
  // One record is enough (cust c1, 1250 cents read as 12.50, qty 3), because these tests look at
  // how a run starts and ends, not at its rows.
  void SetUp() override { sales({sale("c1", 1250, 3)}); }
  // Compared whole with standard error, so each line must carry the path the program was started
  // by, which is the full path from korrpt().
  std::string usage() const {
    std::string head = "Usage: " + korrpt();
    return head + " report-spec header-file [spool-file]\n" + head +
           " -h|H report-spec header-file [output-file-name]\n" + head +
           " -h|H report-spec header-file [output-file-name] [html_format_file]\n";
  }
};

TEST_F(KorrptStart, ArgumentsThatGiveTheUsage) {
  // The specification and t.xtr are both in place, so only the arguments can bring up the usage.
  app.write("q.enq", std::string(kor_test::kRptHead) + "detail\nprint cust\n");
  const std::vector<std::vector<std::string>> cases = {
      {"q.enq"},                               // too few
      {"q.enq", "t.xtr", "out.lst", "extra"},  // five without -h/-H
      {"-b", "q.enq", "t.xtr", "a", "b"},
      {"-H", "q.enq", "t.xtr", "a", "b", "c"},    // six
      {"q.enq", "t.xtr", std::string(261, 'x')},  // a name past 260 characters
  };
  for (const auto &words : cases) {
    std::vector<std::string> argv = {korrpt()};
    argv.insert(argv.end(), words.begin(), words.end());
    RunResult r = kor_test::run(argv, options());
    EXPECT_EQ(r.exit_code, 255) << words.back();
    EXPECT_EQ(r.err, usage()) << words.back();
  }
  EXPECT_FALSE(exists(app.file("out.lst")));
}

TEST_F(KorrptStart, BatchWithoutAnOutputIsRefused) {
  for (const char *option : {"-b", "-h", "-H"}) {
    // For -b this runs korrpt -b q.enq t.xtr: enough words to get past the usage, but no output
    // file after them.
    RunResult r = report("detail\nprint cust\n", {option}, {});
    EXPECT_EQ(r.exit_code, 255) << option;
    EXPECT_EQ(r.err, "Can't output to screen in batch queue\n") << option;
  }
}

TEST_F(KorrptStart, SpecificationThatCannotBeOpened) {
  RunResult r = kor_test::run({korrpt(), "-b", "missing.enq", "t.xtr", "out.lst"}, options());
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "can't open 'missing.enq'\n");
  EXPECT_FALSE(exists(app.file("out.lst")));
}

TEST_F(KorrptStart, ExtractionFilesThatCannotBeRead) {
  struct Case {
    std::string bytes;
    std::string err;
  };
  std::string good = kor_test::xtr_bytes(kor_test::sales_columns(), {});
  std::string wide = good;
  // Bytes 8 and 9 hold the record length, low byte first: 5000 is 136 + 19 * 256, and the message
  // must give the same number back.
  wide[8] = static_cast<char>(5000 & 0xff);
  wide[9] = static_cast<char>(5000 >> 8);
  std::string magic = good;
  magic[0] = 0;
  std::string none = good.substr(0, 12);
  // Twelve bytes are kept, more than the five of the truncated case, so the zeros in bytes 2 and 3
  // decide the message and not a short read.
  none[2] = none[3] = 0;
  const Case cases[] = {
      {wide, korrpt() + ": data record length invalid (5000)\n"},
      {magic, "invalid extraction header magic number\n"},
      {good.substr(0, 5), korrpt() + ": error reading extraction header\n"},
      {none, "No fields defined in extraction file\n"},
  };
  app.write("q.enq", std::string(kor_test::kRptHead) + "detail\nprint cust\n");
  for (const Case &c : cases) {
    kor_test::write_file(app.file("bad.xtr"), c.bytes);
    RunResult r = kor_test::run({korrpt(), "-b", "q.enq", "bad.xtr", "out.lst"}, options());
    EXPECT_EQ(r.exit_code, 255) << c.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  RunResult r = kor_test::run({korrpt(), "-b", "q.enq", "gone.xtr", "out.lst"}, options());
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, korrpt() + ": Can't open extraction file 'gone.xtr'\n");
  EXPECT_FALSE(exists(app.file("out.lst")));
}

TEST_F(KorrptStart, OutputsThatCannotBeCreated) {
  struct Case {
    std::vector<std::string> options;
    std::string err;
  };
  const Case cases[] = {
      {{"-b"}, "Can't create spool file 'no/such/out'\n"},
      {{"-h"}, "Can't create html file 'no/such/out'\n"},
      {{"-H"}, "Can't create html file 'no/such/out'\n"},
  };
  for (const Case &c : cases) {
    // Nothing creates the directory no/such, so opening the output fails whatever rights the
    // account has.
    RunResult r = report("detail\nprint cust\n", c.options, {"no/such/out"});
    EXPECT_EQ(r.exit_code, 255) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(KorrptStart, CheckOnlyExitsWithTheFirstErrorsLine) {
  // line 7 of the enquiry: the fourth of the specification
  RunResult r = report("width 80\ndetail\nprint cust\nprnt cust\nprint nothing\n",
                       {"-c", "-f", "named.x"}, {"out.lst"});
  EXPECT_EQ(r.exit_code, kor_test::kRptHeadLines + 4);
  EXPECT_NE(r.err.find("q.enq, line 7: ERROR  Statement is invalid or not known"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(exists(app.file("out.lst")));
  // the error file is named by -f, with ".err"
  EXPECT_NE(read_file(app.file("named.err")).find("Statement is invalid"), std::string::npos);
  // The counterpart without errors: the exit code is 0, and naming out.lst still creates no file.
  RunResult clean = report("detail\nprint cust\n", {"-c"}, {"out.lst"});
  EXPECT_EQ(clean.exit_code, 0) << clean.err;
  EXPECT_FALSE(exists(app.file("out.lst")));
}

TEST_F(KorrptStart, TitleNamesTheEnquiryTheTextCameFrom) {
  app.write("q.enq", "# 1 \"/apps/sales/orders.enq\"\n" + std::string(kor_test::kRptHead) +
                         "detail\nprint cust\n");
  RunResult r =
      kor_test::run({korrpt(), "-b", "-f", "other", "q.enq", "t.xtr", "out.lst"}, options());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string spool = read_file(app.file("out.lst"));
  // The title takes the last part of the path in the "# 1" line, so neither q.enq nor the -f name
  // "other" may appear there.
  EXPECT_EQ(spool.substr(0, spool.find('\n')), " KORVEL SQL/RPT - orders.enq");
}

}  // namespace
