// The evaluation stack: pushes and pops through the storage formats,
// operators, comparisons, LIKE, and the fatal endings of a table that does
// not match the runtime.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/base/values/collate.h"
#include "runtime/base/values/compare.h"
#include "runtime/base/values/numeric.h"
#include "runtime/base/values/stack.h"
#include "runtime/base/values/storage.h"
#include "tests/support/recording_services.h"

using namespace kor;

// Drives the evaluation stack through its push, operator, comparison and pop calls and checks the
// number or text, type word and letter they leave behind. The stack is one shared object reached
// through eval_stack(), so the fixture clears it and resets its two settings before a test runs. A
// usual case pushes operands, lets an operator replace them with its result, and pops that result
// as the only entry left, because a pop that does not empty the stack ends the program. In fixture
// tests that ending arrives as a ProgramEnded exception. The Compare and Scale tests call the
// comparison and scaling functions directly.
static const unsigned char *u(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

struct Stack : testing::Test {
  kor_test::RecordingServices rec;  // fatal endings become ProgramEnded
  void SetUp() override {
    stack_clear();
    eval_stack().default_alpha_flags = 0;
    eval_stack().on_divide_by_zero = nullptr;
  }
  // Runs f and expects the program to end with -1 and the text.
  template <typename F>
  void expect_fatal(F f, const char *text) {
    // Drops earlier messages, so that calls[0] below is the one from this ending.
    rec.screen.calls.clear();
    try {
      f();
      // ADD_FAILURE only records the failure and goes on, so the message check still runs when f
      // returns normally.
      ADD_FAILURE() << "no fatal ending";
    } catch (const kor_test::ProgramEnded& e) {
      EXPECT_EQ(e.code, -1);
    }
    ASSERT_FALSE(rec.screen.calls.empty());
    EXPECT_EQ(rec.screen.calls[0], std::string("display_message|") + text);
  }
  // The value must be the only entry, or the pop itself is fatal. The type word makes the pop
  // write a full double into d.
  double pop_number() {
    double d = 0;
    pop_fld(&d, TW_FLOAT | 7, 'F');
    return d;
  }
  // Pushes a before b, so a is the left operand: 2 and 3 with op_sub give -1.
  double compute(double a, double b, void (*op)()) {
    stack_clear();
    push_number(a);
    push_number(b);
    op();
    return pop_number();
  }
};

TEST_F(Stack, TwoHundredPushesThenOverflow) {
  for (int i = 0; i < 200; ++i) push_number(i);
  EXPECT_EQ(eval_stack().top, 199);
  expect_fatal([] { push_number(1); }, "Internal operations stack overflow - aborting");
}

// Uses no fixture, so no recording services turn the ending into an exception and the process
// really exits. The exit status keeps the low eight bits of -1, which is 255. EXPECT_EXIT runs the
// pushes in a child process, so the stack of this process stays as it was.
TEST(StackExit, The201stPushEndsWithCode255) {
  EXPECT_EXIT(
      {
        double v = 1;
        for (int i = 0; i < 201; ++i) push_tmp(&v, TW_COMPUTED);
      },
      testing::ExitedWithCode(255), "Internal operations stack overflow - aborting");
}

// Numbers are converted to a double when pushed and take the type TW_COMPUTED. For text only the
// pointer is kept, so the caller's bytes must outlive the entry, and the type word is simply the
// length.
TEST_F(Stack, PushFieldConvertsNumbersAndKeepsTextPointers) {
  unsigned char bin[2] = {0xFF, 0xFE};
  push_fld(bin, make_type_word(TW_BINARY, true, 4, 0), 'D');
  EXPECT_EQ(stack_top_item().num, -2);
  EXPECT_EQ(stack_top_item().type, TW_COMPUTED);
  EXPECT_EQ(stack_top_item().letter, 'D');
  const char *text = "HELLO";
  push_fld(text, 5, 'A');
  EXPECT_EQ(stack_top_item().text, u(text));  // not copied
  EXPECT_EQ(stack_top_item().type, 5);
  // push_cval reads the host's byte order, while push_fld and push_var read the high byte first:
  // 01 00 is 256.
  int16_t host = -300;
  push_cval(&host, make_type_word(TW_BINARY, true, 4, 0), 'N');
  EXPECT_EQ(stack_top_item().num, -300);
  unsigned char key[2] = {0x01, 0x00};
  push_var(key, make_type_word(TW_BINARY, false, 4, 0), 'N');
  EXPECT_EQ(stack_top_item().num, 256);
  push_tmp("XY", 2);
  EXPECT_EQ(stack_top_item().letter, 'A');
  EXPECT_EQ(stack_depth(), 5);
}

struct AlphaPop {
  std::string value;
  int dest_len;
  char letter;
  std::string result;
};

// Letter 'A' fills the rest of the field with blanks. Letter 'S' drops blanks at the end and fills
// with NULs, but keeps a blank inside the text, as in "A B ". Text longer than the field is cut on
// the right.
TEST_F(Stack, AlphaPops) {
  const AlphaPop cases[] = {
      {"AB", 5, 'A', "AB   "},
      {"AB", 5, 'S', std::string("AB\0\0\0", 5)},
      {"AB  ", 5, 'S', std::string("AB\0\0\0", 5)},
      {std::string("AB\0\0", 4), 5, 'A', "AB   "},
      {"ABCDEF", 3, 'A', "ABC"},
      {"A B ", 4, 'S', std::string("A B\0", 4)},
      {"", 2, 'A', "  "},
  };
  for (const AlphaPop& c : cases) {
    // The '#' filling would show up in the result if the pop left part of the field unwritten.
    std::string dest(c.dest_len, '#');
    stack_clear();
    push_tmp(c.value.data(), static_cast<type_word>(c.value.size()));
    pop_fld(dest.data(), static_cast<type_word>(c.dest_len), c.letter);
    EXPECT_EQ(dest, c.result) << c.value << " " << c.letter;
    EXPECT_EQ(eval_stack().top, -1);
  }
}

// A negative signed zoned number carries its sign in the last digit, whose byte becomes 0xF0 plus
// the digit, so -5 ends in F5.
TEST_F(Stack, NumericPopStoresInTheFieldsFormat) {
  push_number(-5);
  char z[3];
  pop_fld(z, make_type_word(TW_ZONED, true, 3, 0), 'Z');
  EXPECT_EQ(std::string(z, 3), "00\xF5");
  // At two decimals 12.345 becomes 1234.5, rounds to 1235 and is stored as 04 D3.
  push_number(12.345);
  unsigned char b[2];
  pop_fld(b, make_type_word(TW_BINARY, false, 2, 2), 'N');
  EXPECT_EQ(b[0], 0x04);
  EXPECT_EQ(b[1], 0xD3);
}

TEST_F(Stack, MismatchedPopsConvertInsteadOfReadingGarbage) {
  unsigned char b[2];
  push_tmp("  42", 4);
  pop_fld(b, make_type_word(TW_BINARY, false, 4, 0), 'N');
  EXPECT_EQ(b[1], 42);
  // Text that is no number pops as 0; b[1] still holds 42 here, so the check also shows that the
  // field was written.
  push_tmp("abc", 3);
  pop_fld(b, make_type_word(TW_BINARY, false, 4, 0), 'N');
  EXPECT_EQ(b[1], 0);
  char text[6];
  push_number(12.5);
  pop_fld(text, 6, 'A');
  EXPECT_EQ(std::string(text, 6), "12.5  ");
}

// Both a leftover entry and an empty stack count as a mismatch and end with the same message.
TEST_F(Stack, PopMustEmptyTheStack) {
  push_number(1);
  push_number(2);
  double d;
  expect_fatal([&] { pop_fld(&d, TW_FLOAT | 7, 'F'); },
               "Internal error in operations table - aborting");
  stack_clear();
  expect_fatal([&] { pop_fld(&d, TW_FLOAT | 7, 'F'); },
               "Internal error in operations table - aborting");
}

TEST_F(Stack, OperatorsWithoutOperandsEnd) {
  const char *text = "Internal error in operations table - aborting";
  expect_fatal([] { op_not(); }, text);
  expect_fatal([] { op_neg(); }, text);
  push_number(1);
  expect_fatal([] { op_add(); }, text);
  // Starts again from an empty stack, whatever the failed op_add left on it.
  stack_clear();
  push_number(1);
  expect_fatal([] { op_cmp(CMP_EQUAL); }, text);
}

// Dividing by zero, or taking the remainder by zero, gives back the left operand. A remainder
// takes the sign of the left operand: 7 by -3 is 1 and -7 by 3 is -1. The 0.3 by 0.1 cases need a
// correction for binary fractions, since plain fmod returns almost 0.1 there instead of 0.
TEST_F(Stack, Arithmetic) {
  struct { double a, b; void (*op)(); double r; } cases[] = {
      {2, 3, op_add, 5},      {2, 3, op_sub, -1},       {2, 3, op_mul, 6},
      {7, 2, op_div, 3.5},    {5, 0, op_div, 5},        {7, -3, op_mod, 1},
      {-7, 3, op_mod, -1},    {0.3, 0.1, op_mod, 0},    {-0.3, 0.1, op_mod, 0},
      {5, 0, op_mod, 5},      {7.5, 2, op_mod, 1.5},
  };
  for (auto& c : cases) EXPECT_DOUBLE_EQ(compute(c.a, c.b, c.op), c.r) << c.a << " " << c.b;
}

static int divides_by_zero = 0;
static void count_divide() { ++divides_by_zero; }

TEST_F(Stack, DivideByZeroCallsTheHook) {
  divides_by_zero = 0;
  eval_stack().on_divide_by_zero = count_divide;
  EXPECT_EQ(compute(5, 0, op_div), 5);
  EXPECT_EQ(divides_by_zero, 1);
  // Only an exact zero counts as a zero divisor: 1e-300 divides normally and the hook's count
  // stays at 1.
  EXPECT_DOUBLE_EQ(compute(5, 1e-300, op_div), 5e300);
  EXPECT_EQ(divides_by_zero, 1);
}

TEST_F(Stack, LogicalOperators) {
  push_number(2);
  push_number(0);
  EXPECT_EQ(op_and(), 0);
  push_number(-1);
  // The 0 left by op_and is the left operand here, and the results of op_or and op_not feed the
  // next operator in the same way, so one entry remains at the end.
  EXPECT_EQ(op_or(), 1);
  EXPECT_EQ(op_not(), 0);
  EXPECT_EQ(op_not(), 1);
  EXPECT_EQ(stack_depth(), 1);
  EXPECT_EQ(stack_top_item().type, TW_COMPUTED);
  EXPECT_EQ(stack_top_item().letter, 'N');
}

// Negation keeps the field's letter but adds TW_SIGNED, although the field pushed was unsigned.
TEST_F(Stack, NegateMarksSigned) {
  unsigned char b[2] = {0, 7};
  push_fld(b, make_type_word(TW_BINARY, false, 4, 0), 'D');
  op_neg();
  EXPECT_EQ(stack_top_item().num, -7);
  EXPECT_EQ(stack_top_item().type, TW_COMPUTED | TW_SIGNED);
  EXPECT_EQ(stack_top_item().letter, 'D');
}

struct CmpCase {
  const char *what;
  std::string left, right;  // alpha operands
  int flags;
  int result;
};

// The relation flags add up, and the result is 1 when one of them holds, so CMP_LESS | CMP_GREATER
// means not equal. With CMP_LIKE a match counts as equal, which makes the same pair mean NOT LIKE.
// Trailing blanks do not count, and a NUL ends the text, so "AB\0X" equals "AB".
TEST_F(Stack, AlphaComparisonsAndLike) {
  const CmpCase cases[] = {
      {"equal with blanks", "AB", "AB  ", CMP_EQUAL, 1},
      {"equal with NUL", "AB", std::string("AB\0X", 4), CMP_EQUAL, 1},
      {"less", "ABC", "ABD", CMP_LESS, 1},
      {"longer is greater", "ABC", "AB", CMP_GREATER, 1},
      {"not equal", "A", "B", CMP_LESS | CMP_GREATER, 1},
      {"case matters", "abc", "ABC", CMP_EQUAL, 0},
      {"no case", "abc", "ABC", CMP_EQUAL | CMP_NOCASE, 1},
      {"like prefix", "ABC", "A%", CMP_LIKE | CMP_EQUAL, 1},
      {"like suffix", "ABC", "%C", CMP_LIKE | CMP_EQUAL, 1},
      {"like trailing blanks", "ABC  ", "A_C", CMP_LIKE | CMP_EQUAL, 1},
      {"like case", "abc", "A%", CMP_LIKE | CMP_EQUAL, 0},
      {"like fold", "abc", "A%", CMP_LIKE | CMP_EQUAL | CMP_NOCASE, 1},
      {"like backtrack", "AXBC", "A%BC", CMP_LIKE | CMP_EQUAL, 1},
      {"not like", "AXBD", "A%BC", CMP_LIKE | CMP_LESS | CMP_GREATER, 1},
  };
  for (const CmpCase& c : cases) {
    stack_clear();
    push_tmp(c.left.data(), static_cast<type_word>(c.left.size()));
    push_tmp(c.right.data(), static_cast<type_word>(c.right.size()));
    EXPECT_EQ(op_cmp(c.flags), c.result) << c.what;
    EXPECT_EQ(stack_depth(), 1) << c.what;
    EXPECT_EQ(stack_top_item().num, c.result) << c.what;
  }
}

// Numbers count as equal when they differ by no more than about 2e-8: a gap of 1e-8 is equal, one
// of 1e-7 is greater.
TEST_F(Stack, NumbersCompareWithin2e8) {
  push_number(1.00000001);
  push_number(1.0);
  EXPECT_EQ(op_cmp(CMP_EQUAL), 1);
  push_number(1.0000001);
  push_number(1.0);
  EXPECT_EQ(op_cmp(CMP_GREATER), 1);
}

TEST_F(Stack, ChainsPushOnlyTheDecidingResult) {
  // A chain decided by a false result: unequal pushes 0 as the only entry.
  push_number(9);
  push_number(1);
  push_number(2);
  EXPECT_EQ(op_cmp(CMP_EQUAL | CMP_CHAIN), 0);
  // The 9 below the two operands is gone as well, so a decided chain leaves a single entry.
  EXPECT_EQ(stack_depth(), 1);
  EXPECT_EQ(stack_top_item().num, 0);
  // Equal values push nothing: the left operand stays at the top.
  stack_clear();
  push_number(3);
  push_number(3);
  // The return value says that the chain goes on; the 3 left on the stack is the left operand for
  // its next comparison.
  EXPECT_EQ(op_cmp(CMP_EQUAL | CMP_CHAIN), 1);
  EXPECT_EQ(stack_depth(), 1);
  EXPECT_EQ(stack_top_item().num, 3);
  // Decided by a true result: only 1 is pushed.
  stack_clear();
  push_number(3);
  push_number(3);
  EXPECT_EQ(op_cmp(CMP_EQUAL | CMP_CHAIN | CMP_CHAIN_TRUE), 1);
  EXPECT_EQ(stack_top_item().num, 1);
  // With 0x20 the result replaces the left operand and keeps what lies below.
  stack_clear();
  push_number(7);
  push_number(1);
  push_number(2);
  EXPECT_EQ(op_cmp(CMP_LESS | CMP_KEEP), 1);
  EXPECT_EQ(stack_depth(), 2);
  EXPECT_EQ(eval_stack().items[0].num, 7);
  EXPECT_EQ(stack_top_item().num, 1);
}

TEST_F(Stack, DefaultFlagsWithoutANationalTable) {
  // Flag 8 asks for the national order; with none on, texts compare in
  // plain alpha order, blanks at the end not counting.
  ASSERT_FALSE(collation_on());
  eval_stack().default_alpha_flags = CMP_NATIONAL;
  push_tmp("AB", 2);
  push_tmp("AB ", 3);
  EXPECT_EQ(op_cmp(CMP_EQUAL), 1);
  push_tmp("abc", 3);
  push_tmp("ABC", 3);
  // CMP_BYTES does not cancel CMP_NOCASE, so the two texts are still equal.
  EXPECT_EQ(op_cmp(CMP_EQUAL | CMP_NOCASE | CMP_BYTES), 1);
  push_tmp("B", 1);
  push_tmp("a", 1);
  // In byte order capitals come first: 'B' is 0x42 and 'a' is 0x61.
  EXPECT_EQ(op_cmp(CMP_LESS), 1);
}

TEST_F(Stack, MixedOperandsDoNotReadPointersAsNumbers) {
  // Text that is no number counts as 0 in arithmetic, so the sum is 2.
  push_tmp("ABC", 3);
  push_number(2);
  op_add();
  EXPECT_EQ(pop_number(), 2);
  // With a number on the left the text is converted, and "2" equals 2. With text on the left, as
  // in the next case, the number counts as empty text, so "ABC" is greater than 0 even though its
  // numeric value would be equal.
  push_number(2);
  push_tmp("2", 1);
  EXPECT_EQ(op_cmp(CMP_EQUAL), 1);
  push_tmp("ABC", 3);
  push_number(0);
  EXPECT_EQ(op_cmp(CMP_GREATER), 1);  // a number has no characters
  push_number(0);
  push_tmp("A%", 2);
  EXPECT_EQ(op_cmp(CMP_LIKE | CMP_EQUAL), 0);
}

// A mismatch returns the difference of the two bytes. When one text is longer, its remaining bytes
// are compared with blanks: \x01 does not count, while '!' lies just above the blank and makes
// that text greater.
TEST(Compare, AlphaCmpAndValCmp) {
  EXPECT_EQ(alpha_cmp(u("AB"), u("AC"), 2, 2), 'B' - 'C');
  EXPECT_EQ(alpha_cmp(u("AB\x01"), u("AB"), 3, 2), 0);
  EXPECT_EQ(alpha_cmp(u("AB"), u("AB!"), 2, 3), -1);
  EXPECT_EQ(alpha_cmp_nocase(u("xyz"), u("XYZ  "), 3, 5), 0);
  double a = 1, b = 2;
  EXPECT_EQ(val_cmp(&a, &b, TW_COMPUTED, TW_COMPUTED), -1);
  EXPECT_EQ(val_cmp("B", "A", 1, 1), 1);
  EXPECT_EQ(val_cmp("A", "A   ", 1, 4), 0);
}

// A match returns 0 and a miss -1. For "ABCBC" against "A%BC" the first BC is found too early, so
// the '%' has to take in more characters until the pattern ends together with the subject.
TEST(Compare, LikeEdges) {
  struct { const char *s, *p; int r; } cases[] = {
      {"", "", 0},          {"", "%", 0},        {"A", "", -1},     {"AB", "A%C", -1},
      {"ABC", "ABC_", -1},  {"AB", "AB%%", 0},   {"A_C", "A_C", 0}, {"XAYAZ", "%A%Z", 0},
      {"ABCBC", "A%BC", 0}, {"ABCD", "A%BC", -1},
  };
  for (auto& c : cases)
    EXPECT_EQ(like_match(u(c.s), u(c.p), int(std::strlen(c.s)), int(std::strlen(c.p)), false), c.r)
        << c.s << " LIKE " << c.p;
  // A NUL in the subject is a blank; one in the pattern ends it.
  EXPECT_EQ(like_match(u("A\0C"), u("A C"), 3, 3, false), 0);
  EXPECT_EQ(like_match(u("AB"), u("AB\0Z"), 2, 4, false), 0);
}

TEST_F(Stack, PushPopConvertsFieldToField) {
  char zoned[5] = {'0', '1', '2', '3', '\xF4'};
  unsigned char bin[4];
  eval_stack().top = 5;  // left over: push_pop empties the stack first
  push_pop(zoned, make_type_word(TW_ZONED, true, 3, 2), 'Z', bin,
           make_type_word(TW_BINARY, true, 6, 1), 'N');
  EXPECT_EQ(get_be32(bin), -123);  // -12.34 at one decimal
  char s[5];
  push_pop("AB", 2, 'A', s, 5, 'S');
  EXPECT_EQ(std::string(s, 5), std::string("AB\0\0\0", 5));
  EXPECT_EQ(eval_stack().top, -1);
}

// The second argument is the power of ten: 1.5 by 3 is 1500, then by -5 is 0.015, and 0 changes
// nothing.
TEST(Scale, ByPowersOfTen) {
  double d = 1.5;
  scale_dbl(&d, 3);
  EXPECT_EQ(d, 1500);
  scale_dbl(&d, -5);
  EXPECT_DOUBLE_EQ(d, 0.015);
  scale_dbl(&d, 0);
  EXPECT_DOUBLE_EQ(d, 0.015);
}
