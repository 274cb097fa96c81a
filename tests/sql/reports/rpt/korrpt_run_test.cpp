// Reports as korrpt prints them into spool files: the order of the
// command groups over the records, page breaks with the page header and
// footer, loops and SWITCH, work fields carried from record to record,
// aggregates per group and page, LINE-NO and PAGE-NO.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/sql/reports/enquiry_fixture.h"
#include "tests/sql/reports/rpt/rpt_fixture.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;
using kor_test::sale;

class KorrptRun : public kor_test::RptTest {
 protected:
  // The records are out of customer order, so a report that lists ann first has sorted them; ann's
  // two amounts, 10.00 and 2.50, make a group of more than one record.
  void three_sales() const {
    sales({sale("bob", 700, 3), sale("ann", 1000, 1), sale("ann", 250, 2)});
  }
  // Gives the stored text to compare with. With KOR_WRITE_EXPECTED set, the actual output is
  // stored first and then read back, so the comparison cannot fail in such a run; it renews the
  // files and tests nothing.
  std::string expected(const std::string &name, const std::string &actual) const {
    std::string path = kor_test::source_dir() + "/tests/sql/reports/rpt/expected/" + name;
    if (getenv("KOR_WRITE_EXPECTED")) kor_test::write_file(path, actual);
    return read_file(path);
  }
};

TEST_F(KorrptRun, GroupsRunAroundTheSortedRecords) {
  three_sales();
  // The groups are written in another order than they run: after cust stands before detail, yet
  // prints behind the records of its customer. The page header comes out ahead of the report
  // header. The sums are 10.00 + 2.50 = 12.50 for ann, 7.00 for bob and 19.50 for the report, so
  // the reset between customers must leave the report's own sum alone.
  std::string spec =
      "sort cust\n"
      "report header\nprint \"REPORT\"\n"
      "header\nprint \"HDR\"\n"
      "before cust\nprint \"before\" cust\n"
      "after cust\nprint \"after\" cust sum(amount) count\n"
      "detail\nprint cust amount qty\n"
      "report footer\nprint \"total\" sum(amount)\n";
  std::string spool = this->spool(spec);
  // The whole spool is compared with the stored file first, then its text alone, which shows the
  // order of the lines in the test itself.
  EXPECT_EQ(spool, expected("groups.lst", spool));
  EXPECT_EQ(kor_test::spool_text(spool),
            "HDR\n"
            "REPORT\n"
            "before ann\n"
            "ann       10.00     1\n"
            "ann        2.50     2\n"
            "after ann           12.50        2\n"
            "before bob\n"
            "bob        7.00     3\n"
            "after bob            7.00        1\n"
            "total        19.50\n");
}

// The word desc belongs to the key that follows it: customers still rise from ann to bob, while
// amounts fall within each, 3.00 before 1.00. Of the quantities, -3 must match the signed CASE, 2
// takes the second one, and 1 matches neither and falls to ELSE.
TEST_F(KorrptRun, SortKeysDescendingAndNegativeCases) {
  sales({sale("ann", 100, 1), sale("bob", 200, 2), sale("ann", 300, -3), sale("bob", 50, 2)});
  EXPECT_EQ(text("sort cust desc amount\n"
                 "detail\nswitch qty\ncase -3\nprint cust amount \"minus\"\n"
                 "case 2\nprint cust amount \"two\"\nelse\nprint cust amount\nend\n"),
            "ann        3.00 minus\n"
            "ann        1.00\n"
            "bob        2.00 two\n"
            "bob        0.50 two\n");
}

// Without a record no customer begins or ends, so the before and after groups stay silent along
// with the detail, and count in the report footer reads 0.
TEST_F(KorrptRun, EmptyExtractionRunsOnlyTheReportHeaderAndFooter) {
  sales({});
  EXPECT_EQ(text("report header\nprint \"start\"\nbefore cust\nprint \"before\"\n"
                 "after cust\nprint \"after\" count\ndetail\nprint cust\n"
                 "report footer\nprint \"end\" count\n"),
            "start\nend        0\n");
}

TEST_F(KorrptRun, EveryPageBeginsWithThePageHeader) {
  sales({sale("a", 1, 1), sale("b", 2, 2), sale("c", 3, 3), sale("d", 4, 4), sale("e", 5, 5)});
  // The header line counts towards the depth of 3, which leaves two records to a page: five
  // records fill pages of 2, 2 and 1. The form feed stands between pages, with none after the
  // last.
  std::string body = text("depth 3\nheader\nprint \"HDR\" page-no\ndetail\nprint cust\n");
  EXPECT_EQ(body,
            "HDR     1\na\nb\n\f"
            "HDR     2\nc\nd\n\f"
            "HDR     3\ne\n");
}

TEST_F(KorrptRun, PageFooterSumsThePageAndTheReportFooterEverything) {
  sales({sale("a", 100, 1), sale("b", 200, 2), sale("c", 300, 3), sale("d", 400, 4),
         sale("e", 500, 5)});
  // The footer line is printed in addition to the depth: three records fill page one, and the page
  // line follows as a fourth with 1.00 + 2.00 + 3.00 = 6.00. On page two the report footer takes
  // the third line and no page footer follows. Its 15.00 covers both pages, so starting a new page
  // sum must not clear the report's sum.
  std::string body = text(
      "depth 3\n"
      "footer\nprint \"page\" sum(amount)\n"
      "report footer\nprint \"all\" sum(amount)\n"
      "detail\nprint cust\n");
  EXPECT_EQ(body,
            "a\nb\nc\npage         6.00\n\f"
            "d\ne\nall        15.00\n");
}

TEST_F(KorrptRun, SkipNeedAndPage) {
  sales({sale("a", 1, 1), sale("b", 2, 2), sale("c", 3, 3)});
  struct Case {
    std::string detail;
    std::string body;
  };
  const Case cases[] = {
      // two blank lines after each record, the lines past the page's
      // depth on the next page
      {"print cust\nskip 2\n", "H\na\n\n\nb\nF\n\fH\n\n\nc\n\n"},
      // to line 4 of the page, a line above it on the next page
      {"skip to 4\nprint cust\n", "H\n\n\na\nF\n\fH\n\n\nb\nF\n\fH\n\n\nc\n"},
      // a line past the depth: a new page each time
      {"skip to 6\nprint cust\n", "H\nF\n\fH\na\nF\n\fH\nb\nF\n\fH\nc\n"},
      // room for three lines, else a new page
      {"need 3\nprint cust\nprint cust\n", "H\na\na\nF\n\fH\nb\nb\nF\n\fH\nc\nc\n"},
      // a new page for each record after the first, without the footer
      {"if qty > 1\npage no footer\nend\nprint cust\n", "H\na\n\fH\nb\n\fH\nc\n"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(text("depth 5\nheader\nprint \"H\"\nfooter\nprint \"F\"\ndetail\n" + c.detail),
              c.body)
        << c.detail;
}

// A depth of 0 turns page breaks off instead of being refused or breaking at each line; 500
// records must give 500 lines and no form feed.
TEST_F(KorrptRun, NoDepthMeansNoPageBreak) {
  std::vector<std::string> many;
  for (int i = 0; i < 500; ++i) many.push_back(sale("x", i, i));
  sales(many);
  std::string body = text("depth 0\ndetail\nprint qty\n");
  EXPECT_EQ(std::count(body.begin(), body.end(), '\f'), 0);
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 500);
}

TEST_F(KorrptRun, LoopsSwitchAndWorkFields) {
  sales({sale("ann", 100, 1), sale("bob", 200, 2)});
  // The work field n is never set back, so it adds up over the records, while i is set afresh by
  // each loop. The spellings no_new_line and no new_line, and end, end_for and end_switch, are
  // mixed on purpose of coverage: all have to compile.
  std::string body = text(
      "define field i pic \"-99\" n pic \"999\"\n"
      "detail\n"
      "set n += qty\n"
      "for i = 5 down to 1\nprint i no_new_line\nend_for\nprint \" \"\n"
      "set i = 0\nwhile i < 3\nset i += 1\nprint i no new_line\nend\nprint \" \"\n"
      "switch cust\ncase \"bob\"\nprint \"is bob\" n\ncase \"ann\"\nprint \"is ann\" n\n"
      "else\nprint \"other\"\nend_switch\n"
      "for i = 1 to 7 step 3\nprint i\nend\n");
  // The picture -99 keeps a place for the sign, which is blank for positive values; with the blank
  // between items, two spaces separate the numbers.
  EXPECT_EQ(body.substr(0, body.find('\n')), " 05  04  03  02  01") << body;
  EXPECT_NE(body.find("is ann 001\n"), std::string::npos) << body;
  EXPECT_NE(body.find("is bob 003\n"), std::string::npos) << body;  // carried: 1 + 2
  // The loop adds 1 before it prints, so the test i < 3 still lets 3 be printed.
  EXPECT_NE(body.find("\n 01  02  03\n"), std::string::npos) << body;
  // The end value 7 is included when the step lands on it: 1, 4, 7. The next value, 10, is past
  // the end and must not be printed, as the check below confirms.
  EXPECT_NE(body.find("\n 01\n 04\n 07\n"), std::string::npos) << body;
  EXPECT_EQ(body.find(" 10\n"), std::string::npos) << body;
}

TEST_F(KorrptRun, AggregatesOfGroups) {
  struct Case {
    std::string spec;
    std::string body;
  };
  // The third body is left empty because that report is not compared as one text; its lines are
  // split and their values checked one by one further down.
  const Case cases[] = {
      // a distinct count counts each run of equal customers once
      {"sort cust\nreport footer\nprint count(distinct cust) count\n", "       3        4\n"},
      // the greatest text, a longer later value kept whole
      {"report footer\nprint max(cust)\n", "zed\n"},
      // the same average read twice; after the reset of a group it reads 0
      {"sort cust\nafter cust\nprint avg(amount) avg(amount)\n"
       "before cust\nprint \"before\" avg(amount)\n",
       ""},
  };
  // Each report gets its own sales, so the order of these calls matters. Here the sort brings the
  // two ann records together, giving 3 distinct customers among 4 records.
  sales({sale("ann", 100, 1), sale("bob", 300, 2), sale("ann", 200, 3), sale("zed", 1, 4)});
  EXPECT_EQ(text(cases[0].spec), cases[0].body);
  // The longest text comes last but is not the greatest, so length and position must not decide
  // the maximum.
  sales({sale("abc", 1, 1), sale("b", 2, 2), sale("zed", 3, 3), sale("aaaaaa", 4, 4)});
  EXPECT_EQ(text(cases[1].spec), cases[1].body);
  // The averages to expect are (1.00 + 2.00) / 2 = 1.5 for ann and 3.0 for bob.
  sales({sale("ann", 100, 1), sale("ann", 200, 3), sale("bob", 300, 2)});
  std::string body = text(cases[2].spec);
  EXPECT_NE(body.find("before"), std::string::npos) << body;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < body.size();) {
    std::size_t nl = body.find('\n', at);
    lines.push_back(body.substr(at, nl - at));
    at = nl + 1;
  }
  ASSERT_EQ(lines.size(), 4u) << body;
  // Splits a line at runs of blanks, so the checks do not depend on column positions. For the last
  // word find gives npos, substr takes the rest, and the next search from npos ends the loop.
  auto fields = [](const std::string &l) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while ((at = l.find_first_not_of(' ', at)) != std::string::npos) {
      std::size_t end = l.find(' ', at);
      out.push_back(l.substr(at, end - at));
      at = end;
    }
    return out;
  };
  EXPECT_EQ(fields(lines[0]), (std::vector<std::string>{"before", "0.0000"}));
  // Reading the average once must not change or clear it for the second item of the same line.
  EXPECT_EQ(fields(lines[1])[0], fields(lines[1])[1]);
  EXPECT_EQ(std::stod(fields(lines[1])[0]), 1.5);
  // bob's before line follows ann's after line, so 0.0000 here shows that ann's average was reset
  // and did not carry over.
  EXPECT_EQ(fields(lines[2]), (std::vector<std::string>{"before", "0.0000"}));
  EXPECT_EQ(std::stod(fields(lines[3])[0]), 3.0);
}

// There is no sort clause: a group ends when cust changes from one record to the next, and the
// sales are already in customer order. The two cy records are identical and still both count,
// giving 0.50 + 0.50 = 1.00.
TEST_F(KorrptRun, SumAndCountStartAgainForEachGroup) {
  sales({sale("ann", 100, 1), sale("ann", 200, 3), sale("bob", 300, 2), sale("cy", 50, 2),
         sale("cy", 50, 2)});
  EXPECT_EQ(text("after cust\nprint cust sum(amount) count\n"),
            "ann            3.00        2\n"
            "bob            3.00        1\n"
            "cy             1.00        2\n");
}

TEST_F(KorrptRun, LineAndPageNumbers) {
  sales({sale("a", 1, 1), sale("b", 2, 2), sale("c", 3, 3)});
  // line-no starts again at 1 on the new page, while size-of(cust) stays at the field's 6
  // characters.
  EXPECT_EQ(text("depth 2\ndetail\nprint page-no line-no size-of(cust)\n"),
            "    1     1     6\n    1     2     6\n\f"
            "    2     1     6\n");
}

TEST_F(KorrptRun, ListingRunnerKnowsNoLineNumber) {
  sales({sale("a", 1, 1)});
  // The same head is used with its format word changed from rpt to lst, so korlst gets the
  // enquiry. Its run fails on line-no, a function that korrpt evaluates.
  app.write("l.enq", std::string(kor_test::kRptHead)
                             .replace(std::string(kor_test::kRptHead).find("rpt"), 3, "lst") +
                         "set n = line-no\nset s = size-of(cust)\n");
  RunResult r =
      kor_test::run({inst().path("bin/korlst"), "-b", "l.enq", "t.xtr", "l.lst"}, options());
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("Internal error - Function unknown (code = 46)"), std::string::npos)
      << r.err;
  // the element size of a field is known to both runners
  app.write("l.enq",
            "select cust\nfrom t\nformat is lst\nsuppress amount qty\n"
            "set s = size-of(cust)\n");
  r = kor_test::run({inst().path("bin/korlst"), "-h", "l.enq", "t.xtr", "l.htm"}, options());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string page = read_file(app.file("l.htm"));
  // Suppressing amount and qty leaves just cust and s on the line; the leading newline ties the
  // match to the start of a line.
  EXPECT_NE(page.find("\na" + std::string(50, ' ') + "6\n"), std::string::npos) << page;
}

TEST_F(KorrptRun, SubscriptOutsideTheArrayEndsWithItsReport) {
  sales({sale("a", 1, 1)});
  // Subscript 2 of 3 is set and printed first, so the error can only come from the second
  // assignment, where i is 4. The subscript is a field, and the failure therefore shows up in the
  // run.
  RunResult r = report(
      "define field w type numeric occurs 3 i type numeric\n"
      "detail\nset i = 2\nset w[i] = 7\nprint w[i]\nset i = 4\nset w[i] = 1\n",
      {"-b"}, {"out.lst"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("*** SUBSCRIPTING ERROR ***"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Field name      : w"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Subscript value : 4"), std::string::npos) << r.err;
}

TEST_F(KorrptRun, AttributesMarginAndFormTypeInTheSpool) {
  sales({sale("ann", 1000, 1), sale("bob", -250, 2)});
  std::string spool = this->spool(
      "margin 4\nwidth 60\nlength 20\ndepth 10\nform type \"wide\"\ndefault font 2\n"
      "detail\nprint cust bold underline amount col 20 italic font 3 qty dim pic \"999\"\n");
  EXPECT_EQ(spool, expected("attributes.lst", spool));
  // The part before the first form feed describes the spool: the title, then length and width as
  // 20,60, and further down the form type.
  EXPECT_EQ(spool.substr(0, spool.find('\f')),
            " KORVEL SQL/RPT - q.enq\n20,60\n0000000001\nwide\n" + std::string(80, ' ') + "\n");
  // The text without the attributes: a margin of 4 puts four blanks before each line, and the
  // picture 999 on qty prints 1 as 001.
  EXPECT_EQ(kor_test::spool_text(spool),
            "    ann                   10.00 001\n    bob                   -2.50 002\n");
}

TEST_F(KorrptRun, ScreenShowsEveryPageForAcknowledgement) {
  sales({sale("ann", 1000, 1), sale("bob", 250, 2), sale("cy", 100, 3)});
  app.write("q.enq", std::string(kor_test::kRptHead) + "depth 2\ndetail\nprint cust qty\n");
  // With neither -b nor an output file the pages go to the screen. The script dumps the window,
  // acknowledges it with enter, and does the same for the second page, since a depth of 2 splits
  // three records into two pages.
  RunResult r =
      kor_test::run({korrpt(), "q.enq", "t.xtr"}, options("dump\nkey enter\ndump\nkey enter\n"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::size_t first = r.err.find("=== window");
  ASSERT_NE(first, std::string::npos) << r.err;
  std::size_t second = r.err.find("=== window", first + 1);
  ASSERT_NE(second, std::string::npos) << r.err;
  std::string page1 = r.err.substr(first, second - first), page2 = r.err.substr(second);
  EXPECT_NE(page1.find("KORVEL SQL/RPT - q.enq"), std::string::npos) << page1;
  EXPECT_NE(page1.find("|ann        1"), std::string::npos) << page1;
  EXPECT_NE(page1.find("|bob        2"), std::string::npos) << page1;
  // cy belongs to page two, which must not appear before the first page has been acknowledged.
  EXPECT_EQ(page1.find("cy"), std::string::npos) << page1;
  EXPECT_NE(page2.find("|cy         3"), std::string::npos) << page2;
}

TEST_F(KorrptRun, XmlReportCarriesTheFieldsLinks) {
  // The extract is written here by hand, as cust needs a link text that refers to its own value;
  // amount and qty have none.
  kor_test::write_xtr(app.file("t.xtr"),
                      {{"cust", 6, 6, 'A', 1, "%cust% orders"},
                       {"amount", kor_test::xtr_number(6, 2), 4, 'N'},
                       {"qty", kor_test::xtr_number(4, 0), 2, 'N'}},
                      {sale("ann", 1000, 1), sale("bob", 250, 2)});
  xml = "yes";
  RunResult r = report("detail\nprint cust amount\n", {"-b"}, {"out.xml"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string page = read_file(app.file("out.xml"));
  EXPECT_NE(page.find("<title>KORVEL SQL/RPT - q.enq</title>"), std::string::npos) << page;
  // the field with a link text is marked with its link, the other is text
  EXPECT_NE(page.find("<line><cust><text>ann</text></cust><text>       10.00</text></line>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<line><cust><text>bob</text></cust>"), std::string::npos);
  // Matching pieces of text does not prove that the page is well formed, so it is also parsed by
  // xmllint, whose exit code is 0 for a document it can read.
  RunResult lint = kor_test::run({"/usr/bin/xmllint", "--noout", app.file("out.xml")});
  EXPECT_EQ(lint.exit_code, 0) << lint.err;
}

// A report over what korsql -x keeps of an RPT enquiry: its own sort,
// work fields carried, a page footer and the report footer.
TEST_F(KorrptRun, SpoolOfAnEnquiry) {
  kor_test::RunOptions o = kor_test::load_shops(
      inst(), app, options(),
      {{1, "North", "12.5"}, {2, "South", "7.25"}, {3, "East", "40"}, {4, "West", "3"}});
  // The extraction has to come before the report, which reads Spreproc and Sextract. Sorted by
  // falling amount, the shops give running totals of 40.00, 52.50, 59.75 and 62.75.
  kor_test::extract_shops(inst(), app, o,
                          "select shop-no, shop-name, amount\nfrom shops\nformat is rpt\n"
                          "depth 3\nsort desc amount\n"
                          "define field running like amount\n"
                          "header\nprint \"Shop\" col 1 \"Amount\" col 20 \"Running\" col 32\n"
                          "footer\nprint \"page\" col 1 sum(amount) col 14\n"
                          "report footer\nprint \"all\" col 1 sum(amount) col 14 count col 30\n"
                          "detail\nset running += amount\n"
                          "print shop-name col 1 amount col 20 running col 32\n");
  RunResult r = kor_test::run({korrpt(), "-b", "Spreproc", "Sextract", "shops.lst"}, o);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string spool = read_file(app.file("shops.lst"));
  EXPECT_EQ(spool, expected("enquiry.lst", spool));
  // The header and two shops fill the depth of 3, so the page sums are 40.00 + 12.50 = 52.50 and
  // 7.25 + 3.00 = 10.25, whereas running goes on across the page break.
  EXPECT_EQ(kor_test::spool_text(spool),
            "Shop               Amount      Running\n"
            "East                   40.00       40.00\n"
            "North                  12.50       52.50\n"
            "page                  52.50\n\f"
            "Shop               Amount      Running\n"
            "South                   7.25       59.75\n"
            "West                    3.00       62.75\n"
            "page                  10.25\n\f"  // the report footer's line is past the depth
            "Shop               Amount      Running\n"
            "all                   62.75         4\n");
}

}  // namespace
