// Reports on printers: a text report printed directly as it is written,
// an XML report handed over at close (XML spool program, spooler after the
// report manager's conversion, print queue), and the live view in the
// browser.
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "runtime/base/dates/clock.h"
#include "runtime/base/install/regional.h"
#include "runtime/base/report/print_link.h"
#include "runtime/base/report/report.h"
#include "runtime/base/report/report_records.h"
#include "runtime/base/report/xml_report.h"
#include "tests/runtime/base/print/print_fixture.h"
#include "tests/support/run.h"

namespace {

using kor::report_desc;

class ReportPrint : public PrintTest {
 public:
  void SetUp() override {
    PrintTest::SetUp();
    mkdir(dir.file("reports").c_str(), 0700);
    setenv("REPORTDIR", dir.file("reports").c_str(), 1);
    for (const char *v : {"KORXMLREPORTS", "KORDEFDEPTH", "HVT"}) unsetenv(v);
    // The writer keeps settings it has read once, such as the default depth, in these globals; a
    // fresh value stops an earlier test from deciding this one's layout.
    kor::report_globals() = kor::ReportGlobals{};
    kor::regional().char_mode = 'S';
    kor::set_clock(1700000000);
    kor::set_report_direct_printing(true);
    kor::install_report_printing();
    install.write("lib/printcap", "dumb,\n");
    // In the lpr command $0 becomes the printer, $2 the copies and $1 the file, so one copy on x
    // runs lp with -dx, -n1 and the file. The entry xs names an XML spool program, and queue has
    // just a system queue name.
    install.write("lib/printers",
                  "x,\n\tlpr=lp -d$0 -n$2 $1, sysname=x,\n"
                  "xs,\n\txmlspool=pdf, sysname=q,\n"
                  "xl,\n\tlpr=lp -d$0 -n$2 $1, sysname=xl,\n"
                  "queue,\n\tsysname=hp_queue,\n");
  }
  void TearDown() override {
    kor::set_report_printing(nullptr);
    kor::clear_clock();
    kor::report_globals() = kor::ReportGlobals{};
    unsetenv("REPORTDIR");
    PrintTest::TearDown();
  }
  // Fills the line buffer directly, one attribute word per character, then writes it. Nothing here
  // checks r.width, so the text must fit the line. A failed ASSERT leaves this helper but not the
  // test that called it.
  static void line(report_desc& r, const std::string& text, int attr = 0) {
    for (size_t i = 0; i < text.size(); i++) {
      r.line_chars[i] = text[i];
      r.line_attrs[i] = static_cast<int16_t>(attr);
    }
    ASSERT_EQ(kor::report_line_out(&r), 0);
    ASSERT_EQ(kor::report_newlines(&r, 1), 0);
  }
  // Opens an unpaged text report printed directly.
  static int open_text(report_desc& r, const char *printer) {
    setenv("KORXMLREPORTS", "no", 1);
    r.page_length = 0;
    r.width = 20;
    r.flags = kor::RF_DIRECT;
    r.printer_name = printer;
    return kor::report_open(&r, "T");
  }
  // An XML report of two pages, closed; its path.
  std::string xml_report(const char *printer) {
    setenv("KORXMLREPORTS", "spool", 1);
    report_desc r;
    r.page_length = 66;
    r.width = 80;
    r.flags = kor::RF_DIRECT;
    r.printer_name = printer ? printer : "";
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns a string.
    EXPECT_EQ(kor::report_open(&r, "T"), 0);
    line(r, "first");
    kor::report_page(&r, 0);
    line(r, "second");
    // Copied before the close, so the path does not depend on what closing leaves in the
    // descriptor.
    std::string path = r.spool_name;
    kor::report_close(&r);
    return path;
  }
  static bool exists(const std::string& p) { return access(p.c_str(), F_OK) == 0; }
  // Swaps the last four characters for ext: 00001.xml with .xsl gives 00001.xsl. The path must
  // therefore end in a four-character extension.
  static std::string companion(const std::string& xml, const char *ext) {
    return xml.substr(0, xml.size() - 4) + ext;
  }
};

TEST_F(ReportPrint, TextReportPrintsDirectly) {
  report_desc r;
  ASSERT_EQ(open_text(r, "X"), 0);
  line(r, "plain");
  line(r, "loud", kor::RA_BOLD);
  kor::report_close(&r);
  // Eight characters cover the printer and the copies; the file name that follows is left out of
  // the comparison.
  EXPECT_EQ(log(1, ".args").substr(0, 8), "-dx\n-n1\n");
  // Bold is made by overstriking: the word is sent three times with a carriage return between, and
  // then the line ends as usual. The form feed comes last.
  EXPECT_EQ(log(1, ".data"), "plain\r\nloud\rloud\rloud\r\n\f");
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(temp_files(), 0u);
}

TEST_F(ReportPrint, PrinterThatCannotBeOpenedSpoolsInstead) {
  services.screen.state().batch_mode = false;
  // The yes answer turns the failed direct open into a spool, which is why open_text still returns
  // 0.
  services.screen.confirms = {1};
  report_desc r;
  ASSERT_EQ(open_text(r, "nope"), 0);
  line(r, "kept");
  std::string path = r.spool_name;
  kor::report_close(&r);
  EXPECT_EQ(messages(), std::vector<std::string>{"PRINTERS: Can't find entry for 'nope'"});
  EXPECT_EQ(services.screen.calls_of("confirm_box"),
            std::vector<std::string>{"confirm_box|Spool Confirmation|Spool instead?"});
  EXPECT_NE(kor_test::read_file(path).find("kept"), std::string::npos) << path;
  EXPECT_FALSE(ran(1));
}

TEST_F(ReportPrint, XmlReportGoesToTheXmlSpoolProgramAtClose) {
  std::string path = xml_report("xs");
  EXPECT_EQ(log(1, ".args"), "-P\nq\n-c\n1\npdf\n" + path + "\n");
  for (const char *ext : {".xml", ".xsl", ".acl"}) EXPECT_FALSE(exists(companion(path, ext)));

  // Pages 3 to 4 in two copies add -f and -t; the close above asked for the whole report and
  // passed neither.
  EXPECT_EQ(kor::spool_to_printer("r.xml", "xs", 3, 4, 2), 0);
  EXPECT_EQ(log(2, ".args"), "-P\nq\n-c\n2\n-f\n3\n-t\n4\npdf\nr.xml\n");
  setenv("KORXMLSPOOL_STANDIN_EXIT", "2", 1);
  services.screen.calls.clear();
  std::string failed = xml_report("xs");
  // The status is the raw wait status, with the exit code in the high byte: 2 * 256 = 512.
  EXPECT_EQ(messages(), std::vector<std::string>{"Error printing file (status 512)"});
  EXPECT_TRUE(exists(failed)) << "a failure leaves the report in place";
  EXPECT_TRUE(exists(companion(failed, ".xsl")));
}

TEST_F(ReportPrint, XmlReportThroughTheSpoolerIsConvertedFirst) {
  std::string path = xml_report("xl");
  std::string args = log(1, ".args");
  // rfind with position 0 is a prefix test. The file handed to lp lies in the temporary directory,
  // so it is the converted text and not the XML spool.
  EXPECT_EQ(args.rfind("-dxl\n-n1\n" + dir.file("tmp/"), 0), 0u) << args;
  std::string text = log(1, ".data");
  EXPECT_NE(text.find("first"), std::string::npos) << text;
  EXPECT_NE(text.find("\fsecond"), std::string::npos) << text;
  EXPECT_FALSE(exists(path));
  EXPECT_EQ(temp_files(), 0u);

  // When lp fails, the report must survive while the converted copy is still removed.
  setenv("LP_STANDIN_EXIT", "3", 1);
  std::string failed = xml_report("xl");
  EXPECT_TRUE(exists(failed));
  EXPECT_EQ(temp_files(), 0u);
}

TEST_F(ReportPrint, XmlReportOnAPrintQueueKeepsThePagesAsked) {
  std::string path = xml_report(nullptr);  // spooled, kept
  ASSERT_TRUE(exists(path));
  // Page 2 to page 2 in three copies: the second page must be printed and the first left out.
  EXPECT_EQ(kor::spool_to_printer(path, "queue", 2, 2, 3), 0);
  EXPECT_EQ(log(1, ".args").rfind("-d\nhp_queue\n-n\n3\n", 0), 0u) << log(1, ".args");
  std::string text = log(1, ".data");
  EXPECT_EQ(text.find("first"), std::string::npos) << text;
  EXPECT_NE(text.find("second"), std::string::npos) << text;
  EXPECT_EQ(temp_files(), 0u);
  // This entry has no sysname, so there is no queue to send to and the call must fail with a
  // message.
  install.write("lib/printers", "none,\n\tkorclient,\n");
  services.screen.calls.clear();
  EXPECT_EQ(kor::spool_to_printer(path, "none", 0, 0, 1), -1);
  EXPECT_EQ(messages(), std::vector<std::string>{
                            "No Windows printer queue name (sysname) defined - can't print"});
}

// An interactive XML report of several pages is shown while it is written.
std::string live_report(ReportPrint& t, report_desc& r) {
  setenv("KORXMLREPORTS", "on", 1);
  r.page_length = 66;
  r.width = 80;
  EXPECT_EQ(kor::report_open(&r, "T"), 0);
  for (int page = 1; page <= 3; page++) {
    // The markup characters are there to show that report text is escaped in the HTML view.
    t.line(r, "page <" + std::to_string(page) + "> & more");
    kor::report_page(&r, 0);
  }
  std::string path = r.spool_name;
  kor::report_close(&r);
  return path;
}

TEST_F(ReportPrint, LiveViewOpensTheBrowserOnce) {
  install.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + dir.file("log/opened") +
                                    "'\n/bin/cp \"$1\" '" + dir.file("log/view.html") + "'\n");
  chmod(install.path("bin/xdg-open").c_str(), 0755);
  services.screen.state().batch_mode = false;
  report_desc r;
  std::string path = live_report(*this, r);
  std::string html = path.substr(0, path.size() - 4) + ".html";
  // The browser runs beside the test, so wait up to 100 * 50 ms = 5 seconds for its copy. The log
  // line is written before the copy, so it is there once the copy exists.
  for (int i = 0; i < 100 && !exists(dir.file("log/view.html")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(kor_test::read_file(dir.file("log/opened")), html + "\n");
  auto lint = kor_test::run({"/usr/bin/xmllint", "--html", "--noout", dir.file("log/view.html")});
  EXPECT_EQ(lint.exit_code, 0) << lint.err;
  std::string final_view = kor_test::read_file(html);
  EXPECT_NE(final_view.find("page &lt;3&gt; &amp; more"), std::string::npos) << final_view;
  auto lint_final = kor_test::run({"/usr/bin/xmllint", "--html", "--noout", html});
  EXPECT_EQ(lint_final.exit_code, 0) << lint_final.err;
}

TEST_F(ReportPrint, WithoutABrowserTheViewerIsMissingOnce) {
  services.screen.state().batch_mode = false;
  // Two reports in one process must give a single message about the missing viewer.
  for (int k = 0; k < 2; ++k) {
    report_desc r;
    std::string path = live_report(*this, r);
    EXPECT_TRUE(exists(path)) << "the report stays a spool";
  }
  EXPECT_EQ(services.screen.calls_of("message_box"),
            std::vector<std::string>{"message_box|KORVEL Error|Can't find/load PAGEGLASS.DLL"});
}

}  // namespace

namespace {

TEST_F(ReportPrint, AProgramPrintsDirectlyThroughLp) {
  kor_test::RunOptions o;
  o.env = {{"KORXMLREPORTS", "no"}, {"REPORTDIR", dir.file("reports")}};
  auto res = kor_test::run({"korprobe", "report", "--batch", "--width", "20", "--printer", "x",
                            "--line", "one", "--attr", std::to_string(kor::RA_UNDERLINE),
                            "--line", "two"},
                           o);
  ASSERT_EQ(res.exit_code, 0) << res.err;
  EXPECT_EQ(log(1, ".args").substr(0, 8), "-dx\n-n1\n");
  // The attribute applies to the line after it: "one" stays plain, and "two" is underlined by a
  // carriage return and three underscores.
  EXPECT_EQ(log(1, ".data"), "one\r\ntwo\r___\r\n\f");
  EXPECT_EQ(temp_files(), 0u);
}

}  // namespace
