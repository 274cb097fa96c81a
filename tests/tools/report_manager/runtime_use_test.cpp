// The runtime's uses of korprint, end to end: a 4GL program that mails an
// XML report as text and as HTML, and one that prints an XML report on
// the print queue lp1, each compiled by korcmp and run by korspl -b.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "runtime/base/os/os_text.h"
#include "tests/programs/program_dir.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;

class RuntimeUse : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *d : {"reports", "mail", "lp-log"}) mkdir(dir.file(d).c_str(), 0700);
  }
  RunResult run(const std::string& name, const std::string& source) {
    dir.write(name + ".spl", source);
    RunResult c = dir.run({"korcmp", "-l", "-n", name + ".spl"});
    EXPECT_EQ(c.exit_code, 0) << c.out << c.err;
    return dir.run({"korspl", "-b", "-p", dir.file("result"), name},
                   {{"KORXMLREPORTS", "spool"}, {"REPORTDIR", dir.file("reports")},
                    {"KORSENDMAIL", kor_test::build_bin() + "/sendmail-standin"},
                    {"SENDMAIL_STANDIN_LOG", dir.file("mail")}, {"LP_STANDIN_LOG", dir.file("lp-log")}});
  }
  // The body of the message part whose headers hold the text.
  static std::string part(const std::string& msg, const std::string& header) {
    size_t at = msg.find(header);
    if (at == std::string::npos) return "";
    size_t body = msg.find("\r\n\r\n", at) + 4;
    return msg.substr(body, msg.find("\r\n--", body) - body);
  }
  kor_test::ProgramDir dir;
};

const char kReport[] =
    "REPORT 'Sales & Co' NAME rep LENGTH 20 DEPTH 15 WIDTH 40 NO-MESSAGE\n"
    "PRINT 'first <line>' ON rep\n"
    "PAGE ON rep\n"
    "PRINT 'second page' ON rep\n";

TEST_F(RuntimeUse, MailingAnXmlReportAsTextAndAsHtml) {
  RunResult r = run("mailrep", std::string("PROCEDURE main RETURNING sent PIC S9(4)\n"
                                           "DEFINE s PIC X(200)\nDEFINE k PIC S9(4)\n") +
                                   kReport +
                                   "SET s = spool_file_name(rep)\n"
                                   "REPORT FINISHED ON rep\n"
                                   "SET k = mail_start('Sales')\n"
                                   "SET k = mail_attach(s, 'sales', 1, 2, 0)\n"
                                   "SET k = mail_attach(s, 'sales', 0, 1, 0)\n"
                                   "SET sent = mail_send('bob', 0, 0)\n"
                                   "END-PROCEDURE\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(read_file(dir.file("result")), "1\n") << "sent";
  std::string msg = read_file(dir.file("mail/1.msg"));
  ASSERT_FALSE(msg.empty()) << r.out << r.err;
  // The text, merged into the body with CR LF line ends.
  EXPECT_NE(msg.find("first <line>\r\n\fsecond page\r\n"), std::string::npos) << msg;
  // The HTML, an attachment rendered by the report's own style sheet.
  std::string html = kor::base64_decode(part(msg, "name=\"sales.html\""));
  EXPECT_NE(html.find("<pre>\nfirst &lt;line&gt;\n</pre>"), std::string::npos) << html;
  EXPECT_NE(html.find("<pre>\nsecond page\n</pre>"), std::string::npos) << html;
}

TEST_F(RuntimeUse, PrintingAnXmlReportOnAPrintQueue) {
  RunResult r = run("printrep", std::string("PROCEDURE main\n") +
                                    "REPORT 'Stock' NAME rep LENGTH 20 DEPTH 15 WIDTH 40 "
                                    "DIRECT TO 'lp1' NO-MESSAGE\n"
                                    "PRINT 'on the printer' ON rep\n"
                                    "PAGE ON rep\n"
                                    "PRINT 'page two' ON rep\n"
                                    "REPORT FINISHED ON rep\n"
                                    "END-PROCEDURE\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string args = read_file(dir.file("lp-log/1.args"));
  EXPECT_EQ(args.substr(0, 12), "-d\nlp1\n-n\n1\n") << args;
  EXPECT_EQ(read_file(dir.file("lp-log/1.data")), "on the printer\n\fpage two\n")
      << "the text korprint made of the report";
}

}  // namespace
