// korsql's built-ins, called with no program loaded: every code of its
// list gives an answer, the numeric ones the same as a compiled program
// run by korspl computes, SIZE-OF and its kin read a query_field, and a
// code outside the list ends the run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/values/stack.h"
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
  bool text = false;
  double num = 0;
  std::string s;
  Arg(double v) : num(v) {}                        // NOLINT
  Arg(int v) : num(v) {}                           // NOLINT
  Arg(const char *t) : text(true), s(t) {}         // NOLINT
};

void push(const Arg& a) {
  if (a.text)
    kor::push_tmp(a.s.c_str(), static_cast<kor::type_word>(a.s.size()));
  else
    kor::push_number(a.num);
}

// The one result of a call, as a number or a text.
struct Answer {
  bool number = false;
  double num = 0;
  std::string text;
};

Answer call(int code, const std::vector<Arg>& args) {
  kor::stack_clear();
  for (const Arg& a : args) push(a);
  call_builtin(code, static_cast<int>(args.size()));
  Answer r;
  EXPECT_EQ(kor::stack_depth(), 1) << code;
  if (kor::stack_depth() < 1) return r;
  const kor::stack_item& e = kor::stack_top_item();
  r.number = kor::entry_is_number(e);
  if (r.number)
    r.num = e.num;
  else if (e.text)
    r.text.assign(reinterpret_cast<const char *>(e.text), kor::tw_alpha_len(e.type));
  return r;
}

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

TEST_F(SqlBuiltins, NumbersAsACompiledProgramComputesThem) {
  kor_test::ProgramDir dir;
  for (const NumberCase& c : number_cases()) {
    Answer a = call(c.code, c.args);
    ASSERT_TRUE(a.number) << c.expression;
    std::string name = "b" + std::to_string(c.code);
    dir.write(name + ".spl", "PROCEDURE main RETURNING r PIC S9(9)\nSET r = " +
                                 std::string(c.expression) + "\nEND-PROCEDURE\n");
    kor_test::RunResult compiled = dir.run({"korcmp", "-l", "-n", name + ".spl"});
    ASSERT_EQ(compiled.exit_code, 0) << c.expression << compiled.out << compiled.err;
    kor_test::RunResult run = dir.run({"korspl", "-b", "-p", dir.file("result"), name});
    ASSERT_EQ(run.exit_code, 0) << c.expression << run.err;
    double scaled = std::strstr(c.expression, "* 100") ? a.num * 100 : a.num;
    EXPECT_EQ(kor_test::read_file(dir.file("result")),
              std::to_string(static_cast<long long>(scaled)) + "\n")
        << c.expression;
  }
}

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
      EXPECT_TRUE(a.number || !a.text.empty() || c.code == 34 || c.code == 47) << c.code;
    }
  }
  Answer tty = call(95, {});
  EXPECT_TRUE(tty.number);
  EXPECT_EQ(tty.num, 0);
}

TEST_F(SqlBuiltins, FieldBuiltinsReadTheQueryField) {
  reset_query_model();
  current_header = new_query_header(nullptr);
  query_object object{};
  unsigned char record[32] = {};
  object.o_record = record;
  query_field f{};
  f.f_object = &object;
  f.f_type = 0x2000 | 4 << 5;  // binary, 4 digits
  f.f_size = 2;
  f.f_occurs = 3;
  f.f_letter = 'N';
  f.f_offset = 4;
  record[5] = 1, record[7] = 2, record[9] = 4;  // elements 1, 2, 4
  auto by_ref = [&](int code, std::vector<Arg> rest) {
    kor::stack_clear();
    kor::push_number(field_reference(&f));
    for (const Arg& a : rest) push(a);
    call_builtin(code, 1 + static_cast<int>(rest.size()));
    return kor::stack_top_item().num;
  };
  EXPECT_EQ(by_ref(79, {}), 2);        // size_of
  EXPECT_EQ(by_ref(62, {}), 3);        // occurrence
  EXPECT_EQ(by_ref(89, {1, 3}), 7);    // sum_array
  EXPECT_EQ(by_ref(38, {}), 9999);     // max_value
  EXPECT_EQ(by_ref(104, {}), 1);       // smallest_increment
  EXPECT_EQ(kor::current_field_operand().occurs, 3);
}

TEST_F(SqlBuiltins, ACodeOutsideTheListEndsTheRun) {
  EXPECT_EXIT(call(46, {}), ::testing::ExitedWithCode(255),
              "Internal error - Function unknown \\(code = 46\\)");
}

}  // namespace
