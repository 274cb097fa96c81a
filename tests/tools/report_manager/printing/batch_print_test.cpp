// korprint printing reports in batch (-p, -b, a report and a printer),
// checked against what the lp stand-in received: each job's arguments
// and bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/report_manager/korprint_fixture.h"

using kor_test::RunResult;

namespace {

class BatchPrint : public Korprint {
 protected:
  void SetUp() override {
    Korprint::SetUp();
    own.write("lib/printcap", "dumb,\n");
    own.write("lib/printers", "lp1,\n\tlpr=lp $1, sysname=lp1,\n");
  }
  std::vector<std::pair<std::string, std::string>> lp_env() {
    return {{"LP_STANDIN_LOG", dir.file("lp")}};
  }
  RunResult print(std::vector<std::string> args,
                  std::vector<std::pair<std::string, std::string>> env = {}) {
    // When the directory is already there mkdir fails and nothing is lost, so a second print in
    // one test adds to the same log and the job numbers go on.
    mkdir(dir.file("lp").c_str(), 0755);
    auto e = lp_env();
    e.insert(e.end(), env.begin(), env.end());
    return korprint(std::move(args), own.root(), e);
  }
  // The bytes of job n (from 1) the stand-in received.
  std::string job(int n) const {
    return kor_test::read_file(dir.file("lp/" + std::to_string(n) + ".data"));
  }
  std::string job_args(int n) const {
    return kor_test::read_file(dir.file("lp/" + std::to_string(n) + ".args"));
  }
  int jobs() const {
    // Counts upwards from 1 until a number has no arguments file, so it relies on numbering
    // without gaps.
    int n = 0;
    while (std::filesystem::exists(dir.file("lp/" + std::to_string(n + 1) + ".args"))) ++n;
    return n;
  }
  // A page as the printer service puts it out: the lines, then empty ones
  // to the page length, each ending in CR LF.
  static std::string page_out(const std::vector<std::string>& lines, int length = 66) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    // One line at the usual length of 66 is followed by 65 empty ones. A list longer than the page
    // gets no padding and is not split, so callers pass one page at a time.
    for (int i = static_cast<int>(lines.size()); i < length; ++i) out += "\r\n";
    return out;
  }
  // The status is the first byte of a text spool file. For an empty file the index gives a NUL,
  // which matches no status letter.
  char status_byte(const std::string& name) const {
    return kor_test::read_file(report(name))[0];
  }
  kor_test::TestInstall own;
};

TEST_F(BatchPrint, UnprintedReportsOnce) {
  five_reports();
  RunResult r = print({"-p"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Now printing #P00003 - TITLE\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Now printing #P00004 - TITLE\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("3 reports printed\n"), std::string::npos) << r.err;
  ASSERT_EQ(jobs(), 3);
  std::vector<std::string> got = {job(1), job(2), job(3)};
  // The jobs are sorted by their bytes so that the test does not depend on the order in which the
  // reports were printed. "four" then comes before "three", with the XML report's page between
  // them.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got[0], page_out({"four"}));
  EXPECT_NE(got[1].find("order line"), std::string::npos) << got[1];
  EXPECT_EQ(got[2], page_out({"three"}));
  EXPECT_EQ(status_byte("#P00001"), 'P');
  EXPECT_EQ(status_byte("#P00002"), 'S');
  EXPECT_EQ(status_byte("#P00003"), 'P');
  EXPECT_EQ(status_byte("#P00004"), 'P');
  // An XML report carries no status byte; that it was printed is recorded in an element of the
  // file.
  EXPECT_NE(kor_test::read_file(report(xml)).find("<printed>Y</printed>"), std::string::npos);

  RunResult again = print({"-p"});
  EXPECT_EQ(again.exit_code, 0);
  // The first run's marks are what stops a second printing. The whole output is compared, so a
  // stray "Now printing" line would fail here too.
  EXPECT_EQ(again.err, "0 reports printed\n");
  EXPECT_EQ(jobs(), 3);
}

TEST_F(BatchPrint, BatchedReportsOnly) {
  five_reports();
  RunResult r = print({"-b", "lp1"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Only #P00004 is waiting in batch; #P00003 is unprinted but keeps its blank status. The count
  // line says "report" for one and "reports" for none or several.
  EXPECT_EQ(r.err, "Now printing #P00004 - TITLE\n1 report printed\n");
  ASSERT_EQ(jobs(), 1);
  EXPECT_EQ(job(1), page_out({"four"}));
  EXPECT_EQ(status_byte("#P00003"), ' ');
  EXPECT_EQ(status_byte("#P00004"), 'P');
}

// A second word beginning with "-" is a printer's name.
TEST_F(BatchPrint, APrinterNamedLikeAnOption) {
  five_reports();
  RunResult r = print({"-b", "-x"});
  EXPECT_NE(r.err.find("Error in print setup of #P00004 report\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("0 reports printed\n"), std::string::npos) << r.err;
  EXPECT_EQ(jobs(), 0);
  // The failed setup leaves the B in place, so the report is still waiting for a later run with a
  // printer that exists.
  EXPECT_EQ(status_byte("#P00004"), 'B');
}

TEST_F(BatchPrint, OneNamedReport) {
  five_reports();
  RunResult r = print({"#P00003", "lp1"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Naming a report gives a different message from the batch options: no blanks around the hyphen
  // and no count line at the end.
  EXPECT_EQ(r.err, "Now printing #P00003-TITLE\n");
  ASSERT_EQ(jobs(), 1);
  EXPECT_EQ(job(1), page_out({"three"}));
  EXPECT_EQ(status_byte("#P00003"), 'P');
}

}  // namespace

namespace {

// A report without form feeds prints in pages of KORLENGTH lines.
TEST_F(BatchPrint, PagesByLineCount) {
  std::string body;
  for (int l = 1; l <= 30; ++l) body += "line " + std::to_string(l) + "\n";
  // The B puts the report among the batched ones, which are all that -b prints.
  dir.write("reports/#P00007", text_spool(body, 'B', "LONG"));
  RunResult r = print({"-b", "lp1"}, {{"KORLENGTH", "20"}});
  EXPECT_EQ(r.err, "Now printing #P00007 - LONG\n1 report printed\n");
  ASSERT_EQ(jobs(), 1);
  std::vector<std::string> first, second;
  for (int l = 1; l <= 20; ++l) first.push_back("line " + std::to_string(l));
  for (int l = 21; l <= 30; ++l) second.push_back("line " + std::to_string(l));
  // Thirty lines at 20 to a page make one full page and one of ten lines, filled up with ten empty
  // ones.
  EXPECT_EQ(job(1), page_out(first, 20) + page_out(second, 20));
}

}  // namespace
