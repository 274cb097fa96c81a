// Mail through the sendmail stand-in: the message's lines and headers,
// copies, recipients, the outbox, attachments and converted reports,
// refused header texts; reading the inbox.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utime.h>

#include "runtime/base/install/install.h"
#include "runtime/base/os/mail.h"
#include "runtime/base/install/user.h"
#include "tests/support/install.h"

namespace {

namespace fs = std::filesystem;
using kor_test::read_file;

int n(const char *s) { return static_cast<int>(std::strlen(s)); }
int start(const char *subject) { return kor::mail_start(subject, 0); }
// A length of 0 takes the text up to its closing zero; any other length takes that many
// characters.
int line(const char *text) { return kor::mail_add_line(text, 0); }
int send(const char *to, bool discard = false, bool receipt = false) {
  return kor::mail_send(to, n(to), receipt, discard);
}
int attach(const std::string& path, const char *display, bool as_text, int conversion = 0,
           bool remove_after = false) {
  return kor::mail_attach(path.c_str(), 0, display, 0, as_text, conversion, remove_after);
}

// Counts the places where the text occurs. The search moves on by one character, so overlapping
// matches would count too.
size_t count(const std::string& s, const std::string& what) {
  size_t k = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++k;
  return k;
}

class Mail : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KORVEL", install.root().c_str(), 1);
    kor::reset_install_dirs();
    mkdir(dir.file("log").c_str(), 0700);
    setenv("KORSENDMAIL", (kor_test::build_bin() + "/sendmail-standin").c_str(), 1);
    setenv("SENDMAIL_STANDIN_LOG", dir.file("log").c_str(), 1);
    // One test sets this and TearDown leaves it, so it is cleared here.
    unsetenv("SENDMAIL_STANDIN_EXIT");
    unsetenv("REPORTDIR");
  }
  // The message being written and the open mailbox are process-wide and would otherwise reach the
  // next test.
  void TearDown() override {
    kor::mail_cancel();
    kor::mail_logoff();
    unsetenv("KORSENDMAIL");
    unsetenv("SENDMAIL_STANDIN_LOG");
    unsetenv("REPORTDIR");
  }
  // Runs are numbered from 1 within a test. A send that is refused starts no sendmail and so uses
  // no number.
  std::string args(int run) { return read_file(dir.file("log/" + std::to_string(run) + ".args")); }
  std::string msg(int run) { return read_file(dir.file("log/" + std::to_string(run) + ".msg")); }
  // The installation's korprint logs its arguments into korprint.args,
  // then converts with the report manager.
  void log_korprint() {
    // Without this, the write below would go through the link and overwrite the real program.
    unlink(install.path("bin/korprint").c_str());  // the link to the program itself
    install.write("bin/korprint", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" +
                                      dir.file("korprint.args") + "'\nexec '" +
                                      kor_test::build_bin() + "/korprint' \"$@\"\n");
    chmod(install.path("bin/korprint").c_str(), 0755);
  }
  bool ran(int run) { return fs::exists(dir.file("log/" + std::to_string(run) + ".args")); }

  kor_test::TestInstall install;  // the installation's root: bin/, lib/ and mail/
  kor_test::TempDir dir;
};

TEST_F(Mail, LinesLoseTrailingBlanksAndTheBodyGrowsInSteps) {
  EXPECT_EQ(line("x"), -1) << "no message";
  ASSERT_EQ(start("S  "), 0);
  EXPECT_EQ(kor::mail_current()->subject, "S");
  // The body starts with room for 300 bytes. The 400 bytes written below no longer fit, and the
  // capacity becomes 500.
  EXPECT_EQ(kor::mail_current()->body_capacity, 300u);
  // Blanks, tabs and line ends at the end of a line are all cut; the body then adds its own CR LF.
  EXPECT_EQ(kor::mail_add_line("abc   \t\r\n", 0), 0);
  // With a length of 3 only "def" is taken.
  EXPECT_EQ(kor::mail_add_line("defgh", 3), 0);
  EXPECT_EQ(kor::mail_current()->body, "abc\r\ndef\r\n");
  std::string long_line(388, 'x');  // 10 + 388 + 2 = 400 bytes
  EXPECT_EQ(line(long_line.c_str()), 0);
  EXPECT_EQ(kor::mail_current()->body.size(), 400u);
  EXPECT_EQ(kor::mail_current()->body_capacity, 500u);
}

TEST_F(Mail, ASendRunsSendmailWithTheMessage) {
  ASSERT_EQ(start("S"), 0);
  line("abc   ");
  ASSERT_EQ(send("bob"), 0);
  // With -i a line holding a single dot does not end the message, and -- ends the options, so what
  // follows can only be a recipient.
  EXPECT_EQ(args(1), "-i\n--\nbob\n");
  std::string m = msg(1);
  // Finding the text at position 0 means that the message begins with it, which fixes the order of
  // the headers too.
  EXPECT_EQ(m.rfind("From: " + kor::login_name() + "\r\nTo: bob\r\nSubject: S\r\nDate: ", 0), 0u) << m;
  EXPECT_NE(m.find("\r\n\r\nabc\r\n"), std::string::npos) << m;
  EXPECT_EQ(m.find("Disposition-Notification-To"), std::string::npos);

  // The kept message goes again as a copy, with a receipt asked for.
  ASSERT_EQ(send("carol", true, true), 0);
  // The first successful send marked the message as sent, so this recipient is named under Cc and
  // there is no To line.
  EXPECT_NE(msg(2).find("\r\nCc: carol\r\n"), std::string::npos);
  EXPECT_EQ(msg(2).find("\r\nTo:"), std::string::npos);
  EXPECT_NE(msg(2).find("Disposition-Notification-To: " + kor::login_name()), std::string::npos);
  EXPECT_EQ(kor::mail_current(), nullptr) << "discarded after the send";
  EXPECT_EQ(send("bob"), -1) << "no message";
}

TEST_F(Mail, Recipients) {
  start("S");
  // A blank recipient sends the message to the user's own login name.
  ASSERT_EQ(send("  "), 0);
  EXPECT_EQ(args(1), "-i\n--\n" + kor::login_name() + "\n");
  // The recipient begins with a dash but comes after --, so sendmail does not read it as an
  // option.
  ASSERT_EQ(send("-oQ/tmp"), 0);
  EXPECT_EQ(args(2), "-i\n--\n-oQ/tmp\n");
  // 254 characters are the longest recipient accepted; 255 are refused before sendmail is started.
  std::string longest(254, 'a'), too_long(255, 'a');
  EXPECT_EQ(send(longest.c_str()), 0);
  // The discard flag holds even when the send fails.
  EXPECT_EQ(send(too_long.c_str(), true), -1);
  // Three sends went out, so a fourth run would be this refused one.
  EXPECT_FALSE(ran(4));
  EXPECT_EQ(kor::mail_current(), nullptr) << "discarded with the flag";
}

// A line break inside a subject, recipient or display name could start a header of its own, so
// such a text is refused whole and not cleaned up. Only controls at the end are cut.
TEST_F(Mail, ControlsInHeaderTextsSendNothing) {
  dir.write("f.bin", "data");
  EXPECT_EQ(start("Hi\r\nBcc: eve"), -1);
  // The refused start left no message behind to send.
  EXPECT_EQ(send("bob"), -1);
  ASSERT_EQ(start("Hi"), 0);
  EXPECT_EQ(send("bob\nBcc: eve"), -1);
  EXPECT_EQ(send("bob\r"), 0) << "trailing controls are cut";
  EXPECT_EQ(attach(dir.file("f.bin"), "a\rb", false), -1);
  EXPECT_TRUE(kor::mail_current()->attachments.empty());
  // Only the send to "bob\r" ran.
  EXPECT_FALSE(ran(2));
}

// Two failures with different results. A sendmail that runs and exits with 1 fails the send; a
// sendmail that cannot be found puts the message into the outbox, and the send counts as done.
TEST_F(Mail, FailuresOfSendmailAndTheOutbox) {
  start("S");
  setenv("SENDMAIL_STANDIN_EXIT", "1", 1);
  EXPECT_EQ(send("bob"), -1);
  EXPECT_TRUE(ran(1));
  EXPECT_FALSE(kor::mail_current()->sent);

  setenv("KORSENDMAIL", dir.file("no-such-sendmail").c_str(), 1);
  ASSERT_EQ(send("bob"), 0);
  std::string box = install.path("mail/outbox/");
  std::vector<fs::path> queued;
  for (auto& e : fs::directory_iterator(box + "new")) queued.push_back(e.path());
  ASSERT_EQ(queued.size(), 1u);
  // The finished message is in new, and no partial file stays behind in tmp.
  EXPECT_TRUE(fs::is_empty(box + "tmp"));
  struct stat st;
  ASSERT_EQ(stat(queued[0].c_str(), &st), 0);
  // Only the owner may read or write a queued message.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Still To and not Cc: the failed send before did not mark the message as sent.
  EXPECT_NE(read_file(queued[0]).find("\r\nTo: bob\r\n"), std::string::npos);
}

// Eleven files are attached as they are, and notes.csv as text. Only .txt files are merged into
// the body, so notes.csv still goes out as an attachment.
TEST_F(Mail, AttachmentsAllArrive) {
  start("files");
  line("see attached");
  for (int i = 1; i <= 11; ++i) dir.write("f" + std::to_string(i) + ".dat", "content " + std::to_string(i));
  for (int i = 1; i <= 11; ++i)
    ASSERT_EQ(attach(dir.file("f" + std::to_string(i) + ".dat"), i == 1 ? "First \"one\".dat" : "",
                     false), 0);
  dir.write("notes.csv", "a,b\n");
  ASSERT_EQ(attach(dir.file("notes.csv"), "notes.csv", true), 0) << "a text file that is not .txt";
  EXPECT_EQ(attach(dir.file("missing.dat"), "", false), -1);
  // notes.csv was given as text and is kept in the other list, so this one holds just the eleven
  // .dat files. The sent message has 12 attachments all the same.
  EXPECT_EQ(kor::mail_current()->attachments.size(), 11u) << "the failed one was not added";
  ASSERT_EQ(send("bob"), 0);
  std::string m = msg(1);
  EXPECT_EQ(count(m, "Content-Disposition: attachment;"), 12u);
  // Quotes in a display name are escaped inside the quoted file name. An empty display name takes
  // the name of the file, as with f11.dat.
  EXPECT_NE(m.find("filename=\"First \\\"one\\\".dat\""), std::string::npos);
  EXPECT_NE(m.find("filename=\"f11.dat\""), std::string::npos);
  EXPECT_NE(m.find("filename=\"notes.csv\""), std::string::npos);
  // The last of the eleven is looked for by content, so a loss after the first few would show.
  EXPECT_NE(m.find("Y29udGVudCAxMQ==\r\n"), std::string::npos) << "base64 of content 11";
  EXPECT_NE(m.find("\r\n\r\nsee attached\r\n"), std::string::npos);
}

TEST_F(Mail, TextFilesAndReportsAreMergedIntoTheBody) {
  log_korprint();
  dir.write("reports/#P12345", " Title\n0,80\n0000000001\n\n" + std::string(80, ' ') +
                                   "\n\fTotal \x85.\n");
  // A name such as #P12345 without a directory is looked up here.
  setenv("REPORTDIR", dir.file("reports").c_str(), 1);
  dir.write("plain.txt", "first\r\nsecond   \n");

  start("report");
  EXPECT_EQ(attach("#P99999", "", true), -1) << "no such report";
  ASSERT_EQ(attach(dir.file("plain.txt"), "", true), 0);
  ASSERT_EQ(attach("#P12345", "Sales", true, 0, false), 0);
  // The path is copied because it is needed after the send, when the conversion is deleted.
  std::string temp = kor::mail_current()->text_files.back().path;
  EXPECT_EQ(temp.substr(temp.size() - 4), ".txt");
  // The display name given was "Sales"; the converted report gets the ending .txt.
  EXPECT_EQ(kor::mail_current()->text_files.back().display_name, "Sales.txt");
  EXPECT_EQ(read_file(dir.file("korprint.args")),
            "-t\n-q\n" + dir.file("reports") + "/#P12345\n" + temp + "\n");
  ASSERT_EQ(send("bob"), 0);
  // The text files follow each other in the order they were attached, with trailing blanks cut
  // from each line.
  EXPECT_NE(msg(1).find("\r\n\r\nfirst\r\nsecond\r\nTotal .....\r\n"), std::string::npos) << msg(1);
  EXPECT_FALSE(fs::exists(temp)) << "the conversion is gone after the send";
  EXPECT_TRUE(fs::exists(dir.file("plain.txt")));
  EXPECT_TRUE(fs::exists(dir.file("reports/#P12345")));

  // An unreadable report converts to nothing: -1, and the report is kept.
  dir.write("reports/#P2", "not a spool");
  start("again");
  // The last argument asks for the report to be removed, but that happens only after a conversion
  // that worked.
  EXPECT_EQ(attach("#P2", "", true, 2, true), -1);
  EXPECT_TRUE(fs::exists(dir.file("reports/#P2")));
  ASSERT_EQ(send("bob"), 0);
  // The failed attachment left nothing in the message, so it goes out as plain text without parts.
  EXPECT_EQ(msg(2).find("multipart"), std::string::npos) << "the next send is unaffected";
}

TEST_F(Mail, AnXmlReportGoesAsHtmlAndIsRemovedWithItsStyleSheet) {
  log_korprint();
  dir.write("00012.xml", "<?xml version=\"1.0\"?>\r\n<report>\r\n<report_info>\r\n</report_info>\r\n"
                         "<page_detail>\r\n<line><text>x &lt; y</text></line>\r\n</page_detail>\r\n"
                         "</report>\r\n");
  dir.write("00012.xsl",
            "<?xml version=\"1.0\"?>\n"
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
            "<xsl:output method=\"html\"/>\n"
            "<xsl:template match=\"/report\"><html><body><pre>"
            "<xsl:apply-templates select=\"page_detail/line\"/></pre></body></html></xsl:template>\n"
            "<xsl:template match=\"line\"><xsl:value-of select=\".\"/>"
            "<xsl:text>&#10;</xsl:text></xsl:template>\n"
            "</xsl:stylesheet>\n");
  // Conversion 1 turns the report into HTML, which shows as -h among korprint's arguments.
  start("html");
  ASSERT_EQ(attach(dir.file("00012.xml"), "", false, 1, true), 0);
  const kor::mail_file& f = kor::mail_current()->attachments.back();
  // The display name keeps the directory here; the header of the sent message carries only
  // 00012.html.
  EXPECT_EQ(f.display_name, dir.file("00012.html"));
  EXPECT_EQ(read_file(dir.file("korprint.args")),
            "-t\n-h\n-q\n" + dir.file("00012.xml") + "\n" + f.path + "\n");
  // The style sheet is found by the report's own name, 00012.xsl beside 00012.xml.
  EXPECT_EQ(read_file(f.path), "<html><body><pre>x &lt; y\n</pre></body></html>\n")
      << "the report through its style sheet";
  // Report and style sheet are removed as soon as the conversion exists, before any send.
  EXPECT_FALSE(fs::exists(dir.file("00012.xml")));
  EXPECT_FALSE(fs::exists(dir.file("00012.xsl")));
  // The send below discards the message, and f refers into it, so the path is copied first.
  std::string temp = f.path;
  ASSERT_EQ(send("bob", true), 0);
  EXPECT_NE(msg(1).find("Content-Type: text/html; name=\"00012.html\""), std::string::npos);
  EXPECT_FALSE(fs::exists(temp)) << "removed with the discarded message";
}

// A called program gets a clean slate while the caller's message is held outside. The swap hands
// back the message that was current and takes over the one passed in, so neither is lost or
// copied.
TEST_F(Mail, ASwappedMessageComesBack) {
  start("caller");
  line("one");
  auto saved = kor::mail_swap(nullptr);
  EXPECT_EQ(kor::mail_current(), nullptr);
  start("called");
  auto called = kor::mail_swap(std::move(saved));
  EXPECT_EQ(called->subject, "called");
  EXPECT_EQ(kor::mail_current()->subject, "caller");
  EXPECT_EQ(kor::mail_current()->body, "one\r\n");
}

TEST_F(Mail, ReadingTheInbox) {
  std::string inbox = install.path("mail/" + kor::login_name() + "/new/");
  // Only the user's own login name opens an inbox, and a refused logon creates no directory.
  EXPECT_EQ(kor::mail_logon("someone-else", 0, "secret", 0), -1);
  EXPECT_FALSE(fs::exists(inbox));
  EXPECT_EQ(kor::mail_read(), -1) << "no inbox";
  install.write("mail/" + kor::login_name() + "/new/b", "Subject: Newer\r\n\r\nlater\r\n");
  // A message in two parts, the first in base64 for "hello world".
  install.write("mail/" + kor::login_name() + "/new/a",
                "From: x\r\nSubject: Older  \r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
                "--B\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                "aGVsbG8gd29ybGQ=\r\n--B\r\nContent-Type: text/plain\r\n\r\nsecond part\r\n--B--\r\n");
  struct utimbuf older {1000, 1000};
  // The file gets a time in 1970, so it is the older of the two and is read first, although it was
  // written last.
  utime((inbox + "a").c_str(), &older);

  ASSERT_EQ(kor::mail_logon(kor::login_name().c_str(), 0, "secret", 0), 0);
  // Before the first read there is no subject, and the message counts as being at its end.
  EXPECT_EQ(kor::mail_subject(), nullptr);
  EXPECT_EQ(kor::mail_at_end(), 1);
  ASSERT_EQ(kor::mail_read(), 0);
  EXPECT_STREQ(kor::mail_subject(), "Older");
  EXPECT_EQ(kor::mail_at_end(), 0);
  EXPECT_STREQ(kor::mail_read_line(), "hello world");
  EXPECT_STREQ(kor::mail_read_line(), "");
  // The end comes without "second part" showing up: only the first text part is read.
  EXPECT_EQ(kor::mail_at_end(), 1);
  // A message that was read is no longer in new, so the next read moves on to the other one.
  EXPECT_FALSE(fs::exists(inbox + "a"));
  ASSERT_EQ(kor::mail_read(), 0);
  EXPECT_STREQ(kor::mail_subject(), "Newer");
  EXPECT_STREQ(kor::mail_read_line(), "later");
  EXPECT_EQ(kor::mail_read(), -1) << "the inbox is empty";
}

}  // namespace
