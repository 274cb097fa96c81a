// korprobe dir, mail and dde: what a user trying the services sees.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::read_file;

TEST(OsProbe, DirectoryScan) {
  kor_test::TempDir d;
  for (const char *f : {"a.txt", "b.txt", ".h.txt", "c.spl"}) d.write(f, "");
  auto r = kor_test::run({"korprobe", "dir", d.path(), "\\.txt$"});
  EXPECT_EQ(r.exit_code, 0);
  // The end of the scan is printed twice. The hidden .h.txt is left out although it matches the
  // pattern.
  EXPECT_EQ(r.out, "a.txt\nb.txt\nnone\nnone\n");
  r = kor_test::run({"korprobe", "dir", d.path(), ""});
  EXPECT_EQ(r.out, ".\n..\na.txt\nb.txt\nc.spl\nnone\nnone\n");
  r = kor_test::run({"korprobe", "dir", d.file("missing")});
  EXPECT_EQ(r.exit_code, 1);
  // A directory that cannot be opened prints the call's -1 and fails the command.
  EXPECT_EQ(r.out, "-1\n");
}

TEST(OsProbe, MailGoesToSendmail) {
  kor_test::TempDir d;
  mkdir(d.file("log").c_str(), 0700);
  kor_test::RunOptions o;
  // The settings go to the child's environment only, so this test process keeps its own.
  o.env = {{"KORVEL", d.path() + "/"},
           {"KORSENDMAIL", kor_test::build_bin() + "/sendmail-standin"},
           {"SENDMAIL_STANDIN_LOG", d.file("log")}};
  auto r = kor_test::run({"korprobe", "mail", "send", "bob", "S", "abc   ", "def"}, o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "send: 0\n");
  EXPECT_EQ(read_file(d.file("log/1.args")), "-i\n--\nbob\n");
  EXPECT_NE(read_file(d.file("log/1.msg")).find("Subject: S\r\n"), std::string::npos);
  EXPECT_NE(read_file(d.file("log/1.msg")).find("\r\n\r\nabc\r\ndef\r\n"), std::string::npos);
  r = kor_test::run({"korprobe", "mail", "read"}, o);
  // The fresh installation root holds no inbox, so the probe reads nothing and says so.
  EXPECT_EQ(r.out, "0 read\n");
}

TEST(OsProbe, DdeWithoutAService) {
  kor_test::TempDir d;
  kor_test::RunOptions o;
  o.env = {{"KORDDEDIR", d.path()}};
  // The directory must be closed to others, so that the missing service is the only thing left to
  // fail.
  chmod(d.path().c_str(), 0700);
  auto r = kor_test::run({"korprobe", "dde", "Excel", "Sheet1", "request", "R1C1"}, o);
  EXPECT_EQ(r.exit_code, 1);
  // After a failed initiate the probe prints the error and stops; the request is not tried.
  EXPECT_EQ(r.out, "initiate: 0\nlast error: 0x400A\n");
}

}  // namespace
