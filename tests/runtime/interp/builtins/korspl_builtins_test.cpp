// Built-ins in compiled programs run by korspl: what the run shows and
// its exit code when a built-in ends it.
#include <gtest/gtest.h>

#include <string>

#include "tests/programs/program_dir.h"

namespace {

using kor_test::RunResult;

class KorsplBuiltins : public ::testing::Test {
 protected:
  RunResult compile_and_run(const std::string& name, const std::string& body) {
    dir.write(name + ".spl", "PROCEDURE main RETURNING r PIC S9(5)\n" + body + "\nEND-PROCEDURE\n");
    RunResult c = dir.run({"korcmp", "-l", "-n", name + ".spl"});
    EXPECT_EQ(c.exit_code, 0) << c.out << c.err;
    return dir.run({"korspl", "-b", "-p", dir.file("result"), name});
  }
  kor_test::ProgramDir dir;
};

TEST_F(KorsplBuiltins, DdeInitiateInABatchRunEndsIt) {
  RunResult r = compile_and_run("dde", "SET r = dde_initiate('NOSUCHSERVICE', 'topic')");
  EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("DDE-INIT() in batched program"), std::string::npos) << r.out << r.err;
}

TEST_F(KorsplBuiltins, AFunctionTheRunHandsOnEndsTheRunNamingIt) {
  RunResult r = compile_and_run("later", "SET r = julian(1, 1, 1970)");
  EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("can't run built-in function 43 yet"), std::string::npos)
      << r.out << r.err;
}

TEST_F(KorsplBuiltins, ResultsReturnThroughTheParametersFile) {
  RunResult r = compile_and_run("ok", "SET r = integer(-2.999999995) * 100 + sign_of(-4)");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(kor_test::read_file(dir.file("result")), "-301\n");
}

}  // namespace
