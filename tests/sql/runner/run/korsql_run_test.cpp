// korsql run as users run it: from a test installation, headless, with a
// key script where it waits.  The enquiries lie in a directory of their
// own (KORPATH and the working directory); TMPDIR is another, so that
// what korsql leaves there is seen.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;

// The three usage lines for a program path.
std::string usage(const std::string& program) {
  // Each line begins with its own newline and only the last one ends with one.
  // WordsThatGiveTheUsage compares this text with the whole of standard error, so every blank
  // counts.
  return "\nUsage: " + program + " [-elsrdcb] file.enq [args]" + "\nUsage: " + program +
         " [-elsrdcb] [-[H|h] output-file-name] file.enq [args]" + "\nUsage: " + program +
         " [-elsrdcb] [-[H|h] output-file-name] [-f html_format_file] file.enq [args]\n";
}

// Hidden names are listed too; only the two dot entries are left out. A directory that can't be
// opened gives an empty list, just as an empty one does, and the names come in readdir's order,
// unsorted.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// access follows symbolic links, so a link whose target is gone counts as not there.
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// googletest makes a new fixture object for each test, so app and tmp start out empty every time,
// while the installation from inst() is shared.
class Korsql : public ::testing::Test {
 protected:
  // Built at the first call and kept for the rest of the process. A test must not change it; one
  // that has to remove or replace a program makes its own TestInstall, as
  // APreprocessorThatCannotRunOrIsKilled does.
  static kor_test::TestInstall& inst() {
    static kor_test::TestInstall shared;
    return shared;
  }
  std::string korsql() const { return inst().path("bin/korsql"); }
  // A diagnostic line about the enquiry NAME.enq of the directory.
  std::string diagnostic(const std::string& name, int line, const std::string& text) const {
    return app.file(name + ".enq") + ", line " + std::to_string(line) + ": ERROR  " + text;
  }
  // The key script is written before the run, even when keys is empty, because KORVEL_KEYS names
  // the file in either case. Tests that need another setting copy these options and change the
  // entry by its name.
  kor_test::RunOptions options(const std::string& keys) const {
    app.write("run.keys", keys);
    kor_test::RunOptions o;
    o.cwd = app.path();
    o.env = {{"KORVEL", inst().root()},          {"KORPATH", app.path()},
             {"TMPDIR", tmp.path()},             {"KORDICT", inst().path("dict/korvel")},
             {"KORUSRDICT", ""},                 {"KORDISTDICT", ""},
             {"NETKORVEL", ""},                  {"KORSERVER", ""},
             {"KORVEL_HEADLESS", "1"},           {"KORVEL_KEYS", app.file("run.keys")}};
    return o;
  }
  // words is taken by value because the program's path is put in front of it. Tests with changed
  // options call kor_test::run themselves, as this method builds the standard ones anew.
  RunResult run(std::vector<std::string> words, const std::string& keys = "") const {
    words.insert(words.begin(), korsql());
    return kor_test::run(words, options(keys));
  }

  kor_test::TempDir app, tmp;
};

// Whether the process is blocked waiting for input (the headless wait
// polls its standard input).
bool waiting_for_input(int pid) {
  // On Linux wchan names the kernel function a process sleeps in, and for a poll that name
  // contains "poll". If the file can't be read the string stays empty and the answer is false.
  std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
  std::string wchan;
  std::getline(in, wchan);
  return wchan.find("poll") != std::string::npos;
}

TEST_F(Korsql, WordsThatGiveTheUsage) {
  app.write("rep.enq", "foo\n");
  // {"-b", "2"} belongs here because digits after -b are skipped, which leaves no enquiry to run.
  // The empty list is korsql started with no words at all.
  const std::vector<std::string> cases[] = {
      {"-q", "rep"}, {"-E", "rep"}, {"-f"}, {"rep", "-q"} /* runs */, {"-b", "2"}, {},
  };
  for (const auto& words : cases) {
    RunResult r = run(words);
    // Only {"rep", "-q"} has the enquiry first; in {"-q", "rep"} it is the second word, so that
    // case goes on to the usage checks.
    if (words.size() == 2 && words[0] == "rep") {
      EXPECT_EQ(r.exit_code, 1) << r.err;  // -q after the enquiry is its argument
      // The run that read the enquiry left its diagnostics file. It has to go, or the rounds after
      // it would find rep.err and fail the check that nothing was read.
      unlink(app.file("rep.err").c_str());
      continue;
    }
    EXPECT_EQ(r.exit_code, 255) << testing::PrintToString(words);
    EXPECT_EQ(r.err, usage(korsql())) << testing::PrintToString(words);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(exists(app.file("rep.err"))) << "the enquiry was not read";
  }
}

TEST_F(Korsql, DigitsAfterBatchAreSkipped) {
  app.write("rep.enq", "\n\nfoo\n");
  for (const auto& words : {std::vector<std::string>{"-b", "2", "rep"}, {"-b", "rep"}}) {
    RunResult r = run(words);
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_NE(r.err.find(diagnostic("rep", 3, "SELECT/UPDATE/INSERT/DELETE required - 'foo'")),
              std::string::npos)
        << r.err;
  }
}

TEST_F(Korsql, HtmlOutputWithAFormatFileAndArguments) {
  // The word after -f is the format file here because -h is given, so rep is the enquiry, $1 is a
  // and $2 is b.
  const std::vector<std::string> words = {"-h", "out.htm", "-f", "fmt.ini", "rep", "a", "b"};
  // $2 is the second argument, $0 the enquiry's name.
  app.write("rep.enq", "$2\n");
  RunResult r = run(words);
  EXPECT_EQ(r.exit_code, 1);
  // The whole of standard error is compared: one newline, the message, and no newline after it.
  // With -e the same kind of message does end in one, see ExternalTextKeepsStandardOutputForRows.
  EXPECT_EQ(r.err, "\n" + diagnostic("rep", 1, "SELECT/UPDATE/INSERT/DELETE required - 'b'"));
  app.write("rep.enq", "\n$0\n");
  r = run(words);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "\n" + diagnostic("rep", 2, "SELECT/UPDATE/INSERT/DELETE required - 'rep'"));

  // A third argument is refused at its line, which is the exit code.
  app.write("rep.enq", "select tst_code, $1\nfrom tst_object\nwhere tst_code = $2\n  and tst_text = $3\n");
  r = run(words);
  std::string refused = diagnostic("rep", 4, "Parameter number invalid or not in range - '$3'");
  EXPECT_EQ(r.exit_code, 4);
  // Only the beginning is compared, leaving room for further messages; the 1 added to the length
  // is the leading newline.
  EXPECT_EQ(r.err.substr(0, refused.size() + 1), "\n" + refused) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(app.file("rep.err")).substr(0, refused.size() + 1), "\n" + refused);
  // Together with -h the diagnostics file keeps the enquiry's name. Without it the name after -f
  // is used, as in AReportNamesCopyIsRemovedUnlessKept.
  EXPECT_FALSE(exists(app.file("fmt.ini.err")));
}

TEST_F(Korsql, TheStatementWord) {
  struct Case {
    std::string text;
    int exit_code;
    std::string message;  // "" when the line is past what the exit code shows
  } cases[] = {
      {"\n\nDROP x\n", 3, diagnostic("rep", 3, "Statement not implemented - 'drop'")},
      {"FOO\n", 1, diagnostic("rep", 1, "SELECT/UPDATE/INSERT/DELETE required - 'foo'")},
      {"Data-Base x\n", 1, diagnostic("rep", 1, "Statement not implemented - 'data-base'")},
      {"  begin\n", 1, diagnostic("rep", 1, "Statement not implemented - 'begin'")},
      {"\n// a comment\ninsert into t select a from u\n", 3,
       diagnostic("rep", 3, "Object not defined in dictionary - 't'")},
      {"", 255, "ERROR  SELECT/UPDATE/INSERT/DELETE required - '[EOF]'"},
      {std::string(299, '\n') + "foo\n", 255,
       diagnostic("rep", 300, "SELECT/UPDATE/INSERT/DELETE required - 'foo'")},
      {std::string(511, '\n') + "update t set a = 1\n", 255,
       diagnostic("rep", 512, "Object not defined in dictionary - 't'")},
  };
  for (const Case& c : cases) {
    app.write("rep.enq", c.text);
    RunResult r = run({"rep"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.text << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The diagnostics file must carry the same message as standard error.
    EXPECT_NE(read_file(app.file("rep.err")).find(c.message), std::string::npos);
  }
}

TEST_F(Korsql, AnEnquiryNotOnTheSearchPath) {
  RunResult r = run({"nothere"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("\nCan't find query specification file\n"), std::string::npos) << r.err;
  EXPECT_TRUE(entries(tmp.path()).empty());
  // A directory of the name is no enquiry either.
  mkdir(app.file("dir.enq").c_str(), 0700);
  // dir.enq does exist on the search path, so finding the name is not enough: it has to be a file.
  r = run({"dir"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("Can't find query specification file"), std::string::npos) << r.err;
}

TEST_F(Korsql, APreprocessorFailure) {
  app.write("inc.enq", "#include \"missing.h\"\nselect a from t\n");
  RunResult r = run({"inc"});
  EXPECT_EQ(r.exit_code, 255);
  // The number in brackets is the status of the preprocessor; APreprocessorThatCannotRunOrIsKilled
  // shows -1 and 137 in the same place.
  EXPECT_NE(r.err.find("\nErrors during preprocessing (1)\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Statement not implemented"), std::string::npos) << "nothing was parsed";
  EXPECT_TRUE(entries(tmp.path()).empty()) << testing::PrintToString(entries(tmp.path()));
}

TEST_F(Korsql, NoDictionarySet) {
  app.write("rep.enq", "foo\n");
  // run() would set KORDICT again, so the options are taken here, the entry is blanked through the
  // reference, and korsql is started directly.
  kor_test::RunOptions o = options("");
  for (auto& [name, value] : o.env)
    if (name == "KORDICT") value = "";
  RunResult r = kor_test::run({korsql(), "rep"}, o);
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("Dictionary (KORDICT) environments not set"), std::string::npos) << r.err;
  EXPECT_FALSE(exists(app.file("rep.err"))) << "the enquiry was not read";
  EXPECT_TRUE(entries(tmp.path()).empty());
}

TEST_F(Korsql, KeptWorkFiles) {
  app.write("rep.enq", "select a\nfrom t\n");
  RunResult r = run({"-x", "rep"});
  // The enquiry fails at its first line, and Spreproc must be kept all the same.
  EXPECT_EQ(r.exit_code, 1) << r.err;
  // Spreproc holds what the preprocessor makes of the enquiry.
  RunResult pp = kor_test::run({inst().path("bin/korpp"), app.file("rep.enq"), app.file("pp.out")});
  // Without a successful run of korpp there is no pp.out to compare with, so the test stops here.
  ASSERT_EQ(pp.exit_code, 0) << pp.err;
  EXPECT_EQ(read_file(app.file("Spreproc")), read_file(app.file("pp.out")));
  EXPECT_NE(read_file(app.file("Spreproc")).find("select a\nfrom t\n"), std::string::npos);
  EXPECT_TRUE(entries(tmp.path()).empty());

  // Without -x nothing of korsql's stays in TMPDIR or here.
  unlink(app.file("Spreproc").c_str());
  // Spreproc from the first run had to be removed before this one, or the check at the end would
  // find the old file.
  r = run({"rep"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_TRUE(entries(tmp.path()).empty()) << testing::PrintToString(entries(tmp.path()));
  EXPECT_FALSE(exists(app.file("Spreproc")));
}

TEST_F(Korsql, KeptOutputIsNeverWrittenThroughALink) {
  app.write("rep.enq", "foo\n");
  app.write("target", "left alone\n");
  // The link stands under the very name that -x writes to. If korsql opened it in the usual way,
  // the text of target would be replaced.
  ASSERT_EQ(symlink(app.file("target").c_str(), app.file("Spreproc").c_str()), 0);
  RunResult r = run({"-x", "rep"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("\nCan't create 'Spreproc'"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(app.file("target")), "left alone\n");
}

TEST_F(Korsql, AReportNamesCopyIsRemovedUnlessKept) {
  app.write("rep.enq", "foo\n");
  // -f without -h gives the report's name, which shows in the window title and in the name of the
  // diagnostics file. The enquiry file itself is then removed at the end of the run.
  RunResult r = run({"-f", "Sales", "rep"}, "dump\n");
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_FALSE(exists(app.file("rep.enq")));
  EXPECT_NE(r.err.find("=== window 23x80 at 0,0: KORVEL-SQL - Sales\n"), std::string::npos) << r.err;
  // The diagnostics file is named after the report.
  EXPECT_NE(read_file(app.file("Sales.err"))
                .find(diagnostic("rep", 1, "SELECT/UPDATE/INSERT/DELETE required - 'foo'")),
            std::string::npos);
  EXPECT_FALSE(exists(app.file("rep.err")));

  // The first run removed the enquiry, so it is written again.
  app.write("rep.enq", "foo\n");
  // Letters may be joined: x keeps the enquiry, and f still takes the next word, Sales, as its
  // value.
  r = run({"-xf", "Sales", "rep"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(read_file(app.file("rep.enq")), "foo\n");
}

TEST_F(Korsql, TheWindowAtTheFinalWait) {
  app.write("rep.enq", "\nfoo\n");
  RunResult r = run({"rep", "a"}, "dump\nkey enter\n");
  EXPECT_EQ(r.exit_code, 2) << r.err;
  std::string message = diagnostic("rep", 2, "SELECT/UPDATE/INSERT/DELETE required - 'foo'");
  // The path of the temporary directory may make the message longer than a row, so the expected
  // row is cut at 80 and its trailing blanks are dropped, as the dump does it.
  std::string row = message.substr(0, 80);  // the window's width, trailing blanks not shown
  row.erase(row.find_last_not_of(' ') + 1);
  // Rows 0 and 1 are blank, the message stands on row 2 and row 3 is blank again.
  std::size_t at = r.err.find("=== window 23x80 at 0,0: KORVEL-SQL - rep\n|\n|\n|" + row +
                              "\n|\n");
  ASSERT_NE(at, std::string::npos) << r.err;
  std::string dump = r.err.substr(at);
  // The text item keeps the full message and its full length, even where the row above shows only
  // 80 characters of it.
  EXPECT_NE(dump.find("\n- text 0 2 0 1 " + std::to_string(message.size()) + " 0x0 " + message +
                      "\n"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find(" OK\n"), std::string::npos) << "the acknowledge button waits" << dump;
  // The messages stood on standard error before the wait.
  EXPECT_EQ(r.err.substr(0, at), "\n" + message + "\n");
}

TEST_F(Korsql, TerminatedWhileWaitingForTheAcknowledgement) {
  app.write("rep.enq", "foo\n");
  kor_test::RunOptions o = options("");
  for (auto& [name, value] : o.env)
    if (name == "KORVEL_KEYS") value = "";  // keys from standard input, which stays open
  // If standard input were closed, the wait could end by itself before the signal arrives.
  o.hold_input = true;
  o.timeout_seconds = 30;
  std::string err_file = app.file("rep.err");
  o.on_start = [&](int pid) {
    using namespace std::chrono_literals;
    // At most 5000 rounds of 2 ms, about 10 seconds, which stays below the 30 seconds allowed for
    // the run. The signal is sent even if the wait was never seen.
    for (int i = 0; i < 5000; ++i) {
      // Both signs are needed: the file shows that the diagnostics were opened, and the poll shows
      // that korsql now waits and isn't still working.
      if (exists(err_file) && waiting_for_input(pid)) break;
      std::this_thread::sleep_for(2ms);
    }
    kill(pid, SIGTERM);
  };
  RunResult r = kor_test::run({korsql(), "rep"}, o);
  // The exit code is the signal's number. Together with the message and the empty TMPDIR it shows
  // that korsql handles SIGTERM and tidies up before it ends.
  EXPECT_EQ(r.exit_code, 15) << r.err;
  EXPECT_NE(r.err.find("*** Terminated with signal 15 ***"), std::string::npos) << r.err;
  EXPECT_TRUE(entries(tmp.path()).empty()) << testing::PrintToString(entries(tmp.path()));
}

TEST_F(Korsql, MessagesScrollPageByPageUpToTheErrorLimit) {
  std::string text = "select\n";
  // The faulty lines are 2 to 46, and no arguments are given, so each $9 is out of range.
  for (int i = 0; i < 45; ++i) text += "$9\n";
  app.write("rep.enq", text);
  // One dump and one Enter for each of the three waits: two full pages and the end.
  RunResult r = run({"rep"}, "dump\nkey enter\ndump\nkey enter\ndump\nkey enter\n");
  EXPECT_EQ(r.exit_code, 2) << r.err;  // the first error's line
  std::string refused = "Parameter number invalid or not in range - '$9'";
  // Each page starts at row 2: 20 messages, 20 more, then the 41st error
  // and the limit.
  std::vector<std::string> dumps;
  // Each piece runs from its window heading to the closing line of the dump. Searching on from at
  // + 1 keeps the same heading from being found again.
  for (std::size_t at = r.err.find("=== window"); at != std::string::npos;
       at = r.err.find("=== window", at + 1))
    dumps.push_back(r.err.substr(at, r.err.find("\n===\n", at) - at));
  ASSERT_EQ(dumps.size(), 3u) << r.err;
  // Gives the text of the item that starts at column 0 of a row, or "" if there is none. The text
  // begins after " 0x0 ", which is five characters long, hence the + 5.
  auto row_text = [](const std::string& dump, int row) {
    std::string tag = "\n- text 0 " + std::to_string(row) + " 0 1 ";
    std::size_t at = dump.find(tag);
    if (at == std::string::npos) return std::string();
    at = dump.find(" 0x0 ", at) + 5;
    return dump.substr(at, dump.find('\n', at) - at);
  };
  EXPECT_EQ(row_text(dumps[0], 2), diagnostic("rep", 2, refused));
  EXPECT_EQ(row_text(dumps[0], 21), diagnostic("rep", 21, refused));
  EXPECT_EQ(row_text(dumps[0], 22), "");
  EXPECT_EQ(row_text(dumps[1], 2), diagnostic("rep", 22, refused));
  EXPECT_EQ(row_text(dumps[1], 21), diagnostic("rep", 41, refused));
  EXPECT_EQ(row_text(dumps[2], 2), diagnostic("rep", 42, refused));
  EXPECT_EQ(row_text(dumps[2], 3), "Error limit exceeded - aborting");
  EXPECT_EQ(row_text(dumps[2], 4), "");
}

TEST_F(Korsql, APreprocessorThatCannotRunOrIsKilled) {
  // korpp is deleted and replaced below, which would spoil the shared installation for the other
  // tests.
  kor_test::TestInstall own;
  app.write("rep.enq", "foo\n");
  kor_test::RunOptions o = options("");
  for (auto& [name, value] : o.env)
    if (name == "KORVEL") value = own.root();
  std::string korpp = own.path("bin/korpp");
  unlink(korpp.c_str());
  // Both the program path and KORVEL must lead to own, so run(), which uses the shared
  // installation, can't serve here.
  RunResult r = kor_test::run({own.path("bin/korsql"), "rep"}, o);
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("Can't execute '" + korpp + "'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\nErrors during preprocessing (-1)\n"), std::string::npos) << r.err;

  // The script kills itself with signal 9, which is reported as 128 + 9 = 137. A korpp that can't
  // be started gives -1 instead.
  own.write("bin/korpp", "#!/bin/sh\nkill -KILL $$\n");
  chmod(korpp.c_str(), 0755);
  r = kor_test::run({own.path("bin/korsql"), "rep"}, o);
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("\nErrors during preprocessing (137)\n"), std::string::npos) << r.err;
  EXPECT_TRUE(entries(tmp.path()).empty()) << testing::PrintToString(entries(tmp.path()));
}

TEST_F(Korsql, ExternalTextKeepsStandardOutputForRows) {
  app.write("rep.enq", "\n\nfoo\n");
  RunResult r = run({"-e", "rep"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "");
  // Equality, not a search: with -e there is nothing on standard error but the message between two
  // newlines, and standard output stays empty as there are no rows.
  EXPECT_EQ(r.err,
            "\n" + diagnostic("rep", 3, "SELECT/UPDATE/INSERT/DELETE required - 'foo'") + "\n");
  EXPECT_EQ(r.err.find("=== window"), std::string::npos);
}

}  // namespace
