// korpaint as a user runs it, headless, from the test installation: its
// options, the start-up errors, a run that changes nothing, the
// interrupt, and a second painter on the same source.
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cstring>

#include "tests/support/run.h"
#include "tests/tools/korpaint/painter_fixture.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;
using painter_test::names_in;
using painter_test::PainterTest;
namespace kp = kor::korpaint;

// The callers append "bin/..." directly, so KORVEL has to end in a slash. Unset, it gives an empty
// string and the paths become relative.
std::string installation() {
  const char *k = std::getenv("KORVEL");
  return k ? k : "";
}
std::string painter() { return installation() + "bin/korpaint"; }

// These texts are searched for in the program's error output byte for byte, "skiping" included, so
// they can change only together with the painter's own.
const char *kUsageI = "[-I] file.spl, I-including include file processing";
const char *kUsageS = "[-S] file.spl, S-skiping include file processing";
const char *kIncludeMissing = "ERROR  Can't open include file - 'missing.h'";

// Starts the installed program as a separate process, unlike the PainterTest fixtures, which call
// the painter's functions directly. The source directory and the temporary directory are kept
// apart so that each can be checked for leftovers.
class KorpaintRun : public ::testing::Test {
 protected:
  // Runs korpaint in the source directory with keys from standard input.
  RunResult run(std::vector<std::string> args, const std::string& keys = "",
                std::vector<std::pair<std::string, std::string>> env = {}) {
    kor_test::RunOptions o;
    o.cwd = dir.path();
    o.input = keys;
    o.env = {{"KORVEL_HEADLESS", "1"}, {"TMPDIR", tmp.path()}, {"KORUSRDICT", ""},
             {"EDIT", ""}};
    // The caller's settings go behind the defaults, and a later entry has to win: the local
    // dictionary test passes its own KORUSRDICT after the empty one set above.
    for (auto& e : env) o.env.push_back(e);
    args.insert(args.begin(), painter());
    return kor_test::run(args, o);
  }
  // Only names starting with P count as the painter's temporary files, such as the P1 and P2 made
  // when a screen's text is extracted.
  std::vector<std::string> temp_files() {
    std::vector<std::string> out;
    for (const std::string& n : names_in(tmp.path()))
      if (n[0] == 'P') out.push_back(n);
    return out;
  }
  kor_test::TempDir dir, tmp;
};

struct BadArgs {
  std::vector<std::string> args;
};

class Usage : public KorpaintRun, public ::testing::WithParamInterface<BadArgs> {};

// The usage lines begin with the program path exactly as it was called, hence painter() in the
// expected text.
TEST_P(Usage, ShowsBothUsageLinesAndEnds255) {
  RunResult r = run(GetParam().args);
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("Usage: " + painter() + " " + kUsageI), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Usage: " + painter() + " " + kUsageS), std::string::npos) << r.err;
}

// No argument, three arguments, an unknown option letter, and a dash without a letter.
INSTANTIATE_TEST_SUITE_P(Cases, Usage,
                         ::testing::Values(BadArgs{{}}, BadArgs{{"a.spl", "b", "c"}},
                                           BadArgs{{"-X", "f"}}, BadArgs{{"-", "f"}}));

struct IncludeOption {
  std::vector<std::string> args;
  std::string keys;
  bool follows;  // include lines are followed
};

class IncludeChoice : public KorpaintRun, public ::testing::WithParamInterface<IncludeOption> {};

// The included file does not exist, so its error message shows whether the include line was
// followed. That error does not end the run: the exit code is 0 either way, and the source keeps
// its include line.
TEST_P(IncludeChoice, ByOptionOrAnswer) {
  const IncludeOption& c = GetParam();
  dir.write("inc.spl", "#include \"missing.h\"\nscreen s1\n");
  RunResult r = run(c.args, c.keys);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find(kIncludeMissing) != std::string::npos, c.follows) << r.err;
  EXPECT_EQ(read_file(dir.file("inc.spl")), "#include \"missing.h\"\nscreen s1\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"inc.spl"});
}

// Only the letter after the first character decides, so /S and xI work like -S and -I. With one
// argument the painter asks whether to skip include files: "y" and Esc both skip them, "n" follows
// them. The name "inc" also shows that .spl is added.
INSTANTIATE_TEST_SUITE_P(
    Cases, IncludeChoice,
    ::testing::Values(IncludeOption{{"-S", "inc.spl"}, "", false},
                      IncludeOption{{"/S", "inc.spl"}, "", false},
                      IncludeOption{{"-I", "inc.spl"}, "", true},
                      IncludeOption{{"xI", "inc"}, "", true},
                      IncludeOption{{"inc.spl"}, "key esc\n", false},
                      IncludeOption{{"inc.spl"}, "text y\n", false},
                      IncludeOption{{"inc.spl"}, "text n\n", true}));

TEST_F(KorpaintRun, OneArgumentAsksAboutIncludeFilesInABox) {
  dir.write("prog.spl", "screen s1\n");
  RunResult r = run({"prog.spl"}, "dump\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The dump is compared as text, so the place, size and wording of the box and the layout of its
  // buttons are all fixed here. A changed question needs a change in this string.
  EXPECT_NE(r.err.find("=== window 4x80 at 10,0: yes_no_box\n|\n|Do you want to skip the "
                       "processing of include files? It will speed the paint up\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("- button 1 3 31 1 8 0x5000 &Yes\n- button 2 3 40 1 8 0x4000 &No"),
            std::string::npos);
}

// A start that must fail: the arguments, the settings added to the usual ones, and a part of the
// message expected.
struct StartError {
  const char *name;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  const char *message;
};

class StartUp : public KorpaintRun, public ::testing::WithParamInterface<StartError> {};

TEST_P(StartUp, EndsWith255) {
  const StartError& c = GetParam();
  dir.write("prog.spl", "screen s1\n");
  // A file named PROG.SPL really exists, yet the last case must not find it. Only a lower-case
  // .spl counts as the extension, so the painter looks for PROG.SPL.spl. The two names need a file
  // system that tells case apart.
  dir.write("PROG.SPL", "screen s1\n");
  RunResult r = run(c.args, "", c.env);
  EXPECT_EQ(r.exit_code, 255) << c.name;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
  EXPECT_EQ(read_file(dir.file("prog.spl")), "screen s1\n");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"PROG.SPL", "prog.spl"}));
}

// An empty KORDICT counts as not set. The run's defaults leave KORUSRDICT empty as well, so that
// case has no dictionary at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUp,
    ::testing::Values(
        StartError{"no dictionary", {"-S", "prog"}, {{"KORDICT", ""}}, "KORDICT environment not set"},
        StartError{"no file", {"-S", "other"}, {}, "The file doesn't exist"},
        StartError{"an upper-case extension gets .spl", {"-S", "PROG.SPL"}, {},
                   "The file doesn't exist"}));

TEST_F(KorpaintRun, AnUpperCaseExtensionWorksOnTheFileWithSplAppended) {
  dir.write("PROG.SPL.spl", "screen s1\n");
  RunResult r = run({"-S", "PROG.SPL"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"PROG.SPL.spl"});
}

TEST_F(KorpaintRun, TheLocalDictionaryAloneIsEnough) {
  dir.write("prog.spl", "screen s1\n");
  // The dictionary path moves from KORDICT to KORUSRDICT. The test's own environment must have
  // KORDICT set, since a std::string cannot be made from a null pointer.
  RunResult r = run({"-S", "prog"}, "", {{"KORDICT", ""}, {"KORUSRDICT", std::getenv("KORDICT")}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// Runs the painter as an account that may not read or write the source
// (root may do both, so a root test runs it as nobody).
TEST_F(KorpaintRun, ASourceWithoutReadAndWritePermissionIsRefused) {
  bool root = geteuid() == 0;
  // Under root the painter runs as another account, which gets the rights for others: 0644 lets it
  // read but not write, 0600 neither. Without root the painter owns the file, so the owner's bits
  // are taken away: no write, no read, then both.
  std::vector<mode_t> modes = root ? std::vector<mode_t>{0644, 0600}
                                   : std::vector<mode_t>{0400, 0200, 0};
  for (mode_t mode : modes) {
    kor_test::TestInstall inst;
    dir.write("prog.spl", "screen s1\n");
    chmod(dir.file("prog.spl").c_str(), mode);
    std::vector<std::string> args = {inst.path("bin/korpaint"), "-S", "prog"};
    if (root) {
      if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "running as root without setpriv";
      // The other account must be able to enter these directories. Otherwise the run would fail on
      // the way to the file and not on the file's own permissions.
      for (const std::string& d : {inst.root(), dir.path(), tmp.path()}) chmod(d.c_str(), 0755);
      // The account gets a line in the user file of this private installation; the existing lines
      // stay. The installation is made anew for each mode, so the line is never added twice.
      inst.write("lib/koruser", read_file(inst.path("lib/koruser")) + "nobody:9::Nobody:::a:::\n");
      // The group and the supplementary groups are dropped together with the user, so that no
      // right of root's groups is left to open the file.
      args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                 "--clear-groups"});
    }
    kor_test::RunOptions o;
    o.cwd = dir.path();
    o.env = {{"KORVEL_HEADLESS", "1"}, {"TMPDIR", tmp.path()}, {"KORVEL", inst.root()}};
    RunResult r = kor_test::run(args, o);
    EXPECT_EQ(r.exit_code, 255) << r.err;
    EXPECT_NE(r.err.find("Read/Write permission denied to file"), std::string::npos) << r.err;
    // The owner gets the rights back so that the test can read the file, and so that the next
    // round can write it again. With 0200 or 0 the read would fail.
    chmod(dir.file("prog.spl").c_str(), 0600);
    EXPECT_EQ(read_file(dir.file("prog.spl")), "screen s1\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"prog.spl"});
  }
}

TEST_F(KorpaintRun, ARunThatChangesNothingLeavesNothingBehind) {
  dir.write("prog.spl", "screen s1\r\n  display 'a' @ 1,1\r\n");
  struct stat before;
  ASSERT_EQ(stat(dir.file("prog.spl").c_str(), &before), 0);
  RunResult r = run({"-S", "prog.spl"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  struct stat after;
  ASSERT_EQ(stat(dir.file("prog.spl").c_str(), &after), 0);
  EXPECT_EQ(read_file(dir.file("prog.spl")), "screen s1\r\n  display 'a' @ 1,1\r\n");
  // Equal bytes alone would not show a rewrite. A write in place would move the modification time,
  // and a replacement by rename would change the inode.
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"prog.spl"});
  EXPECT_TRUE(temp_files().empty());
}

// No painter is running here, so a work file that is merely there must not block the start. The
// SecondPainter tests show the refusal while one runs.
TEST_F(KorpaintRun, AStaleWorkFileIsTakenOver) {
  dir.write("prog.spl", "screen s1\n");
  dir.write("prog.pnt", "left by a painter that was killed");
  RunResult r = run({"-S", "prog"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"prog.spl"});
  EXPECT_EQ(read_file(dir.file("prog.spl")), "screen s1\n");
}

TEST_F(KorpaintRun, InterruptAtTheIncludeQuestionEndsWith2) {
  dir.write("prog.spl", "screen s1\n");
  kor_test::RunOptions o;
  o.cwd = dir.path();
  o.env = {{"KORVEL_HEADLESS", "1"}, {"TMPDIR", tmp.path()}};
  kor_test::LiveRun live({painter(), "prog"}, o);
  ASSERT_TRUE(live.started());
  // The box shows in the dump once the painter waits at the question.
  ASSERT_TRUE(live.type("dump\n"));
  // Waiting for the box makes sure that the painter has reached the question before the signal is
  // sent. An interrupt sent earlier could arrive during start-up and test something else.
  std::string seen = live.read_until("yes_no_box");
  EXPECT_NE(seen.find("yes_no_box"), std::string::npos) << seen;
  int status = live.end_with(SIGINT);
  // A process killed by SIGINT has no exit code. This check makes sure that the painter caught the
  // signal and ended by itself.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"prog.spl"});
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(KorpaintRun, TheInstallationHasTheHelpFileAndAnEditor) {
  std::string help = read_file(installation() + "bin/korpaint.hlp");
  // 30 is the length of the expected heading with its line end.
  EXPECT_EQ(help.substr(0, 30), "KORPAINT - the screen painter\n");
  EXPECT_EQ(access((installation() + "bin/korwp").c_str(), X_OK), 0);
}

// A second painter on the same source while one runs: refused, and the
// first one's work file is untouched.
using SecondPainter = PainterTest;

TEST_F(SecondPainter, IsRefusedAndLeavesTheFirstOnesWorkFile) {
  // The test process itself plays the first painter: start() opens the source and keeps it open
  // while the installed program is run against it.
  start("screen s1\n");
  kor_test::write_file(dir.file("prog.pnt"), "the first painter's changes\n");
  kor_test::RunOptions o;
  o.cwd = dir.path();
  o.env = {{"KORVEL_HEADLESS", "1"}, {"TMPDIR", tmp.path()}};
  RunResult r = kor_test::run({painter(), "-S", "prog"}, o);
  EXPECT_EQ(r.exit_code, 255);
  // The second painter was given "prog", but the message names the file with its extension.
  EXPECT_NE(r.err.find("Another korpaint is painting this file: 'prog.spl'"), std::string::npos)
      << r.err;
  EXPECT_EQ(work(), "the first painter's changes\n");
  EXPECT_EQ(source(), "screen s1\n");
}

TEST_F(SecondPainter, AStaleWorkFileIsTakenOverByTheLibrary) {
  // The leftover is 41 bytes long and the source 10. A takeover that wrote over the old file
  // without cutting it would leave the tail of the stale text behind.
  dir.write("prog.pnt", "stale text that is longer than the source");
  start("screen s1\n");
  EXPECT_EQ(work(), "screen s1\n");
}

}  // namespace
