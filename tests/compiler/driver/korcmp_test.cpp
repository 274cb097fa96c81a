// korcmp as a program: usage, the compile right, the preprocessor and its
// temporary file, messages on standard output and in the ".err" file, the
// error limit and the exit codes.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;
using kor_test::read_file;
using kor_test::RunResult;

// Tests compare the whole output with this text, so any change to the usage, even in spacing, must
// be made here too.
const std::string kUsage =
    "Usage: korcmp [-dsnclwi] [-p sys] [-g dict] [-u dict]\n"
    "              [-o dir] file.spl ...\n\n";

// The login name of the effective user in lower case, for writing entries in lib/koruser and for
// the message that names the user. Without a password entry it falls back to "unknown".
std::string login() {
  struct passwd *pw = getpwuid(geteuid());
  std::string name = pw ? pw->pw_name : "unknown";
  // tolower is undefined for negative values, and a plain char above 127 may be negative, hence
  // the step through unsigned char.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// Each test runs the real program in a source directory of its own and looks at its output, exit
// code and files. The installation is shared because tests mostly read it; profile and fake_korpp
// switch to a private one before they write.
class Korcmp : public ::testing::Test {
 protected:
  // One installation for the suite; a test that changes its installation
  // gets one of its own.
  static void SetUpTestSuite() { shared_ = new kor_test::TestInstall; }
  // Runs once after the last test of the suite; private installations are freed with their
  // fixture.
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }
  // Evaluated at each use, so a test has to make its own installation before it calls korcmp for
  // the run to see it.
  kor_test::TestInstall& install() { return own_ ? *own_ : *shared_; }
  kor_test::TestInstall& own_install() {
    if (!own_) own_ = std::make_unique<kor_test::TestInstall>();
    return *own_;
  }

  // Run korcmp in the source directory with the installation and a
  // temporary directory of its own.
  RunResult korcmp(std::vector<std::string> args,
                   std::vector<std::pair<std::string, std::string>> env = {}) {
    args.insert(args.begin(), "korcmp");
    kor_test::RunOptions o;
    // Running in the source directory lets tests pass relative names, and the messages show them
    // in that form.
    o.cwd = src.path();
    // KORCMPINC is set here so that a value in the developer's environment adds no include
    // directory. Pairs from the caller are appended after these, and the test that sets KORCMPINC
    // relies on the later one winning.
    o.env = {{"KORVEL", install().root()}, {"TMPDIR", tmp.path()}, {"KORCMPINC", ""}};
    for (auto& e : env) o.env.push_back(e);
    return kor_test::run(args, o);
  }
  void source(const std::string& name, const std::string& text) { src.write(name, text); }
  std::string err_file(const std::string& name) { return read_file(src.file(name)); }
  // Writes the current user's line, so fields starts with what follows the login name. A second
  // call replaces the file.
  void profile(const std::string& fields) {
    own_install().write("lib/koruser", login() + ":" + fields + "\n");
  }
  // Replace korpp by a script (never writing through the link to the real one).
  void fake_korpp(const std::string& script) {
    std::string path = own_install().path("bin/korpp");
    fs::remove(path);
    kor_test::write_file(path, script);
    // The script is run as a program, so it needs the execute bit.
    chmod(path.c_str(), 0755);
  }
  // TMPDIR points to a directory used by this test alone, so anything found in it was left behind
  // by korcmp or its preprocessor.
  bool tmp_is_empty() { return fs::is_empty(tmp.path()); }

  static kor_test::TestInstall *shared_;
  std::unique_ptr<kor_test::TestInstall> own_;
  kor_test::TempDir src, tmp;
};

kor_test::TestInstall *Korcmp::shared_ = nullptr;

TEST_F(Korcmp, CommandLinesThatShowTheUsage) {
  // The ways to fail here: no file, a letter whose value is missing, a dictionary together with
  // -n, and the unknown capital W.
  std::vector<std::vector<std::string>> cases = {
      {"-l"}, {"-l", "-n", "-p"}, {"-l", "-n", "-g", "d", "x.spl"}, {"-l", "-W", "x.spl"}, {"-lI"}};
  for (const auto& args : cases) {
    RunResult r = korcmp(args);
    EXPECT_EQ(r.out, kUsage) << args.back();
    // An exit status keeps 8 bits, so an exit with -1 is seen as 255.
    EXPECT_EQ(r.exit_code, 255) << args.back();
  }
}

TEST_F(Korcmp, UnclosedQuoteOnStandardOutputAndInTheErrFile) {
  source("bad.spl", "procedure main message \"abc\n");
  RunResult r = korcmp({"-l", "-n", "bad.spl"});
  const std::string line = "bad.spl, line 1: ERROR  Invalid alpha literal string - 'abc'";
  // The heading with the file name and the total go to standard output only; the ".err" file gets
  // just the message line.
  EXPECT_EQ(r.out, "\nbad.spl:\n" + line + "\n*** Errors found = 1\n");
  EXPECT_EQ(err_file("bad.err"), "\n" + line + "\n");
  // The exit code is the line of the first error, not the number of errors.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(tmp_is_empty());  // the preprocessor's output is removed
}

TEST_F(Korcmp, TheSourceNameGetsSpl) {
  source("prog.spl", "go_to x\n");
  RunResult r = korcmp({"-l", "-n", "prog"});
  EXPECT_TRUE(contains(r.out, "\nprog.spl, line 1: ERROR  Statement no longer supported - 'go_to'"));
  EXPECT_TRUE(fs::exists(src.file("prog.err")));
}

TEST_F(Korcmp, AnErrorInAnIncludedFileNamesThatFile) {
  source("main.spl", "go_to a\n#include \"sub.spl\"\ngo_to b\n");
  source("inc/sub.spl", "\n\nlabel c\n");
  RunResult r = korcmp({"-l", "-n", "-I", "inc", "main.spl"});
  EXPECT_TRUE(contains(r.out, "\nmain.spl, INFO  Custom include path: - 'inc'"));
  // The messages come in the order of the text, and the total of 3 covers both files.
  EXPECT_TRUE(contains(r.out,
                       "\nmain.spl, line 1: ERROR  Statement no longer supported - 'go_to'"
                       "\ninc/sub.spl, line 3: ERROR  Statement no longer supported - 'label'"
                       "\nmain.spl, line 3: ERROR  Statement no longer supported - 'go_to'"
                       "\n*** Errors found = 3"));
  EXPECT_EQ(r.exit_code, 1);
}

TEST_F(Korcmp, TheIncludersDirectoryComesFirst) {
  // Both directories hold a sub.spl with a different statement, so the message shows which one was
  // read.
  source("dir/main.spl", "#include \"sub.spl\"\n");
  source("dir/sub.spl", "go_to here\n");
  source("inc/sub.spl", "go_to there\n");
  RunResult r = korcmp({"-l", "-n", "-I", "inc", "dir/main.spl"});
  EXPECT_TRUE(contains(r.out, "\ndir/sub.spl, line 1: ERROR  Statement no longer supported"));
  EXPECT_FALSE(contains(r.out, "inc/sub.spl"));
}

TEST_F(Korcmp, ElevenIncludeDirectoriesPassTen) {
  std::vector<std::string> args{"-l", "-n"};
  // The loop runs from d0 to d10. d9 is the tenth directory and is still searched; d10 is the
  // eleventh and is dropped, so ten.spl is not found.
  for (int i = 0; i <= 10; i++) {
    args.push_back("-I");
    args.push_back("d" + std::to_string(i));
  }
  source("d9/nine.spl", "go_to nine\n");
  source("d10/ten.spl", "go_to ten\n");
  source("a.spl", "#include \"nine.spl\"\n");
  source("b.spl", "#include \"ten.spl\"\n");
  args.push_back("a.spl");
  args.push_back("b.spl");
  RunResult r = korcmp(args);
  const std::string overflow = "INFO  Too many include directories specified, some have been ignored";
  EXPECT_TRUE(contains(r.out, "\na.spl, " + overflow));
  EXPECT_TRUE(contains(r.out, "\nb.spl, " + overflow));  // once for each file
  EXPECT_TRUE(contains(r.out, "\nd9/nine.spl, line 1: ERROR  Statement no longer supported"));
  EXPECT_TRUE(contains(r.out, "\nb.spl, line 1: Can't find include file \"ten.spl\""
                              "\nErrors during preprocessing"));
  // b.spl comes last and fails in the preprocessor, which has no error line to offer, so the run
  // ends with -1, seen as 255.
  EXPECT_EQ(r.exit_code, 255);
}

TEST_F(Korcmp, KorcmpincIsTheLastIncludeDirectory) {
  source("lib/x.spl", "go_to x\n");
  source("a.spl", "#include \"x.spl\"\n");
  RunResult r = korcmp({"-l", "-n", "a.spl"}, {{"KORCMPINC", src.file("lib")}});
  EXPECT_TRUE(contains(r.out, "INFO  Custom include path: - '" + src.file("lib") + "'"));
  EXPECT_TRUE(contains(r.out, "/lib/x.spl, line 1: ERROR  Statement no longer supported"));
}

TEST_F(Korcmp, APreprocessorFailureIsAnErrorAndTheNextFileIsCompiled) {
  source("a.spl", "#frobnicate\n");
  source("b.spl", "\n\ngo_to x\n");
  RunResult r = korcmp({"-l", "-n", "a.spl", "b.spl"});
  EXPECT_TRUE(contains(r.out, "\na.spl:\na.spl, line 1: Unknown directive #frobnicate"
                              "\nErrors during preprocessing\nb.spl:"));
  // The preprocessor's messages reach the ".err" file as well, without the heading.
  EXPECT_EQ(err_file("a.err"),
            "\na.spl, line 1: Unknown directive #frobnicate\nErrors during preprocessing\n");
  EXPECT_TRUE(contains(r.out, "\nb.spl, line 3: ERROR"));
  EXPECT_EQ(r.exit_code, 3);
  RunResult alone = korcmp({"-l", "-n", "a.spl"});
  EXPECT_EQ(alone.exit_code, 255);  // never 0: compile on demand must not loop
}

TEST_F(Korcmp, PreprocessorArgumentsAndItsTemporaryFile) {
  // The script notes its name and arguments one to a line, takes the last argument as the output
  // file, notes that file's mode before writing to it, and then writes a line marker and one bad
  // statement.
  fake_korpp(
      "#!/bin/sh\n"
      "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"$KORVEL/korpp.args\"\n"
      "eval out=\\${$#}\n"
      "stat -c %a \"$out\" > \"$KORVEL/korpp.mode\"\n"
      "printf '# 5 src.spl\\ngo_to x\\n' > \"$out\"\n");
  source("src.spl", "anything\n");
  RunResult r = korcmp({"-l", "-n", "-I", "inc", "src.spl"});
  std::vector<std::string> args;
  std::string all = read_file(install().path("korpp.args")), arg;
  for (char c : all) {
    if (c == '\n') { args.push_back(arg); arg.clear(); } else { arg += c; }
  }
  // The script's own name and ten arguments. This has to be an ASSERT, as the lines below index up
  // to 10.
  ASSERT_EQ(args.size(), 11u) << all;
  EXPECT_EQ(args[0], install().path("bin/korpp"));
  EXPECT_EQ(args[1], "-DKORVEL_RELEASE=65");
  EXPECT_EQ(args[2], "-DKORVEL_RELEASE_6");
  EXPECT_EQ(args[3], "-DKORVEL_RELEASE_6_5");
  EXPECT_EQ(args[4], "-DKORVEL_RELEASE_4");
  EXPECT_EQ(args[5], "-DKORVEL_RELEASE_5");
  EXPECT_EQ(args[6], "-Iinc");
  EXPECT_EQ(args[7], "-l");
  EXPECT_EQ(args[8], "-osrc.err");
  EXPECT_EQ(args[9], "src.spl");
  // Just the start of the temporary name is fixed; the rest changes from file to file.
  EXPECT_EQ(args[10].rfind(tmp.path() + "/pp", 0), 0u) << args[10];
  EXPECT_EQ(read_file(install().path("korpp.mode")), "600\n");  // made by korcmp, owner only
  EXPECT_TRUE(contains(r.out, "\nsrc.spl, line 5: ERROR  Statement no longer supported"));
  EXPECT_TRUE(tmp_is_empty());
}

TEST_F(Korcmp, EachFileGetsANewTemporaryName) {
  // The script appends the output name it was given, so the file ends up with one line for each
  // source.
  fake_korpp(
      "#!/bin/sh\n"
      "eval out=\\${$#}\n"
      "printf '%s\\n' \"$out\" >> \"$KORVEL/names\"\n"
      "printf 'go_to x\\n' > \"$out\"\n");
  source("a.spl", "");
  source("b.spl", "");
  korcmp({"-l", "-n", "a.spl", "b.spl"});
  std::string names = read_file(install().path("names"));
  std::size_t nl = names.find('\n');
  ASSERT_NE(nl, std::string::npos);
  // The count leaves out the last newline: for "A\nB\n" nl is 1 and the size 4, so the second part
  // is 4 - 1 - 2 = 1 character, "B".
  EXPECT_NE(names.substr(0, nl), names.substr(nl + 1, names.size() - nl - 2));
}

TEST_F(Korcmp, SigtermEndsTheRunWithItsNumberAndCleansUp) {
  // The signal goes to korcmp, the script's parent, while it waits. The script still finishes its
  // output, so the stop cannot be put down to a failed preprocessor.
  fake_korpp(
      "#!/bin/sh\n"
      "kill -TERM $PPID\n"
      "eval out=\\${$#}\n"
      "printf 'go_to x\\n' > \"$out\"\n");
  source("a.spl", "");
  source("b.spl", "");
  RunResult r = korcmp({"-l", "-n", "a.spl", "b.spl"});
  EXPECT_EQ(r.exit_code, 15);
  EXPECT_EQ(r.signal, 0);  // the handler only noted it; korcmp ended itself
  // The heading of b.spl is missing, so the signal was noticed before the next file was begun.
  EXPECT_FALSE(contains(r.out, "b.spl:"));
  EXPECT_TRUE(tmp_is_empty());
}

TEST_F(Korcmp, AUserWithoutTheCompileRight) {
  source("a.spl", "go_to x\n");
  // Level 5 with no flag in the last fields: the user is known, but neither way to the right is
  // open.
  profile("5::Clerk:::a::::");
  for (auto args : std::vector<std::vector<std::string>>{{"-l", "a.spl"}, {"-l", "-n", "a.spl"}}) {
    RunResult r = korcmp(args);
    EXPECT_EQ(r.out, "\nSorry, you do not have permission to compile\n") << args.size();
    EXPECT_EQ(r.exit_code, 255);
  }
  // The refusal comes before any work on the source, so no ".err" file is made.
  EXPECT_FALSE(fs::exists(src.file("a.err")));
}

TEST_F(Korcmp, TheRightByFlagOrLevel) {
  source("a.spl", "go_to x\n");
  // The first entry has level 0 and gets the right from the 4 near its end; the second has no such
  // flag and gets it from level 8.
  for (std::string fields : {"0::Dev:::a:::4:", "8::Lead:::a::::"}) {
    profile(fields);
    RunResult r = korcmp({"-l", "-n", "a.spl"});
    EXPECT_TRUE(contains(r.out, "a.spl, line 1: ERROR")) << fields;
  }
}

TEST_F(Korcmp, AnUnregisteredUser) {
  // The only entry belongs to someone else, and its high level must not help. The message differs
  // from the one for a known user without the right.
  own_install().write("lib/koruser", "somebody-else:9::X:::a::::\n");
  source("a.spl", "go_to x\n");
  RunResult r = korcmp({"-l", "-n", "a.spl"});
  EXPECT_EQ(r.out, "\nSorry, user is not registered in the system - " + login() + "\n");
  EXPECT_EQ(r.exit_code, 255);
}

TEST_F(Korcmp, TheErrorLimitAbandonsOnlyThatFile) {
  std::string many;
  // 45 errors on 45 lines, enough to pass the limit with lines to spare that must not be reported.
  for (int i = 0; i < 45; i++) many += "go_to x\n";
  source("a.spl", many);
  source("b.spl", "\ngo_to y\n");
  RunResult r = korcmp({"-l", "-n", "a.spl", "b.spl"});
  // The total is 42: the 41 errors shown and one more for abandoning the file.
  EXPECT_TRUE(contains(r.out, "\na.spl, line 41: ERROR  Statement no longer supported - 'go_to'"
                              "\nError limit exceeded - aborting\n*** Errors found = 42\nb.spl:"));
  EXPECT_FALSE(contains(r.out, "line 42:"));
  EXPECT_TRUE(contains(r.out, "\nb.spl, line 2: ERROR"));
  EXPECT_EQ(r.exit_code, 2);  // the last file's first error
}

TEST_F(Korcmp, AnErrorOnLine256IsNoSuccess) {
  source("a.spl", std::string(255, '\n') + "go_to x\n");
  RunResult r = korcmp({"-l", "-n", "a.spl"});
  EXPECT_TRUE(contains(r.out, "a.spl, line 256: ERROR"));
  EXPECT_EQ(r.exit_code, 255);
}

TEST_F(Korcmp, AMissingSourceAndTheNextFile) {
  source("b.spl", "go_to x\n");
  RunResult r = korcmp({"-l", "-n", "nope", "b.spl"});
  // The heading shows the name as typed, the message the name with its extension. There is no file
  // or line before ERROR, as nothing was opened.
  EXPECT_TRUE(contains(r.out, "\nnope:\nERROR  Can't open source file - 'nope.spl'\nb.spl:"));
  // The missing file came first, so the code is the line of the error in b.spl; alone, as below,
  // it gives 255.
  EXPECT_EQ(r.exit_code, 1);
  RunResult alone = korcmp({"-l", "-n", "nope"});
  EXPECT_EQ(alone.exit_code, 255);
}

TEST_F(Korcmp, TheExitCodeIsTheLastFilesFirstErrorLine) {
  source("a.spl", "\n\ngo_to x\n");
  source("b.spl", "\n\n\n\n\n\ngo_to y\ngo_to z\n");
  EXPECT_EQ(korcmp({"-l", "-n", "a.spl", "b.spl"}).exit_code, 7);
  EXPECT_EQ(korcmp({"-l", "-n", "b.spl", "a.spl"}).exit_code, 3);
}

TEST_F(Korcmp, ResultsGoToTheOutputDirectory) {
  source("a/b.spl", "go_to x\n");
  // The directory is made beforehand. Just the last part of the source name is kept in it: a/b.spl
  // gives out/b.err, while the message still shows the full a/b.spl.
  fs::create_directories(src.file("out"));
  RunResult r = korcmp({"-l", "-n", "-o", "out", "a/b.spl"});
  EXPECT_TRUE(contains(read_file(src.file("out/b.err")), "a/b.spl, line 1: ERROR"));
  EXPECT_FALSE(fs::exists(src.file("a/b.err")));
}

TEST_F(Korcmp, WarningsAndInformationSuppressed) {
  // The first line gives a warning and the second an error, so one source shows what each letter
  // silences.
  source("a.spl", "image x\ngo_to y\n");
  RunResult plain = korcmp({"-l", "-n", "-I", "inc", "a.spl"});
  EXPECT_TRUE(contains(plain.out, "WARNING  Statement ignored - 'image'"));
  EXPECT_TRUE(contains(plain.out, "INFO  Custom include path"));
  RunResult i = korcmp({"-l", "-n", "-i", "-I", "inc", "a.spl"});
  EXPECT_TRUE(contains(i.out, "WARNING  Statement ignored"));
  EXPECT_FALSE(contains(i.out, "INFO"));
  // -w silences information too, without -i; the error and its total stay.
  RunResult w = korcmp({"-l", "-n", "-w", "-I", "inc", "a.spl"});
  EXPECT_FALSE(contains(w.out, "WARNING"));
  EXPECT_FALSE(contains(w.out, "INFO"));
  EXPECT_TRUE(contains(w.out, "*** Errors found = 1"));
}

TEST_F(Korcmp, BinaryGarbageIsOneErrorPerCharacter) {
  // Built by length, because a literal starting with a zero byte would give an empty string.
  std::string garbage(1, '\0');
  for (int c = 1; c < 32; c++)
    if (c != '\t' && c != '\n') garbage += static_cast<char>(c);
  source("g.spl", "procedure main display " + garbage + "\n");
  RunResult r = korcmp({"-l", "-n", "g.spl"});
  EXPECT_TRUE(contains(r.out, "\ng.spl, line 1: ERROR  Invalid character\n"));
  // The zero byte and the 31 codes from 1 to 31 without tab and newline: 1 + 29 = 30.
  EXPECT_TRUE(contains(r.out, "*** Errors found = 30"));
  EXPECT_EQ(r.exit_code, 1);
  // The program ended by itself and was not killed by a signal while reading these bytes.
  EXPECT_EQ(r.signal, 0);
}

TEST_F(Korcmp, AnEmptySourceDefinesNoUnit) {
  source("e.spl", "");
  RunResult r = korcmp({"-l", "-n", "e.spl"});
  EXPECT_TRUE(contains(r.out, "\ne.spl, ERROR  No SCREEN, PROCEDURE or MENU defined"));
  // An error without a line sets the flag to -1, which the exit status shows as 255.
  EXPECT_EQ(r.exit_code, 255);
}

}  // namespace
