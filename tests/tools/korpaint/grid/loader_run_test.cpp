// korpaint loading a one-screen file as a user runs it, headless, from
// the test installation with the demo dictionary: the grid drawn in the
// painter window, the parse errors shown there with the question whether
// to paint, and the error limit that ends the run without saving.
#include "tests/support/install.h"
#include "tests/support/run.h"
#include "tests/tools/korpaint/painter_fixture.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;
using painter_test::names_in;

// KORVEL is joined without a separator, so its value must end in a slash. When it is unset, the
// path is relative.
std::string painter() {
  const char *k = std::getenv("KORVEL");
  return std::string(k ? k : "") + "bin/korpaint";
}

// The text from this screen to the end of the demo is both the input and the expected content
// after the run. A demo without the name would make substr throw.
std::string customer_screen() {
  std::string demo = read_file(kor_test::source_dir() + "/tools/demo/custmaint.spl");
  return demo.substr(demo.find("SCREEN customer"));
}

class LoaderRun : public ::testing::Test {
 protected:
  // The dictionary is built anew for each test, since gtest constructs a new fixture and with it
  // new directories. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    RunResult r = kor_test::run({"kordict-standin", "build",
                                 kor_test::source_dir() + "/tools/demo/orders.dict",
                                 dir.file("orders")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  // The run starts inside the source's directory and gets a bare file name, which is why the
  // messages name prog.pnt without a path. TMPDIR points to the other directory, apart from the
  // source.
  RunResult paint(const std::string& source, const std::string& keys) {
    dir.write("prog.spl", source);
    dir.write("keys", keys);
    kor_test::RunOptions o;
    o.cwd = dir.path();
    o.env = {{"KORVEL_HEADLESS", "1"}, {"KORVEL_KEYS", dir.file("keys")},
             {"TMPDIR", tmp.path()},   {"KORDICT", dir.file("orders")},
             {"KORUSRDICT", ""},       {"EDIT", ""}};
    return kor_test::run({painter(), "-S", "prog.spl"}, o);
  }
  bool work_file_left() {
    for (const std::string& n : names_in(dir.path()))
      if (n == "prog.pnt") return true;
    return false;
  }
  kor_test::TempDir dir, tmp;
};

TEST_F(LoaderRun, TheCustomerScreenIsDrawnOnTheGrid) {
  RunResult r = paint(customer_screen(), "dump\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string painter_window =
      "=== window 24x80 at 0,0: KORVEL Screen Painter\n"
      "|\n|\n|\n|\n"
      "|                       Customer\n"
      "|                       Name\n"
      "|                       City\n"
      "|                       Credit limit\n"
      "|       Balance         balance\n";
  EXPECT_NE(r.err.find(painter_window), std::string::npos) << r.err;
  // The records are matched as one block up to the closing line, so an extra, missing or reordered
  // object among them fails the test.
  const std::string objects =
      "- text 0 4 23 1 8 0x0 Customer\n"
      "- field 0 4 31 1 6 0x0 \n"
      "- text 0 5 23 1 4 0x0 Name\n"
      "- field 0 5 27 1 24 0x0 \n"
      "- text 0 6 23 1 4 0x0 City\n"
      "- field 0 6 27 1 12 0x0 \n"
      "- text 0 7 23 1 12 0x0 Credit limit\n"
      "- field 0 7 35 1 10 0x0 \n"
      "- text 0 8 7 1 7 0x40000 Balance\n"
      "- text 0 8 23 1 11 0x1 balance\n"
      "- text 0 22 61 1 15 0x40000 Confirm (Y/N)? \n"
      "- text 0 23 2 1 5 0x20 Blank\n"
      "- text 0 23 68 1 7 0x20 Command\n"
      "- text 0 23 58 1 9 0x0 (001:001)\n"
      "===\n";
  EXPECT_NE(r.err.find(objects), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir.file("prog.spl")), customer_screen());
  EXPECT_FALSE(work_file_left());
}

const char *kTwoErrors =
    "SCREEN s\nACCEPT cust-no PROMPT \"No\"\nDISPLAY \"Here\" @ 2,2\nOPTION \"o\"\nEND-SCREEN\n";

TEST_F(LoaderRun, ErrorsShowInThePainterWindowAndNoPaintsNothing) {
  // The dump comes before the answer, so it catches the window while the question is still open.
  RunResult r = paint(kTwoErrors, "dump\ntext n\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string shown =
      "=== window 24x80 at 0,0: KORVEL Screen Painter\n"
      "|\n|\n"
      "|prog.pnt, line 2: ERROR  Row/Column coordinates are mandatory - 'cust-no'\n"
      "|prog.pnt, line 4: ERROR  Row/Column coordinates are mandatory - '\"o\"'\n";
  EXPECT_NE(r.err.find(shown), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("|Errors found - do you still wish to paint (Y/N)?\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(read_file(dir.file("prog.spl")), kTwoErrors);
  EXPECT_FALSE(work_file_left());
}

TEST_F(LoaderRun, YesPaintsTheScreenWithItsErrors) {
  // Here the answer comes first, so the dump shows the painted grid. "Here" at 2,2 appears after
  // one blank row and one blank column.
  RunResult r = paint(kTwoErrors, "text y\ndump\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("|\n| Here\n"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir.file("prog.spl")), kTwoErrors);
}

TEST_F(LoaderRun, FortyOneErrorsEndTheRunWithoutSaving) {
  std::string source = "SCREEN s\n";
  for (int i = 0; i < 41; ++i) source += "ACCEPT cust-no\n";
  source += "END-SCREEN\n";
  RunResult r = paint(source, "key enter\n");
  EXPECT_EQ(r.exit_code, 255) << r.err;
  std::size_t box = r.err.find("Message box: Error limit exceeded - aborting , NOT save changes\n");
  // The searches below start from this position, so it must be valid before they run. They prove
  // that the error lines are written after the message box.
  ASSERT_NE(box, std::string::npos) << r.err;
  std::size_t last = r.err.find("prog.pnt, line 42: ERROR", box);
  // The leading newline matters: the message box line holds the same words, but not at the start
  // of a line.
  std::size_t end = r.err.find("\nError limit exceeded - aborting\n", box);
  EXPECT_NE(last, std::string::npos) << r.err;
  EXPECT_NE(end, std::string::npos) << r.err;
  EXPECT_LT(last, end);
  EXPECT_EQ(read_file(dir.file("prog.spl")), source);
  // The work file must be gone even though the run was aborted.
  EXPECT_FALSE(work_file_left());
}

}  // namespace
