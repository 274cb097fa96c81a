// The order application of tools/demo end to end, as make demo runs it:
// tools/demo/run_app.sh builds its dictionary, compiles its programs,
// loads its files, runs its screens with their key scripts and prints
// its report and its enquiries; what a user sees (the screen dumps, the
// report's text, the enquiries' spool files and pages, the files dumped
// by key, the wrong-input session's messages) must be the committed
// expectation under tests/demo/expected, byte for byte.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::read_file;

std::string expected_dir() { return kor_test::source_dir() + "/tests/demo/expected"; }

// The names of the files in a directory, sorted.
std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_type == DT_REG) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// Empty when the texts are the same, else the first line that differs.
std::string first_difference(const std::string& want, const std::string& got) {
  std::vector<std::string> w = lines_of(want), g = lines_of(got);
  for (size_t i = 0; i < w.size() || i < g.size(); i++) {
    std::string a = i < w.size() ? w[i] : "(no line)", b = i < g.size() ? g[i] : "(no line)";
    if (a != b)
      return "line " + std::to_string(i + 1) + "\n  expected: " + a + "\n  got:      " + b;
  }
  return want == got ? "" : "the line ends differ";
}

class DemoApp : public ::testing::Test {
 protected:
  // Runs the whole application once for every test of the program.
  static void SetUpTestSuite() {
    root_ = new kor_test::TempDir;
    std::string build = kor_test::build_bin() + "/..";
    kor_test::RunOptions o;
    o.timeout_seconds = 300;
    run_ = new kor_test::RunResult(kor_test::run(
        {"/bin/sh", kor_test::source_dir() + "/tools/demo/run_app.sh", build, root_->file("root"),
         root_->file("out")},
        o));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete root_;
  }
  static std::string out(const std::string& name) { return read_file(root_->file("out/" + name)); }
  // Every expected file of a directory against its namesake in the output.
  static void compare_dir(const std::string& sub) {
    std::vector<std::string> names = files_in(expected_dir() + "/" + sub);
    ASSERT_FALSE(names.empty()) << sub;
    for (const std::string& n : names) {
      std::string rel = sub.empty() ? n : sub + "/" + n;
      std::string diff = first_difference(read_file(expected_dir() + "/" + rel), out(rel));
      EXPECT_EQ(diff, "") << rel << " differs from tests/demo/expected/" << rel;
    }
  }
  // xmllint over an output file: its exit code and what it said.
  static kor_test::RunResult lint(const std::vector<std::string>& options, const std::string& name) {
    std::vector<std::string> argv = {"/usr/bin/xmllint"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(root_->file("out/" + name));
    return kor_test::run(argv);
  }
  static kor_test::TempDir *root_;
  static kor_test::RunResult *run_;
};

kor_test::TempDir *DemoApp::root_ = nullptr;
kor_test::RunResult *DemoApp::run_ = nullptr;

TEST_F(DemoApp, RunsToTheEnd) {
  EXPECT_EQ(run_->exit_code, 0) << run_->out << run_->err << out("run.log");
}

TEST_F(DemoApp, ScreensLoadCountsAndReportAreTheExpectedOnes) { compare_dir(""); }

TEST_F(DemoApp, FilesHoldTheExpectedRecordsByKey) { compare_dir("files"); }

// orders.enq through korsql and korlst: the spool file, its conversion
// and the HTML table page.
TEST_F(DemoApp, TheListingThroughKorsqlIsTheExpectedOne) { compare_dir("enquiries"); }

// orders-rpt.enq through korsql and korrpt: the spool file, its
// conversion and the preformatted page.
TEST_F(DemoApp, TheReportThroughKorsqlIsTheExpectedOne) { compare_dir("enquiries-rpt"); }

TEST_F(DemoApp, TheEnquiryPagesAndTheXmlListingPassXmllint) {
  struct Check {
    std::vector<std::string> options;
    std::string name;
    bool quiet;  // xmllint says nothing about it
  };
  std::vector<Check> checks = {{{"--html", "--noout"}, "enquiries/orders.htm", true},
                               {{"--noout"}, "orders.xml", true},
                               // the preformatted page leaves its font open
                               // at </PRE>, which xmllint reports but accepts
                               {{"--html", "--noout"}, "enquiries-rpt/orders-rpt.htm", false}};
  for (const Check& c : checks) {
    kor_test::RunResult r = lint(c.options, c.name);
    EXPECT_EQ(r.exit_code, 0) << c.name << "\n" << r.err;
    if (c.quiet) {
      EXPECT_EQ(r.err, "") << c.name;
    }
  }
  // the XML listing holds the grand total the text listing ends with
  std::vector<std::string> text = lines_of(out("enquiries/orders.txt"));
  ASSERT_FALSE(text.empty());
  std::string total = text.back().substr(text.back().find_last_of(' ') + 1);
  EXPECT_NE(out("orders.xml").find(total), std::string::npos) << total;
}

// The wrong-input sessions give each of their messages (the last one
// while a second process holds the customer being corrected), and every
// file holds afterwards, record for record, what it held before them.
TEST_F(DemoApp, WrongInputGivesItsMessagesAndChangesNoFile) {
  std::string said = out("errors.txt");
  for (const char *message : {"KORVEL-Ru: Value must be numeric",
                              "KORVEL-Ru: Can't insert (File error 100 - Record already exists)",
                              "Confirmation: Really cancel entry?",
                              "KORVEL-Ru: Value not present in object - products",
                              "KORVEL-Ru: Not enough in stock",
                              "KORVEL-Ru: Sorry, can't re-read & lock record (errno=107)"})
    EXPECT_NE(said.find(message), std::string::npos) << message << "\n" << said;
  std::vector<std::string> names = files_in(root_->file("out/files"));
  ASSERT_FALSE(names.empty());
  for (const std::string& n : names) {
    std::string diff = first_difference(out("files/" + n), out("files-after-errors/" + n));
    EXPECT_EQ(diff, "") << n << " changed in the wrong-input session";
  }
  // The half-entered customer and the cancelled order left nothing behind.
  EXPECT_EQ(out("files/customers.txt").find("Half Written"), std::string::npos);
  EXPECT_EQ(out("files/orders.txt").find("key 5002"), std::string::npos);
}

TEST_F(DemoApp, TheXmlReportBecomesHtmlWithItsTotals) {
  std::string html = out("report.html");
  EXPECT_NE(html.find("<body"), std::string::npos) << html.substr(0, 400);
  // The last customer's total and the grand total of the text report are
  // in the HTML too.
  std::vector<std::string> text = lines_of(out("report.txt"));
  std::string grand;
  for (const std::string& l : text)
    if (l.rfind("Grand total", 0) == 0) grand = l.substr(l.find_last_of(' ') + 1);
  ASSERT_FALSE(grand.empty());
  EXPECT_NE(html.find(grand), std::string::npos) << grand;
}

}  // namespace
