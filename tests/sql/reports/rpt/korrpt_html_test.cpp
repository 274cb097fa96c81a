// korrpt's HTML pages: preformatted lines with -h, table rows of cells
// with -H (numbers right, texts left, filler cells for registered
// columns without an item, bold cells before the first record), the
// report header and the title as centred headings, and the html format
// file's settings.  Whole pages are compared with the files in expected/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/sql/reports/rpt/rpt_fixture.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;
using kor_test::sale;

class KorrptHtml : public kor_test::RptTest {
 protected:
  std::string expected(const std::string &name, const std::string &actual) const {
    std::string path = kor_test::source_dir() + "/tests/sql/reports/rpt/expected/" + name;
    if (getenv("KOR_WRITE_EXPECTED")) kor_test::write_file(path, actual);
    return read_file(path);
  }
  std::string page(const std::string &spec, const char *option,
                   const std::string &format = "") const {
    std::vector<std::string> after = {"out.htm"};
    if (!format.empty()) {
      app.write("fmt.ini", format);
      after.push_back("fmt.ini");
    }
    RunResult r = report(spec, {option}, after);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return read_file(app.file("out.htm"));
  }
};

const char *kTableSpec =
    "sort cust\n"
    "report header\nprint \"Sales by customer\"\n"
    "before cust\nprint \"Customer\" col 1 \"Amount\" col 20 \"Qty\" col 40\n"
    "detail\nprint cust col 1 amount col 20 qty col 40\n"
    "after cust\nprint \"total\" col 1 sum(amount) col 20\n";

TEST_F(KorrptHtml, TableCellsAndHeadings) {
  sales({sale("bob", 700, 3), sale("ann", 1000, 1), sale("ann", 250, 2)});
  std::string html = page(kTableSpec, "-H");
  EXPECT_EQ(html, expected("table.htm", html));
  // the report header is a centred heading, and no title heading is made
  EXPECT_NE(html.find("<H4>\nSales by customer\n</H4>"), std::string::npos);
  EXPECT_EQ(html.find("<H4>\nKORVEL SQL/RPT"), std::string::npos);
  const std::string font = "<FONT FACE=  Verdana[,Helvetica[,Arial]] COLOR=#000000 SIZE=0>";
  // the first record's BEFORE line in bold cells, a later one in plain ones
  EXPECT_NE(html.find("<TR>\n<TD>" + font + "<B>Customer</B></FONT></TD>"), std::string::npos);
  EXPECT_NE(html.find("<TR>\n<TD><P ALIGN=LEFT >" + font + "Customer</FONT></P></TD>"),
            std::string::npos);
  // a number right, a text left, and a filler cell where the totals
  // line has no item at the registered column 40
  EXPECT_NE(html.find("<TD><P ALIGN=RIGHT>" + font + "10.00</FONT></P></TD>"), std::string::npos);
  EXPECT_NE(html.find("<TD><P ALIGN=LEFT >" + font + "ann</FONT></P></TD>"), std::string::npos);
  EXPECT_NE(html.find("12.50</FONT></P></TD><TD><P ALIGN=LEFT >" + font + " </FONT></P></TD>\n"),
            std::string::npos);
}

TEST_F(KorrptHtml, PageHeaderLinesOffTheCellsAreHeadings) {
  sales({sale("ann", 1000, 1), sale("bob", 250, 2)});
  std::string html = page(
      "header\nprint \"Sales\" col 5\nprint \"Customer\" col 1\n"
      "detail\nprint cust col 1 amount col 20\n",
      "-H");
  // "Sales" stands at a column that is no cell: a heading; the line at
  // column 1 is a row of the table
  EXPECT_NE(html.find("<H4>\nSales\n</H4>"), std::string::npos) << html;
  EXPECT_NE(html.find("<TR>\n<TD><P ALIGN=LEFT ><FONT FACE=  Verdana[,Helvetica[,Arial]] "
                      "COLOR=#000000 SIZE=0>Customer</FONT></P></TD>"),
            std::string::npos)
      << html;
  EXPECT_EQ(html.find("<H4>\nCustomer"), std::string::npos) << html;
}

TEST_F(KorrptHtml, PreformattedLinesWithTheTitle) {
  sales({sale("ann", 1000, 1), sale("bob", 250, 2)});
  std::string html = page("detail\nprint cust amount\nreport footer\nprint \"n\" count\n", "-h");
  EXPECT_EQ(html, expected("pre.htm", html));
  EXPECT_NE(html.find("<H4>\nKORVEL SQL/RPT - q.enq\n</H4>"), std::string::npos) << html;
}

TEST_F(KorrptHtml, PreformattedLineHoldsFiveHundredAndTwelveCharacters) {
  kor_test::write_xtr(app.file("t.xtr"), {{"wide", 290, 290, 'A'}}, {std::string(290, 'w')});
  // a column expression is placed at run time, here at column 300
  std::string html =
      page("width 290\ndetail\nprint wide col 1 no_new_line\nprint wide col 150 * 2\n", "-h");
  std::size_t at = html.find("www");
  ASSERT_NE(at, std::string::npos) << html;
  std::string line = html.substr(at, html.find('\n', at) - at);
  // an alpha value prints 256 characters at most; the line ends at 512
  EXPECT_EQ(line, std::string(256, 'w') + std::string(43, ' ') + std::string(213, 'w'));
}

TEST_F(KorrptHtml, FormatFileColours) {
  sales({sale("ann", 1000, 1)});
  std::string html = page("detail\nprint cust col 1\n", "-H", "TABLE_COLOR=\"#123456\"\n");
  EXPECT_NE(html.find("BGCOLOR= #123456 >"), std::string::npos) << html;
  RunResult r = report("detail\nprint cust\n", {"-H"}, {"bad.htm", "fmt.ini"});
  app.write("fmt.ini", "colour=red\n");
  r = report("detail\nprint cust\n", {"-H"}, {"bad.htm", "fmt.ini"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "Unsupported attribute format--colour=red\n");
}

}  // namespace
