// The review screen as a user drives it (korprint -v from a test
// installation, key scripts, a dump after each step): the heading, paging
// with held lines, the page ends, skipping, search, the window over a wide
// report, the buttons a narrow report has, and the question at the end.
#include <string>
#include <vector>

#include "runtime/base/install/user.h"
#include "tests/tools/report_manager/korprint_fixture.h"
#include "tools/report_manager/review.h"

namespace {

using kor_test::RunResult;

std::string line_text(int p, int l) { return "Page " + std::to_string(p) + " line " + std::to_string(l); }

// Row 0 as the user sees it: the heading, then the page and screen at 69.
std::string heading(const std::string& file, const std::string& hold, const std::string& page) {
  std::string row = "Show Report File: " + file + "  -  Sales";
  row.resize(58, ' ');
  row += hold;
  row.resize(69, ' ');
  return row + " Page " + page;
}

class Review : public Korprint {
 protected:
  void SetUp() override {
    Korprint::SetUp();
    dir.write("reports/#P00003", paged_spool(3, 30, 80, line_text));
  }
  // The report rows (1 to 21) of a dump.
  static std::vector<std::string> text_rows(const std::string& dump) {
    std::vector<std::string> rows = rows_of(dump, "Show");
    if (rows.size() < 22) return {};
    return std::vector<std::string>(rows.begin() + 1, rows.begin() + 22);
  }
  static std::vector<std::string> lines(int page, int from, int to) {
    std::vector<std::string> out;
    for (int l = from; l <= to; ++l) out.push_back(line_text(page, l));
    return out;
  }
};

TEST_F(Review, PagingWithHeldLines) {
  RunResult r = screen_run({"-v", "#P00003"},
                           "dump dumps\n"
                           "text h\nline 3\ndump dumps\n"
                           "key pgdn\ndump dumps\n"
                           "key pgdn\ndump dumps\n"
                           "key pgup\nkey enter\ndump dumps\n"
                           "key esc\ntext n\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 5u) << r.err;
  std::vector<std::string> rows = rows_of(d[0], "Show");
  ASSERT_EQ(rows.size(), 23u) << d[0];
  EXPECT_EQ(rows[0], heading("#P00003", "", "1.1"));
  EXPECT_EQ(text_rows(d[0]), lines(1, 1, 21));
  EXPECT_EQ(rows[22], "         Next-Scr Prev-Scr Next-Page Prev-Page Skip Goto Find-Str Hold");
  EXPECT_EQ(rows_of(d[1], "Show")[0], heading("#P00003", "Hold 3", "1.1"));
  // Page Down moves by 24 - 6 lines; the first three stay on top.
  std::vector<std::string> want = lines(1, 1, 3), rest = lines(1, 22, 30);
  want.insert(want.end(), rest.begin(), rest.end());
  want.resize(21);
  EXPECT_EQ(text_rows(d[2]), want);
  EXPECT_EQ(rows_of(d[2], "Show")[0], heading("#P00003", "Hold 3", "1.2"));
  // The page's end goes on to the next page, held lines again on top.
  want = lines(2, 1, 3);
  rest = lines(2, 4, 21);
  want.insert(want.end(), rest.begin(), rest.end());
  EXPECT_EQ(text_rows(d[3]), want);
  EXPECT_EQ(rows_of(d[3], "Show")[0], heading("#P00003", "Hold 3", "2.1"));
  // Page Up above the held lines stops there with "Start of Page".
  EXPECT_EQ(text_rows(d[4]), want);
  EXPECT_HAS(r.err, "Report Manager: Start of Page\n");
  EXPECT_HAS(r.err, "Report Manager: Remove the report ?\n");
  EXPECT_EQ(left(), names{"#P00003"}) << "No keeps the report";
}

TEST_F(Review, TheEndsOfTheReport) {
  RunResult r = screen_run({"-v", "#P00003"},
                           "text v\nkey enter\ndump dumps\n"
                           "text t\ntext t\ndump dumps\n"
                           "text t\ndump dumps\n"
                           "key pgdn\nkey down\nkey enter\ndump dumps\n"
                           "key esc\ntext y\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 4u) << r.err;
  EXPECT_HAS(r.err, "Report Manager: Start of Report\n");
  EXPECT_EQ(rows_of(d[0], "Show")[0], heading("#P00003", "", "1.1"));
  // The last page ends in the end line; Next-Page past it keeps the page.
  std::vector<std::string> last = lines(3, 1, 21);
  EXPECT_EQ(text_rows(d[1]), last);
  EXPECT_EQ(text_rows(d[2]), last);
  EXPECT_EQ(rows_of(d[2], "Show")[0], heading("#P00003", "", "3.1"));
  std::vector<std::string> end = lines(3, 22, 30);
  end.push_back("*** End of Report ***");
  end.resize(21);
  EXPECT_EQ(text_rows(d[3]), end);
  EXPECT_HAS(r.err, "Report Manager: End of Page\n");
  EXPECT_EQ(left(), names{}) << "Yes removes the report";
}

TEST_F(Review, SkipAndGoto) {
  dir.write("reports/#P00040", paged_spool(40, 10, 80, line_text));
  RunResult r = screen_run({"-v", "#P00040"},
                           "text t\ntext t\ntext s\nline -5\ndump dumps\n"
                           "text s\nline 500\ndump dumps\n"
                           "text s\nline 5-\ndump dumps\nkey enter\nkey esc\n"
                           "text g\nline 12\ndump dumps\n"
                           "key esc\ntext n\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 4u) << r.err;
  EXPECT_EQ(rows_of(d[0], "Show")[0], heading("#P00040", "", "1.1"));
  EXPECT_EQ(text_rows(d[0])[0], "Page 1 line 1");
  EXPECT_EQ(rows_of(d[1], "Show")[0], heading("#P00040", "", "40.1"));
  EXPECT_EQ(text_rows(d[1])[0], "Page 40 line 1");
  // A minus sign after the digits passes the field's check.
  EXPECT_EQ(rows_of(d[2], "Show")[0], heading("#P00040", "", "40.1"));
  EXPECT_EQ(rows_of(d[3], "Show")[0], heading("#P00040", "", "12.1"));
  EXPECT_HAS_NOT(r.err, "Page to skip must be numeric");
}

TEST_F(Review, FindAcrossPages) {
  auto text = [](int p, int l) {
    if (p == 5 && l == 3) return std::string("Grand TOTAL");
    if (p == 12 && l == 7) return std::string("Total due");
    if (p == 20 && l == 2) return std::string("t0tal is no match");
    return line_text(p, l);
  };
  dir.write("reports/#P00040", paged_spool(40, 10, 80, text));
  RunResult r = screen_run({"-v", "#P00040"},
                           "text f\nline total\ndump dumps\n"
                           "text f\nkey enter\nkey enter\ndump dumps\n"
                           "text f\nkey enter\nkey enter\nkey enter\ndump dumps\n"
                           "key esc\ntext n\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 3u) << r.err;
  EXPECT_EQ(rows_of(d[0], "Show")[0], heading("#P00040", "", "5.1"));
  EXPECT_EQ(text_rows(d[0])[0], "Grand TOTAL");
  EXPECT_EQ(text_rows(d[0])[1], "Page 5 line 4");
  EXPECT_EQ(rows_of(d[1], "Show")[0], heading("#P00040", "", "12.1"));
  EXPECT_EQ(text_rows(d[1])[0], "Total due");
  // No further match: the page and line shown before the search again.
  EXPECT_EQ(rows_of(d[2], "Show")[0], heading("#P00040", "", "12.1"));
  EXPECT_EQ(text_rows(d[2])[0], "Total due");
  EXPECT_HAS(r.err, "Report Manager: A match was found on the current screen \n");
  EXPECT_HAS(r.err, "Report Manager: No more match was found\n");
}

// A line of the 100-column report: its column numbers in tens.
std::string wide_line(int p, int l) {
  std::string s = "P" + std::to_string(p) + "L" + std::to_string(l);
  s.resize(100, '.');
  for (int c = 10; c < 100; c += 10) s.replace(c, 2, std::to_string(c));
  return s;
}

TEST_F(Review, AWideReportOnAWideScreen) {
  kor_test::TestInstall own;
  own.write("lib/korvel_" + kor::login_name() + ".ini", "[korprint]\nDefault Scale=90\n");
  dir.write("reports/#P00100", paged_spool(2, 30, 100, wide_line));
  RunResult r = screen_run({"-v", "#P00100"},
                           "dump dumps\n"
                           "text w\ndump dumps\n"
                           "text w\ndump dumps\n"
                           "text r\ntext r\ntext r\ndump dumps\n"
                           "text l\ndump dumps\n"
                           "key esc\ntext n\n",
                           own.root(), {{"KORVEL_SCREEN_COLUMNS", "160"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 5u) << r.err;
  EXPECT_HAS(d[0], "=== window 23x100 at 0,0: Show\n");
  // Each line is 100 wide, drawn at 90 per cent: 90 cells of it show.
  std::string line = wide_line(1, 1);
  EXPECT_HAS(d[0], "- text 0 1 0 1 100 0x0 " + line + "\n");
  EXPECT_EQ(text_rows(d[0])[0], line.substr(0, 90));
  EXPECT_EQ(rows_of(d[0], "Show")[22],
            "       Next-Scr Prev-Scr Next-Page Prev-Page Skip Goto Find-Str Hold Scale Window "
            "Left Right");
  // Window moves on while the window's edge is short of the report's,
  // held at 100 - 79; the next Window goes back to column 0.
  std::string at21 = line.substr(21) + std::string(21, ' ');
  EXPECT_HAS(d[1], "- text 0 1 0 1 100 0x0 " + at21 + "\n");
  EXPECT_HAS(d[2], "- text 0 1 0 1 100 0x0 " + line + "\n");
  // Right stops at column 21, Left moves back by 10.
  EXPECT_HAS(d[3], "- text 0 1 0 1 100 0x0 " + at21 + "\n");
  EXPECT_HAS(d[4], "- text 0 1 0 1 100 0x0 " + line.substr(11) + std::string(11, ' ') + "\n");
}

TEST_F(Review, AWideReportOnAnEightyColumnScreen) {
  dir.write("reports/#P00100", paged_spool(2, 30, 100, wide_line));
  RunResult r = screen_run({"-v", "#P00100"}, "dump dumps\ntext r\ndump dumps\nkey esc\ntext n\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 2u) << r.err;
  std::vector<std::string> rows = rows_of(d[0], "Show");
  ASSERT_EQ(rows.size(), 23u);
  // At full scale, 80 columns; the twelve buttons take two rows.
  EXPECT_EQ(rows[1], wide_line(1, 1).substr(0, 80));
  EXPECT_EQ(rows[20], wide_line(1, 20).substr(0, 80));
  EXPECT_EQ(rows[21], "                Next-Scr Prev-Scr Next-Page Prev-Page Skip Goto");
  EXPECT_EQ(rows[22], "                     Find-Str Hold Scale Window Left Right");
  EXPECT_EQ(rows_of(d[1], "Show")[1], wide_line(1, 1).substr(10, 80));
}

TEST_F(Review, ANarrowReportHasNoWindowButtons) {
  RunResult r = screen_run({"-v", "#P00003"}, "dump dumps\nkey esc\ntext n\n", "",
                           {{"KORVEL_SCREEN_COLUMNS", "160"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 1u) << r.err;
  EXPECT_HAS(d[0], "=== window 23x80 at 0,0: Show\n");
  for (const char *b : {"Sc&ale", "&Window", "&Left", "&Right"}) EXPECT_HAS_NOT(d[0], b);
}

TEST_F(Review, ReportsThatCannotBeShown) {
  EXPECT_EQ(korprint({"-v"}).exit_code, 255);
  RunResult r = screen_run({"-v", "#P00099"}, "key enter\n");
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_HAS(r.err, "Report Manager: #P00099 does not exist or insufficient privileges\n");
  // A directory part is entered; -r -v reviews as -v does, without the
  // offer to remove.
  r = screen_run({"-r", "-v", dir.file("reports/#P00003")}, "dump dumps\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 1u);
  EXPECT_EQ(rows_of(dumps()[0], "Show")[0], heading("#P00003", "", "1.1"));
  EXPECT_HAS_NOT(r.err, "Remove the report ?");
}

TEST_F(Review, AnXmlReportGoesToTheViewer) {
  kor_test::RunOptions o;
  o.env = {{"REPORTDIR", dir.file("reports")}, {"KORXMLREPORTS", "spool"}};
  RunResult w = kor_test::run({"korprobe", "report", "--title", "X", "--line", "one <line>",
                               "--page", "--line", "page two"},
                              o);
  ASSERT_EQ(w.exit_code, 0) << w.err;
  std::string xml = w.out.substr(0, w.out.find('\n'));
  std::string name = std::filesystem::path(xml).filename();
  mkdir(dir.file("opener").c_str(), 0755);
  ASSERT_EQ(symlink((kor_test::build_bin() + "/standin-recorder").c_str(),
                    dir.file("opener/xdg-open").c_str()),
            0);
  std::string log = dir.file("work/opened");
  RunResult r = screen_run({"-v", name}, "",  "",
                           {{"PATH", dir.file("opener") + ":" + std::getenv("PATH")},
                            {"RECORDER_LOG", log}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The opener runs on its own; wait a bounded time for its record.
  for (int i = 0; i < 200 && kor_test::read_file(log).find("--") == std::string::npos; ++i)
    usleep(20000);
  std::string html = dir.file("reports/" + name.substr(0, name.size() - 4) + ".html");
  EXPECT_EQ(kor_test::read_file(log), dir.file("opener/xdg-open") + "\n" + html + "\n--\n");
  EXPECT_HAS(kor_test::read_file(html), "one &lt;line&gt;");
}

TEST(ReviewSearch, LettersAToZWithoutCaseOthersExactly) {
  using kor::report_manager::text_matches;
  EXPECT_TRUE(text_matches("GRAND TOTAL", "total"));
  EXPECT_TRUE(text_matches("Total due", "TOTAL"));
  EXPECT_TRUE(text_matches("No. A-1", "no. a-1"));
  EXPECT_FALSE(text_matches("t0tal", "total"));
  EXPECT_FALSE(text_matches("\xC4rger", "\xE4rger")) << "letters outside a-z";
  EXPECT_FALSE(text_matches("tot", "total"));
  EXPECT_TRUE(text_matches("total", "total"));
}

}  // namespace
