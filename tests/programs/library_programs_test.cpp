// Component libraries from korcmp to korspl: a program LINKed to a library
// in $HVT is bound by the compiler and runs the library's routine found
// along KORPATH, library-init running once before the first call; a
// library changed since the program was bound stops the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/programs/program_dir.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;

const char *kLibrary =
    "DEFINE inits PIC 9(3)\n"
    "PROCEDURE x EXPORT PARAMETERS a PIC 9(3) RETURNING a\n"
    "SET a = a + 1\n"
    "END-PROCEDURE\n"
    "PROCEDURE y EXPORT RETURNING r PIC 9(3)\n"
    "SET r = inits\n"
    "END-PROCEDURE\n"
    "PROCEDURE library-init\n"
    "SET inits = inits + 1\n"
    "END-PROCEDURE\n";

const char *kProgram =
    "LINK \"lib1\"\n"
    "PROCEDURE main RETURNING n PIC 9(3) k PIC 9(3)\n"
    "SET n = 41\n"
    "DO x PARAMETERS n RETURNING n\n"
    "DO x PARAMETERS n RETURNING n\n"
    "DO y RETURNING k\n"
    "END-PROCEDURE\n";

class LibraryProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(hvt());
    std::filesystem::create_directories(work());
  }
  std::string hvt() const { return dir.file("hvt"); }
  std::string work() const { return dir.file("work"); }
  RunResult run_in(const std::string& cwd, const std::vector<std::string>& argv) const {
    kor_test::RunOptions o;
    o.cwd = cwd;
    o.env = {{"KORVEL", kor_test::ProgramDir::install().root()}, {"HVT", hvt()},
             {"KORPATH", hvt() + ":" + work()}, {"TMPDIR", dir.path()}, {"KORCMPINC", ""}};
    return kor_test::run(argv, o);
  }
  void compile(const std::string& cwd, const std::string& name, const std::string& source) {
    kor_test::write_file(cwd + "/" + name + ".spl", source);
    RunResult r = run_in(cwd, {"korcmp", "-l", "-n", name + ".spl"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    ASSERT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  }
  RunResult run_p() const { return run_in(work(), {"korspl", "-b", "-p", dir.file("out"), "p"}); }

  kor_test::TempDir dir;
};

TEST_F(LibraryProgram, BoundCallRunsTheLibrarysRoutine) {
  compile(hvt(), "lib1", kLibrary);
  compile(work(), "p", kProgram);
  RunResult r = run_p();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // 41 + 1 + 1, and library-init ran once for the three calls.
  EXPECT_EQ(read_file(dir.file("out")), "43\n1\n") << r.out << r.err;
}

TEST_F(LibraryProgram, LibraryChangedSinceBindingStopsTheRun) {
  compile(hvt(), "lib1", kLibrary);
  compile(work(), "p", kProgram);
  std::string changed = kLibrary;
  changed.replace(changed.find("a PIC 9(3)"), 10, "a PIC X(3)");
  changed.replace(changed.find("SET a = a + 1"), 13, "SET a = \"z\"");
  compile(hvt(), "lib1", changed);
  RunResult r = run_p();
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE((r.out + r.err).find("Incompatible parameter list for x in component library"), std::string::npos)
      << r.out << r.err;
}

}  // namespace
