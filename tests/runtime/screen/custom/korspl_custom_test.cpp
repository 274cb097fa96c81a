// korspl with customisation files: an enciphered directory and its index
// (made with vmtcrypt), its fatal endings, and plain files on a path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runtime/screen/headless_korspl.h"

namespace {

using kor_test::RunResult;

// Exit code 7 proves that the program itself ran. The fatal endings below give 255.
const char *const kProgram = "PROCEDURE main\nEXIT 7\nEND-PROCEDURE\n";

// Run as a terminal program: not headless, no key script, no key of
// the customisation files but a test's own.
struct Korspl : HeadlessKorspl {
  // Kept apart from dir, so that a test decides exactly which index and enciphered files korspl
  // finds here.
  kor_test::TempDir vmt;

  // Takes env by value and puts the blank settings in front of the test's own, leaving the
  // caller's list unchanged.
  RunResult run(const std::vector<std::string>& argv, kor_test::EnvList env = {}) const {
    env.insert(env.begin(), {{"KORVEL_HEADLESS", ""}, {"KORVEL_KEYS", ""}, {"KORVMTKEY", ""}});
    return HeadlessKorspl::run(argv, env);
  }
  void compile(const std::string& name) { HeadlessKorspl::compile(name, kProgram); }
  // Writes the text to a plain file and has vmtcrypt encipher it into the vmt directory. A given
  // entry is passed on as the last argument; the tests match it against the number in the index.
  // The return type must be void, as ASSERT_EQ leaves by a plain return.
  void encipher(const std::string& text, const std::string& name, const std::string& entry) {
    dir.write("plain.txt", text);
    std::vector<std::string> argv = {"vmtcrypt", "encipher", dir.file("plain.txt"), vmt.file(name)};
    if (!entry.empty()) argv.push_back(entry);
    ASSERT_EQ(run(argv).exit_code, 0);
  }
  // Each entry is a file name and its number, as in "prog.vmt,1".
  void index(std::vector<std::string> entries) {
    std::vector<std::string> argv = {"vmtcrypt", "index", vmt.path()};
    argv.insert(argv.end(), entries.begin(), entries.end());
    ASSERT_EQ(run(argv).exit_code, 0);
  }
  RunResult run_program(const std::string& name) {
    return run({"korspl", "-b", name}, {{"KORVMTDIR", vmt.path()}});
  }
};

// Correct grammar, so a failing run is due to the index or the enciphering and not to the text.
const char *const kCustom = "screen main\n{\ndisplay\n{\ntag = 1\ntext = Hello\n}\n}\n";

TEST_F(Korspl, MissingIndexEndsTheRun) {
  compile("prog");
  RunResult r = run_program("prog");
  EXPECT_EQ(r.exit_code, 255);
  std::string want = "VMT: Required VMT index file missing (" + vmt.path() + "/vmt.index)";
  EXPECT_NE((r.out + r.err).find(want), std::string::npos) << r.out << r.err;
}

TEST_F(Korspl, ListedFileThatIsMissingEndsTheRun) {
  compile("prog");
  // The index promises prog.vmt, but the file is never made.
  index({"prog.vmt,1"});
  RunResult r = run_program("prog");
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE((r.out + r.err).find("VMT: Required file not present (prog.vmt) - aborting"),
            std::string::npos)
      << r.out << r.err;
}

TEST_F(Korspl, FileOfAnotherEntryIsInvalid) {
  compile("prog");
  // The index gives the file number 1 and it is enciphered with 2. The name differs in case, yet
  // the message shows that the lower-case file was found.
  index({"PROG.VMT,1"});
  encipher(kCustom, "prog.vmt", "2");
  RunResult r = run_program("prog");
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE((r.out + r.err).find("VMT: invalid VMT file (" + vmt.file("prog.vmt") + ") - aborting"),
            std::string::npos)
      << r.out << r.err;
}

TEST_F(Korspl, FileNotDecipheringToItsTrailerIsInvalid) {
  compile("prog");
  index({"prog.vmt,1"});
  vmt.write("prog.vmt", kCustom);  // never enciphered
  RunResult r = run_program("prog");
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE((r.out + r.err).find("VMT: invalid VMT file"), std::string::npos) << r.out << r.err;
}

TEST_F(Korspl, ListedEncipheredFileLoads) {
  compile("prog");
  // The program's line comes second and has a capital P, so the search must go past the first line
  // and ignore case.
  index({"other.vmt,4", "Prog.vmt,1"});
  encipher(kCustom, "prog.vmt", "1");
  RunResult r = run_program("prog");
  EXPECT_EQ(r.exit_code, 7) << r.out << r.err;
  EXPECT_EQ(r.err.find("VMT"), std::string::npos) << r.err;
}

TEST_F(Korspl, UnlistedProgramsAndKorinstRunUncustomised) {
  compile("prog");
  compile("korinst");
  // Nothing is listed for prog. For korinst there is a line but no file, which would end any other
  // program's run as in ListedFileThatIsMissingEndsTheRun.
  index({"other.vmt,4", "korinst.vmt,1"});
  EXPECT_EQ(run_program("prog").exit_code, 7);
  EXPECT_EQ(run_program("korinst").exit_code, 7);
}

TEST_F(Korspl, PlainFilesAlongTheSearchPath) {
  compile("prog");
  // Missing: no customisation.
  RunResult r = run({"korspl", "-b", "prog"}, {{"KORQVDPATH", "/nonexistent:" + vmt.path()}});
  EXPECT_EQ(r.exit_code, 7) << r.out << r.err;
  // Found in the second directory; a faulty line is reported and the run goes on.
  vmt.write("prog.qvd", "screen main\nbogus line\n");
  r = run({"korspl", "-b", "prog"}, {{"KORQVDPATH", "/nonexistent;" + vmt.path()}});
  EXPECT_EQ(r.exit_code, 7) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("(line 2) Invalid/unknown Screen Cust entry: bogus line"),
            std::string::npos)
      << r.out << r.err;
}

}  // namespace
