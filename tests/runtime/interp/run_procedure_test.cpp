// korspl running a program's first procedure: parameters from the
// command line, RETURNING values into the -p file, the exit status of
// EXIT, and runs ended by the procedure's errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include "runtime/optab/op_layout.h"
#include "tests/support/install.h"
#include "tests/support/optab_builder.h"
#include "tests/support/run.h"

namespace {

namespace ot = kor::optab;
namespace rc = kor::oprec;
namespace pr = ot::proc;
using Chain = kor_test::OptabBuilder::Chain;

constexpr uint16_t kNum = 0x2000 | 0x0400 | (9 << 5) | 2;

// Each test writes a program into app, runs korspl there under the installation inst, and looks at
// the exit status, the output and the files.
class RunProcedure : public ::testing::Test {
 protected:
  kor_test::RunResult korspl(const std::vector<std::string>& args) {
    kor_test::RunOptions o;
    o.cwd = app.path();
    // KORPATH names the directory the programs are written to, so the argument sum finds sum.op6.
    // The blank entries keep settings of the surrounding shell, such as a statistics file, out of
    // the run.
    o.env = {{"KORVEL", inst.root()}, {"KORPATH", app.path()}, {"KORVEL_KEYS", "/dev/null"},
             {"NETKORVEL", ""},       {"KORLANGUAGE", ""},     {"KORRUNSTATS", ""},
             {"KORCPUSTATS", ""},     {"KORTIMEOUT", ""}};
    std::vector<std::string> argv = {"korspl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return kor_test::run(argv, o);
  }
  // PROCEDURE main PARAMETERS a, b RETURNING c: c = a + b.
  void write_sum(const std::string& file) {
    kor_test::OptabBuilder b;
    uint32_t main = b.add_proc("main", pr::PROCEDURE);
    b.add_unit_mode(main, b.add_mode("entry", 0x4002));
    uint32_t a = b.add_local_field(main, "a", kNum, 'N');
    uint32_t bb = b.add_local_field(main, "b", kNum, 'N');
    uint32_t c = b.add_local_field(main, "c", kNum, 'N');
    b.add_param(main, a);
    b.add_param(main, bb);
    b.add_param(main, c, true);
    // The value is a chain of its own in postfix order: push a, push b, ADD. The assignment in the
    // body refers to it by its first operation, and the body in turn hangs on the procedure's
    // detail.
    Chain body, value;
    b.add_field_push(value, a);
    b.add_field_push(value, bb);
    b.add_op(value, rc::ADD);
    b.add_assign(body, c, value.first);
    b.set(main, pr::detail, body.first);
    b.write(app.file(file));
  }
  // PROCEDURE main RETURNING name, arr (3 elements): set inside, EXIT 5.
  void write_exit_five(const std::string& file, bool broken = false) {
    kor_test::OptabBuilder b;
    uint32_t main = b.add_proc("main", pr::PROCEDURE);
    b.add_unit_mode(main, b.add_mode("entry", 0x4002));
    uint32_t name = b.add_local_field(main, "name", 8, 'A');
    uint32_t arr = b.add_local_field(main, "arr", kNum, 'N', 3);
    b.add_param(main, name, true);
    b.add_param(main, arr, true);
    Chain body, v1, v2, two;
    b.add_alpha_literal(v1, "Ada  ");
    b.add_assign(body, name, v1.first);
    b.add_number(v2, -1.5);
    b.add_number(two, 2);
    // The last argument is the subscript, a chain giving 2, so only the second of the three
    // elements is set and the others stay 0.
    b.add_assign(body, arr, v2.first, two.first);
    // The unknown operation stands before EXIT, so the run fails on it and never reaches the exit
    // status 5.
    if (broken) b.add_op(body, 93);
    b.set(b.add_op(body, rc::EXIT), rc::op_exit::value, 5);
    b.set(main, pr::detail, body.first);
    b.write(app.file(file));
  }

  kor_test::TestInstall inst;
  kor_test::TempDir app;
};

TEST_F(RunProcedure, SumOfTwoParametersIntoTheParametersFile) {
  write_sum("sum.op6");
  auto r = korspl({"-b", "-p", "out.txt", "sum", "3", "4"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(kor_test::read_file(app.file("out.txt")), "7\n");
  // The third argument has no parameter to go to and is ignored. In the run after this one,
  // letters counts as 0, so 0 + -4 gives -4. Each run replaces the contents of out.txt.
  r = korspl({"-b", "-p", "out.txt", "sum", "2.5", "0.25", "extra"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(kor_test::read_file(app.file("out.txt")), "2.75\n");
  r = korspl({"-b", "-p", "out.txt", "sum", "letters", "-4"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(kor_test::read_file(app.file("out.txt")), "-4\n");
}

TEST_F(RunProcedure, TooFewParametersEndTheRunWith255) {
  write_sum("sum.op6");
  // The old text shows whether the file was touched: a run that ends for want of parameters must
  // leave it as it was.
  app.write("out.txt", "old");
  auto r = korspl({"-b", "-p", "out.txt", "sum", "3"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.out.find("Insufficient number of parameters passed to program"), std::string::npos) << r.err;
  EXPECT_EQ(kor_test::read_file(app.file("out.txt")), "old");
  r = korspl({"-b", "sum", "3"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.out.find("Insufficient number of parameters passed to program"), std::string::npos);
}

TEST_F(RunProcedure, ExitStatusAndReturnedElementsOneLineEach) {
  write_exit_five("five.op6");
  app.write("res", "");
  auto r = korspl({"-b", "-r", app.file("res"), "-p", app.file("vals"), "five"});
  EXPECT_EQ(r.exit_code, 5) << r.err;
  // The -r file holds the exit status without a newline. In the -p file the name loses its
  // trailing blanks, and the array gives a line for each element, set or not.
  EXPECT_EQ(kor_test::read_file(app.file("res")), "5");
  EXPECT_EQ(kor_test::read_file(app.file("vals")), "Ada\n0\n-1.5\n0\n");
}

TEST_F(RunProcedure, BrokenProcedureEndsWithItsInternalError) {
  write_exit_five("bad.op6", true);
  auto r = korspl({"-b", "-p", app.file("vals"), "bad"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.out.find("Internal error - unknown op=93"), std::string::npos) << r.err;
  // access fails when the file does not exist: a run ended by an error must not create the -p
  // file.
  EXPECT_NE(access(app.file("vals").c_str(), F_OK), 0);
}

}  // namespace
