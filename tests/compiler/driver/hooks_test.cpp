// The utility routines of the compiler build: names, display widths and
// the fit of type words to type letters; the fatal reports of the
// runtime library inside a compile.
#include <gtest/gtest.h>

#include <string>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/driver.h"
#include "runtime/base/messages/fatal.h"
#include "compiler/driver/hooks.h"
#include "compiler/driver/recovery.h"
#include "runtime/base/values/stack.h"

namespace {

// The results tell the kinds of refusal apart: 1 for an empty name, 2 for a character such as the
// point, 3 for a name without a letter, 4 for a word like screen or a date like 01-jan-2000.
// Lower-casing happens to refused names too, as END-IF shows.
TEST(CheckName, ClassifiesAndLowerCases) {
  struct {
    const char *name;
    int result;
    const char *after;
  } cases[] = {
      {"Cust-No", 0, "cust-no"}, {"x_1$%", 0, "x_1$%"}, {"", 1, ""},
      {"a.b", 2, "a.b"},         {"123", 3, "123"},     {"_-$", 3, "_-$"},
      {"screen", 4, "screen"},   {"END-IF", 4, "end-if"}, {"01-jan-2000", 4, "01-jan-2000"},
  };
  for (const auto& c : cases) {
    // check_name changes its argument in place, so each case works on a copy.
    std::string n = c.name;
    EXPECT_EQ(kor::check_name(n), c.result) << c.name;
    EXPECT_EQ(n, c.after) << c.name;
  }
}

TEST(NamesMatch, OnThirtyCharacters) {
  std::string a(30, 'a');
  // The names differ in character 31, which is past the compared part, so they match.
  EXPECT_TRUE(kor::names_match(a + "x", a + "y"));
  // With one a fewer the difference moves to character 30, the last one compared, and the names no
  // longer match.
  EXPECT_FALSE(kor::names_match(a.substr(1) + "x", a.substr(1) + "y"));
  EXPECT_TRUE(kor::names_match("name", "name"));
  // Names shorter than the limit must agree in length as well.
  EXPECT_FALSE(kor::names_match("name", "names"));
}

TEST(DisplayWidth, ByLetterAndType) {
  using kor::make_type_word;
  // The widths add up from their parts: 7 + 2 digits, the point and one place for the true
  // argument make 11. The next case has neither decimals nor that place and stays at 5.
  EXPECT_EQ(kor::display_width(make_type_word(kor::TW_BINARY, true, 7, 2), 'N'), 11);
  EXPECT_EQ(kor::display_width(make_type_word(kor::TW_BINARY, false, 5, 0), 'N'), 5);
  // The '1' costs one more place: 5 + 2 digits, the point and that place make 9. Given as the
  // letter in the next case it does the same, 3 + 1 = 4.
  EXPECT_EQ(kor::display_width(make_type_word(kor::TW_ZONED, false, 5, 2), 'Z', '1'), 9);
  EXPECT_EQ(kor::display_width(make_type_word(kor::TW_ZONED, false, 3, 0), '1'), 4);
  EXPECT_EQ(kor::display_width(30, 'A'), 30);
  EXPECT_EQ(kor::display_width(kor::TW_DATE, 'D'), 11);
  EXPECT_EQ(kor::display_width(kor::TW_SECONDS, 'T'), 8);
  // The type word alone does not settle the width: TW_SECONDS takes 8 places under T but 20 under
  // J and L.
  EXPECT_EQ(kor::display_width(kor::TW_SECONDS, 'J'), 20);
  EXPECT_EQ(kor::display_width(kor::TW_SECONDS, 'L'), 20);
}

// Several letters get a fitting word and a near miss, such as D with 0x2080 and 0x2081, or X with
// 1 and 2. One word can fit several letters, as 0x2100 does for J, L and T, while Q is refused
// even the 40 that A and S take.
TEST(TypeMatches, EveryLetter) {
  struct {
    char letter;
    kor::type_word t;
    bool fits;
  } cases[] = {
      {'A', 40, true},      {'S', 40, true},      {'A', 0x2040, false}, {'B', 0x1020, true},
      {'B', 0x1040, false}, {'D', 0x2080, true},  {'D', 0x2081, false}, {'F', 0x4040, true},
      {'J', 0x2100, true},  {'L', 0x2100, true},  {'T', 0x2100, true},  {'T', 0x2080, false},
      {'N', 0x20A2, true},  {'N', 0x10A2, false}, {'P', 0x08A2, true},  {'X', 1, true},
      {'X', 2, false},      {'Z', 0x1060, true},  {'Z', 0x2060, false}, {'Q', 40, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kor::type_matches(c.letter, c.t), c.fits) << c.letter << " " << c.t;
}

}  // namespace

// The runtime library's fatal reports inside a compile fail only that
// file: the text is a message of the file, and the driver's recovery
// point is reached.
namespace {

// Routes the library's reports through the compiler hooks and collects the text in messages, so a
// test can check both the exception and the output.
class FatalReports : public ::testing::Test {
 protected:
  void SetUp() override {
    kor::install_compiler_hooks();
    // The diagnostic state is global; a flag or count left by an earlier test would spoil the
    // checks.
    kor::diag = kor::DiagState();
    kor::set_diag_output([this](const std::string& s) { messages += s; });
    // The phase decides the exception: during a compile a fatal report throws CompileAbort, which
    // the tests below expect.
    kor::compile_phase = kor::CompilePhase::compiling;
  }
  void TearDown() override {
    // The output function holds a pointer to this fixture, so it must be gone before the fixture
    // is destroyed.
    kor::set_diag_output(nullptr);
    kor::compile_phase = kor::CompilePhase::idle;
    kor::stack_clear();
  }
  std::string messages;
};

TEST_F(FatalReports, StackOverflowAbandonsTheFile) {
  kor::stack_clear();
  // A thousand numbers are more than the stack holds. One of the pushes throws and ends the loop;
  // which one is left open.
  EXPECT_THROW(
      {
        for (int i = 0; i < 1000; i++) kor::push_number(i);
      },
      kor::CompileAbort);
  EXPECT_EQ(messages, "\nInternal operations stack overflow - aborting");
  EXPECT_EQ(kor::diag.error_flag, -1);
  // The next file starts afresh.
  kor::stack_clear();
  // Starting a file takes the flag from -1 back to 0, so the failure of one file does not mark the
  // next.
  kor::diag_start_file("");
  kor::push_number(1);
  EXPECT_EQ(kor::stack_depth(), 1);
  EXPECT_EQ(kor::diag.error_flag, 0);
}

TEST_F(FatalReports, PoppingAnEmptyStack) {
  kor::stack_clear();
  // The addition finds no operands on the cleared stack, and that is reported like any other fatal
  // error.
  EXPECT_THROW(kor::op_add(), kor::CompileAbort);
  EXPECT_EQ(messages, "\nInternal error in operations table - aborting");
}

TEST_F(FatalReports, AnEndRequestDuringTheFilesIsNoSuccess) {
  kor::compile_phase = kor::CompilePhase::idle;
  // With this set, a request to end with 0 comes out as 15, so a run broken off between files
  // cannot pass for a success. Once it is cleared, 0 stays 0.
  kor::driver.in_file_loop = true;
  try {
    kor::end_program(0);
  } catch (const kor::CompilerExit& e) {
    EXPECT_EQ(e.code, 15);
  }
  kor::driver.in_file_loop = false;
  try {
    kor::end_program(0);
  } catch (const kor::CompilerExit& e) {
    EXPECT_EQ(e.code, 0);
  }
}

TEST_F(FatalReports, IoErrorAndExecutionError) {
  // The error number is printed from its low 16 bits: 70000 - 65536 = 4464.
  EXPECT_THROW(kor::compiler_io_error_exit("connect to server", 70000), kor::CompileAbort);
  EXPECT_THROW(kor::compiler_exec_error("Bad value %d in %s", 7, "x"), kor::CompileAbort);
  EXPECT_EQ(messages, "\nI/O error - connect to server (error=4464)\nBad value 7 in x");
}

}  // namespace
