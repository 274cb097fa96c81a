// korsql's built-ins, called with no program loaded: every code of its
// list gives an answer, the numeric ones the same as a compiled program
// run by korspl computes, SIZE-OF and its kin read a query_field, and a
// code outside the list ends the run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/base/install/environs.h"
#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/run/run_options.h"
#include "runtime/interp/builtins/field_operand.h"
#include "runtime/interp/frames/prog_frame.h"
#include "sql/runner/query/query_model.h"
#include "sql/runner/query/sql_builtins.h"
#include "sql/runner/run/sql_messages.h"
#include "tests/programs/program_dir.h"

namespace {

using namespace kor::sql;

// An argument: a number or a text.
struct Arg {
  // Decides which of the other two members counts: s when true, num otherwise.
  bool text = false;
  double num = 0;
  std::string s;
  Arg(double v) : num(v) {}                        // NOLINT
  // An exact match for int literals. Without it the 0 in {40000, 1, 0} could become a double or a
  // null const char pointer equally well, and the list would not compile.
  Arg(int v) : num(v) {}                           // NOLINT
  Arg(const char *t) : text(true), s(t) {}         // NOLINT
};

// Puts one entry on the runtime stack for each argument. A text goes with its explicit byte count,
// so the trailing blank of "ab " is part of what the built-in sees.
void push(const Arg& a) {
  if (a.text)
    kor::push_tmp(a.s.c_str(), static_cast<kor::type_word>(a.s.size()));
  else
    kor::push_number(a.num);
}

// The one result of a call, as a number or a text.
struct Answer {
  // Tells which member holds the result. With number false and text empty, the call gave an empty
  // text or left nothing on the stack.
  bool number = false;
  double num = 0;
  std::string text;
};

// Clears the stack before pushing the arguments left to right, so a depth of 1 afterwards shows
// that the built-in took all its arguments and left one result. The text is copied out of the
// stack entry, which lets an Answer outlive the next call's clearing.
Answer call(int code, const std::vector<Arg>& args) {
  kor::stack_clear();
  for (const Arg& a : args) push(a);
  call_builtin(code, static_cast<int>(args.size()));
  Answer r;
  EXPECT_EQ(kor::stack_depth(), 1) << code;
  // The expectation above only records a failure and goes on, so this return keeps the code below
  // from reading the top of an empty stack.
  if (kor::stack_depth() < 1) return r;
  const kor::stack_item& e = kor::stack_top_item();
  r.number = kor::entry_is_number(e);
  if (r.number)
    r.num = e.num;
  else if (e.text)
    r.text.assign(reinterpret_cast<const char *>(e.text), kor::tw_alpha_len(e.type));
  return r;
}

// Fixture for calls without a program. Messages are installed first, and a program that is already
// loaded fails the set-up before the built-ins are installed, so the test body does not run.
class SqlBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    install_sql_messages();
    ASSERT_EQ(kor::current_program(), nullptr);
    install_sql_builtins();
  }
};

// Numeric answers, each also computed by a compiled program.
struct NumberCase {
  // The code and args drive the in-process call while expression drives the compiled one. Nothing
  // derives one from the other, so a changed argument must be changed in both.
  int code;
  std::vector<Arg> args;
  const char *expression;  // the same call in the language
};

const std::vector<NumberCase>& number_cases() {
  static const std::vector<NumberCase> cases = {
      {1, {12, 10}, "a_and(12, 10)"},
      {2, {-7}, "abs(-7)"},
      {4, {5}, "a_not(5)"},
      {5, {12, 3}, "a_or(12, 3)"},
      {6, {"A"}, "ascii_num('A')"},
      {16, {"31/12/99"}, "date_to_julian('31/12/99')"},
      {19, {40000}, "day(40000)"},
      {21, {2, 2024}, "days_in_month(2, 2024)"},
      {24, {40000}, "dow(40000)"},
      {32, {12.75}, "fraction(12.75) * 100"},
      {39, {3725}, "hour(3725)"},
      {41, {-2.5}, "integer(-2.5)"},
      {43, {1, 1, 1970}, "julian(1, 1, 1970)"},
      {44, {2024}, "leap_year(2024)"},
      {50, {3, 2}, "l_shift(3, 2)"},
      {56, {3725}, "minute(3725)"},
      {58, {40000}, "month(40000)"},
      {61, {"42"}, "num('42')"},
      {64, {"abcdef", "cd"}, "pattern('abcdef', 'cd')"},
      {67, {2, 10}, "power_of(2, 10)"},
      {71, {16, 2}, "r_shift(16, 2)"},
      {76, {3725}, "second(3725)"},
      {78, {-4}, "sign_of(-4)"},
      {82, {144}, "square_root(144)"},
      {86, {"abcd"}, "string_length('abcd')"},
      {99, {"12.5"}, "valid_number('12.5')"},
      {100, {40000}, "year(40000)"},
      {200, {0}, "sin(0)"},
      {201, {0}, "cos(0)"},
      {202, {0}, "tan(0)"},
  };
  return cases;
}

// Takes each answer in-process first, then compiles a one-line procedure around the same
// expression, runs it and compares the number it wrote to the result file. The ASSERT checks leave
// the whole test, so cases after a failed one are not tried.
TEST_F(SqlBuiltins, NumbersAsACompiledProgramComputesThem) {
  kor_test::ProgramDir dir;
  for (const NumberCase& c : number_cases()) {
    Answer a = call(c.code, c.args);
    ASSERT_TRUE(a.number) << c.expression;
    std::string name = "b" + std::to_string(c.code);
    // r has nine digits and no decimals, so the file can only confirm whole numbers. That is why
    // the fraction case multiplies by 100 in its expression.
    dir.write(name + ".spl", "PROCEDURE main RETURNING r PIC S9(9)\nSET r = " +
                                 std::string(c.expression) + "\nEND-PROCEDURE\n");
    kor_test::RunResult compiled = dir.run({"korcmp", "-l", "-n", name + ".spl"});
    ASSERT_EQ(compiled.exit_code, 0) << c.expression << compiled.out << compiled.err;
    kor_test::RunResult run = dir.run({"korspl", "-b", "-p", dir.file("result"), name});
    ASSERT_EQ(run.exit_code, 0) << c.expression << run.err;
    // The factor is found by its spelling in the expression, so "* 100" must be written exactly
    // so. For fraction(12.75) the direct answer 0.75 becomes 75 here, to match a file holding "75"
    // and a newline.
    double scaled = std::strstr(c.expression, "* 100") ? a.num * 100 : a.num;
    EXPECT_EQ(kor_test::read_file(dir.file("result")),
              std::to_string(static_cast<long long>(scaled)) + "\n")
        << c.expression;
  }
}

// Cases with a text must match it exactly, blanks included, as in "   ab" for code 69. A null text
// only asks for a number or a text that isn't empty, because many of these answers depend on the
// machine, the user or the time.
TEST_F(SqlBuiltins, TextsAndTheRunsOwnValues) {
  struct Case {
    int code;
    std::vector<Arg> args;
    const char *text;  // the expected text, or null: any answer
  } cases[] = {
      {7, {65}, "A"},
      {40, {2, "a", "b", "c"}, "b"},
      {13, {"ab", "cd"}, "abcd"},
      {45, {"  ab"}, nullptr},
      {48, {"ABC"}, "abc"},
      {69, {"ab", 5}, "   ab"},
      {84, {42}, nullptr},
      {85, {"ab", "cd"}, nullptr},
      {87, {"abcdef", 2, 3}, "bc"},
      {97, {"abc"}, "ABC"},
      {101, {7, 3, 0}, "007"},
      {20, {40000}, nullptr},
      {59, {1}, nullptr},
      {3, {40000, 1, 0}, nullptr},
      {17, {40000, 0, 0}, nullptr},
      {18, {86400 * 2, 0}, nullptr},
      {92, {86400 * 2 + 5, 0}, nullptr},
      {42, {40000}, nullptr},
      {31, {5, "999"}, "005"},
      {33, {12.5, 6, 2}, nullptr},
      {34, {"HOME"}, nullptr},
      {9, {}, nullptr},        {15, {}, nullptr},  {22, {}, nullptr}, {36, {}, nullptr},
      {37, {}, nullptr},       {47, {}, nullptr},  {51, {}, nullptr}, {66, {}, nullptr},
      {75, {}, nullptr},       {90, {}, nullptr},  {91, {}, nullptr}, {93, {}, nullptr},
      {94, {}, nullptr},       {96, {}, nullptr},  {98, {}, nullptr}, {106, {}, nullptr},
      {109, {}, nullptr},      {115, {}, nullptr}, {116, {}, nullptr}, {117, {}, nullptr},
      {119, {}, nullptr},
  };
  for (const Case& c : cases) {
    Answer a = call(c.code, c.args);
    if (c.text) {
      EXPECT_EQ(a.text, c.text) << c.code;
    } else {
      // Codes 34 and 47 may also answer with an empty text, so for them only the one-result check
      // inside call() has force.
      EXPECT_TRUE(a.number || !a.text.empty() || c.code == 34 || c.code == 47) << c.code;
    }
  }
  // Kept out of the table because the table can compare texts only, and here the number itself
  // must be 0.
  Answer tty = call(95, {});
  EXPECT_TRUE(tty.number);
  EXPECT_EQ(tty.num, 0);
}

// The text, clock and system codes against the same call run by korspl
// from a compiled program.  The run's state is korsql's: its start's
// installation, environment and user profile, batch as under -b (korspl
// runs with -b).  A clock's answer lies between the values called before
// and after korspl's run; pid is each process's own.
struct RunCase {
  int code;
  std::vector<Arg> args;
  const char *expression;
  // Chooses both the picture of r in the generated program and the comparison made afterwards: 'A'
  // gets a text picture, the other three a numeric one.
  char kind;  // 'A' text, 'N' number, 'C' clock, 'P' the process id
};

const std::vector<RunCase>& run_cases() {
  static const std::vector<RunCase> cases = {
      {3, {40000, 1, 0}, "add_month(40000, 1, 0)", 'N'},
      {7, {65}, "ascii_char(65)", 'A'},
      {9, {}, "batch", 'N'},
      {13, {"ab ", "cd"}, "concat('ab ', 'cd')", 'A'},
      {15, {}, "currency_sign", 'A'},
      {17, {40000, 3600, 0}, "date_time(40000, 3600, 0)", 'N'},
      {18, {172800, 0}, "date_from_date_time(172800, 0)", 'N'},
      {20, {40000}, "day_name(40000)", 'A'},
      {22, {}, "diary", 'N'},
      {31, {5, "999"}, "format_picture(5, '999')", 'A'},
      {33, {12.5, 6, 2}, "fstr(12.5, 6, 2)", 'A'},
      {34, {"HOME"}, "get_env('HOME')", 'A'},
      {36, {}, "gid", 'N'},
      {37, {}, "gmt", 'C'},
      {40, {2, "a", "b", "c"}, "idx(2, 'a', 'b', 'c')", 'A'},
      {42, {40000}, "julian_to_date(40000)", 'A'},
      {45, {"  ab"}, "left_justify('  ab')", 'A'},
      {47, {}, "login_id", 'A'},
      {48, {"ABC"}, "lower_case('ABC')", 'A'},
      {51, {}, "mail", 'N'},
      {59, {1}, "month_name(1)", 'A'},
      {66, {}, "pid", 'P'},
      {69, {"ab", 5}, "right_justify('ab', 5)", 'A'},
      {75, {}, "security_level", 'N'},
      {84, {42}, "str(42)", 'A'},
      {85, {"ab ", "cd"}, "string_concat('ab ', 'cd')", 'A'},
      {87, {"abcdef", 2, 3}, "sub_string('abcdef', 2, 3)", 'A'},
      {90, {}, "system_time", 'C'},
      {91, {}, "time_zone", 'N'},
      {92, {172805, 0}, "time_from_date_time(172805, 0)", 'N'},
      {93, {}, "tod", 'C'},
      {94, {}, "today", 'C'},
      {95, {}, "tty", 'N'},
      {96, {}, "uid", 'N'},
      {97, {"abc"}, "upper_case('abc')", 'A'},
      {98, {}, "user_group", 'A'},
      {101, {7, 3, 0}, "zstr(7, 3, 0)", 'A'},
      {106, {}, "operating_system", 'A'},
      {109, {}, "korvel_release", 'N'},
      {115, {}, "node_name", 'A'},
      {116, {}, "local_no", 'A'},
      {117, {}, "local_yes", 'A'},
      {119, {}, "korvel_user_flags", 'N'},
  };
  return cases;
}

// A number as the -p file shows it: up to 4 decimals, no trailing zeros.
std::string shown(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", v);
  std::string s = text;
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// A string of blanks only becomes empty: find_last_not_of gives npos, and npos + 1 wraps to 0, so
// everything is erased.
std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

TEST_F(SqlBuiltins, TextsClocksAndTheSystemAsACompiledProgramGivesThem) {
  kor_test::ProgramDir dir;
  // KORVEL must be set before the directories are reset and initialised, so that the calls in this
  // process start from the same root that o.env hands to korspl below.
  setenv("KORVEL", kor_test::ProgramDir::install().root().c_str(), 1);
  kor::reset_install_dirs();
  kor::init_install_dirs();
  kor::init_environment();
  kor::load_user_profile();
  kor::run_settings().batch = true;
  for (const RunCase& c : run_cases()) {
    bool text = c.kind == 'A';
    std::string name = "t" + std::to_string(c.code);
    // The four decimals of the numeric picture are the same four that shown() prints, which lets
    // 'N' answers be compared as strings.
    dir.write(name + ".spl", std::string("PROCEDURE main RETURNING r PIC ") + (text ? "X(80)" : "S9(12)V9(4)") +
                                 "\nSET r = " + c.expression + "\nEND-PROCEDURE\n");
    kor_test::RunResult compiled = dir.run({"korcmp", "-l", "-n", name + ".spl"});
    ASSERT_EQ(compiled.exit_code, 0) << c.expression << compiled.out << compiled.err;
    // Called once before and once after korspl's run, so that a clock read by the child can be
    // bracketed. The other kinds are compared through this first answer.
    Answer before = call(c.code, c.args);
    kor_test::RunOptions o;
    o.cwd = dir.path();
    o.env = {{"KORVEL", kor_test::ProgramDir::install().root()}, {"KORPATH", dir.path()},
             {"TMPDIR", dir.path()}, {"KORCMPINC", ""}};
    int child = 0;
    // Keeps the child's process id for the 'P' case. The lambda holds child by reference, so the
    // variable has to live until run() returns.
    o.on_start = [&child](int pid) { child = pid; };
    kor_test::RunResult run = kor_test::run({kor_test::ProgramDir::install().path("bin/korspl"), "-b", "-p",
                                             dir.file("result"), name}, o);
    Answer after = call(c.code, c.args);
    ASSERT_EQ(run.exit_code, 0) << c.expression << run.err;
    std::string got = kor_test::read_file(dir.file("result"));
    // Needed before pop_back, which is undefined on an empty string.
    ASSERT_FALSE(got.empty()) << c.expression;
    got.pop_back();  // its newline
    if (text) {
      EXPECT_FALSE(before.number) << c.expression;
      // Only the direct answer loses its trailing blanks; the file's line is taken as it is.
      // Leading blanks count on both sides, which matters for right_justify.
      EXPECT_EQ(trimmed(before.text), got) << c.expression;
      continue;
    }
    ASSERT_TRUE(before.number && after.number) << c.expression;
    double v = std::strtod(got.c_str(), nullptr);
    if (c.kind == 'C') {
      // A clock that starts again at midnight can give a smaller second value, and then no range
      // exists to test against.
      if (after.num < before.num) continue;  // the day turned meanwhile
      EXPECT_LE(before.num, v) << c.expression;
      EXPECT_LE(v, after.num) << c.expression;
    } else if (c.kind == 'P') {
      // Only the low 16 bits are compared, so a process id of 70000 is expected as 4464. The two
      // checks use different ids because the direct call runs in the test's process and the other
      // in korspl's.
      EXPECT_EQ(before.num, getpid() & 0xFFFF);
      EXPECT_EQ(v, child & 0xFFFF) << c.expression;
    } else {
      EXPECT_EQ(shown(before.num), got) << c.expression;
    }
  }
}

TEST_F(SqlBuiltins, FieldBuiltinsReadTheQueryField) {
  // The model is emptied and given a new header before field_reference() is used on the hand-built
  // field below.
  reset_query_model();
  current_header = new_query_header(nullptr);
  query_object object{};
  unsigned char record[32] = {};
  object.o_record = record;
  query_field f{};
  f.f_object = &object;
  // The shift binds tighter than the bar, so this is 0x2000 | 0x80, with the digit count placed
  // from bit 5 upwards.
  f.f_type = 0x2000 | 4 << 5;  // binary, 4 digits
  f.f_size = 2;
  f.f_occurs = 3;
  f.f_letter = 'N';
  // Three elements of two bytes start here, at bytes 4, 6 and 8. The values are stored high byte
  // first, so their low bytes are 5, 7 and 9, the ones set next.
  f.f_offset = 4;
  record[5] = 1, record[7] = 2, record[9] = 4;  // elements 1, 2, 4
  // Pushes the field's reference as a number ahead of the other arguments and counts it, hence the
  // 1 + in the call. The answer is read as a number without checking its kind, so this suits
  // numeric built-ins only.
  auto by_ref = [&](int code, std::vector<Arg> rest) {
    kor::stack_clear();
    kor::push_number(field_reference(&f));
    for (const Arg& a : rest) push(a);
    call_builtin(code, 1 + static_cast<int>(rest.size()));
    return kor::stack_top_item().num;
  };
  EXPECT_EQ(by_ref(79, {}), 2);        // size_of
  EXPECT_EQ(by_ref(62, {}), 3);        // occurrence
  // 1 + 2 + 4 over the three elements; a wrong offset, element size or byte order would change the
  // sum.
  EXPECT_EQ(by_ref(89, {1, 3}), 7);    // sum_array
  EXPECT_EQ(by_ref(38, {}), 9999);     // max_value
  EXPECT_EQ(by_ref(104, {}), 1);       // smallest_increment
  // Looks at the operand the calls left behind, which must carry the field's own occurs count.
  EXPECT_EQ(kor::current_field_operand().occurs, 3);
}

// EXPECT_EXIT runs the call in a child process, so ending the run does not end the tests. The
// pattern is matched against the child's standard error, and its parentheses are escaped because
// it is a regular expression.
TEST_F(SqlBuiltins, ACodeOutsideTheListEndsTheRun) {
  EXPECT_EXIT(call(46, {}), ::testing::ExitedWithCode(255),
              "Internal error - Function unknown \\(code = 46\\)");
}

}  // namespace
