// Handing an enquiry to the batch queue as users do it: the queue and
// time answered in korsql's window by key scripts, korbatch (the
// recording stand-in in the installation) started with the queue, the
// time and the enquiry, and the batch copy of an enquiry with INPUT
// values, read back byte for byte.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/sql/runner/korsql_env.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::RunOptions;
using kor_test::RunResult;

// Drives korsql with key scripts and checks what it hands to korbatch. In the fixture tests
// korbatch is a link to a recorder that writes its arguments to a log: korsql() writes the enquiry
// and the answers and runs the program, recorded() reads the log back, and copies() finds batch
// copies left in the directory. The installation and the application directory are shared by these
// tests, so logs and copies have to be cleared between runs. The last test uses an installation of
// its own and lets the real korbatch carry the job through.
const char *kDictionary =
    "field k N 6\nfield v A 10\nfield x N 4\n"
    "object t type I file \"t\"\n  record k v\n  key unique k\n"
    "object s type I file \"s\"\n  record x\n  key unique x\n";

// Leaves one record in t (k 1, v "one") and none in s, so an enquiry on t tests one record and a
// sub-query on s finds nothing.
const char *kLoad =
    "PROCEDURE main\n"
    "OPEN t CREATE TRUNCATE PERMANENT\nOPEN s CREATE TRUNCATE PERMANENT\n"
    "SET k = 1\nSET v = \"one\"\nINSERT t\n"
    "CLOSE t\nCLOSE s\n"
    "END-PROCEDURE\n";

// Enter at the queue, the hour and the minute: queue 0, no time.
const char *kQueueZero = "key enter\nkey enter\nkey enter\n";

// The enquiries run through this fixture only select, so the data loaded once serves all its
// tests. What changes from run to run is q.enq, answers.keys, the log and the copies.
class KorsqlBatch : public ::testing::Test {
 protected:
  // An installation whose korbatch records how it was started, with the
  // batch queue's lock file.
  static kor_test::TestInstall& inst() {
    static kor_test::TestInstall shared;
    // A static's initialiser runs once, so the link and the lock file are set up on the first call
    // and later calls only return the installation.
    static bool made = [] {
      std::string korbatch = shared.path("bin/korbatch");
      // symlink fails if the name is already there, so the installation's own korbatch has to go
      // first.
      unlink(korbatch.c_str());
      EXPECT_EQ(symlink((kor_test::build_bin() + "/standin-recorder").c_str(), korbatch.c_str()), 0);
      shared.write("batch/LOCK_A", "");
      return true;
    }();
    (void)made;
    return shared;
  }
  static const kor_test::TempDir& app() {
    static kor_test::TempDir dir;
    // Calls inst() for the tools, so the installation is ready before the dictionary is built. The
    // load comes last because it needs that dictionary.
    static bool made = [] {
      kor_test::write_file(dir.file("b.txt"), kDictionary);
      RunResult r = kor_test::run({inst().path("bin/kordict-standin"), "build", dir.file("b.txt"),
                                   dir.file("b")});
      EXPECT_EQ(r.exit_code, 0) << r.err;
      kor_test::write_file(dir.file("load.spl"), kLoad);
      EXPECT_TRUE(kor_test::compile_and_run(inst(), kor_test::korsql_env(inst(), dir, "b"), "load"));
      return true;
    }();
    (void)made;
    return dir;
  }

  // A log left by an earlier test would make recorded() report a start that did not happen in this
  // one.
  void SetUp() override { unlink(log_path().c_str()); }

  static std::string log_path() { return app().file("korbatch.log"); }

  // korsql on the enquiry with its arguments, the keys answering it.
  static RunResult korsql(const std::string& text, const std::string& keys,
                          const std::vector<std::string>& args = {}) {
    kor_test::write_file(app().file("q.enq"), text);
    kor_test::write_file(app().file("answers.keys"), keys);
    RunOptions o = kor_test::korsql_env(inst(), app(), "b");
    // The existing entry is changed in place rather than added a second time, so the environment
    // holds one value for the key script.
    for (auto& [name, value] : o.env)
      if (name == "KORVEL_KEYS") value = app().file("answers.keys");
    // The recorder is started by korsql and not by the test, so the log's path has to reach it
    // through the environment.
    o.env.push_back({"RECORDER_LOG", log_path()});
    std::vector<std::string> argv = {inst().path("bin/korsql"), "q"};
    argv.insert(argv.end(), args.begin(), args.end());
    return kor_test::run(argv, o);
  }

  // korbatch's argument vector, argv[0] included; empty when it was not
  // started.
  static std::vector<std::string> recorded() {
    struct stat st;
    // A missing log means korbatch was not started, which the tests expect to see as an empty
    // vector.
    if (stat(log_path().c_str(), &st) != 0) return {};
    std::vector<std::string> lines;
    std::istringstream in(kor_test::read_file(log_path()));
    // Reads one argument per line up to the "--" line, so only the first recorded start is
    // returned; a log with several runs would hide the later ones.
    for (std::string line; std::getline(in, line) && line != "--";) lines.push_back(line);
    return lines;
  }

  // The ".enq" files of the temporary directory but the enquiry itself.
  static std::vector<std::string> copies() {
    std::vector<std::string> out;
    if (DIR *d = opendir(app().path().c_str())) {
      while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        // The length is tested before substr, since size() - 4 would wrap round for a shorter
        // name. The order of readdir is not fixed, so callers rely only on whether the list is
        // empty.
        if (name != "q.enq" && name.size() > 4 && name.substr(name.size() - 4) == ".enq")
          out.push_back(name);
      }
      closedir(d);
    }
    return out;
  }

  // The recorder does not run the job, so a copy handed to it stays behind until a test removes
  // it.
  static void remove_copies() {
    for (const std::string& c : copies()) unlink(app().file(c).c_str());
  }
};

// An empty part is found at position 0, so a case whose message is "" passes this check whatever
// was shown.
bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The brackets keep word boundaries visible: "a1" and "b 2" give [a1][b 2], which differs from
// [a1][b][2].
std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& w : v) s += "[" + w + "]";
  return s;
}

struct DialogCase {
  const char *what;
  const char *keys;
  std::vector<std::string> options;  // after "-q q", before the enquiry; empty: not started
  const char *message;               // shown on the way ("" none)
};

// The time is passed as four digits, with a missing half filled by zeros: hour 9 alone gives 0900
// and minute 30 alone gives 0030. With neither there is no -t at all. A refused answer is asked
// again, and only the accepted one may reach korbatch.
TEST_F(KorsqlBatch, TheQueueAndTimeGoToKorbatch) {
  const DialogCase cases[] = {
      {"queue 2 with hour 9 and no minute", "text 2\nkey enter\nline 9\nkey enter\n",
       {"-t", "0900", "-b", "2"}, ""},
      {"queue 0 with neither hour nor minute", kQueueZero, {"-b", "0"}, ""},
      {"a minute alone", "text 3\nkey enter\nkey enter\nline 30\n", {"-t", "0030", "-b", "3"}, ""},
      {"hour 25 is asked again", "key enter\nline 25\nline 10\nline 5\n", {"-t", "1005", "-b", "0"},
       "please enter hour (00 -- 23), eg: 3 pm is 15."},
      {"minute 60 is asked again", "key enter\nline 23\nline 60\nline 59\n",
       {"-t", "2359", "-b", "0"}, "please enter hour (00 -- 59), eg: 12."},
      {"queue 7 is asked again", "text 7\nkey enter\ntext 1\nkey enter\nkey enter\nkey enter\n",
       {"-b", "1"}, "Enter 0, 1, 2 or 3 only"},
      {"a letter for the hour", "key enter\nline x\nline 4\nkey enter\n", {"-t", "0400", "-b", "0"},
       "please enter hour (00 -- 23), eg: 3 pm is 15."},
      {"Up at the hour goes back to the queue", "key enter\nkey up\ntext 2\nkey enter\nkey enter\nkey enter\n",
       {"-b", "2"}, ""},
      {"Escape at the queue", "key esc\n", {}, ""},
      {"Escape at the minute", "key enter\nline 8\nkey esc\n", {}, ""},
  };
  for (const DialogCase& c : cases) {
    // Several runs share one test, so SetUp's unlink is not enough; without this an Escape case
    // would read the start recorded by the case before it.
    unlink(log_path().c_str());
    // The second argument contains a space, which shows that arguments are passed on as separate
    // words and not split again.
    RunResult r = korsql("select k from t\n", c.keys, {"a1", "b 2"});
    EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
    EXPECT_TRUE(has(r.err, c.message)) << c.what << "\n" << r.err;
    // Whether the enquiry was handed over or given up with Escape, korsql must not go on to run it
    // itself.
    EXPECT_FALSE(has(r.err, "Processing Data")) << c.what << "\n" << r.err;
    std::vector<std::string> want;
    // Empty options leave want empty, which equals recorded() when korbatch was not started.
    if (!c.options.empty()) {
      want = {inst().path("bin/korbatch"), "-q", "q"};
      want.insert(want.end(), c.options.begin(), c.options.end());
      want.insert(want.end(), {app().file("q.enq"), "a1", "b 2"});
    }
    EXPECT_EQ(joined(recorded()), joined(want)) << c.what << "\n" << r.err;
  }
  // These enquiries have no INPUT, so the enquiry file itself is passed with its arguments and no
  // copy is written.
  EXPECT_TRUE(copies().empty()) << joined(copies());
}

// The window as the user sees it, the queue and hour typed.
TEST_F(KorsqlBatch, TheQueueWindow) {
  // The hour is typed without Enter, so the dump catches the window while that field is still
  // being edited; Escape then ends the run without a submission.
  RunResult r = korsql("select k from t\n", "text 2\nkey enter\ntext 9\ndump\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.err, "=== window 4x70 at 10,5\n"
                         "|\n"
                         "|                                             HOUR MINUTE\n"
                         "|Batch queue to place enquiry in (0-3)? 2 Time: 9 :\n"
                         "|\n"))
      << r.err;
  EXPECT_TRUE(has(r.err, "- field 0 2 39 1 1 0x0 2\n- field 0 2 47 1 2 0x0 9\n"))
      << r.err;
  EXPECT_TRUE(recorded().empty());
}

TEST_F(KorsqlBatch, WithoutTheLockFileNothingIsSubmitted) {
  std::string lock = inst().path("batch/LOCK_A");
  unlink(lock.c_str());
  RunResult r = korsql("select k from t where k = input number prompt \"Key\"\n", "line 1\n");
  // Put back straight after the run, because the installation is shared and the other tests need
  // the lock file to be offered a queue.
  inst().write("batch/LOCK_A", "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(has(r.err, "Batch queue")) << r.err;
  // Without the lock file the enquiry runs at once in the foreground; the script has no queue
  // answers, as nothing may ask for them.
  EXPECT_TRUE(has(r.err, "1 record extracted (from 1 records tested)")) << r.err;
  EXPECT_TRUE(recorded().empty());
  EXPECT_TRUE(copies().empty()) << joined(copies());
}

struct CopyCase {
  const char *what;
  const char *enquiry;
  const char *answers;  // key script lines answering the INPUT prompts
  std::vector<std::string> args;
  const char *copy;     // the batch copy, byte for byte
};

// The copy is compared byte for byte, so its layout counts too: a space follows each word,
// indentation goes and the commas of the select list are dropped. In the last case the answers
// come in the order 7, Ann, 3, because the sub-query's prompt is asked last, yet 3 is written at
// the first INPUT in the text.
TEST_F(KorsqlBatch, TheCopyCarriesTheInputValues) {
  const CopyCase cases[] = {
      {"an apostrophe gives a double-quoted literal",
       "select k from t\n where v = input alpha prompt \"Name\"\n", "line O'Brien\n", {},
       "select k from t \nwhere v = \"O'Brien\" \n"},
      {"a double quote gives a single-quoted one",
       "select k from t where v = input alpha prompt \"Name\"\n", "line say \"hi\"\n", {},
       "select k from t where v = 'say \"hi\"' \n"},
      {"a double quote in the first character counts as well",
       "select k from t where v = input alpha prompt \"Name\"\n", "line \"x\n", {},
       "select k from t where v = '\"x' \n"},
      {"options and help are replaced with the prompt; a number stands as it is",
       "select k from t where k > input number help \"The lowest\" prompt is 'Key' and\n"
       " v = input upper_case prompt \"Name\"\n",
       "line 2.5\nline abc\n", {}, "select k from t where k > 2.5 and \nv = \"ABC\" \n"},
      {"an INPUT after FORMAT is copied unchanged",
       "select k from t where v = input prompt \"Name\"\nformat lst\n heading input prompt \"Title\"\n",
       "line one\n", {}, "select k from t where v = \"one\" \nformat lst \nheading input prompt \"Title\" \n"},
      {"the arguments are written in",
       "select k from t where v = $1 or v = $2 or k = input number prompt \"Key\"\n", "line 1\n",
       {"it's", "3"}, "select k from t where v = \"it's\" or v = \"3\" or k = 1 \n"},
      {"each value goes where its INPUT stands in the text, whatever the order of asking",
       "select k, n = (select count(*) from s where x > input number prompt \"A\"),\n"
       " m = input number prompt \"B\" from t\n where v = input alpha prompt \"Name\"\n",
       "line 7\nline Ann\nline 3\n", {},
       "select k n = ( select count ( * ) from s where x > 3 ) \nm = 7 from t \nwhere v = \"Ann\" \n"},
  };
  for (const CopyCase& c : cases) {
    unlink(log_path().c_str());
    remove_copies();
    // The INPUT prompts are asked before the queue window, so the queue's keys follow the answers.
    RunResult r = korsql(c.enquiry, std::string(c.answers) + kQueueZero, c.args);
    EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
    std::vector<std::string> argv = recorded();
    // Nine words are korbatch, -q q, -b 0, -z, -f with the enquiry, and the copy. This has to stop
    // the test on failure, since end() - 1 and back() below need a vector that is not empty.
    ASSERT_EQ(argv.size(), 9u) << c.what << "\n" << joined(argv) << r.err;
    // The copy's name is not known beforehand, so it is left out of the exact comparison and
    // checked by its directory and ending.
    std::vector<std::string> head(argv.begin(), argv.end() - 1);
    EXPECT_EQ(joined(head), joined({inst().path("bin/korbatch"), "-q", "q", "-b", "0", "-z", "-f",
                                    app().file("q.enq")}))
        << c.what;
    const std::string& copy = argv.back();
    EXPECT_EQ(copy.rfind(app().path() + "/", 0), 0u) << copy;
    EXPECT_EQ(copy.substr(copy.size() - 4), ".enq") << copy;
    EXPECT_EQ(kor_test::read_file(copy), c.copy) << c.what;
    struct stat st;
    EXPECT_EQ(stat(copy.c_str(), &st), 0);
    // The copy holds the user's answers, so only its owner may read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
  }
  // Other tests expect copies() to be empty in this same directory.
  remove_copies();
}

// Long answers could make a line longer than the lexer reads: the copy
// breaks it, and the batch run reads the copy as korsql -c shows.
TEST_F(KorsqlBatch, ACopyKeepsItsLinesShortEnoughToRead) {
  // The enquiry is 306 characters long and fits on one line. With twelve quoted answers of 40
  // letters the copy would come to 619 characters on one line, over the 512 checked below.
  std::string enquiry = "select k from t where";
  std::string answers;
  for (int n = 0; n < 12; ++n) {
    enquiry += std::string(n ? " or" : "") + " v = input prompt 'p'";
    answers += "line " + std::string(40, char('a' + n)) + "\n";
  }
  remove_copies();
  RunResult r = korsql(enquiry + "\n", answers + kQueueZero);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> argv = recorded();
  ASSERT_EQ(argv.size(), 9u) << joined(argv);
  std::string copy = kor_test::read_file(argv.back());
  std::istringstream lines(copy);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) EXPECT_LE(line.size(), 512u) << line;
  // More than one line shows that the copy was really broken, so the length check above did not
  // pass merely because the text was short.
  EXPECT_GT(count, 1) << copy;
  // Looks for each literal with both quotes and the space after it, so a break inside a value
  // would be noticed.
  for (int n = 0; n < 12; ++n)
    EXPECT_TRUE(has(copy, "\"" + std::string(40, char('a' + n)) + "\" ")) << copy;
  // korsql takes the name without its ending, as with "q" for q.enq, so the directory and the last
  // four characters are cut off.
  std::string name = argv.back().substr(app().path().size() + 1);
  RunOptions o = kor_test::korsql_env(inst(), app(), "b");
  RunResult check = kor_test::run({inst().path("bin/korsql"), "-c", name.substr(0, name.size() - 4)}, o);
  EXPECT_EQ(check.exit_code, 0) << check.err;
  EXPECT_TRUE(has(check.err, "Recognised query")) << check.err;
  remove_copies();
}

// A value with both quotes cannot be one literal: refused before any copy
// is written; nothing is submitted.  A copy not handed over is removed.
TEST_F(KorsqlBatch, AValueHoldingBothQuotesIsRefused) {
  const char *enquiry = "select k from t where k = input number prompt \"Key\" and\n"
                        " v = input alpha prompt \"Name\"\n";
  // The first answer is fine and the second has both quotes, so the message must name INPUT 2. The
  // queue's keys are supplied, but the window must not appear.
  RunResult r = korsql(enquiry, std::string("line 1\nline it's \"x\"\n") + kQueueZero);
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_TRUE(has(r.err, "Value of INPUT 2 holds both quote characters")) << r.err;
  EXPECT_FALSE(has(r.err, "Batch queue")) << r.err;
  EXPECT_TRUE(recorded().empty());
  EXPECT_TRUE(copies().empty()) << joined(copies());

  // Arguments are written into the copy as literals too, so the same rule holds for $1, even when
  // the INPUT's own value is harmless.
  r = korsql("select k from t where v = $1 or k = input number prompt \"Key\"\n", "line 1\n",
             {"'\""});
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_TRUE(has(r.err, "Value of argument $1 holds both quote characters")) << r.err;
  EXPECT_TRUE(copies().empty()) << joined(copies());

  // Here the values can be written, but Escape at the queue gives the submission up: that is a
  // normal end with 0, and no copy may remain.
  r = korsql(enquiry, "line 1\nline Ann\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(recorded().empty());
  EXPECT_TRUE(copies().empty()) << joined(copies());
}

// The whole way with the real korbatch of the installation: it starts
// its second copy, which runs korsql -b on the copy and mails the log.
// The batch run asks nothing, changes the record the answer named and
// removes the copy; the job is mailed.
TEST(KorsqlBatchRun, TheBatchRunUsesTheAnswersGiven) {
  // An installation of its own is needed because the fixture's korbatch only records. The mail
  // gets a separate directory, away from the enquiry and its copy.
  kor_test::TestInstall inst;
  inst.write("batch/LOCK_A", "");
  kor_test::TempDir dir, mail;
  kor_test::write_file(dir.file("b.txt"), kDictionary);
  RunResult r =
      kor_test::run({inst.path("bin/kordict-standin"), "build", dir.file("b.txt"), dir.file("b")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  RunOptions o = kor_test::korsql_env(inst, dir, "b");
  // Three records with the same value, so that a change to the wrong record, or to more than one,
  // shows up in the rows read back.
  kor_test::write_file(dir.file("load.spl"),
                       "PROCEDURE main\nDEFINE i PIC 9(4)\nOPEN t CREATE TRUNCATE PERMANENT\n"
                       "SET i = 1\nWHILE i <= 3\n  SET k = i\n  SET v = \"old\"\n  INSERT t\n"
                       "  SET i = i + 1\nEND-WHILE\nCLOSE t\nEND-PROCEDURE\n");
  ASSERT_TRUE(kor_test::compile_and_run(inst, o, "load"));
  kor_test::write_file(dir.file("q.enq"),
                       "update t set v = $1 where k = input number prompt \"Key\"\n");
  // the key, Yes to the warning, then queue 0 and no time
  kor_test::write_file(dir.file("answers.keys"),
                       std::string("line 2\nkey enter\nkey left\nkey enter\n") + kQueueZero);
  for (auto& [name, value] : o.env)
    if (name == "KORVEL_KEYS") value = dir.file("answers.keys");
  o.env.insert(o.env.end(), {{"KORSENDMAIL", kor_test::build_bin() + "/sendmail-standin"},
                             {"SENDMAIL_STANDIN_LOG", mail.path()}, {"SENDMAIL_STANDIN_EXIT", ""},
                             {"KORBATCHLOG", ""}, {"KORBATCHMAIL", ""}});
  // "new" becomes $1 and the script answers the key with 2, so only record 2 may change. Both
  // values have to reach the batch run through the copy, as it asks nothing.
  r = kor_test::run({inst.path("bin/korsql"), "q", "new"}, o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.err, "WARNING: this will UPDATE records in object t.")) << r.err;

  kor_test::write_file(dir.file("q2.enq"), "select k, v from t\n");
  // Read straight after the run without waiting, so the job has to be over by the time run
  // returns.
  RunResult rows = kor_test::run({inst.path("bin/korsql"), "-e", "q2"}, o);
  EXPECT_EQ(rows.out, "1|old\r\n2|new\r\n3|old\r\n") << rows.err;
  // the job korbatch ran and mailed: korsql on the copy, under the
  // enquiry's own name
  std::string message = kor_test::read_file(mail.file("1.msg"));
  // The part after the directory is the copy's name, which varies, so the match ends at the slash.
  EXPECT_TRUE(has(message, "\r\nProgram:\r\n-f " + dir.file("q.enq") + " " + dir.path() + "/")) << message;
  std::vector<std::string> left;
  if (DIR *d = opendir(dir.path().c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      // Both enquiries written by the test are left out; any other ".enq" file would be a copy the
      // batch run failed to remove.
      if (n.size() > 4 && n.substr(n.size() - 4) == ".enq" && n != "q.enq" && n != "q2.enq")
        left.push_back(n);
    }
    closedir(d);
  }
  EXPECT_TRUE(left.empty()) << joined(left);
}

}  // namespace
