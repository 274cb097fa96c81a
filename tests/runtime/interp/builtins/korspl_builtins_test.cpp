// Built-ins in compiled programs run by korspl: what the run shows and
// its exit code when a built-in ends it.
#include <gtest/gtest.h>

#include <string>

#include "runtime/optab/op_layout.h"
#include "tests/programs/program_dir.h"
#include "tests/support/optab_builder.h"

namespace {

using kor_test::RunResult;

// Runs built-ins in korspl and judges them by exit code, output and the result file.
// compile_and_run takes the full route from source through korcmp. run_table writes the operation
// table itself, to claim codes and argument counts that do not fit. Both work in the directory
// held by dir.
class KorsplBuiltins : public ::testing::Test {
 protected:
  RunResult compile_and_run(const std::string& name, const std::string& body) {
    dir.write(name + ".spl", "PROCEDURE main RETURNING r PIC S9(5)\n" + body + "\nEND-PROCEDURE\n");
    RunResult c = dir.run({"korcmp", "-l", "-n", name + ".spl"});
    // EXPECT is used because gtest's ASSERT macros need a function returning void. After a failed
    // compile the run below still takes place.
    EXPECT_EQ(c.exit_code, 0) << c.out << c.err;
    // The file named after -p holds the value of r after the run, which the tests read back.
    return dir.run({"korspl", "-b", "-p", dir.file("result"), name});
  }
  // A hand-built table whose main procedure is SET r = <code>() with argc
  // arguments claimed and none pushed.
  RunResult run_table(int code, int argc) {
    namespace ot = kor::optab;
    namespace rc = kor::oprec;
    kor_test::OptabBuilder b;
    // A signed field of 9 digits without decimals.
    uint32_t r = b.add_field("r", 0x2000 | 0x0400 | 9 << 5, 'N');
    kor_test::OptabBuilder::Chain value, main;
    uint32_t op = b.add_op(value, rc::CALL_BUILTIN);
    b.set(op, ot::op_call::code, static_cast<uint32_t>(code));
    // No argument operation precedes the call, so a count above 0 claims entries that are not on
    // the stack.
    b.set(op, ot::op_call::argc, static_cast<uint32_t>(argc));
    b.add_assign(main, r, value.first);
    uint32_t proc = b.add_proc("main", ot::proc::PROCEDURE);
    b.set(proc, ot::proc::detail, main.first);
    b.add_unit_mode(proc, b.add_mode("Entry", 0));
    b.initial(proc);
    b.write(dir.file("hand.op6"));
    return dir.run({"korspl", "-b", "hand"});
  }
  kor_test::ProgramDir dir;
};

TEST_F(KorsplBuiltins, HandBuiltTablesWithUnknownCodesEndWith255) {
  for (int code : {0, 8, 118, 122, 203, 65535}) {
    RunResult r = run_table(code, 0);
    EXPECT_EQ(r.exit_code, 255) << code << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("Function unknown - code = " + std::to_string(code)),
              std::string::npos)
        << code << r.out << r.err;
  }
  RunResult deep = run_table(2, 1);  // abs of an argument never pushed
  EXPECT_EQ(deep.exit_code, 255) << deep.out << deep.err;
  EXPECT_NE((deep.out + deep.err).find("Internal error in operations table - aborting"),
            std::string::npos)
      << deep.out << deep.err;
  // A valid code in the same kind of table ends with 0, which shows that the 255s above come from
  // the code or the count and not from how the table is built.
  EXPECT_EQ(run_table(94, 0).exit_code, 0);  // today
}

TEST_F(KorsplBuiltins, DdeInitiateInABatchRunEndsIt) {
  RunResult r = compile_and_run("dde", "SET r = dde_initiate('NOSUCHSERVICE', 'topic')");
  // The test inside the process sees -1 for this ending; as an exit status its low 8 bits read
  // 255.
  EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("DDE-INIT() in batched program"), std::string::npos) << r.out << r.err;
}

TEST_F(KorsplBuiltins, DateBuiltinsRunInACompiledProgram) {
  RunResult r = compile_and_run("dates", "SET r = julian(1, 1, 1970) - days_in_month(2, 2024)");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // 1 January 1970 is day 25567 and February 2024 has 29 days: 25567 - 29 = 25538.
  EXPECT_EQ(kor_test::read_file(dir.file("result")), "25538\n");
}

TEST_F(KorsplBuiltins, ResultsReturnThroughTheParametersFile) {
  RunResult r = compile_and_run("ok", "SET r = integer(-2.999999995) * 100 + sign_of(-4)");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // integer gives -3, since the argument is close enough to a whole number; -3 * 100 - 1 = -301.
  // Plain truncation would give -201.
  EXPECT_EQ(kor_test::read_file(dir.file("result")), "-301\n");
}

}  // namespace
