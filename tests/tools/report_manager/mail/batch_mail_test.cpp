// korprint mailing reports from the command line (a report with -m,
// -b -m), checked against what the sendmail stand-in received: each
// run's arguments and message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/base/install/user.h"
#include "tests/tools/report_manager/korprint_fixture.h"
#include "tests/tools/report_manager/mail/sent_mail.h"

using kor_test::RunResult;

namespace {

class BatchMail : public Korprint {
 protected:
  void SetUp() override {
    Korprint::SetUp();
    users("");
  }
  // The user profile file: this account, jim (no host) and ann with the
  // host given.
  void users(const std::string& ann_host) {
    own.write("lib/koruser", kor::login_name() + ":9::Test User:::a:::\n"
                             "jim:3::Jim Long:Sales desk::::::\n"
                             "ann:3::Ann Short:Accounts:::" + ann_host + ":::\n");
  }
  RunResult mail(std::vector<std::string> args,
                 std::vector<std::pair<std::string, std::string>> env = {}) {
    for (auto& e : sent.env()) env.push_back(e);
    return korprint(std::move(args), own.root(), env);
  }
  static std::string header(const std::string& msg, const std::string& name) {
    size_t at = ("\r\n" + msg).find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    at += name.size() + 2;
    return msg.substr(at, msg.find("\r\n", at) - at);
  }
  kor_test::TestInstall own;
  SentMail sent{dir.file("mail")};
};

// An address and a registered user: the address as typed, the user by
// the list of recipients, the report's text after an empty line.
TEST_F(BatchMail, OneReportToAnAddressAndAUser) {
  five_reports();
  RunResult r = mail({"#P00003", "-m", "jim", "x@example.org"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "Now mailing #P00003-TITLE\nx@example.org\nMailing to x@example.org\n"
                   "Mailing to jim - Sales desk\n");
  ASSERT_EQ(sent.runs(), 2);
  EXPECT_EQ(sent.args(1), "-i\n--\nx@example.org\n");
  EXPECT_EQ(sent.args(2), "-i\n--\njim\n");
  EXPECT_EQ(header(sent.message(1), "Subject"), "TITLE");
  EXPECT_EQ(header(sent.message(1), "To"), "x@example.org");
  EXPECT_EQ(sent.body(1), "\r\nthree\r\n");
  EXPECT_EQ(sent.body(2), sent.body(1));
  // Mailing leaves the report as it was.
  EXPECT_EQ(kor_test::read_file(report("#P00003"))[0], ' ');
}

// Every page goes, a long line whole, the codes of the stored lines
// turned into text.
TEST_F(BatchMail, TheWholeReportAsText) {
  std::string wide(700, 'w');
  dir.write("reports/#P00005", text_spool("\fone \x02\x01" "bold\n" + wide + "\n\fpage two\n", ' ',
                                          "LONG", "66,800"));
  RunResult r = mail({"#P00005", "-m", "x@example.org"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(sent.runs(), 1);
  EXPECT_EQ(sent.body(1), "\r\none bold\r\n" + wide + "\r\npage two\r\n");
}

// A user's host decides where the mail goes; the name typed finds the
// user whatever the host.
TEST_F(BatchMail, TheHostOfAUser) {
  five_reports();
  const struct { const char *host, *address; } cases[] = {
      {"@corp.example", "ann@corp.example"},
      {"ann.short@elsewhere.org", "ann.short@elsewhere.org"},
      {"mailhost", "ann"},
      {"", "ann"},
  };
  for (const auto& c : cases) {
    users(c.host);
    sent.clear();
    RunResult r = mail({"#P00003", "-m", "ann"});
    EXPECT_EQ(r.exit_code, 0) << c.host << r.err;
    EXPECT_EQ(r.err, "Now mailing #P00003-TITLE\nMailing to ann - Accounts\n") << c.host;
    ASSERT_EQ(sent.runs(), 1) << c.host;
    EXPECT_EQ(sent.args(1), std::string("-i\n--\n") + c.address + "\n") << c.host;
  }
}

// Words that name no user go as addresses; none of them is ever taken
// as an option by the mail program.
TEST_F(BatchMail, UnknownWordsAreAddresses) {
  five_reports();
  RunResult r = mail({"#P00003", "-m", "nobody", "-oQ/tmp/x"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "Now mailing #P00003-TITLE\nnobody -oQ/tmp/x\nMailing to nobody\n"
                   "Mailing to -oQ/tmp/x\n");
  ASSERT_EQ(sent.runs(), 2);
  EXPECT_EQ(sent.args(1), "-i\n--\nnobody\n");
  EXPECT_EQ(sent.args(2), "-i\n--\n-oQ/tmp/x\n");
}

// The recipients stop before a word that would take them to 50
// characters.
TEST_F(BatchMail, RecipientsWithinTheirField) {
  five_reports();
  std::string a(20, 'a'), b(20, 'b'), c(8, 'c');
  a += "@x.org";  // 26
  b += ".org";    // 24: 26 + 1 + 24 = 51, so b is left out
  RunResult r = mail({"#P00003", "-m", a, b, c});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "Now mailing #P00003-TITLE\n" + a + "\nMailing to " + a + "\n");
  EXPECT_EQ(sent.runs(), 1);
}

// -b -m: each batched report in a mail of its own, under its name and
// title.
TEST_F(BatchMail, BatchedReports) {
  five_reports();
  RunResult r = mail({"-b", "-m", "jim"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "Now mailing #P00004 - TITLE\nMailing to jim - Sales desk\n1 report mailed\n");
  ASSERT_EQ(sent.runs(), 1);
  EXPECT_EQ(sent.args(1), "-i\n--\njim\n");
  EXPECT_EQ(header(sent.message(1), "Subject"), "#P00004 - TITLE");
  EXPECT_EQ(sent.body(1), "\r\nfour\r\n");
}

// An XML report goes as the text of its rendering.
TEST_F(BatchMail, AnXmlReportAsItsText) {
  five_reports();
  RunResult r = mail({xml, "-m", "x@example.org"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(sent.runs(), 1) << r.err;
  EXPECT_EQ(header(sent.message(1), "Subject"), "Orders");
  std::string text = sent.body(1);
  EXPECT_NE(text.find("order line\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find('<'), std::string::npos) << text;
  // No rendering is left behind.
  for (auto& e : std::filesystem::directory_iterator(dir.file("work")))
    EXPECT_EQ(e.path().extension().string().rfind(".tmp", 0), std::string::npos) << e.path();
}

// A mail program that fails is said, and the run ends with -1.
TEST_F(BatchMail, AFailedSend) {
  five_reports();
  RunResult r = mail({"#P00003", "-m", "x@example.org"}, {{"SENDMAIL_STANDIN_EXIT", "75"}});
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_NE(r.err.find("Mailing to x@example.org\nError writing to 'bin/kormail' (errno="),
            std::string::npos)
      << r.err;
}

// Too few words, and a report name korprint does not take.
TEST_F(BatchMail, TheUsage) {
  five_reports();
  for (const names& args : {names{"-b", "-m"}, names{"#P00003", "-m"}, names{"a.txt", "-m", "jim"}}) {
    RunResult r = mail(args);
    EXPECT_EQ(r.exit_code, 254) << args[0];
    EXPECT_EQ(r.err.rfind("Usage: korprint\n", 0), 0u) << r.err;
  }
  EXPECT_EQ(sent.runs(), 0);
}

}  // namespace
