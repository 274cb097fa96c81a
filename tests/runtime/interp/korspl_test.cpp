// korspl from the command line: usage, options, finding and loading the
// program, compile on demand through the korcmp stand-in, and the ends of
// a run (exit code, result file).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "runtime/base/install/user.h"
#include "tests/support/install.h"
#include "tests/support/optab_builder.h"
#include "tests/support/run.h"

namespace {

namespace ot = kor::optab;

class Korspl : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string standin = kor_test::build_bin() + "/korcmp-standin";
    std::string korcmp = inst.path("bin/korcmp");
    // symlink fails when the name exists, so a korcmp already in the install has to go first; the
    // result is ignored because there may be none.
    unlink(korcmp.c_str());
    ASSERT_EQ(symlink(standin.c_str(), korcmp.c_str()), 0);
  }

  kor_test::RunResult korspl(const std::vector<std::string>& args, const std::string& keys = "",
                             std::vector<std::pair<std::string, std::string>> env = {}) {
    // Written at each call, even when empty, so that keys left from an earlier run in the same
    // test do not answer this one.
    app.write("keys", keys);
    kor_test::RunOptions o;
    o.cwd = app.path();
    // Everything that could steer a run is given here, so that the settings of the shell that
    // starts the tests do not decide the outcome.
    o.env = {{"KORVEL", inst.root()},
             {"KORPATH", app.path()},
             {"KORVEL_KEYS", app.file("keys")},
             {"KORCMP_STANDIN_LOG", app.file("korcmp.log")},
             {"NETKORVEL", ""},
             {"KORLANGUAGE", ""},
             {"KORLANGDIR", ""},
             {"KORTIMEOUT", ""},
             {"KORRUNSTATS", ""},
             {"KORCPUSTATS", ""}};
    // Added after the defaults, so a name given by the test stands twice in the list; the test
    // with two KORPATH directories needs the later entry to win.
    for (auto& e : env) o.env.push_back(e);
    std::vector<std::string> argv = {"korspl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return kor_test::run(argv, o);
  }

  // A table without an initial unit (the run ends at once with 0).
  void table_without_initial(const std::string& file, int version = 3) {
    kor_test::OptabBuilder b;
    b.add_proc("main", ot::proc::PROCEDURE);
    b.no_initial();
    b.version(version);
    b.write(app.file(file));
  }

  // Tests compare this with an empty string to show that no compiler was started.
  std::string log() { return kor_test::read_file(app.file("korcmp.log")); }

  kor_test::TestInstall inst;
  kor_test::TempDir app;
};

// Each line is looked for on its own, so neither the order of the lines nor the text between them
// is checked.
const char *kUsage[] = {
    "Usage: korspl [args] [program [parameters]]",
    "args = -l          - Log key strokes",
    "       -c          - Don't check indices on file open",
    "       -t mins     - Timeout input",
    "       -s sec      - Lower security",
    "       -g grp      - Set this group code",
    "       -b [tty]    - Run as a batch job",
    "       -p file     - Parameters file",
    "       -i file     - Screen image file",
};

TEST_F(Korspl, UsageTextInTheDefaultWindowAndExit255) {
  // Covers options that lack their value (-t, and -r behind a good -c), a letter that is not an
  // option (-q), and -a, which is refused even with a value and a program behind it.
  for (auto args : std::vector<std::vector<std::string>>{{"-t"}, {"-q", "prog"}, {"-c", "-r"},
                                                         {"-a", "demo", "prog"}}) {
    auto r = korspl(args, "dump\n");
    EXPECT_EQ(r.exit_code, 255) << args[0];
    for (const char *line : kUsage) EXPECT_NE(r.err.find(line), std::string::npos) << line;
    EXPECT_EQ(r.err.find("-a dataset"), std::string::npos);  // korapi's line only
  }
  // In batch mode the window's text goes to the batch output.
  auto r = korspl({"-b", "-t"});
  EXPECT_EQ(r.exit_code, 255);
  for (const char *line : kUsage) EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

TEST_F(Korspl, BatchModeTakesDigitsOnlyAsTheTty) {
  table_without_initial("prog.op6");
  // Letters may share one argument: -cb is -c and -b. The 3 is all digits and so goes to -b, which
  // leaves prog as the program and a and b as its parameters; in the next run prog itself is not
  // taken as the tty.
  EXPECT_EQ(korspl({"-cb", "3", "prog", "a", "b"}).exit_code, 0);
  EXPECT_EQ(korspl({"-b", "prog"}).exit_code, 0);
  auto r = korspl({"-b", "4711"});
  EXPECT_EQ(r.exit_code, 255);  // the tty, and then no program: the user's default task
  EXPECT_NE(r.out.find("No default task known for user"), std::string::npos);
}

TEST_F(Korspl, TableWithoutInitialUnitEndsWithZeroInTheResultFile) {
  table_without_initial("prog.op6");
  // The result file is written only where it exists and is empty: res receives the exit code, full
  // keeps its text, and none is not created.
  app.write("res", "");
  app.write("full", "keep");
  EXPECT_EQ(korspl({"-r", app.file("res"), "prog"}).exit_code, 0);
  EXPECT_EQ(kor_test::read_file(app.file("res")), "0");
  EXPECT_EQ(korspl({"-r", app.file("full"), "prog"}).exit_code, 0);
  EXPECT_EQ(kor_test::read_file(app.file("full")), "keep");
  EXPECT_EQ(korspl({"-r", app.file("none"), "prog"}).exit_code, 0);
  EXPECT_FALSE(access(app.file("none").c_str(), F_OK) == 0);
  // A failed load writes -1.
  app.write("res", "");
  // res was emptied again just before, since the "0" from the first run would be kept and the -1
  // would not appear.
  EXPECT_EQ(korspl({"-b", "-r", app.file("res"), "nosuch"}).exit_code, 255);
  EXPECT_EQ(kor_test::read_file(app.file("res")), "-1");
}

TEST_F(Korspl, FirstKorpathDirectoryHoldsTheTableUsed) {
  kor_test::TempDir b;
  table_without_initial("prog.op6");
  kor_test::OptabBuilder v8;
  // Version 8 is refused at load, so the exit code alone tells which of the two tables was used.
  v8.version(8);
  v8.write(b.file("prog.op6"));
  std::string both = app.path() + ":" + b.path();
  EXPECT_EQ(korspl({"-b", "prog"}, "", {{"KORPATH", both}}).exit_code, 0);
  // With b in front the refused table ends the run: the search does not go on to the good table in
  // app.
  auto r = korspl({"-b", "prog"}, "", {{"KORPATH", b.path() + ":" + app.path()}});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.out.find("Op. table version incorrect - recompile"), std::string::npos);
}

TEST_F(Korspl, MissingTableIsCompiledOnYes) {
  app.write("prog.spl", "PROCEDURE main\n#standin no-initial\n");
  auto r = korspl({"prog"}, "text y\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Comparing the whole log shows a single call, with the full path of the source.
  EXPECT_EQ(log(), "-s " + app.file("prog.spl") + "\n");
  EXPECT_EQ(access(app.file("prog.op6").c_str(), R_OK), 0);
}

TEST_F(Korspl, MissingTableDeclinedCantBeFound) {
  app.write("prog.spl", "PROCEDURE main\n");
  auto declined = korspl({"prog"}, "dump\ntext n\n");
  EXPECT_EQ(declined.exit_code, 255);
  EXPECT_NE(declined.err.find("Can't find 'prog.op6'"), std::string::npos) << declined.err;
  EXPECT_EQ(log(), "");
  // The question is a box of its own, titled with the source path.
  EXPECT_NE(declined.err.find(": " + app.file("prog.spl") + "\n|\n|Compile program?"),
            std::string::npos) << declined.err;
  // Left unanswered, the question comes back and the run ends as closed.
  EXPECT_EQ(korspl({"prog"}, "").exit_code, 15);
  EXPECT_EQ(log(), "");
  // Without a source nothing is offered.
  auto r = korspl({"other"}, "text y\n");
  EXPECT_NE(r.err.find("Can't find 'other.op6'"), std::string::npos);
  EXPECT_EQ(r.err.find("Compile program?"), std::string::npos);
}

TEST_F(Korspl, InBatchModeAMissingTableIsNotOfferedAndTheRunEndsAtOnce) {
  app.write("prog.spl", "PROCEDURE main\n#standin no-initial\n");
  // A question left unanswered would end the run with 15, as in the test before, so 255 also shows
  // that none was asked.
  auto r = korspl({"-b", "prog"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(log(), "");
  EXPECT_EQ((r.out + r.err).find("Compile program?"), std::string::npos) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("Can't find 'prog.op6'"), std::string::npos) << r.out << r.err;
  EXPECT_NE(access(app.file("prog.op6").c_str(), F_OK), 0);
}

TEST_F(Korspl, WrongVersionIsOfferedForRecompilation) {
  app.write("prog.spl", "PROCEDURE main\n#standin no-initial\n");
  kor_test::OptabBuilder v8;
  v8.version(8);
  v8.write(app.file("prog.op6"));
  auto r = korspl({"prog"}, "text n\n");
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("Op. table version incorrect - recompile"), std::string::npos);
  // Declining left the version 8 table where it was, so this run meets the same question and
  // compiles this time.
  r = korspl({"prog"}, "text y\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(log(), "-s " + app.file("prog.spl") + "\n");
}

TEST_F(Korspl, CompilerKilledBySignalEndsTheRun) {
  app.write("prog.spl", "#standin signal 9\n");
  auto r = korspl({"prog"}, "text y\n");
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("Compiler terminated with signal 9"), std::string::npos) << r.err;
}

TEST_F(Korspl, FailedCompileLeavesTheFirstFailure) {
  app.write("prog.spl", "#standin exit 3\n");
  auto r = korspl({"prog"}, "text y\n");
  EXPECT_EQ(r.exit_code, 255);
  // The failed compile leaves no table, so the message for the missing table is the one that
  // stands.
  EXPECT_NE(r.err.find("Can't find 'prog.op6'"), std::string::npos);
}

TEST_F(Korspl, CompilerMissingIsReported) {
  unlink(inst.path("bin/korcmp").c_str());
  app.write("prog.spl", "PROCEDURE main\n");
  auto r = korspl({"prog"}, "text y\n");
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("Can't execute KORVEL-4GL compiler"), std::string::npos);
  EXPECT_NE(r.err.find("Can't find 'prog.op6'"), std::string::npos);
}

TEST_F(Korspl, TableOlderThanItsSourceIsOfferedToDevelopersOutsideBatch) {
  app.write("prog.spl", "PROCEDURE main\n#standin no-initial\n#standin stamp 77\n");
  table_without_initial("prog.op6");
  // The table was written after its source and would count as the newer one, so its time is set
  // far back.
  struct timeval old[2] = {{1500000000, 0}, {1500000000, 0}};
  utimes(app.file("prog.op6").c_str(), old);
  // The batch run has to come first: it still finds the old table and runs it, while the run after
  // it replaces that table.
  EXPECT_EQ(korspl({"-b", "prog"}, "text y\n").exit_code, 0);
  EXPECT_EQ(log(), "");  // batch mode: not offered
  auto r = korspl({"prog"}, "text y\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(log(), "-s " + app.file("prog.spl") + "\n");
}

TEST_F(Korspl, BadTableGivesItsMessageAndExit255) {
  // Sixty bytes that form no valid header; both messages must name the table by its full path.
  app.write("prog.op6", std::string(60, 'x'));
  auto r = korspl({"-b", "prog"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.out.find("Error reading header of '" + app.file("prog.op6") + "'"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Error reading op.table - '" + app.file("prog.op6") + "'"), std::string::npos);
}

TEST_F(Korspl, InputLoggingIsRefused) {
  // The table would run and end with 0, so the 255 below comes from the option alone.
  table_without_initial("prog.op6");
  auto r = korspl({"-l", "prog"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("Input logging not implemented"), std::string::npos);
}

TEST_F(Korspl, DefaultTaskOfTheProfileRunsWithoutArguments) {
  table_without_initial("task.op6");
  // The field after the user's name holds the default task, here task, which is found as task.op6
  // along KORPATH. The entry has to carry the login name of whoever runs the tests; the second
  // version leaves the field empty.
  inst.write("lib/koruser", kor::login_name() + ":9::Test User:task:::a:::\n");
  EXPECT_EQ(korspl({}).exit_code, 0);
  inst.write("lib/koruser", kor::login_name() + ":9::Test User::::a:::\n");
  auto r = korspl({});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("No default task known for user"), std::string::npos);
}

TEST_F(Korspl, UnregisteredUserEndsTheRun) {
  table_without_initial("prog.op6");
  // The only entry belongs to another name. The table itself is good, so the run fails because of
  // the user and not at loading.
  inst.write("lib/koruser", "somebody-else:9::Other:::a:::\n");
  auto r = korspl({"-b", "prog"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.out.find("Sorry, user is not registered in the system - " + kor::login_name()),
            std::string::npos) << r.err;
}

}  // namespace
