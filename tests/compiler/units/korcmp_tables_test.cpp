// korcmp writing tables: the bytes of a written table, -d and -t, tables
// byte-identical for the same compile time, per-file state between the
// files of a run, bad inputs, and tables that optdump reads back and
// korspl loads and runs (also compiled on demand).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/expressions/chain_dump.h"
#include "runtime/optab/layout.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;
namespace L = kor::optab;
using kor_test::read_file;
using kor_test::RunResult;

// Runs korcmp, optdump and korspl as separate programs on small sources and checks their output,
// exit codes and the table files left behind. A test writes its sources to its own directory,
// starts a program there through one helper that also sets the environment, then reads the table
// back, either as raw big-endian numbers at fixed offsets or through the table view. The
// installation is built once and shared by the suite, while the source and temporary directories
// are new for each test. The compile time is normally pinned to this value, so whole tables can be
// compared byte for byte.
const char kFixedTime[] = "1700000000";
const char kMain[] = "PROCEDURE main\nEND-PROCEDURE\n";

// Reads a big-endian number, so the bytes 40 06 give 0x4006. The cast to unsigned char keeps a
// byte such as 0xff from being sign-extended and setting all the higher bits. The width may be at
// most 4, and the caller must know that the string reaches at + width.
std::uint32_t be(const std::string& b, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// The message of a run that loaded its table but has no procedure entry
// to run it with yet.

class KorcmpTables : public ::testing::Test {
 protected:
  // Called once before the first test of the suite, so the tests share one installation and should
  // not change it.
  static void SetUpTestSuite() { install_ = new kor_test::TestInstall; }
  static void TearDownTestSuite() {
    delete install_;
    install_ = nullptr;
  }

  // Unwanted settings are passed as empty strings instead of being left out. With fixed_time false
  // SOURCE_DATE_EPOCH is empty too, and the table is then expected to carry the clock's time. The
  // dictionary path is joined without a separator, so root() has to end in a slash.
  std::vector<std::pair<std::string, std::string>> env(bool fixed_time) const {
    return {{"KORVEL", install_->root()}, {"TMPDIR", tmp.path()},  {"KORCMPINC", ""},
            {"KORLANGUAGE", ""},          {"KORLANGDIR", ""},      {"KORPATH", src.path()},
            {"SOURCE_DATE_EPOCH", fixed_time ? kFixedTime : ""},
            {"KORVEL_KEYS", src.file("keys")}, {"NETKORVEL", ""}, {"KORTIMEOUT", ""},
            {"KORRUNSTATS", ""}, {"KORCPUSTATS", ""},
            {"KORDICT", install_->root() + "dict/korvel"}};  // the installation's small dictionary
  }
  // The program's name becomes the first argument, and the run starts in the source directory, so
  // tests can use bare file names.
  RunResult program(const std::string& name, std::vector<std::string> args, bool fixed_time = true,
                    const std::string& keys = "") {
    // Written on each run, even when empty, so that keys from an earlier run in the same test are
    // not read again.
    src.write("keys", keys);
    args.insert(args.begin(), name);
    kor_test::RunOptions o;
    o.cwd = src.path();
    o.env = env(fixed_time);
    return kor_test::run(args, o);
  }
  RunResult korcmp(std::vector<std::string> args, bool fixed_time = true) {
    return program("korcmp", std::move(args), fixed_time);
  }
  // Gives an empty string when the path is missing or is a directory, so comparing with "" tells
  // whether a table was written.
  std::string table(const std::string& name) {
    std::string path = src.file(name);
    return fs::is_regular_file(path) ? read_file(path) : "";
  }
  // Looks at the top level of the source directory only; a test that writes into a subdirectory
  // has to check that itself. The temporary directory must be completely empty, whatever the file
  // names.
  bool no_temporary_files() {
    for (const auto& e : fs::directory_iterator(src.path()))
      if (e.path().extension() == ".tmp") return false;
    return fs::is_empty(tmp.path());
  }
  // A table read back: its checked view.
  static L::Table view(const std::string& b) {
    // The two sizes lie at offsets 51 and 55, so b needs at least 59 bytes. The view is given a
    // pointer into b, so keep b alive and unchanged while the view is in use.
    return L::Table(reinterpret_cast<const unsigned char *>(b.data()), be(b, 51, 4), be(b, 55, 4));
  }

  static kor_test::TestInstall *install_;
  kor_test::TempDir src, tmp;
};

kor_test::TestInstall *KorcmpTables::install_ = nullptr;

TEST_F(KorcmpTables, AMainProcedureGivesASoundTable) {
  src.write("p.spl", kMain);
  // The clock is read on both sides of the run, because this compile does not use the fixed time;
  // the stamp in the table must fall between the two readings.
  std::time_t before = std::time(nullptr);
  RunResult r = korcmp({"-l", "-n", "p.spl"}, false);
  std::time_t after = std::time(nullptr);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, "\np.spl:\nNo errors found\n");
  std::string b = table("p.op6");
  // Stops the test here on a short or missing table, since the reads below use fixed offsets.
  ASSERT_GE(b.size(), 95u);
  EXPECT_EQ(b.substr(33, 4), std::string("\x0d\x0a\xff\x0a", 4));
  EXPECT_EQ(be(b, 4, 2), 3u);
  EXPECT_EQ(be(b, 49, 2), 0x4006u);
  EXPECT_EQ(be(b, 45, 2), 29u);
  // The two sizes that the view is built from must together account for the whole file, with
  // nothing left over.
  EXPECT_EQ(be(b, 51, 4) + be(b, 55, 4), b.size());
  EXPECT_GE(be(b, 0, 4), static_cast<std::uint32_t>(before));
  EXPECT_LE(be(b, 0, 4), static_cast<std::uint32_t>(after));
  L::Table t = view(b);
  EXPECT_EQ(L::verify(t), "");
  EXPECT_EQ(t.head(L::header::proc_count), 1u);
  std::uint32_t initial = t.head(L::header::initial_proc);
  // With a single procedure in the source, the initial one and the first one have to be the same
  // record.
  EXPECT_EQ(initial, t.head(L::header::first_proc));
  EXPECT_EQ(t.name(t.rec(initial, L::proc::size).get(L::proc::name)), "main");
  EXPECT_EQ(t.rec(initial, L::proc::size).get(L::proc::proc_flags), 3u);
  EXPECT_TRUE(no_temporary_files());
}

TEST_F(KorcmpTables, ResultsInTheOutputDirectory) {
  src.write("p.spl", kMain);
  fs::create_directory(src.file("out"));
  RunResult r = korcmp({"-l", "-n", "-o", "out", "p.spl"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(table("out/p.op6"), "");
  // The table must not also appear beside the source.
  EXPECT_EQ(table("p.op6"), "");
  EXPECT_TRUE(no_temporary_files());
  // The helper above does not descend into out, so this directory is checked separately.
  EXPECT_FALSE(fs::exists(src.file("out/p.tmp")));
}

TEST_F(KorcmpTables, DebugSetsTheFlagAndStatementHeaders) {
  src.write("p.spl", "PROCEDURE main\nPAUSE\nEND-PROCEDURE\n");
  RunResult r = korcmp({"-l", "-n", "-d", "p.spl"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::string b = table("p.op6");
  // Differs from the value without -d, 0x4006, in the lowest bit alone.
  EXPECT_EQ(be(b, 49, 2), 0x4007u);
  L::Table t = view(b);
  L::Rec main = t.rec(t.head(L::header::initial_proc), L::proc::size);
  // With -d the chain gains two entries of 81 ahead of the 73 that the plain compile gives by
  // itself.
  EXPECT_EQ(kor::chain_opcodes(t, main.get(L::proc::detail)), (std::vector<int>{81, 81, 73}));
  // Without -d the same source has the operation alone.
  korcmp({"-l", "-n", "p.spl"});
  // Replaces the bytes that t and main were built on, so from here only plain and main2 may be
  // used.
  b = table("p.op6");
  L::Table plain = view(b);
  L::Rec main2 = plain.rec(plain.head(L::header::initial_proc), L::proc::size);
  EXPECT_EQ(be(b, 49, 2), 0x4006u);
  EXPECT_EQ(kor::chain_opcodes(plain, main2.get(L::proc::detail)), (std::vector<int>{73}));
}

TEST_F(KorcmpTables, TestCompileWritesNothing) {
  src.write("p.spl", kMain);
  RunResult r = korcmp({"-l", "-n", "-t", "p.spl"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "\np.spl:\nNo errors found - test compile only\n");
  EXPECT_FALSE(fs::exists(src.file("p.op6")));
  EXPECT_TRUE(no_temporary_files());
}

TEST_F(KorcmpTables, SameSourceAndTimeGiveTheSameBytes) {
  src.write("good.spl", "SCREEN main WINDOW @ 2,2 TO @ 20,60 TITLE 'Orders'\nPAUSE\nPROCEDURE x EXPORT\n");
  src.write("bad.spl", "MENU m TITLE 'many texts' EXPORT\nPAUSE\nPROCEDURE m\nBREAK\n");
  ASSERT_EQ(korcmp({"-l", "-n", "good.spl"}).exit_code, 0);
  std::string alone = table("good.op6");
  ASSERT_EQ(korcmp({"-l", "-n", "good.spl"}).exit_code, 0);
  // The second compile ran with the first table still in place, so this also covers replacing an
  // existing table.
  EXPECT_EQ(table("good.op6"), alone);
  // After a file with errors in the same run: the same table.
  fs::remove(src.file("good.op6"));
  // The old table was removed first; otherwise a run that wrote nothing would still pass the
  // comparison below. The bad file comes first so that any state it left behind would show in the
  // good file's bytes.
  RunResult r = korcmp({"-l", "-n", "bad.spl", "good.spl"});
  EXPECT_TRUE(contains(r.out, "*** Errors found = 2")) << r.out;
  EXPECT_FALSE(fs::exists(src.file("bad.op6")));
  EXPECT_EQ(table("good.op6"), alone);
  // And after a good file of its own.
  src.write("other.spl", "PROCEDURE main EXPORT\nPAUSE\nPAUSE\n");
  fs::remove(src.file("good.op6"));
  EXPECT_EQ(korcmp({"-l", "-n", "other.spl", "good.spl"}).exit_code, 0);
  EXPECT_EQ(table("good.op6"), alone);
  // Shows that the stamp comes from the environment; without that, equal bytes could just mean
  // that the compiles fell within the same second.
  EXPECT_EQ(be(alone, 0, 4), 1700000000u);
}

TEST_F(KorcmpTables, BadInputsWriteNoTable) {
  struct Case {
    const char *source;
    const char *message;
    // The source line of the error, or 255 when the message has no line, as for the empty source.
    int exit_code;
  } cases[] = {
      {"", "\np.spl, ERROR  No SCREEN, PROCEDURE or MENU defined\n", 255},
      {"PROCEDURE main\nPROCEDURE main\n", "\np.spl, line 2: ERROR  Name already defined - 'main'\n", 2},
      {"PAUSE\nPROCEDURE main\n", "\np.spl, line 1: ERROR  No current SCREEN, MENU or PROCEDURE - 'pause'\n", 1},
      {"SCREEN main\nEND-SCREEN\nPAUSE\n",
       "\np.spl, line 3: ERROR  No current SCREEN, MENU or PROCEDURE - 'pause'\n", 3},
  };
  for (const Case& c : cases) {
    // Clears the path before each case, so a table found afterwards can only come from this
    // compile.
    fs::remove(src.file("p.op6"));
    src.write("p.spl", c.source);
    RunResult r = korcmp({"-l", "-n", "p.spl"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.source;
    EXPECT_TRUE(contains(r.out, c.message)) << r.out;
    EXPECT_FALSE(fs::exists(src.file("p.op6"))) << c.source;
    // Adding 1 skips the leading newline of the expected text, so the search in p.err starts at
    // "p.spl" and also matches at the very start of the file.
    EXPECT_EQ(read_file(src.file("p.err")).find(c.message + 1) != std::string::npos, true) << c.source;
  }
  EXPECT_TRUE(no_temporary_files());
}

TEST_F(KorcmpTables, AnOldTableThatCannotBeReplaced) {
  src.write("p.spl", kMain);
  src.write("q.spl", kMain);
  // A directory under the table's name cannot be removed as a file, which gives errno 21 on Linux.
  // The file put inside it shows that its contents are left alone.
  fs::create_directory(src.file("p.op6"));
  src.write("p.op6/keep", "x");
  RunResult r = korcmp({"-l", "-n", "p.spl", "q.spl"});
  // The message names the program as it was started and the table as named.
  EXPECT_TRUE(contains(r.out, "\nkorcmp: can't remove 'p.op6' (errno=21)\n*** Errors found = 1"))
      << r.out;
  EXPECT_EQ(read_file(src.file("p.op6/keep")), "x");
  EXPECT_NE(table("q.op6"), "");  // the next file is still written
  // The failure on p.spl decides the exit code even though q.spl, compiled after it, succeeds.
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_TRUE(no_temporary_files());
  // A read-only table is not replaced either.
  fs::remove_all(src.file("p.op6"));
  src.write("p.op6", "old table");
  // Removing a file needs write permission on its directory, which the test has, so this mode
  // would not by itself prevent the removal. The refusal expected below concerns the file's own
  // permission.
  chmod(src.file("p.op6").c_str(), 0444);
  r = korcmp({"-l", "-n", "p.spl"});
  EXPECT_TRUE(contains(r.out, "\nkorcmp: can't remove 'p.op6' (errno=13)\n")) << r.out;
  EXPECT_EQ(read_file(src.file("p.op6")), "old table");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_TRUE(no_temporary_files());
}

TEST_F(KorcmpTables, OptdumpReadsTheTableBack) {
  src.write("p.spl", "SCREEN main WINDOW TITLE 'Hello'\nPAUSE\nMENU m\nPROCEDURE library-init\n");
  ASSERT_EQ(korcmp({"-l", "-n", "p.spl"}).exit_code, 0);
  RunResult d = program("optdump", {"p.op6"});
  EXPECT_EQ(d.exit_code, 0) << d.err;
  EXPECT_TRUE(contains(d.out, "check: sound")) << d.out;
  EXPECT_TRUE(contains(d.out, "identity       @")) << d.out;
  // The fixed compile time written out in UTC; another time zone would change this text.
  EXPECT_TRUE(contains(d.out, "\"@(#) p.spl compiled on Tue Nov 14 22:13:20 2023\"")) << d.out;
  EXPECT_TRUE(contains(d.out, "initial unit   @")) << d.out;
  EXPECT_TRUE(contains(d.out, "SCREEN    \"main\"  unit 0")) << d.out;
  EXPECT_TRUE(contains(d.out, "MENU      \"m\"  unit 1")) << d.out;
  // The three units are the screen, the menu and the procedure, which are counted together.
  EXPECT_TRUE(contains(d.out, "counts         objects 0, fields 0, units 3, reports 0, text items 30"))
      << d.out;
  EXPECT_TRUE(contains(d.out, "   29 D   5 ")) << d.out;
  EXPECT_TRUE(contains(d.out, "\"Hello\"")) << d.out;
  EXPECT_TRUE(contains(d.out, "detail of main:\n")) << d.out;
}

TEST_F(KorcmpTables, TheCompilationSummary) {
  src.write("p.spl", "PROCEDURE main WINDOW-POSITION 1\nPAUSE\nEND-PROCEDURE\n");
  // Runs without -l, unlike most compiles here, and the summary is looked for on standard error.
  // Its rate follows from its other figures: 3 source lines in 1 second make 3 * 60 = 180.0 a
  // minute. The single procedure is counted under Screens.
  RunResult r = korcmp({"-n", "-s", "-x", "99", "p.spl"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // Taken from the file itself, so the size reported in the summary is checked against what was
  // really written.
  std::string size = std::to_string(table("p.op6").size());
  // The summary is written in the window, each line also on standard error.
  EXPECT_TRUE(contains(r.err,
                       "\n     COMPILATION SUMMARY\n     No errors found\n     Initial screen = \"main\"\n"
                       "     Elapsed time = 1 seconds\n     Average lines processed per minute = 180.0\n"
                       "     Operations table version = 6.7 (base version = 6.3)\n     TOTAL:\n"
                       "     Fields = 0\n     Objects = 0\n     Screens = 1\n     Source Lines = 3\n"
                       "     Source Words = "))
      << r.err;
  EXPECT_TRUE(contains(r.err, "\n     SIZES:\n     Operations Table = " + size + "\n     Data = 8\n"))
      << r.err;
  std::string counts = read_file(src.file("korcmp.out"));
  // The source has one PAUSE, and its operation, 73, is counted once.
  EXPECT_TRUE(contains(counts, "op=73, cnt=1\n")) << counts;
  EXPECT_TRUE(contains(counts, "op=87, cnt=28\n")) << counts;
  // With errors: their count, no sizes.
  src.write("p.spl", "PROCEDURE main\nBREAK\n");
  r = korcmp({"-n", "-s", "p.spl"});
  EXPECT_TRUE(contains(r.err, "\n     COMPILATION SUMMARY\n     Errors found = 1\n")) << r.err;
  EXPECT_FALSE(contains(r.err, "SIZES:")) << r.err;
}

TEST_F(KorcmpTables, TheShippedDemoCompilesAndRuns) {
  // Compiled from a copy, so the table is written to the test's directory and not into the source
  // tree.
  src.write("demo.spl", read_file(kor_test::source_dir() + "/tools/demo/demo.spl"));
  RunResult r = korcmp({"-l", "-n", "demo.spl"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "\nNo errors found\n")) << r.out;
  EXPECT_EQ(L::verify(view(table("demo.op6"))), "");
  // The order total is 10 * 12.50 = 125 plus 2 * 11.25 = 22.50, which gives 147.5. The argument 12
  // also sets the factorial and the length of the bar.
  r = program("korspl", {"-b", "-p", "result.txt", "demo", "World", "12"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // 10 at 12.50 and 2 at 12.50 less 10%; 12! by recursion; a bar of 12.
  EXPECT_EQ(read_file(src.file("result.txt")),
            "World, thank you for your order\n147.5\nmedium\n479001600\n############\n");
}

TEST_F(KorcmpTables, KorsplLoadsAndRunsTheTable) {
  src.write("p.spl", kMain);
  // Has to succeed before going on, because korspl offers to compile a program whose table is
  // missing, and the run would then test something else.
  ASSERT_EQ(korcmp({"-l", "-n", "p.spl"}).exit_code, 0);
  RunResult r = program("korspl", {"-b", "p"});
  EXPECT_FALSE(contains(r.err, "Not the correct operation table format")) << r.err;
  EXPECT_FALSE(contains(r.err, "version incorrect")) << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(KorcmpTables, CompiledOnDemandWithTheRealCompiler) {
  src.write("p.spl", kMain);
  // No table exists yet, so korspl asks whether to compile. The keys answer y to that question and
  // then request a dump.
  RunResult r = program("korspl", {"p"}, true, "text y\ndump\n");
  EXPECT_TRUE(contains(r.err, "Compile program?")) << r.err;
  // korcmp ran in its window without korspl's keys: its summary on
  // standard error, the dump korspl's alone.
  EXPECT_TRUE(contains(r.err, "\n     COMPILATION SUMMARY\n     No errors found\n")) << r.err;
  EXPECT_TRUE(contains(r.err, "\n===\n")) << r.err;  // korspl's dump: no window shown
  EXPECT_FALSE(contains(r.err, ": KORCMP")) << r.err;
  std::string b = table("p.op6");
  ASSERT_NE(b, "") << r.out << r.err;
  EXPECT_EQ(L::verify(view(b)), "");
  // The fixed time reached korcmp through korspl's environment.
  EXPECT_EQ(be(b, 0, 4), 1700000000u);
  EXPECT_TRUE(no_temporary_files());
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
