// The expression collector: the text, sizes, type letter and counts it
// gathers from an expression, positions and subscripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/verbs.h"
#include "tools/paintkit/directives.h"
#include "tools/paintkit/expr.h"
#include "tools/paintkit/kit_hooks.h"
#include "tools/paintkit/scanner.h"

namespace kp = kor::paint;

namespace {

// The store callbacks read this vector at call time and hand out references into it, so replace
// its contents only between passes, followed by start_store_pass().
std::vector<std::string> lines;
std::vector<std::string> errors;

// Collects one expression from a one-line store. ExprState is replaced before the scan so that
// counts and text of an earlier expression can't add to this one. The result of scan_expr is
// dropped, so a test that needs it must call scan_expr itself.
void read(const std::string& text, int flag = 0) {
  lines = {text + "\n"};
  kp::ScanSettings& s = kp::scan_settings();
  s.store.count = [] { return static_cast<int>(lines.size()); };
  s.store.line = [](int i) -> const std::string& { return lines[static_cast<size_t>(i)]; };
  kp::start_store_pass();
  kp::expr_state() = kp::ExprState{};
  kp::scan_expr(flag);
}

class ExprTest : public ::testing::Test {
 protected:
  // The scanner, directive lists, function table and hooks are process-wide, so each test starts
  // by resetting what it reads. The function table matters because an idx call stores its result
  // type there, and keep_quotes must be on because the expected texts contain the quotes of their
  // literals.
  void SetUp() override {
    errors.clear();
    kp::clear_directive_lists();
    kp::reset_function_table();
    kp::scan_state().keep_quotes = true;
    // Only the number is kept, so the tests compare errors as plain strings such as "22".
    kp::kit_hooks().error = [](int n, const std::string&, const std::string&) {
      errors.push_back(std::to_string(n));
    };
    // Fields of the test: amount S9(5)V9(2), cust x(30), qty 9(4); others unknown.
    kp::kit_hooks().lookup_field = [](const std::string& name) {
      // A numeric type word is 0x4000, plus 0x400 for a sign, plus the integer digits shifted left
      // by 5, plus the decimals. The amount field is thus 0x4000 + 0x400 + 0xA0 + 2 = 0x44A2. For
      // letter 'A' the same member is the plain length, 30 for cust. A name matching none of the
      // three comes back as a default FieldType.
      kp::FieldType f;
      if (name == "amount") f = {'N', static_cast<kor::type_word>(0x4000 | 0x400 | (5 << 5) | 2), 0, true};
      if (name == "cust") f = {'A', 30, 0, true};
      if (name == "qty") f = {'N', static_cast<kor::type_word>(0x4000 | (4 << 5)), 0x08, true};
      return f;
    };
  }
  void TearDown() override {
    // Puts empty hooks back so that this fixture's lambdas don't serve tests that run later in the
    // same process.
    kp::kit_hooks() = kp::KitHooks{};
    kp::scan_state().keep_quotes = false;
  }
};

// One expression with the ExprState expected after it. The sign member holds the 0x400 bit of a
// type word or 0, not a truth value, and literal takes the values 0, 1 and 2 in the cases below.
struct Sizes {
  std::string expr;
  std::string text;
  int terms, constants, int_digits, decimals, alpha, literal;
  char letter;
  int sign;
};

class ExprSizes : public ExprTest, public ::testing::WithParamInterface<Sizes> {};

// Compares the whole state for each case, since a change to the collector can leave the text right
// and the counts wrong.
TEST_P(ExprSizes, OfAnExpression) {
  const Sizes& c = GetParam();
  read(c.expr);
  const kp::ExprState& e = kp::expr_state();
  EXPECT_EQ(e.text, c.text) << c.expr;
  EXPECT_EQ(e.terms, c.terms) << c.expr;
  EXPECT_EQ(e.constants, c.constants) << c.expr;
  EXPECT_EQ(e.int_digits, c.int_digits) << c.expr;
  EXPECT_EQ(e.decimals, c.decimals) << c.expr;
  EXPECT_EQ(e.alpha_length, c.alpha) << c.expr;
  EXPECT_EQ(e.literal, c.literal) << c.expr;
  EXPECT_EQ(e.letter, c.letter) << c.expr;
  EXPECT_EQ(e.sign, c.sign) << c.expr;
}

// For "amount * 2" the terms are amount, the operator and 2, one of them a constant, and 5 digits
// with 2 decimals come from amount, the wider operand. Commas are dropped from the text. A leading
// minus sets the sign bit although qty itself has none. The result of sub_string is 40 long
// whatever the 30 of cust, and its numeric arguments leave int_digits at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExprSizes,
    ::testing::Values(
        // A lone literal has no term: it becomes a display text.
        Sizes{"'Total:'", "'Total:' ", 0, 0, 0, 0, 6, 1, 'A', 0},
        Sizes{"'Total' + cust", "'Total' + cust ", 2, 0, 0, 0, 30, 1, 'A', 0},
        Sizes{"30'-'", "'" + std::string(30, '-') + "' ", 0, 0, 0, 0, 30, 2, 'A', 0},
        Sizes{"amount * 2", "amount * 2 ", 3, 1, 5, 2, 0, 0, 'N', 0x400},
        Sizes{"(qty + 1)", "(qty + 1 ) ", 4, 1, 4, 0, 0, 0, 'N', 0},
        Sizes{"- qty", "- qty ", 2, 0, 4, 0, 0, 0, 'N', 0x400},
        Sizes{"sub_string(cust, 1, 5)", "sub_string (cust 1 5 )", 4, 2, 0, 0, 40, 0, 'A', 0},
        Sizes{"today", "today ", 1, 0, 5, 0, 0, 0, 'D', 0},
        Sizes{"{1, 2, 3}", "{ 1 2 3 } ", 4, 3, 1, 0, 0, 0, 'N', 0},
        Sizes{"qty not between 1 and 9", "qty not between 1 and 9 ", 5, 2, 4, 0, 0, 0, 'N', 0}));

TEST_F(ExprTest, IdxTakesTheLargestTypeOfItsLaterArgumentsAndKeepsIt) {
  // The first argument, cust, gives no size. Of the other two, amount with 5 digits and 2 decimals
  // is larger than qty with 4 digits.
  read("idx(cust, amount, qty)");
  EXPECT_EQ(kp::expr_state().int_digits, 5);
  EXPECT_EQ(kp::expr_state().decimals, 2);
  kp::FunctionRow& row = kp::function_row(kor::find_verb("idx"));
  // The stored word is 0x40A2, without the 0x400 sign bit that amount carries in 0x44A2.
  EXPECT_EQ(row.result, 0x4000 | (5 << 5) | 2);
  // A later call with no sizing argument keeps the stored result.
  read("idx");
  EXPECT_EQ(kp::expr_state().int_digits, 5);
  EXPECT_EQ(kp::expr_state().decimals, 2);
}

TEST_F(ExprTest, AnUnknownFunctionIsOneDigitOrTheLargestTypeOfItsArguments) {
  // Row 0 serves names that are not in the verb table. Its 0x4020 is 0x4000 plus 1 shifted left by
  // 5: one integer digit, no decimals, no sign.
  kp::FunctionRow& row = kp::function_row(0);
  EXPECT_EQ(row.result, 0x4020);
  read("upper_case(amount)");
  EXPECT_EQ(kp::expr_state().int_digits, 5);
  EXPECT_EQ(kp::expr_state().decimals, 2);
}

TEST_F(ExprTest, ADefinedNameThatIsNoFieldHasItsArgumentsSkipped) {
  kp::directive_lists().macros = {"MAKE"};
  // The nested (b) checks that the skipping counts parentheses: ending at the first closing one
  // would leave ", c)" in the expression. What remains is MAKE, + and 1, hence three terms.
  read("MAKE(a, (b), c) + 1");
  const kp::ExprState& e = kp::expr_state();
  EXPECT_EQ(e.text, "MAKE + 1 ");
  EXPECT_EQ(e.terms, 3);
  EXPECT_EQ(e.int_digits, 1);
}

TEST_F(ExprTest, NameLookupsSetTheStatementFlags) {
  read("qty + price");
  // Flags add up over the whole expression. The unknown-name bit comes from price, as the lookup
  // of price alone below shows, and the other one from qty.
  EXPECT_EQ(kp::expr_state().statement_flags, kp::SF_DEFINED_IN_CODE | kp::SF_UNKNOWN_NAME);
  // An empty lookup hook is allowed and has the same effect as a hook that doesn't find the name.
  kp::kit_hooks().lookup_field = nullptr;
  read("price");
  // Found nowhere: numeric of one digit, unknown.
  EXPECT_EQ(kp::expr_state().int_digits, 1);
  EXPECT_EQ(kp::expr_state().letter, 'N');
  EXPECT_EQ(kp::expr_state().statement_flags, kp::SF_UNKNOWN_NAME);
}

TEST_F(ExprTest, TextOver511CharactersKeepsItsFirstTokensOnly) {
  // The 200 names and 199 operators make 1287 characters, far beyond the limit, so the later names
  // can't be kept.
  std::string expr = "a0";
  for (int i = 1; i < 200; ++i) expr += " + a" + std::to_string(i);
  read(expr);
  const std::string& t = kp::expr_state().text;
  EXPECT_LE(t.size(), kp::kExprTextMax);
  EXPECT_EQ(t.substr(0, 10), "a0 + a1 + ");
  EXPECT_EQ(t.back(), ' ');  // never cut inside a token
  EXPECT_EQ(t.find("a199"), std::string::npos);
  // text_length goes on counting past what is kept, so it must not be used as the size of text.
  EXPECT_GT(kp::expr_state().text_length, 511);
}

TEST_F(ExprTest, MissingParenthesisIsAnInvalidOperator) {
  lines = {"(qty + 1\n"};
  kp::start_store_pass();
  kp::expr_state() = kp::ExprState{};
  // Called directly because read() drops the result, which is checked here together with the
  // error.
  EXPECT_EQ(kp::scan_expr(0), 1);
  EXPECT_EQ(errors, (std::vector<std::string>{"22"}));
}

TEST_F(ExprTest, InIsAnOperatorOnlyWhereAllowed) {
  read("qty in {1, 2}", 0);
  EXPECT_EQ(kp::expr_state().text, "qty in { 1 2 } ");
  // With flag 1 the scan stops in front of "in" and collects qty alone, which leaves the list to
  // the caller.
  read("qty in {1, 2}", 1);
  EXPECT_EQ(kp::expr_state().text, "qty ");
}

// The expected row and column are -7 where parse_coords must leave its argument untouched.
struct Coords {
  std::string text;
  int valid, row, column;
};

class CoordsTest : public ExprTest, public ::testing::WithParamInterface<Coords> {};

// Row and column are judged separately. With "2.5, 3" the row is refused but the column is still
// read as 3, while "4, 1.5" sets the row and leaves the column. A position that isn't constant is
// still valid: "5 + qty" gives 5 and "qty" gives 1.
TEST_P(CoordsTest, RowAndColumn) {
  const Coords& c = GetParam();
  lines = {c.text + "\n"};
  kp::start_store_pass();
  kp::expr_state().text = "kept";
  // -7 is a value that no case expects to be parsed, so an output that was never written can be
  // told from one that was.
  int row = -7, column = -7;
  EXPECT_EQ(kp::parse_coords(row, column), c.valid) << c.text;
  EXPECT_EQ(row, c.row) << c.text;
  EXPECT_EQ(column, c.column) << c.text;
  EXPECT_EQ(kp::expr_state().text, "kept");  // the caller's expression comes back
}

INSTANTIATE_TEST_SUITE_P(Cases, CoordsTest,
                         ::testing::Values(Coords{"5,10", 1, 5, 10}, Coords{"5 , 10", 1, 5, 10},
                                           Coords{"5 + qty, 2", 1, 5, 2},
                                           Coords{"qty, 3", 1, 1, 3},
                                           Coords{"'a', 3", 0, -7, 3},
                                           Coords{"2.5, 3", 0, -7, 3},
                                           Coords{"4, 1.5", 0, 4, -7}));

// A subscript joins the field's text but leaves its size alone: cust[3] still has length 30. On
// its own, parse_field_subscript returns the constant, 0 for a subscript that must be computed,
// and -1 when no bracket follows, which is not an error.
TEST_F(ExprTest, SubscriptsOfFields) {
  read("cust[3]");
  EXPECT_EQ(kp::expr_state().text, "cust[3 ] ");
  EXPECT_EQ(kp::expr_state().alpha_length, 30);
  lines = {"[qty + 1]\n"};
  kp::start_store_pass();
  EXPECT_EQ(kp::parse_field_subscript(), 0);
  lines = {"[7]\n"};
  kp::start_store_pass();
  EXPECT_EQ(kp::parse_field_subscript(), 7);
  lines = {"+ 1\n"};
  kp::start_store_pass();
  EXPECT_EQ(kp::parse_field_subscript(), -1);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ExprTest, AnUnclosedSubscriptIsReported) {
  read("x[1");
  EXPECT_EQ(errors, (std::vector<std::string>{"74"}));
}

TEST(IntToText, Digits) {
  // Twelve bytes are exactly enough for the longest int, "-2147483648", with its 11 characters and
  // the terminating null. The returned length leaves the null out.
  char buf[12];
  EXPECT_EQ(kp::int_to_text(0, buf), 1);
  EXPECT_STREQ(buf, "0");
  // Written as a subtraction because 2147483648 doesn't fit an int, so negating that literal would
  // not be an int expression.
  EXPECT_EQ(kp::int_to_text(-2147483647 - 1, buf), 11);
  EXPECT_STREQ(buf, "-2147483648");
  EXPECT_EQ(kp::int_to_text(19243), "19243");
}

}  // namespace
