// korr_pnt as a user runs it, headless, from the test installation: its
// one argument, the environment and the source's access, the read of an
// enquiry or a program with what it reports, the error limit, and the
// interrupt while it waits.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;

// Starts the installed program as a child process and judges it from outside, by its exit code,
// its standard error and, where a source must survive, the file's bytes afterwards. KorrPntRun
// gives each test a source directory and a separate temporary directory, and its run() passes key
// script lines as standard input. Usage and SourceRead send a table of cases through one test body
// each. KORVEL has to end with a slash, because the program's path is made by plain joining.
std::string installation() {
  const char *k = std::getenv("KORVEL");
  return k ? k : "";
}
std::string painter() { return installation() + "bin/korr_pnt"; }

// Tests that expect no message box search standard error for this prefix and must not find it.
const char *kBoxTitle = "KORVEL Report Painter: ";

class KorrPntRun : public ::testing::Test {
 protected:
  RunResult run(std::vector<std::string> args, const std::string& keys = "",
                std::vector<std::pair<std::string, std::string>> env = {}) {
    kor_test::RunOptions o;
    o.cwd = dir.path();
    o.input = keys;
    // TMPDIR lies in the fixture so that files_left() sees a work file forgotten there.
    o.env = {{"KORVEL_HEADLESS", "1"}, {"TMPDIR", tmp.path()}, {"KORUSRDICT", ""}};
    for (auto& e : env) o.env.push_back(e);
    args.insert(args.begin(), painter());
    return kor_test::run(args, o);
  }
  // Every file of the source directory and the temporary directory.
  std::vector<std::string> files_left() {
    std::vector<std::string> out;
    for (const std::string& d : {dir.path(), tmp.path()}) {
      // With -A, names that begin with a dot are listed too. Comparing two results shows a file
      // added or removed in either directory, but not one whose content changed.
      RunResult r = kor_test::run({"/bin/ls", "-A", d});
      out.push_back(r.out);
    }
    return out;
  }
  kor_test::TempDir dir, tmp;
};

// A command line that must be refused, without the program's own name.
struct BadArgs {
  std::vector<std::string> args;
};

class Usage : public KorrPntRun, public ::testing::WithParamInterface<BadArgs> {};

TEST_P(Usage, ShowsTheUsageTextAndEnds255) {
  // These sources exist and hold a valid enquiry, so x.txt and a are refused for their names and
  // not for being missing or unreadable. The name a is refused although a.enq lies beside it.
  dir.write("x.txt", "select a from x format is rpt\n");
  dir.write("a.enq", "select a from x format is rpt\n");
  dir.write("a", "select a from x format is rpt\n");
  RunResult r = run(GetParam().args);
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("Usage: " + painter() + " file[.enq] [.spl]"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir.file("x.txt")), "select a from x format is rpt\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, Usage,
                         ::testing::Values(BadArgs{{}}, BadArgs{{"a.enq", "b.enq"}},
                                           BadArgs{{"x.txt"}}, BadArgs{{"a"}}));

TEST_F(KorrPntRun, WithoutADictionaryItEnds255) {
  dir.write("a.enq", "select a from x format is rpt\n");
  // KORDICT is set but empty here, and the message still says it is not set: an empty value counts
  // as none.
  RunResult r = run({"a.enq"}, "", {{"KORDICT", ""}, {"KORUSRDICT", ""}});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("KORDICT environment not set"), std::string::npos) << r.err;
}

// A missing source, and one the account may not read and write (root
// may do both, so a root test runs the painter as nobody).
TEST_F(KorrPntRun, ASourceWithoutReadAndWriteIsRefused) {
  RunResult missing = run({"missing.enq"});
  EXPECT_EQ(missing.exit_code, 255);
  EXPECT_NE(missing.err.find("Read/Write permission denied on file"), std::string::npos)
      << missing.err;
  bool root = geteuid() == 0;
  // Each mode must deny reading, writing or both. Run as nobody on root's file, 0644 allows
  // reading alone and 0600 nothing; for the owner, 0400 lacks writing, 0200 lacks reading and 0
  // lacks both.
  std::vector<mode_t> modes = root ? std::vector<mode_t>{0644, 0600}
                                   : std::vector<mode_t>{0400, 0200, 0};
  for (mode_t mode : modes) {
    // A fresh installation for each mode, since the root branch adds an account to its user file
    // and changes the mode of its directory.
    kor_test::TestInstall inst;
    dir.write("a.enq", "select a from x format is rpt\n");
    chmod(dir.file("a.enq").c_str(), mode);
    std::vector<std::string> args = {inst.path("bin/korr_pnt"), "a.enq"};
    if (root) {
      // The skip ends the test here; the checks on the missing source have run by then.
      if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "running as root without setpriv";
      // The directories are opened to other accounts so that the refusal comes from the source's
      // own mode and not from a directory nobody cannot enter.
      for (const std::string& d : {inst.root(), dir.path(), tmp.path()}) chmod(d.c_str(), 0755);
      inst.write("lib/koruser", read_file(inst.path("lib/koruser")) + "nobody:9::Nobody:::a:::\n");
      // Put in front of the painter's path, setpriv starts it with both ids at 65534 and without
      // supplementary groups, so none of root's group rights remain.
      args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                 "--clear-groups"});
    }
    kor_test::RunOptions o;
    o.cwd = dir.path();
    o.env = {{"KORVEL_HEADLESS", "1"}, {"TMPDIR", tmp.path()}, {"KORVEL", inst.root()}};
    RunResult r = kor_test::run(args, o);
    EXPECT_EQ(r.exit_code, 255) << mode << r.err;
    EXPECT_NE(r.err.find("Read/Write permission denied on file"), std::string::npos) << r.err;
    // Given back to the owner first: with 0200 or 0 the test could not read the file, and with
    // 0400 the next round could not write it.
    chmod(dir.file("a.enq").c_str(), 0600);
    EXPECT_EQ(read_file(dir.file("a.enq")), "select a from x format is rpt\n");
  }
}

// A source and how its read has to go: keys answers the boxes that come up, code is the exit code.
struct ReadCase {
  const char *name;
  const char *source;
  const char *keys;
  int code;
  std::vector<const char *> shown;  // in this order on standard error
};

class SourceRead : public KorrPntRun, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SourceRead, ShowsWhatItFoundAndEnds) {
  const ReadCase& c = GetParam();
  dir.write(c.name, c.source);
  // Listed after the source is written, so that it appears in both lists and a difference means a
  // work file was left or the source was lost.
  std::vector<std::string> before = files_left();
  RunResult r = run({c.name}, c.keys);
  EXPECT_EQ(r.exit_code, c.code) << r.err;
  // Each search starts one character past the last match, which enforces the order. A text that is
  // not found leaves the position alone, so the later ones are still looked for.
  std::size_t at = 0;
  for (const char *text : c.shown) {
    std::size_t found = r.err.find(text, at);
    EXPECT_NE(found, std::string::npos) << text << "\n" << r.err;
    if (found != std::string::npos) at = found + 1;
  }
  EXPECT_EQ(read_file(dir.file(c.name)), c.source);
  EXPECT_EQ(files_left(), before);
}

// An unknown order field is reported and the run still ends with 0, while a format other than RPT
// ends it with 255. In e.enq each bad value is listed with its own line. c.spl mixes line ends and
// holds a byte above 127, both of which must come back unchanged, and it needs no key.
INSTANTIATE_TEST_SUITE_P(
    Cases, SourceRead,
    ::testing::Values(
        ReadCase{"q.enq", "select a, b = c * 2 from x group by a order by z format is rpt\n",
                 "key enter\n", 0,
                 {"KORVEL Report Painter: Order by field 'z' not in SELECT list"}},
        ReadCase{"l.enq", "select a from x\nformat is lst\nheader\n", "key enter\n", 255,
                 {"KORVEL Report Painter: Format is not RPT"}},
        ReadCase{"e.enq",
                 "select a from x format is rpt\nwidth 3.5\ndefault font 16\n"
                 "define x occurs 0\nheader\n  print a\n",
                 "dump\nkey enter\n", 0,
                 {"KORVEL Report Painter: Warning: Errors found in code",
                  "|e.enq, line 2: ERROR  Numeric value invalid or out of range - '3.5'",
                  "|e.enq, line 3: ERROR  Numeric value invalid or out of range - '16'",
                  "|e.enq, line 4: ERROR  Invalid field occurrence - '0'",
                  "| Warning: Errors found in code"}},
        ReadCase{"c.spl", "screen one\ndisplay 'caf\xe9' @ 1,1\r\nmenu two\n", "", 0, {}}));

TEST_F(KorrPntRun, ASourceThatCannotBeOpenedEndsTheRun) {
  // A directory has a fitting name and passes the check for read and write access, so the run gets
  // as far as opening it; errno 21 is EISDIR on Linux.
  ASSERT_EQ(mkdir(dir.file("d.enq").c_str(), 0755), 0);
  RunResult r = run({"d.enq"});
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_NE(r.err.find("Can't open 'd.enq' (errno=21)"), std::string::npos) << r.err;
}

TEST_F(KorrPntRun, TheDemoReportReadsWithoutAMessage) {
  std::string text = read_file(kor_test::source_dir() + "/tools/demo/report.spl");
  dir.write("report.spl", text);
  RunResult r = run({"report.spl"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find(kBoxTitle), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir.file("report.spl")), text);
}

TEST_F(KorrPntRun, PastFortyErrorsTheReadIsAbandoned) {
  std::string text = "select a from x format is rpt\n";
  // Each width is a word instead of a number and gives an error of its own: 41 in all, one past
  // the limit.
  for (int i = 1; i <= 41; ++i) text += "width w" + std::to_string(i) + "\n";
  dir.write("many.enq", text);
  std::vector<std::string> before = files_left();
  RunResult r = run({"many.enq"});
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_NE(r.err.find("Error limit exceeded - aborting"), std::string::npos) << r.err;
  // The read is given up without a box, so the run needs no key to end.
  EXPECT_EQ(r.err.find(kBoxTitle), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir.file("many.enq")), text);
  EXPECT_EQ(files_left(), before);
}

TEST_F(KorrPntRun, AnInterruptAtTheFormatBoxEndsWith2) {
  dir.write("l.enq", "select a from x format is lst\n");
  kor_test::RunOptions o;
  o.cwd = dir.path();
  o.env = {{"KORVEL_HEADLESS", "1"}, {"TMPDIR", tmp.path()}};
  kor_test::LiveRun live({painter(), "l.enq"}, o);
  ASSERT_TRUE(live.started());
  // The signal waits until the box has been shown, so that it meets the program waiting for a key
  // and not still starting.
  std::string seen = live.read_until("Format is not RPT");
  EXPECT_NE(seen.find("Format is not RPT"), std::string::npos) << seen;
  int status = live.end_with(SIGINT);
  // The program must leave through its own exit; death by the signal itself would fail here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(read_file(dir.file("l.enq")), "select a from x format is lst\n");
}

}  // namespace
