// Bad expressions: each gives its diagnostic, skips what it must, leaves
// no level or operator open, and the next expression compiles.
#include "expr_fixture.h"
#include "runtime/base/verbs.h"

namespace kor_test {
namespace {

// Feeds faulty texts to the expression compiler and checks both the message and the state left
// behind. Each table row is compiled as an expression or a condition, with aggregates allowed or
// not, and must end in one recoverable error with the level and operator stacks empty; a sound
// expression is then compiled on the same state to prove the recovery. The later tests look at
// where the skip stops, at a warning that is not an error, and at both sides of the limits on the
// operator stack and on levels.
struct BadCase {
  std::string text;
  // Picks compile_condition over compile_expr; with false, the = of 1 = 2 is an invalid operator.
  bool condition;
  // Copied to aggregate_state.allowed: with false sum(x) is refused at its name, with true
  // count(x) gets as far as its parameter check.
  bool aggregates;
  std::string message;  // the message line without the file and line
};

// Text of n nested parentheses around 1, on lines of 40 brackets.
std::string nested(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += i % 40 == 39 ? "(\n" : "( ";
  s += "1";
  for (int i = 0; i < n; ++i) s += i % 40 == 39 ? ")\n" : " )";
  return s;
}

// n calls of f nested around x, one call a line.
std::string calls(const char *f, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(f) + "(\n";
  s += "x";
  for (int i = 0; i < n; ++i) s += "\n)";
  return s;
}

// The quoted word is the token at which the compiler gave up, keywords in lower case: (1 + 2 stops
// at 2, the last token there is, while (1 + 2 3 stops at 3, which cannot follow. For mixed
// operands it depends on which side is text: the operator for "a" + 1, but the literal for 1 +
// "a". The field arr has five occurrences, so subscripts 0 and 6 lie just outside.
const BadCase kBad[] = {
    {nested(201), false, false, "ERROR  Expression too complex - '('"},
    {"(1 + 2", false, false, "ERROR  Invalid expression - '2'"},
    {"(1 + 2 3", false, false, "ERROR  Invalid operator - '3'"},
    {"\"a\" + 1", false, false, "ERROR  Mixed numeric and alpha operands in expression - '+'"},
    {"1 + \"a\"", false, false, "ERROR  Mixed numeric and alpha operands in expression - 'a'"},
    {"s * 2", false, false, "ERROR  Mixed numeric and alpha operands in expression - '*'"},
    {"- s", false, false, "ERROR  Mixed numeric and alpha operands in expression - 's'"},
    {"sum(x)", false, false, "ERROR  Aggregate functions invalid here - 'sum'"},
    {"count", true, false, "ERROR  Aggregate functions invalid here - 'count'"},
    {"1 = 2", false, false, "ERROR  Invalid operator - '='"},
    {"a AND b", false, false, "ERROR  Invalid operator - 'and'"},
    {"x IN {1}", false, false, "ERROR  Invalid operator - 'in'"},
    {"x = 1 = 2", true, false, "ERROR  Invalid operator - '='"},
    {"x = 1 IN {2}", true, false, "ERROR  Invalid operator - 'in'"},
    {"x NOT", true, false, "ERROR  Invalid operator - 'not'"},
    {"x NOT + 1", true, false, "ERROR  Invalid operator - '+'"},
    {"x COLLATE + 1", true, false, "ERROR  Invalid expression - '+'"},
    {"x NOT COLLATE = 1", true, false, "ERROR  Invalid operator - 'collate'"},
    {"x LIKE 'a'", true, false, "ERROR  Mixed numeric and alpha operands in expression - 'like'"},
    {"'abc'", true, false, "ERROR  Invalid operator - 'abc'"},
    {"x +", false, false, "ERROR  Field name expected - '+'"},
    {"x = = 1", true, false, "ERROR  Field name expected - '='"},
    {"nosuch + 1", false, false, "ERROR  Field not defined - 'nosuch'"},
    {"x BETWEEN 1", true, false, "ERROR  AND missing from BETWEEN test - '1'"},
    {"x IN 1", true, false, "ERROR  Sets must be enclosed in {} or () - '1'"},
    {"x IN {}", true, false, "ERROR  Invalid set of values - '}'"},
    {"x IN {1 2)", true, false, "ERROR  } missing - ')'"},
    {"x IN (1 2}", true, false, "ERROR  ) missing - '}'"},
    {"{d '2024-02-30'}", false, false, "ERROR  Invalid date - '2024-02-30'"},
    {"{d '2024-02'}", false, false, "ERROR  Invalid date - '2024-02'"},
    {"{t '25:00:00'}", false, false, "ERROR  Invalid time - '25:00:00'"},
    {"{x '1'}", false, false, "ERROR  Conversion not supported for this data type - 'x'"},
    {"{date '2024-01-01'}", false, false, "ERROR  Syntax error - 'date'"},
    {"{d 5}", false, false, "ERROR  Syntax error - '5'"},
    {"{d '2024-01-01' x", false, false, "ERROR  Syntax error - 'x'"},
    {"if_then_else x", false, false, "ERROR  Syntax error - 'x'"},
    {"if_then_else(x = 1, 2, 3", false, false, "ERROR  Syntax error - '3'"},
    {"str", false, false, "ERROR  Function requires a parameter list - 'str'"},
    {"str()", false, false, "ERROR  Invalid parameter list for function - ')'"},
    {"str(1 2)", false, false, "ERROR  Invalid parameter list for function - '2'"},
    {"idx(1)", false, false, "ERROR  Invalid parameter list for function - ')'"},
    {"str(1", false, false, "ERROR  Invalid parameter list for function - '1'"},
    {"str('a')", false, false, "ERROR  Parameters not of correct type - 'a'"},
    {"upper_case(5)", false, false, "ERROR  Parameters not of correct type - '5'"},
    {"format_pic(s, 5)", false, false, "ERROR  Parameters not of correct type - '5'"},
    {"max_value(1)", false, false, "ERROR  Field name expected - '1'"},
    {"sum_array(s, 1, 2)", false, false, "ERROR  Parameters not of correct type - 's'"},
    {"size_of(arr[1])", false, false, "ERROR  Subscripting not allowed here - '['"},
    {"check_auth(1, 2)", false, false, "ERROR  Function not implemented - 'check_auth'"},
    {"check_authorization(1)", false, false,
     "ERROR  Function not implemented - 'check_authorization'"},
    {"col_no", false, false, "ERROR  Function not implemented - 'col_no'"},
    {"row_number()", false, false, "ERROR  Function not implemented - 'row_number'"},
    {"attach", false, false, "ERROR  Function not implemented - 'attach'"},
    {"arr[0]", false, false, "ERROR  Literal subscript is out of range - ']'"},
    {"arr[6]", false, false, "ERROR  Literal subscript is out of range - ']'"},
    {"arr + 1", false, false, "ERROR  Field requires a subscript - 'arr'"},
    {"x[1]", false, false, "ERROR  Field should not be subscripted - ']'"},
    {"arr[1.5]", false, false, "ERROR  Invalid subscript expression - ']'"},
    {"arr['a']", false, false, "ERROR  Invalid subscript expression - ']'"},
    {"arr[1", false, false, "ERROR  Invalid subscript expression - '1'"},
    {"count(x)", false, true, "ERROR  Invalid parameter list for function - 'x'"},
    {"sum(sum(x))", false, true, "ERROR  Aggregate functions cannot be nested - 'sum'"},
    {"min(DISTINCT x)", false, true, "ERROR  DISTINCT invalid for this function - 'distinct'"},
    {"sum(DISTINCT arr[1])", false, true, "ERROR  DISTINCT field cannot be subscripted - ']'"},
    {"sum(DISTINCT x + 1)", false, true, "ERROR  DISTINCT only applies to fields - '1'"},
};

class Bad : public ExprTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(Bad, GivesItsDiagnostic) {
  const BadCase& k = GetParam();
  // Has to follow SetUp, which resets aggregate_state, and come before the compile.
  kor::aggregate_state.allowed = k.aggregates;
  Compiled c = compile(k.text, k.condition);
  EXPECT_EQ(c.rc, -1);
  std::size_t at = out.find(": ");
  // These 13 characters are the line break, the file name and the word line; the number after them
  // is not compared, since some texts run over several lines.
  EXPECT_EQ(out.substr(0, 13), "\nt.spl, line ");
  // Comparing the whole remainder also catches a second diagnostic, which would follow the first
  // in out.
  EXPECT_EQ(at == std::string::npos ? out : out.substr(at + 2), k.message) << out;
  EXPECT_EQ(kor::diag.error_count, 1);
  // -1 is an empty stack. compile pops just the level it pushed, so levels opened inside, such as
  // one for an argument, must have been closed on the error path.
  EXPECT_EQ(kor::emit.top, -1);
  EXPECT_EQ(kor::op_stack.top, -1);
  EXPECT_FALSE(kor::aggregate_state.active);
  // the compiler goes on with the next expression
  out.clear();
  Compiled next = expr("a + 1");
  EXPECT_EQ(next.rc, 0) << out;
  EXPECT_EQ(ops(next.chain), (std::vector<int>{10, 11, 6}));
}

INSTANTIATE_TEST_SUITE_P(Expr, Bad, ::testing::ValuesIn(kBad));

// An error skips to the next statement word, which is left for the
// dispatcher; an operator error stops at a clause word.
TEST_F(ExprTest, ErrorsSkipToTheNextStatementOrClause) {
  Compiled c = cond("1 + + 2 3 4 display x");
  EXPECT_EQ(c.rc, -1);
  // The second + is the error; 2 3 4 is skipped and DISPLAY is still the current token.
  EXPECT_EQ(kor::get_token(), kor::VERB_DISPLAY);
  c = cond("\"a\" + 1 2 3 then x");
  EXPECT_EQ(c.rc, -1);
  EXPECT_EQ(kor::get_token(), 0x226010E0u);
  // No error here: x is complete as a condition and an opening parenthesis cannot continue it, so
  // compiling ends there and the rest is left to the caller.
  c = cond("x ( 1 from y");
  EXPECT_EQ(c.rc, 0);
}

TEST_F(ExprTest, CharIsCompiledAsStrWithAWarning) {
  Compiled c = expr("char(5)");
  ASSERT_EQ(c.rc, 0) << out;
  EXPECT_EQ(out, "\nt.spl, line 1: WARNING  CHAR function is replaced by STR");
  EXPECT_EQ(kor::diag.error_count, 0);
  // Operation 0 is the argument, operation 1 the call; 84 is the code str(x) gets too.
  EXPECT_EQ(get(nth(c.chain, 1), L::op_call::code), 84u);
}

// The operator stack holds 200 entries; 200 nested parentheses compile.
TEST_F(ExprTest, OperatorStackHoldsTwoHundredEntries) {
  Compiled c = expr(nested(200));
  ASSERT_EQ(c.rc, 0) << out;
  // Parentheses take stack entries but make no operation, so the literal is all that remains.
  EXPECT_EQ(ops(c.chain), std::vector<int>{11});
  // each "+ (" waits on the stack: 100 of them fill it
  std::string deep = "x";
  for (int i = 0; i < 100; ++i) deep += "\n+ ( x";
  for (int i = 0; i < 100; ++i) deep += "\n)";
  c = expr(deep);
  ASSERT_EQ(c.rc, 0) << out;
  // 101 operands and 100 additions.
  EXPECT_EQ(ops(c.chain).size(), 201u);
  // One more + and parenthesis around the same text would need 202 entries, two over the limit.
  c = expr("x + ( " + deep + " )");
  EXPECT_EQ(c.rc, -1);
  EXPECT_NE(out.find("ERROR  Expression too complex"), std::string::npos);
}

// Each function argument is a level of its own: nesting calls 200 deep
// reaches the level limit, a fatal error that abandons the file.
TEST_F(ExprTest, LevelLimitIsFatal) {
  // The index of the top level is one less than the count, so 199 pushes give 198 and the next
  // push is refused. The levels left open are dropped by reset_emitter in the next SetUp.
  for (int i = 0; i < 199; ++i) kor::push_level();
  EXPECT_EQ(kor::emit.top, 198);
  EXPECT_THROW(kor::push_level(), kor::CompileAbort);
  EXPECT_NE(out.find("FATAL  Too many nested procedures"), std::string::npos);
}

TEST_F(ExprTest, NestedCallsReachTheLevelLimit) {
  Compiled c = expr(calls("abs", 150));
  ASSERT_EQ(c.rc, 0) << out;
  // compile catches the abort, resets the emitter and expression state and reports -2, unlike the
  // -1 of an ordinary error.
  c = expr(calls("abs", 250));
  EXPECT_EQ(c.rc, -2);
  EXPECT_NE(out.find("Too many nested procedures"), std::string::npos);
}

}  // namespace
}  // namespace kor_test
