// Mail Reports from the report screens by key script: the dialog, the
// recipient field with its chooser and check, and what the sendmail
// stand-in received.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/base/install/user.h"
#include "tests/tools/report_manager/list_screens_fixture.h"
#include "tests/tools/report_manager/mail/sent_mail.h"

namespace {

class MailScreen : public ListScreens {
 protected:
  void SetUp() override {
    ListScreens::SetUp();
    own.write("lib/koruser", kor::login_name() + ":9::Test User:::a:::\n"
                             "jim:3::Jim Long:Sales desk::::::\n"
                             "ann:3::Ann Short:Accounts:::@corp.example:::\n");
    spool("#P00001", ' ', "Sales", 1, 1700000100);
    spool("#P00002", ' ', "Stock", 1, 1700000200);
  }
  RunResult keys(const std::string& script) {
    auto env = sent.env();
    env.push_back({"TZ", "UTC"});
    return screen_run({}, script, own.root(), env);
  }
  kor_test::TestInstall own;
  SentMail sent{dir.file("mail")};
};

// The keys that open Mail Reports from the list.
constexpr const char *kOpen = "text x\ntext m\n";
// Through the subject and the five text lines to Accept.
constexpr const char *kToAccept = "key enter\nkey enter\nkey enter\nkey enter\nkey enter\nkey enter\n"
                                  "key enter\n";

// The current report to an address and a user, with a line of text.
TEST_F(MailScreen, TheCurrentReport) {
  RunResult r = keys(std::string(kOpen) + "dump dumps\nline jim x@example.org\nkey enter\n"
                     "line hello\nkey enter\nkey enter\nkey enter\nkey enter\nkey enter\n"
                     "key esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  std::vector<std::string> rows = rows_of(dumps()[0], "Send a report(s) to a user(s)");
  ASSERT_GE(rows.size(), 6u) << dumps()[0];
  EXPECT_EQ(rows[1], "User Name(s):");
  EXPECT_EQ(rows[3], "Subject     : Sales");
  EXPECT_EQ(rows[5], "Text        :");
  EXPECT_HAS(r.err, "Now mailing #P00001 - Sales\nMailing to x@example.org\nMailing to jim - Sales desk\n");
  ASSERT_EQ(sent.runs(), 2) << r.err;
  EXPECT_EQ(sent.args(1), "-i\n--\nx@example.org\n");
  EXPECT_EQ(sent.args(2), "-i\n--\njim\n");
  EXPECT_HAS(sent.message(1), "\r\nSubject: Sales\r\n");
  EXPECT_EQ(sent.body(1), "\r\nhello\r\n\r\n\r\n\r\n\r\n\r\nline one\r\n");
}

// A user's name typed: the mail goes to the address the user's host
// makes of it.
TEST_F(MailScreen, AUserOfAnotherHost) {
  RunResult r = keys(std::string(kOpen) + "line ann\n" + kToAccept + "key esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_HAS(r.err, "Mailing to ann - Accounts\n");
  ASSERT_EQ(sent.runs(), 1) << r.err;
  EXPECT_EQ(sent.args(1), "-i\n--\nann@corp.example\n");
}

// Tagged reports go in one mail, in tag order, without a subject given.
TEST_F(MailScreen, TaggedReports) {
  dir.write("reports/#P00002", text_spool("\fsecond report\n", ' ', "Stock"));
  RunResult r = keys("key down\ntext t\nkey up\ntext t\n" + std::string(kOpen) +
                     "dump dumps\nline x@example.org\n" + kToAccept + "key esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  EXPECT_EQ(rows_of(dumps()[0], "Send a report(s) to a user(s)").at(3), "Subject     :");
  ASSERT_EQ(sent.runs(), 1) << r.err;
  EXPECT_EQ(sent.body(1), "\r\nsecond report\r\n\r\nline one\r\n");
}

// The field's text and the ticks in the chooser follow each other.
TEST_F(MailScreen, TheRecipientField) {
  // A known name and an address: jim is ticked, both words stay.
  RunResult r = keys(std::string(kOpen) + "line jim x@example.org\nkey up\nkey f2\ndump dumps\n"
                     "key esc\ndump dumps\nkey esc\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 2u) << r.err;
  std::vector<std::string> chooser = rows_of(dumps()[0], "KORVEL user names");
  ASSERT_GE(chooser.size(), 16u) << dumps()[0];
  // The names run down the first column; the current one's details below.
  EXPECT_EQ(chooser[2], "  ann");
  EXPECT_EQ(chooser[3], " *jim");
  EXPECT_EQ(chooser[4], "  root");
  EXPECT_EQ(chooser[13], " Description :   Accounts");
  EXPECT_EQ(chooser[14], " Host Machine:   @corp.example");
  EXPECT_EQ(chooser[15], " <RETURN> to select a user");
  EXPECT_EQ(rows_of(dumps()[1], "Send a report(s) to a user(s)").at(1),
            "User Name(s): x@example.org jim");
  EXPECT_EQ(sent.runs(), 0);

  // Blanks only are refused.
  r = keys(std::string(kOpen) + "line    \nkey enter\nkey esc\nkey esc\nkey esc\n");
  EXPECT_HAS(r.err, "User name field is mandatory");
  EXPECT_EQ(sent.runs(), 0);
}

// Type-ahead in the chooser: two letters in a row find the first name at
// or after them; after two seconds a letter starts again.
TEST_F(MailScreen, TypeAheadInTheChooser) {
  own.write("lib/koruser", kor::login_name() + ":9::Test User:::a:::\njim:3::J:::::::\n"
                           "jo:3::J:::::::\nann:3::A:::::::\n");
  RunResult r = keys(std::string(kOpen) + "key f2\ntext j\ntext o\ndump dumps\nclock 1\ntext r\n"
                     "dump dumps\nclock 2\ntext a\ndump dumps\nkey esc\nkey esc\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 3u) << r.err;
  auto current = [](const std::string& dump) {
    size_t at = dump.find(" 0x1000  ", dump.find(": KORVEL user names"));
    return at == std::string::npos ? "" : dump.substr(at + 9, dump.find(' ', at + 9) - at - 9);
  };
  EXPECT_EQ(current(dumps()[0]), "jo");
  // Within two seconds the prefix is "jor": the first name at or after it.
  EXPECT_EQ(current(dumps()[1]), "root");
  EXPECT_EQ(current(dumps()[2]), "ann");
}

// More users than a page holds: the marker at the right of row 0 says
// where the other pages lie.
TEST_F(MailScreen, PagesOfUsers) {
  std::string users = kor::login_name() + ":9::Test User:::a:::\n";
  for (int i = 1; i <= 24; ++i) users += "u" + std::to_string(100 + i) + ":3::U:::::::\n";
  own.write("lib/koruser", users);
  RunResult r = keys(std::string(kOpen) + "key f2\ndump dumps\nkey right\nkey right\ndump dumps\n"
                     "key esc\nkey esc\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 2u) << r.err;
  std::vector<std::string> first = rows_of(dumps()[0], "KORVEL user names"),
                           second = rows_of(dumps()[1], "KORVEL user names");
  ASSERT_GE(first.size(), 12u) << dumps()[0];
  ASSERT_GE(second.size(), 12u) << dumps()[1];
  EXPECT_EQ(first[0], std::string(41, ' ') + "   more ->");
  EXPECT_EQ(first[2], "  root                     u110");
  EXPECT_EQ(second[0], std::string(44, ' ') + "<- more");
  EXPECT_EQ(second[2], "  u120");
}

// Twelve users of eight letters ticked: the field takes what fits and
// ends in "...", and the mail still goes to all twelve.
TEST_F(MailScreen, MoreUsersThanTheFieldShows) {
  std::string users = kor::login_name() + ":9::Test User:::a:::\n";
  for (int i = 1; i <= 12; ++i)
    users += "user" + std::to_string(1000 + i) + ":3::U:Desk " + std::to_string(i) + "::::::\n";
  own.write("lib/koruser", users);
  std::string ticks;
  for (int i = 0; i < 12; ++i) ticks += "key enter\n";
  RunResult r = keys(std::string(kOpen) + "key f2\nkey down\n" + ticks + "key esc\ndump dumps\n" +
                     "key enter\n" + kToAccept + "key esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  EXPECT_EQ(rows_of(dumps()[0], "Send a report(s) to a user(s)").at(1),
            "User Name(s): user1001 user1002 user1003 user1004 user1005...");
  ASSERT_EQ(sent.runs(), 12) << r.err;
  EXPECT_EQ(sent.args(12), "-i\n--\nuser1012\n");
  EXPECT_HAS(r.err, "Mailing to user1012 - Desk 12\n");
  EXPECT_EQ(r.err.find("Mailing to user1005...\n"), std::string::npos) << r.err;
}

}  // namespace
