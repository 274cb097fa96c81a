// korsql handing a SELECT's rows to its report runner, as users run it
// from an installation: the runner's argument vector (a recording
// stand-in in place of bin/korlst and bin/korrpt), the View or Spool
// question, the spool file, and a runner's failure passed on; then the
// listing viewed through the real korlst.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sql/reports/enquiry_fixture.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;

// Every name with a leading dot is skipped, which keeps the .keep files out of the lists. The
// order is readdir's, so sort before relying on a position.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// The two enquiries differ only in the last line: "format is rpt" sends the rows to korrpt, and
// without it they go to korlst.
const char *kListing = "select shop-no, shop-name, amount\nfrom shops\n";
const char *kReport = "select shop-no, shop-name, amount\nfrom shops\nformat is rpt\n";

// An application with two shops; the enquiry shop.enq; spool files in
// reports/, korsql's work files in tmp/.
class RunnerBase : public ::testing::Test {
 protected:
  // The .keep files are written first so that reports/ and tmp/ are there when a program is
  // pointed at them, and run.keys exists before KORVEL_KEYS names it.
  void SetUp() override {
    app.write("reports/.keep", "");
    app.write("tmp/.keep", "");
    app.write("run.keys", "");
    kor_test::RunOptions base;
    base.cwd = app.path();
    base.env = {{"KORVEL", install().root()},    {"TMPDIR", app.file("tmp")},
                {"REPORTDIR", app.file("reports")}, {"KORXMLREPORTS", "no"},
                {"KORVEL_HEADLESS", "1"},          {"KORVEL_KEYS", app.file("run.keys")}};
    // The options that come back replace o as a whole, so a derived fixture may add its own
    // settings only after this method has run.
    o = kor_test::load_shops(install(), app, base, {{1, "North", "12.5"}, {2, "South", "7.25"}});
  }
  // Each fixture chooses its installation here. It is called from SetUp and not from a
  // constructor, where the derived class's version could not be reached yet.
  virtual const kor_test::TestInstall& install() const = 0;
  // Runs korsql on shop.enq after writing the enquiry and the key script anew, so nothing of an
  // earlier run's input carries over within a test.
  RunResult korsql(std::vector<std::string> words, const std::string& enquiry = kListing,
                   const std::string& keys = "",
                   std::vector<std::pair<std::string, std::string>> env = {}) {
    app.write("shop.enq", enquiry);
    app.write("run.keys", keys);
    kor_test::RunOptions run = o;
    // The additions go to a copy, so o stays as it was for the next run. They stand after the base
    // settings: a test that passes KORXMLREPORTS as "yes" relies on the later entry winning over
    // the "no" from SetUp.
    run.env.insert(run.env.end(), env.begin(), env.end());
    words.insert(words.begin(), install().path("bin/korsql"));
    return kor_test::run(words, run);
  }
  std::vector<std::string> spools() const { return entries(app.file("reports")); }
  // What korsql has left in its TMPDIR; the tests expect this to be empty after every kind of
  // ending.
  std::vector<std::string> work_files() const {
    std::vector<std::string> left;
    for (const std::string& n : entries(app.file("tmp")))
      if (n != ".keep") left.push_back(n);
    return left;
  }

  kor_test::TempDir app;
  kor_test::RunOptions o;
};

// bin/korlst and bin/korrpt record how they were started.
class RecordedRunner : public RunnerBase {
 protected:
  // The runners are replaced once per process and stay replaced, so fixtures that need the real
  // korlst must use another installation.
  static kor_test::TestInstall& recording() {
    static kor_test::TestInstall shared;
    static bool placed = false;
    if (!placed) {
      for (const char *runner : {"bin/korlst", "bin/korrpt"}) {
        // symlink fails if the name is already there, so the real program is removed first.
        unlink(shared.path(runner).c_str());
        EXPECT_EQ(symlink((kor_test::build_bin() + "/standin-recorder").c_str(),
                          shared.path(runner).c_str()),
                  0);
      }
      placed = true;
    }
    return shared;
  }
  const kor_test::TestInstall& install() const override { return recording(); }
  void SetUp() override {
    RunnerBase::SetUp();
    // This must follow the base SetUp, which assigns o afresh and would drop the entry.
    o.env.push_back({"RECORDER_LOG", app.file("runner.log")});
  }
  // Set by recorded() when an argument lies in the spool directory and otherwise left alone, so
  // clear it before each call.
  std::string spool_name;
  // The recorded argument vector, korsql's temporary names as <pre> and
  // <xtr>, a file in the spool directory as <spool> (its name kept).
  std::vector<std::string> recorded() {
    // Reads one word per line up to the first "--" or the end of the file, so only the first
    // recorded start is returned. Delete the log before a run to see that run.
    std::vector<std::string> argv;
    std::istringstream in(read_file(app.file("runner.log")));
    std::string tmp = app.file("tmp/"), reports = app.file("reports/");
    for (std::string word; std::getline(in, word) && word != "--";) {
      // The names differ from run to run, so <app>/tmp/SPab12 becomes <pre>. The length check asks
      // for at least one character after the prefix.
      if (word.rfind(tmp + "SP", 0) == 0 && word.size() > tmp.size() + 2) word = "<pre>";
      if (word.rfind(tmp + "SE", 0) == 0 && word.size() > tmp.size() + 2) word = "<xtr>";
      if (word.rfind(reports, 0) == 0) {
        // Only the part after reports/ is kept, in the form in which spools() lists it.
        spool_name = word.substr(reports.size());
        word = "<spool>";
      }
      argv.push_back(word);
    }
    return argv;
  }
};

TEST_F(RecordedRunner, CommandLines) {
  std::string lst = install().path("bin/korlst"), rpt = install().path("bin/korrpt");
  std::string enq = app.file("shop.enq");
  // argv begins with the runner's full path. A spool file comes last for -r, -b and -p; -s and -c
  // pass none; with -h or -H the given output file takes its place, followed by the format file if
  // there is one. A name given with -f replaces the enquiry's path.
  struct Case {
    std::vector<std::string> words;
    const char *enquiry;
    std::vector<std::string> argv;
  } cases[] = {
      {{"-s", "shop"}, kListing, {lst, "-f", enq, "<pre>", "<xtr>"}},
      {{"-r", "shop"}, kListing, {lst, "-f", enq, "<pre>", "<xtr>", "<spool>"}},
      {{"-b", "shop"}, kListing, {lst, "-b", "-f", enq, "<pre>", "<xtr>", "<spool>"}},
      {{"-p", "shop"}, kListing, {lst, "-f", enq, "<pre>", "<xtr>", "<spool>"}},
      {{"-h", "out.htm", "shop"}, kListing, {lst, "-b", "-h", "-f", enq, "<pre>", "<xtr>", "out.htm"}},
      {{"-h", "out.htm", "-f", "fmt.ini", "shop"},
       kListing,
       {lst, "-b", "-h", "-f", enq, "<pre>", "<xtr>", "out.htm", "fmt.ini"}},
      {{"-H", "out.htm", "shop"}, kListing, {lst, "-b", "-H", "-f", enq, "<pre>", "<xtr>", "out.htm"}},
      {{"-c", "shop"}, kListing, {lst, "-c", "-f", enq, "<pre>", "<xtr>"}},
      {{"-f", "/r/Takings", "-s", "shop"}, kListing, {lst, "-f", "/r/Takings", "<pre>", "<xtr>"}},
      {{"-b", "shop"}, kReport, {rpt, "-b", "-f", enq, "<pre>", "<xtr>", "<spool>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    // Without this recorded() could read the start from an earlier case, as it takes the first one
    // in the log.
    unlink(app.file("runner.log").c_str());
    // Old spool files are removed so that the directory holds just the one made by this case.
    for (const std::string& n : spools()) unlink(app.file("reports/" + n).c_str());
    RunResult r = korsql(c.words, c.enquiry);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    spool_name.clear();
    EXPECT_EQ(recorded(), c.argv);
    // the work files are gone at the end; the spool file named stays
    EXPECT_EQ(work_files(), std::vector<std::string>{});
    // The expected arguments also tell whether a spool file must exist. It has to be the one named
    // to the runner, and its name begins with "#P".
    if (c.argv.back() == "<spool>") {
      EXPECT_EQ(spools(), std::vector<std::string>{spool_name});
      EXPECT_EQ(spool_name.substr(0, 2), "#P");
    } else {
      EXPECT_EQ(spools(), std::vector<std::string>{});
    }
  }
}

// The extraction file handed over holds the rows: the recorder keeps a
// copy of it, which korlst prints.
TEST_F(RecordedRunner, TheExtractionFileIsWhole) {
  // Counting from 0, the arguments are korlst, -f, the enquiry, <pre> and <xtr>, so number 4 is
  // the extraction file. The copy is needed because korsql deletes the original when the run ends.
  RunResult r = korsql({"-s", "shop"}, kListing, "",
                       {{"RECORDER_COPY_ARG", "4"}, {"RECORDER_COPY_TO", app.file("copy.xtr")}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  kor_test::RunOptions plain = o;
  // The korlst of the build is used because the one in this installation is the recorder. The
  // enquiry itself stands where korsql passes the preprocessed file.
  r = kor_test::run({kor_test::build_bin() + "/korlst", "-b", "-f", "shop",
                     app.file("shop.enq"), app.file("copy.xtr"), app.file("copy.lst")},
                    plain);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string listing = read_file(app.file("copy.lst"));
  EXPECT_NE(listing.find("North"), std::string::npos) << listing;
  EXPECT_NE(listing.find("7.25"), std::string::npos) << listing;
}

TEST_F(RecordedRunner, ARunnerThatFails) {
  std::string lst = install().path("bin/korlst");
  struct Case {
    std::pair<std::string, std::string> how;
    std::string said;  // what korsql says after it started the runner
  } cases[] = {
      {{"RECORDER_EXIT", "1"}, ""},
      {{"RECORDER_EXIT", "3"}, ""},
      {{"RECORDER_SIGNAL", "9"}, "\nProgram '" + lst + "' aborted with signal 9"},
      {{"RECORDER_SIGNAL", "15"}, "\nProgram '" + lst + "' aborted with signal 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how.first + "=" + c.how.second);
    // c.how reaches the recorder through korsql's environment and decides whether it exits with a
    // code or dies by a signal.
    RunResult r = korsql({"-b", "shop"}, kListing, "", {c.how});
    // The runner's own code is not passed through: 1, 3 and both signals all end as 255.
    EXPECT_EQ(r.exit_code, 255);
    std::string started = "Spooling/Viewing report - " + app.file("reports/#P");
    // The spool file's number isn't known beforehand, so the line is found in two steps: the fixed
    // beginning up to "#P", then the " ..." after the name.
    std::size_t at = r.err.find(started);
    ASSERT_NE(at, std::string::npos) << r.err;
    at = r.err.find(" ...", at);
    ASSERT_NE(at, std::string::npos) << r.err;
    // The 4 skips " ...". What follows must be exactly c.said and a newline, so after a plain exit
    // code korsql adds no words, and a "Report Completed" would fail the test too.
    EXPECT_EQ(r.err.substr(at + 4), c.said + "\n") << r.err;
    EXPECT_EQ(spools(), std::vector<std::string>{}) << "the spool file is removed";
    EXPECT_EQ(work_files(), std::vector<std::string>{});
  }
}

// Spooling without -b ends with "Finished" and a wait, then the closing
// words and the wait at the end (-p: neither wait); viewing ends at once.  A dump after the
// answer is taken at the next wait, or when the screen is freed.
TEST_F(RecordedRunner, TheEndAfterViewAndSpool) {
  std::string dump = app.file("end.dump");
  // Enter answers the question with the preselected button, which is View only with -d and Spool
  // without it. -p asks nothing, so its script has only a dump; the plain run needs two more
  // Enters, for "Finished" and for the end.
  struct Case {
    std::vector<std::string> words;
    std::string keys;
    std::vector<std::string> shown, not_shown;
  } cases[] = {
      {{"-d", "shop"},
       "key enter\ndump " + dump + "\n",
       {"|Spooling/Viewing report ...\n"},
       {"Finished", "OK", "Report Completed"}},
      {{"-p", "shop"},
       "dump " + dump + "\n",
       {"|Finished\n", "|                           *** Report Completed ***\n"},
       {"OK"}},
      {{"shop"},
       "key enter\ndump " + dump + "\nkey enter\ndump " + dump + "\nkey enter\n",
       {"|Spooling/Viewing report - " + app.file("reports/#P"), "|Finished\n",
        "|                           *** Report Completed ***\n", "OK\n"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    // A dump left by the case before could satisfy the checks even if this run wrote none.
    unlink(dump.c_str());
    RunResult r = korsql(c.words, kListing, c.keys);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string shown = read_file(dump);
    for (const std::string& s : c.shown) EXPECT_NE(shown.find(s), std::string::npos) << s << shown;
    // These words belong to the other way of ending, so finding one means that a wait or message
    // appeared where it shouldn't.
    for (const std::string& s : c.not_shown) EXPECT_EQ(shown.find(s), std::string::npos) << s << shown;
  }
}

// The real korlst in the installation.
class ViewOrSpool : public RunnerBase {
 protected:
  // Kept apart from recording(), whose runners have been replaced. It is shared by the tests of
  // this fixture, so they must leave it unchanged.
  const kor_test::TestInstall& install() const override {
    static kor_test::TestInstall shared;
    return shared;
  }
};

TEST_F(ViewOrSpool, TheQuestionAndEscape) {
  std::string dump = app.file("q.dump");
  // The two buttons are centred as a pair in 30 columns. "View only" and "Spool" take 9 + 1 + 5 =
  // 15, so they start at 7 and 17; with "Spool+View" it is 20, which gives 5 and 15. The button
  // line shows row, column, height and width in that order.
  struct Case {
    std::string xml;
    std::vector<std::string> words;
    std::string buttons;
    std::string current;  // the preselected button's dump line
  } cases[] = {
      {"no", {"shop"}, "|       View only Spool\n", "- button 2 1 17 1 5 0x5000 &Spool\n"},
      {"yes", {"shop"}, "|     View only Spool+View\n", "- button 2 1 15 1 10 0x5000 &Spool+View\n"},
      {"no", {"-d", "shop"}, "|       View only Spool\n", "- button 1 1 7 1 9 0x5000 &View only\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml + testing::PrintToString(c.words));
    unlink(dump.c_str());
    // Escape declines the question. That is no error: the exit code is 0, no runner message
    // appears, and neither spool nor work files remain.
    RunResult r = korsql(c.words, kListing, "dump " + dump + "\nkey esc\n", {{"KORXMLREPORTS", c.xml}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string shown = read_file(dump);
    EXPECT_NE(shown.find("=== window 3x30 at 10,25: View or Spool? \n|\n" + c.buttons + "|\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find(c.current), std::string::npos) << shown;
    EXPECT_EQ(r.err.find("Report Completed"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Spooling"), std::string::npos) << r.err;
    EXPECT_EQ(spools(), std::vector<std::string>{});
    EXPECT_EQ(work_files(), std::vector<std::string>{});
  }
}

// View: korlst shows the listing in its report window (it takes the
// same key script: the dump at its first wait, then Enter ends it).
TEST_F(ViewOrSpool, ViewShowsTheListing) {
  std::string dump = app.file("v.dump");
  // The script is used twice. In korsql it dumps the question and Enter picks View only,
  // preselected by -d; korlst then starts it again from the top.
  RunResult r = korsql({"-d", "shop"}, kListing, "dump " + dump + "\nkey enter\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string shown = read_file(dump);
  std::string window = "=== window 23x132 at 0,0 flags 0x8: KORVEL SQL/LST - shop.enq\n";
  // The listing's window is searched for by its title because korsql's question is dumped to the
  // same file.
  std::size_t at = shown.find(window);
  ASSERT_NE(at, std::string::npos) << shown;
  // The heading shop-no is broken at its hyphen over two rows while shop-name stays whole, and
  // 12.5 is shown with two decimals as 12.50.
  std::string expected =
      window +
      "|                                                     KORVEL SQL/LST - shop.enq"
      "                                            Page    1\n"
      "|                          shop                            shop-name"
      "                              amount\n"
      "|                           no\n"
      "|\n"
      "|                             1                           North"
      "                                      12.50\n"
      "|                             2                           South"
      "                                       7.25\n";
  // Only as much as expected holds is compared, so the rest of the window doesn't matter.
  EXPECT_EQ(shown.substr(at, expected.size()), expected);
  EXPECT_EQ(spools(), std::vector<std::string>{});
  EXPECT_EQ(work_files(), std::vector<std::string>{});
}

// Spool: the numbered spool file holds korlst's listing; with XML
// reports it is an XML report that xmllint accepts.
TEST_F(ViewOrSpool, SpoolHoldsTheListing) {
  // No keys are given because -b asks no question and doesn't wait.
  RunResult r = korsql({"-b", "shop"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> made = spools();
  // made[0] is used below, so the test must stop if no file was made.
  ASSERT_EQ(made.size(), 1u);
  std::string spool = read_file(app.file("reports/" + made[0]));
  EXPECT_NE(spool.find("North"), std::string::npos) << spool;
  EXPECT_NE(spool.find("12.50"), std::string::npos) << spool;
  EXPECT_NE(r.err.find("*** Report Completed ***"), std::string::npos) << r.err;

  // The first spool file is removed so that the count of two below covers the XML run alone.
  unlink(app.file("reports/" + made[0]).c_str());
  r = korsql({"-b", "shop"}, kListing, "", {{"KORXMLREPORTS", "yes"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  made = spools();
  // readdir gives no fixed order. After sorting, the report comes before its style sheet, which
  // made[0] relies on.
  std::sort(made.begin(), made.end());
  ASSERT_EQ(made.size(), 2u) << testing::PrintToString(made);  // the report and its style sheet
  std::string xml = app.file("reports/" + made[0]);
  // The row must keep its leading and inner blanks inside the text element, since they line up the
  // columns.
  EXPECT_NE(read_file(xml).find("<line><text>                             1                           North"), std::string::npos) << read_file(xml);
  // With --noout xmllint only parses the file and reports through its exit code, so 0 means the
  // XML is well formed.
  RunResult lint = kor_test::run({"/usr/bin/xmllint", "--noout", xml});
  EXPECT_EQ(lint.exit_code, 0) << lint.err;
}

// A runner missing from the installation.
TEST(RunnerMissing, CantExecute) {
  // An installation of its own, since a program is removed from it.
  kor_test::TestInstall inst;
  // korrpt is the one to remove because the enquiry below is kReport; a plain listing would start
  // korlst and never notice.
  unlink(inst.path("bin/korrpt").c_str());
  kor_test::TempDir app;
  kor_test::RunOptions base;
  base.cwd = app.path();
  // /dev/null serves as an empty key script.
  base.env = {{"KORVEL", inst.root()}, {"TMPDIR", app.path()}, {"KORVEL_HEADLESS", "1"},
              {"KORVEL_KEYS", "/dev/null"}};
  kor_test::RunOptions o = kor_test::load_shops(inst, app, base, {{1, "North", "12.5"}});
  app.write("shop.enq", kReport);
  RunResult r = kor_test::run({inst.path("bin/korsql"), "-s", "shop"}, o);
  EXPECT_EQ(r.exit_code, 255);
  // The message names both korsql and the runner by full path. Only its beginning is checked, so a
  // reason given after it may vary.
  EXPECT_NE(r.err.find("\n" + inst.path("bin/korsql") + ": can't execute " + inst.path("bin/korrpt")),
            std::string::npos)
      << r.err;
}

}  // namespace
