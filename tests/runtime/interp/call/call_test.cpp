// CALL, COMMAND and QUERY run by korspl -b: the called programs are
// compiled by korcmp; the calling program's table is built by hand, its
// main procedure being
//   SET answer = 1; <statement>; SET answer = 0 (skipped on success when
//   the statement has an error branch); SET status = exit_status()
// and returning answer, status and the statement's return fields through
// the -p file.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/optab/op_layout.h"
#include "tests/programs/program_dir.h"
#include "tests/support/optab_builder.h"

namespace {

namespace ot = kor::optab;
namespace rc = kor::oprec;
namespace cr = ot::command_record;
using Chain = kor_test::OptabBuilder::Chain;
using kor_test::RunResult;

constexpr uint16_t kNum = 0x2000 | 0x0400 | (9 << 5) | 2;
constexpr uint16_t kDate = 0x2080;

// One parameter expression of the statement.
struct Param {
  // The kind decides which other member counts: kText takes text, kNumber takes number, and the
  // two array kinds take neither, because write_caller pushes its own field arr for them, whole or
  // with subscript 2.
  enum Kind { kText, kNumber, kWholeArray, kElement } kind = kText;
  std::string text;
  double number = 0;
};
Param text(const std::string& s) { return {Param::kText, s, 0}; }
Param number(double v) { return {Param::kNumber, "", v}; }

// A return field of the statement: its type, letter and occurrences.
struct Target {
  uint16_t type;
  char letter;
  int occurs = 1;
};

struct Statement {
  int opcode = rc::CALL;
  uint16_t flags = 0;
  std::string name;
  std::vector<Param> params;
  std::string home;          // empty: none
  int maximum = 0;           // 0: none
  std::vector<Target> returns;
  // Without the branch, SET answer = 0 is reached on success as well, so answer is then 0 whatever
  // happened and status alone tells the outcome.
  bool error_branch = true;
  int array_size = 5;        // the array field's occurrences
  // After the statement: built-ins of at most one text argument whose
  // answers are returned too (after the return fields).
  std::vector<std::pair<int, std::string>> probes;
};

// Built-in codes the probes use.
constexpr int kGetEnv = 34, kLocalDir = 128;

// A test compiles the called program if it needs one, lets write_caller build caller.op6, runs
// that with run_caller and reads the answers with result_lines. GoogleTest makes a new fixture for
// each test, so no program or result carries over to the next.
class Call : public ::testing::Test {
 protected:
  // ASSERT_EQ returns from compile alone, not from the test: after a failed compile the test still
  // goes on to its own checks.
  void compile(const std::string& name, const std::string& source) {
    dir.write(name + ".spl", source);
    RunResult c = dir.run({"korcmp", "-l", "-n", name + ".spl"});
    ASSERT_EQ(c.exit_code, 0) << c.out << c.err;
  }

  void write_caller(const Statement& s, const std::string& file = "caller.op6") {
    kor_test::OptabBuilder b;
    uint32_t answer = b.add_field("answer", kNum, 'N');
    uint32_t status = b.add_field("status", kNum, 'N');
    uint32_t arr = b.add_field("arr", kNum, 'N', s.array_size);
    std::vector<uint32_t> targets;
    for (size_t i = 0; i < s.returns.size(); ++i)
      targets.push_back(b.add_field("ret" + std::to_string(i), s.returns[i].type,
                                    s.returns[i].letter, s.returns[i].occurs));
    uint32_t main = b.add_proc("main", ot::proc::PROCEDURE);
    b.add_unit_mode(main, b.add_mode("entry", 0x4002));
    b.add_local_field(main, "pad", kNum, 'N');  // a unit returns values from local storage
    // The order of the add_param calls is the order of the lines in the result file: answer,
    // status, the return fields, then the probes. The tests compare by position, so a parameter
    // added in between shifts the expected lists.
    b.add_param(main, answer, true);
    b.add_param(main, status, true);
    for (uint32_t t : targets) b.add_param(main, t, true);
    std::vector<uint32_t> probes;
    for (size_t i = 0; i < s.probes.size(); ++i) {
      probes.push_back(b.add_field("probe" + std::to_string(i), 200, 'A'));
      b.add_param(main, probes.back(), true);
    }

    Chain body;
    // Subscripts start at 1. With the default size arr holds 11, 22, 33, 44, 55, all different, so
    // what arrives shows which elements were passed.
    for (int i = 1; i <= s.array_size; ++i) {
      Chain v, sub;
      b.add_number(v, i * 11);
      b.add_number(sub, i);
      b.add_assign(body, arr, v.first, sub.first);
    }
    Chain one;
    b.add_number(one, 1);
    b.add_assign(body, answer, one.first);

    uint32_t cmd = b.op_alloc(cr::size);
    b.set(cmd, cr::flags, s.flags);
    Chain name;
    b.add_alpha_literal(name, s.name);
    b.set(cmd, cr::name, name.first);
    // 0 stands for no node yet: the first node hangs on the command record, each later one on the
    // node before it, which keeps the order of s.params.
    uint32_t last = 0;
    for (const Param& p : s.params) {
      Chain e;
      if (p.kind == Param::kText) b.add_alpha_literal(e, p.text);
      if (p.kind == Param::kNumber) b.add_number(e, p.number);
      if (p.kind == Param::kWholeArray) b.add_field_push(e, arr);
      if (p.kind == Param::kElement) {
        Chain sub;
        b.add_number(sub, 2);
        b.add_field_push(e, arr, sub.first);
      }
      uint32_t node = b.op_alloc(6);
      b.set(node, {3, 3}, e.first);
      if (last) b.set(last, {0, 3}, node);
      else b.set(cmd, cr::args, node);
      last = node;
    }
    if (!s.home.empty()) {
      Chain h;
      b.add_alpha_literal(h, s.home);
      b.set(cmd, cr::home, h.first);
    }
    if (s.maximum) b.set(cmd, cr::max_params, uint32_t(s.maximum));
    // Must be cleared before the second list: with the last parameter node still in it, the first
    // return entry would be linked behind the parameters and cr::returning would stay unset.
    last = 0;
    for (uint32_t t : targets) {
      uint32_t node = b.op_alloc(rc::ret_entry::size);
      b.set(node, rc::ret_entry::field, t);
      if (last) b.set(last, rc::ret_entry::next, node);
      else b.set(cmd, cr::returning, node);
      last = node;
    }
    uint32_t op = b.add_op(body, s.opcode);
    b.set(op, ot::op_call_stmt::command, cmd);
    Chain zero;
    b.add_number(zero, 0);
    uint32_t failed = b.add_assign(body, answer, zero.first);
    // Names the operation where the run goes on after a handled failure. It can be set no earlier,
    // since the offset of SET answer = 0 is known once that assignment has been added.
    if (s.error_branch) b.set(op, ot::op_call_stmt::resume, failed);
    Chain st;
    uint32_t call = b.add_op(st, rc::CALL_BUILTIN);
    b.set(call, ot::op_call::code, 26);
    b.add_assign(body, status, st.first);
    for (size_t i = 0; i < s.probes.size(); ++i) {
      Chain v;
      // An empty text means no argument at all (argc is then 0), so a probe cannot pass an empty
      // string.
      if (!s.probes[i].second.empty()) b.add_alpha_literal(v, s.probes[i].second);
      uint32_t f = b.add_op(v, rc::CALL_BUILTIN);
      b.set(f, ot::op_call::code, uint32_t(s.probes[i].first));
      b.set(f, ot::op_call::argc, s.probes[i].second.empty() ? 0u : 1u);
      b.add_assign(body, probes[i], v.first);
    }
    b.set(main, ot::proc::detail, body.first);
    b.write(dir.file(file));
  }

  RunResult run_caller(std::vector<std::pair<std::string, std::string>> env = {}) {
    // A test may run the caller several times. With the old result removed, a run that ends early
    // leaves no file instead of the lines of the run before.
    unlink(dir.file("result").c_str());
    return dir.run({"korspl", "-b", "-p", dir.file("result"), "caller"}, env);
  }
  // An empty line is kept as an empty string, which is how a blank return field shows; text after
  // the last newline is dropped.
  std::vector<std::string> result_lines() {
    std::vector<std::string> lines;
    std::string all = kor_test::read_file(dir.file("result")), line;
    for (char ch : all) {
      if (ch == '\n') lines.push_back(line), line.clear();
      else line += ch;
    }
    return lines;
  }
  // The names in the directory that start with prefix.
  std::vector<std::string> files_starting(const std::string& prefix) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.path().c_str())) {
      while (dirent *e = readdir(d))
        if (std::string(e->d_name).rfind(prefix, 0) == 0) names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }
  // Resolves symbolic links, since the tests compare the path with what local_dir() answers inside
  // the running program. If realpath fails, the path is used as it stands.
  std::string real_dir() {
    char buf[4096];
    return realpath(dir.path().c_str(), buf) ? buf : dir.path();
  }

  kor_test::ProgramDir dir;
};

bool has(const RunResult& r, const std::string& text) {
  return (r.out + r.err).find(text) != std::string::npos;
}

// --- In this process ---------------------------------------------------

const char *kEcho =
    "PROCEDURE main PARAMETERS a PIC X(10) b PIC 9(4) RETURNING word PIC X(12) twice PIC 9(5) "
    "n PIC 9(3) prog PIC X(20)\n"
    "SET word = a\n"
    "STRING word APPENDING \"!\"\n"
    "SET twice = b * 2\n"
    "SET n = param_cnt()\n"
    "SET prog = get_param(0)\n"
    "EXIT 7\n"
    "END-PROCEDURE\n";

// "abc" gets its "!", 21 doubles to 42, param_cnt() is 2 and get_param(0) is the program's own
// name. EXIT 7 is not a failure: answer stays 1, 7 arrives as status, and the caller itself ends
// with 0.
TEST_F(Call, InProcessParametersInReturnedValuesOut) {
  compile("echo", kEcho);
  Statement s;
  s.name = "echo";
  s.params = {text("abc"), number(21)};
  s.returns = {{12, 'A'}, {kNum, 'N'}, {kNum, 'N'}, {20, 'A'}};
  write_caller(s);
  RunResult r = run_caller();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(result_lines(), (std::vector<std::string>{"1", "7", "abc!", "42", "2", "echo"}));
}

// The callee answers how many parameters it got, the first and the last.
const char *kCount =
    "PROCEDURE main RETURNING n PIC 9(3) one PIC X(10) final PIC X(10)\n"
    "SET n = param_cnt()\n"
    "SET one = get_param(1)\n"
    "SET final = get_param(n)\n"
    "END-PROCEDURE\n";

// The callee reads get_param(n) with the count it has just taken, so its last value shows where
// the list ended: 1, 2, 3 with a maximum of 2 give count 2, first 1, last 2. In process the
// maximum counts a whole array as one parameter but passes all its elements, so the array and "x"
// with a maximum of 1 give 5 values, 11 to 55, and "x" is dropped.
TEST_F(Call, ArraysAndTheMaximumDecideWhatIsPassed) {
  compile("count", kCount);
  struct Row {
    const char *what;
    std::vector<Param> params;
    int maximum;
    std::vector<std::string> want;
  };
  Param whole{Param::kWholeArray, "", 0}, element{Param::kElement, "", 0};
  std::vector<Row> rows = {
      {"a whole array of 5", {whole}, 0, {"5", "11", "55"}},
      {"one subscripted element", {element}, 0, {"1", "22", "22"}},
      {"maximum 2 of three", {number(1), number(2), number(3)}, 2, {"2", "1", "2"}},
      {"an array counts once in process", {whole, text("x")}, 1, {"5", "11", "55"}},
  };
  for (const Row& row : rows) {
    Statement s;
    s.name = "count";
    s.params = row.params;
    s.maximum = row.maximum;
    s.returns = {{kNum, 'N'}, {10, 'A'}, {10, 'A'}};
    write_caller(s);
    RunResult r = run_caller();
    EXPECT_EQ(r.exit_code, 0) << row.what << r.out << r.err;
    std::vector<std::string> want = {"1", "0"};
    want.insert(want.end(), row.want.begin(), row.want.end());
    EXPECT_EQ(result_lines(), want) << row.what;
  }
}

// Subscript 3 is past the two occurrences of a, which ends the callee but not the caller: the
// error branch runs and status is -2. The callee had already set n to 5, yet the return field
// stays 0, so nothing is handed back from a callee that fails.
TEST_F(Call, AFatalErrorInTheCalleeLetsTheCallerGoOnWithMinusTwo) {
  compile("broken",
          "PROCEDURE main RETURNING n PIC 9(3)\n"
          "DEFINE a PIC 9 OCCURS 2\n"
          "DEFINE k PIC 9\n"
          "SET n = 5\n"
          "SET k = 3\n"
          "SET a[k] = 1\n"
          "END-PROCEDURE\n");
  Statement s;
  s.name = "broken";
  s.returns = {{kNum, 'N'}};
  write_caller(s);
  RunResult r = run_caller();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(result_lines(), (std::vector<std::string>{"0", "-2", "0"}));
  EXPECT_TRUE(has(r, "SUBSCRIPTING ERROR")) << r.out << r.err;
  std::string log = kor_test::read_file(kor_test::ProgramDir::install().path("lib/error.log"));
  EXPECT_NE(log.find("SUBSCRIPTING ERROR"), std::string::npos);
}

// Unlike a fatal error in the callee, this cannot be handled by the statement: it has an error
// branch, yet the run stops with 255 and the caller never gets to write its -p file.
TEST_F(Call, AStatementTheEngineCannotRunYetEndsTheWholeRunWithAFailure) {
  compile("stopper",
          "PROCEDURE main RETURNING n PIC 9(3)\n"
          "SET n = 5\n"
          "DO m\n"
          "END-PROCEDURE\n"
          "SCREEN m\n"
          "DISPLAY 'Go' @ 6,10\n"
          "END-SCREEN\n");
  Statement s;
  s.name = "stopper";
  s.returns = {{kNum, 'N'}};
  write_caller(s);
  RunResult r = run_caller();
  EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
  EXPECT_TRUE(has(r, "Internal error - can't run SCREEN yet (run_screen)")) << r.out << r.err;
  EXPECT_NE(access(dir.file("result").c_str(), F_OK), 0);
}

TEST_F(Call, AProgramThatCannotBeLoadedAnswersZero) {
  Statement s;
  s.name = "nosuchprogram";
  write_caller(s);
  RunResult r = run_caller();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_GE(result_lines().size(), 1u);
  EXPECT_EQ(result_lines()[0], "0");
}

// Inside the callee both changes are seen: MYVAR is "x", and cd answers 1. The probes, run in the
// caller after the CALL, find MYVAR empty and the starting directory again. ok is set twice, so
// the 1 returned is the answer of cd, not of set_env.
TEST_F(Call, TheCalleesVariablesAndDirectoryAreGoneAfterwards) {
  mkdir(dir.file("sub").c_str(), 0700);
  compile("setter",
          "PROCEDURE main RETURNING v PIC X(10) here PIC X(200) ok PIC 9\n"
          "SET ok = set_env(\"MYVAR\", \"x\")\n"
          "SET v = get_env(\"MYVAR\")\n"
          "SET here = local_dir()\n"
          "SET ok = cd(\"/\")\n"
          "END-PROCEDURE\n");
  for (bool home : {false, true}) {
    Statement s;
    s.name = "setter";
    if (home) s.home = dir.file("sub");
    s.returns = {{10, 'A'}, {200, 'A'}, {kNum, 'N'}};
    s.probes = {{kGetEnv, "MYVAR"}, {kLocalDir, ""}};
    write_caller(s);
    RunResult r = run_caller({{"MYVAR", ""}});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::string callee_dir = home ? real_dir() + "/sub" : real_dir();
    EXPECT_EQ(result_lines(),
              (std::vector<std::string>{"1", "0", "x", callee_dir, "1", "", real_dir()}))
        << (home ? "with HOME" : "without HOME");
  }
}

// The statement has its error branch, but a HOME that cannot be entered is not among the failures
// the branch handles: the run ends with 255.
TEST_F(Call, AHomeThatCannotBeEnteredEndsTheRun) {
  compile("count", kCount);
  Statement s;
  s.name = "count";
  s.home = "/nope";
  write_caller(s);
  RunResult r = run_caller();
  EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
  EXPECT_TRUE(has(r, "CAN'T CHDIR TO '/nope'")) << r.out << r.err;
}

// --- Children -----------------------------------------------------------

// The child korspl of an installation of its own: a script that records
// its arguments and the return file's mode, then does what the test says
// to the return file ($2 after "-p").
class ExternalCall : public Call {
 protected:
  void child_does(const std::string& script) {
    dir.write("callee.op6", "table");  // found along KORPATH, never read
    std::string path = inst.path("bin/korspl");
    // Unlinking first makes the write create a new file; were bin/korspl a link, the write would
    // go through it and overwrite its target.
    unlink(path.c_str());
    // The script's exit code is that of its last command, which is the test's part: 0 after a good
    // printf, 4 after exit 4. The mode has to be read here, while the child runs, because the
    // caller removes the file afterwards.
    kor_test::write_file(path,
                         "#!/bin/sh\n"
                         "printf '%s\\n' \"$@\" > \"$LOG/args\"\n"
                         "[ \"$1\" = -p ] && stat -c %a \"$2\" > \"$LOG/mode\"\n" +
                             script);
    chmod(path.c_str(), 0755);
  }
  RunResult run() { return run_caller({{"KORVEL", inst.root()}, {"LOG", dir.path()}}); }
  Statement external(std::vector<Target> returns) {
    Statement s;
    // This flag is what sends the CALL to a child process; with flags 0 the program runs inside
    // the caller.
    s.flags = 0x0100;
    s.name = "callee";
    s.returns = std::move(returns);
    return s;
  }
  kor_test::TestInstall inst;
};

// Each line is converted to the type of its field: the blanks around 42 are dropped, 31-12-2025
// comes back as 31-DEC-2025, and abc, which is no number, gives 0 without failing the CALL.
TEST_F(ExternalCall, ValuesComeBackThroughAPrivateFileThatIsThenRemoved) {
  child_does("printf '  42  \\n31-12-2025\\nabc\\n' > \"$2\"\n");
  write_caller(external({{kNum, 'N'}, {kDate, 'D'}, {kNum, 'N'}}));
  RunResult r = run();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(result_lines(), (std::vector<std::string>{"1", "0", "42", "31-DEC-2025", "0"}));
  std::string args = kor_test::read_file(dir.file("args"));
  std::string ret = dir.path() + "/Ret";
  EXPECT_EQ(args.rfind("-p\n" + ret, 0), 0u) << args;
  EXPECT_NE(args.find("\n-b\n" + dir.path() + "/callee.op6\n"), std::string::npos) << args;
  EXPECT_EQ(kor_test::read_file(dir.file("mode")), "600\n");
  EXPECT_TRUE(files_starting("Ret").empty());
}

// On Linux 2 is ENOENT and 40 is ELOOP, the error of an open that refuses to follow a symbolic
// link. The error branch is set in each row and does not help. In the last row the link left by
// the child must be gone too.
TEST_F(ExternalCall, ReturnFileFaultsEndTheRunAndLeaveNoFile) {
  struct Row {
    const char *what;
    const char *script;
    const char *message;
  };
  std::vector<Row> rows = {
      {"too few lines", "printf '1\\n' > \"$2\"\n",
       "Insufficient number of return values received from child program"},
      {"no file", "rm -f \"$2\"\n", "Can't open return parameters file (err=2)"},
      {"a link in its place", "rm -f \"$2\"; ln -s /etc/passwd \"$2\"\n",
       "Can't open return parameters file (err=40)"},
  };
  for (const Row& row : rows) {
    child_does(row.script);
    write_caller(external({{kNum, 'N'}, {kNum, 'N'}}));
    RunResult r = run();
    EXPECT_EQ(r.exit_code, 255) << row.what << r.out << r.err;
    EXPECT_TRUE(has(r, row.message)) << row.what << r.out << r.err;
    EXPECT_TRUE(files_starting("Ret").empty()) << row.what;
  }
}

// The format puts 1999 blanks before x. The 20-character field takes the first 20 characters, all
// blank, and comes back empty; the rest of the line is thrown away, so the next field still gets
// 7.
TEST_F(ExternalCall, ALongLineFillsOneField) {
  child_does("printf '%2000s\\n7\\n' x > \"$2\"\n");
  write_caller(external({{20, 'A'}, {kNum, 'N'}}));
  RunResult r = run();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(result_lines(), (std::vector<std::string>{"1", "0", "", "7"}));
}

TEST_F(ExternalCall, WithAnErrorBranchAProgramNotOnTheSearchPathStartsNothing) {
  child_does("exit 0\n");
  Statement s = external({});
  s.name = "nowhere";
  write_caller(s);
  RunResult r = run();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(result_lines(), (std::vector<std::string>{"0", "-2"}));
  // The script writes args as its first act, so the missing file shows that no child was started.
  EXPECT_EQ(access(dir.file("args").c_str(), F_OK), -1);
}

TEST_F(ExternalCall, AHomeThatCannotBeEnteredEndsTheRun) {
  child_does("exit 0\n");
  Statement s = external({{kNum, 'N'}});
  s.home = "/nope";
  write_caller(s);
  RunResult r = run();
  EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
  EXPECT_TRUE(has(r, "CAN'T CHDIR TO '/nope'")) << r.out << r.err;
  EXPECT_TRUE(files_starting("Ret").empty());
}

// Here the maximum counts elements: 3 cuts the array after 33, so 44, 55 and "y" are not passed,
// while in process the whole array would count as one. Exit code 4 is no failure: answer stays 1
// and status is 4.
TEST_F(ExternalCall, AChildsExitCodeIsTheStatusAndArraysCountByElement) {
  child_does("exit 4\n");
  Statement s = external({});
  s.params = {Param{Param::kWholeArray, "", 0}, text("y")};
  s.maximum = 3;
  write_caller(s);
  RunResult r = run();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(result_lines(), (std::vector<std::string>{"1", "4"}));
  std::string args = kor_test::read_file(dir.file("args"));
  EXPECT_NE(args.find("callee.op6\n11\n22\n33\n"), std::string::npos) << args;
  EXPECT_EQ(args.find("44"), std::string::npos) << args;
}

Statement command(const std::string& name, std::vector<Param> params) {
  Statement s;
  s.opcode = rc::COMMAND;
  s.flags = 0x0040;
  s.name = name;
  s.params = std::move(params);
  return s;
}

// An exit code, even 3, counts as success and becomes the status. Death by a signal takes the
// error branch with -1, a command that cannot be started takes it with -2. The caller's own run
// ends with 0 in these cases.
TEST_F(Call, CommandOutcomes) {
  std::string child = kor_test::build_bin() + "/standin-child";
  struct Row {
    const char *what;
    Statement s;
    std::vector<std::string> want;
    std::string message;
  };
  std::vector<Row> rows = {
      {"exit 3", command(child, {text("exit"), text("3")}), {"1", "3"}, ""},
      {"signal 9", command(child, {text("signal"), text("9")}), {"0", "-1"},
       "'" + child + "' terminated with signal 9"},
      {"nosuch", command("nosuch", {}), {"0", "-2"}, "Can't execute 'nosuch'"},
  };
  for (const Row& row : rows) {
    write_caller(row.s);
    RunResult r = run_caller();
    EXPECT_EQ(r.exit_code, 0) << row.what << r.out << r.err;
    EXPECT_EQ(result_lines(), row.want) << row.what;
    if (!row.message.empty()) {
      EXPECT_TRUE(has(r, row.message)) << row.what << r.out << r.err;
    }
  }
}

// The command is a shell line, so its quotes and redirection work and the output lands in out. The
// parameter reaches printf as one word, semicolon included; parsed as shell text, it would make
// touch create pwned.
TEST_F(Call, ACommandLineGetsItsParametersUnparsed) {
  write_caller(command("printf '%s\\n' > out", {text("a; touch pwned")}));
  RunResult r = run_caller();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(kor_test::read_file(dir.file("out")), "a; touch pwned\n");
  EXPECT_EQ(access(dir.file("pwned").c_str(), F_OK), -1);
}

Statement query(bool error_branch) {
  Statement s;
  s.opcode = rc::QUERY;
  s.flags = 0x0002 | 0x0008;
  s.name = "q";
  s.error_branch = error_branch;
  return s;
}

TEST_F(Call, QueryStartsTheEnquiryRunnerWithItsOptions) {
  write_caller(query(true));
  RunResult r = run_caller({{"KORSQL_STANDIN_LOG", dir.path()}});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(result_lines(), (std::vector<std::string>{"1", "0"}));
  EXPECT_EQ(kor_test::read_file(dir.file("1.args")), "-rp\n-b\nq\n");
  std::string bin = kor_test::ProgramDir::install().root() + "bin/korsql";
  EXPECT_EQ(kor_test::read_file(dir.file("1.parsed")), "program " + bin + "\noptions rpb\nenquiry q\n");
}

// The runner's exit code 1 gives status -2 with or without the branch, and the caller runs on; the
// branch decides whether the message appears. answer is not compared, as it is 0 both times: once
// through the error branch, once by falling through to SET answer = 0.
TEST_F(Call, AFailedQueryIsReportedUnlessTheStatementHandlesIt) {
  for (bool branch : {false, true}) {
    write_caller(query(branch));
    RunResult r = run_caller({{"KORSQL_STANDIN_EXIT", "1"}});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(has(r, "Error executing QUERY 'q'"), !branch) << r.out << r.err;
    EXPECT_EQ(result_lines()[1], "-2");
  }
}

}  // namespace
