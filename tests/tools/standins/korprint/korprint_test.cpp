// The korprint stand-in: a text spool's body codes and an XML report's
// lines come out as text or as HTML; what is not a readable report gives 255.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::read_file;

// A text spool as the report writer lays it out, around a body.
std::string text_spool(const std::string& body) {
  // The body starts right after the form feed, so a case's expected text holds only what the body
  // yields; the title, the sizes and the blank line before it must not reach the output.
  return " Sales\n66,80\n0000000002\n\n" + std::string(80, ' ') + "\n\f" + body;
}

std::string xml_report(const std::string& body) {
  return "<?xml version=\"1.0\"?>\r\n<?xml-stylesheet type=\"text/xsl\" href=\"00012.xsl\" ?>\r\n"
         "<report>\r\n<report_info>\r\n<page_count>00000001</page_count>\r\n"
         "<title>T &amp; Co</title>\r\n</report_info>\r\n" +
         body + "</report>\r\n";
}

struct Case {
  const char *name;
  std::string report;
  std::string text;
};

class Korprint : public ::testing::Test {
 protected:
  // Writes the report as "in" and passes the options first, then the input and output paths. All
  // calls of one test share the directory, so each one overwrites the input of the call before.
  kor_test::RunResult convert(const std::string& report, std::vector<std::string> options) {
    dir.write("in", report);
    std::vector<std::string> argv{"korprint-standin"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(dir.file("in"));
    argv.push_back(dir.file("out"));
    return kor_test::run(argv);
  }
  kor_test::TempDir dir;
};

TEST_F(Korprint, ReportsBecomeText) {
  // The literal "\x01\x82" "Bold" is split because B is a hex digit and would otherwise be read as
  // part of the escape. In the runs case 0x85 before '-' comes out as five hyphens, and 0x81
  // before 0xE9 as that byte once.
  const Case cases[] = {
      {"plain lines", text_spool("Hello\nWorld\n"), "Hello\nWorld\n"},
      {"attribute and font codes dropped",
       text_spool("\x01\x82" "Bold\x01\x80 \x02\x41\x01\x80x\n"), "Bold x\n"},
      {"runs", text_spool("a\x85-b\x81\xE9\n"), "a-----b\xE9\n"},
      {"escaped control and line drawing", text_spool("\x03\x1B\x1C\x19\x10\n"), "*-|+\n"},
      {"page break", text_spool("p1\n\fp2\n"), "p1\n\fp2\n"},
      {"basic XML lines",
       xml_report("<page_detail>\r\n<line><text>A &lt;b&gt;</text></line>\r\n"
                  "<line>&#160;</line>\r\n<page/>\r\n<line><b><text>&#160; x</text></b></line>\r\n"
                  "</page_detail>\r\n"),
       "A <b>\n \n\f  x\n"},
      {"full XML fields", xml_report("<detail tag=\"1\">\r\n<name>Bob</name><qty>3</qty>\r\n"
                                     "<br/>\r\n</detail>\r\n"),
       "Bob3\n"},
  };
  for (const Case& c : cases) {
    // Options are the same for spools and XML reports: the program has to tell the two apart by
    // content.
    auto r = convert(c.report, {"-t", "-q"});
    EXPECT_EQ(r.exit_code, 0) << c.name;
    EXPECT_EQ(read_file(dir.file("out")), c.text) << c.name;
  }
}

TEST_F(Korprint, HtmlIsEscapedInAPre) {
  auto r = convert(text_spool("a<b & \"c\"\n"), {"-t", "-h", "-q"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir.file("out")),
            "<html><body><pre>a&lt;b &amp; &quot;c&quot;\n</pre></body></html>\n");
}

TEST_F(Korprint, WhatIsNotAReadableReportGives255) {
  EXPECT_EQ(convert("just some text\n", {"-t", "-q"}).exit_code, 255);
  // An XML declaration alone is not enough: the root element here is not a report.
  EXPECT_EQ(convert("<?xml version=\"1.0\"?>\r\n<other/>\r\n", {"-t", "-q"}).exit_code, 255);
  EXPECT_EQ(convert(text_spool("x"), {"-q"}).exit_code, 255);  // no -t
  auto missing = kor_test::run({"korprint-standin", "-t", "-q", dir.file("nope"), dir.file("out")});
  EXPECT_EQ(missing.exit_code, 255);
  dir.write("unreadable", text_spool("x\n"));
  // The input here is a directory: the path exists, unlike the missing name above, but it has no
  // bytes to read as a file.
  auto unreadable = kor_test::run({"korprint-standin", "-t", "-q", dir.path(), dir.file("out")});
  EXPECT_EQ(unreadable.exit_code, 255);
}

}  // namespace
