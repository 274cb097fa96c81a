// The pages, banner and copies of one text report as the lp stand-in
// receives them: each job's bytes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "runtime/base/print/printer.h"
#include "tests/support/install.h"
#include "tests/tools/report_manager/manager_fixture.h"
#include "tools/report_manager/printing/print_reports.h"

namespace rm = kor::report_manager;

namespace {

class PageRange : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    install.write("lib/printcap", "dumb,\n");
    install.write("lib/printers", "lp1,\n\tlpr=lp $1, sysname=lp1,\n");
    setenv("KORVEL", install.root().c_str(), 1);
    kor::reset_install_dirs();
    mkdir(dir.file("log").c_str(), 0700);
    mkdir(dir.file("tmp").c_str(), 0700);
    setenv("LP_STANDIN_LOG", dir.file("log").c_str(), 1);
    setenv("TMPDIR", dir.file("tmp").c_str(), 1);
    kor::reset_printers();
    services.screen.state().batch_mode = true;
    rm::manager().batch = true;
    // Six pages of two lines: "page P line L".
    std::string body;
    // Each page begins with its form feed, so the first one opens page 1 and does not end an empty
    // page before it.
    for (int p = 1; p <= 6; ++p)
      body += "\fpage " + std::to_string(p) + " line 1\npage " + std::to_string(p) + " line 2\n";
    dir.write("#P00001", text_spool(body, ' ', "Six pages"));
  }
  // The environment changes before the install directories are reset, as in SetUp, so that nothing
  // read afterwards comes from this test's log or tmp directory.
  void TearDown() override {
    kor::reset_printers();
    unsetenv("LP_STANDIN_LOG");
    unsetenv("TMPDIR");
    kor::reset_install_dirs();
    ManagerTest::TearDown();
  }
  // Counts the .args files from 1 up to the first number missing: with 1, 2 and 4 present it gives
  // 2.
  int jobs() const {
    int n = 0;
    while (std::filesystem::exists(dir.file("log/" + std::to_string(n + 1) + ".args"))) ++n;
    return n;
  }
  std::string job(int n) const {
    return kor_test::read_file(dir.file("log/" + std::to_string(n) + ".data"));
  }
  // Page p as the printer puts it out: its two lines and empty ones to 66.
  static std::string page(int p) {
    std::string out = "page " + std::to_string(p) + " line 1\r\npage " + std::to_string(p) +
                      " line 2\r\n";
    // Two lines are there already, so 64 empty ones fill the page to 66.
    for (int i = 2; i < 66; ++i) out += "\r\n";
    return out;
  }
  static std::string pages(int from, int to) {
    std::string out;
    for (int p = from; p <= to; ++p) out += page(p);
    return out;
  }
  kor_test::TestInstall install;
};

// Each copy is a job of its own with the full page range: the row {1, 0, 3, 3} expects three jobs,
// each holding pages 1 to 6. A last page of 0 prints to the end of the report.
TEST_F(PageRange, PagesAndCopies) {
  struct row {
    int from, to, copies;
    int jobs;
    std::string each;
  } rows[] = {
      {3, 5, 1, 1, pages(3, 5)},
      {1, 0, 1, 1, pages(1, 6)},
      {2, 9999, 1, 1, pages(2, 6)},
      {1, 0, 3, 3, pages(1, 6)},
  };
  for (const row& r : rows) {
    // The jobs are counted from 1, so the last row's files must be gone before the next row
    // prints.
    std::filesystem::remove_all(dir.file("log"));
    mkdir(dir.file("log").c_str(), 0700);
    ASSERT_GE(rm::open_report("#P00001", true), 0);
    rm::print_job j;
    j.printer = "lp1";
    j.from_page = r.from;
    // 9999 is the dialog's default for To Page; here the row passes it on as 0, no upper limit.
    j.to_page = r.to == 9999 ? 0 : r.to;
    j.copies = r.copies;
    EXPECT_EQ(rm::print_open_report(j), 0) << r.from << "-" << r.to;
    ASSERT_EQ(jobs(), r.jobs) << r.from << "-" << r.to;
    for (int n = 1; n <= r.jobs; ++n) EXPECT_EQ(job(n), r.each) << r.from << "-" << r.to << " job " << n;
  }
}

// A first page of 0 asks for the banner, and all six pages follow it.
TEST_F(PageRange, ABannerPageFirst) {
  ASSERT_GE(rm::open_report("#P00001", true), 0);
  rm::print_job j;
  j.printer = "lp1";
  j.from_page = 0;
  EXPECT_EQ(rm::print_open_report(j), 0);
  ASSERT_EQ(jobs(), 1);
  std::string got = job(1);
  std::string head;
  for (int i = 0; i < 3; ++i) head += std::string(80, 'X') + "\r\n";
  for (int i = 0; i < 7; ++i) head += "\r\n";
  std::string indent(20, ' ');
  head += indent + "Job name  : " + rm::report().job_name + "\r\n";
  head += indent + "File name : #P00001\r\n";
  head += indent + "Printed by: " + kor::login_name() + "\r\n";
  head += indent + "Queued at : ";
  ASSERT_EQ(got.substr(0, head.size()), head);
  size_t at = got.find("\r\n", head.size());
  ASSERT_NE(at, std::string::npos);
  // The time as ctime gives it: "Www Mmm dd hh:mm:ss yyyy".
  EXPECT_EQ(at - head.size(), 24u) << got.substr(head.size(), at - head.size());
  // The end of the time's line, the empty line and the rest of the page.
  std::string banner_end = "\r\n";
  // Three lines of X, seven empty lines and four lines of text make 14, so 52 empty ones bring the
  // banner to 66 lines, as long as a report page.
  for (int i = 14; i < 66; ++i) banner_end += "\r\n";
  EXPECT_EQ(got.substr(at), banner_end + pages(1, 6));
}

}  // namespace
