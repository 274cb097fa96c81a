// Built-in function calls: operation 13 with the function's code and the
// argument count, argument operations, result types, name arguments,
// aggregates and the debug form.
#include "expr_fixture.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/functions.h"

namespace kor_test {
namespace {

// Compiles calls of built-in functions and reads the resulting chains back to check how they are
// laid out. An ordinary call becomes operation 13, preceded in the same chain by an operation 12
// for each argument, whose own chain holds the argument's value; an aggregate becomes operation
// 24, which names an entry kept apart from the chain. Two tables drive the ordinary calls and the
// aggregates, while the single tests swap hooks, look inside the arguments or switch debug on and
// measure the operation area.
struct CallCase {
  const char *text;
  // Opcodes of the outer chain only; an argument shows as its 12, not as what it contains.
  std::vector<int> ops;
  unsigned code;      // of the final operation 13
  unsigned argc;
  int width, digits, decimals;
  char letter;
};

// Two spellings can share a code, as mail_logon and mail_login do with 151. The result can follow
// the argument: max_value(p) has the 7 digits and 2 decimals of p. if_then_else makes operation 88
// and no 13, so its code and argc are not compared.
const CallCase kCalls[] = {
    {"str(x)", {12, 13}, 84, 1, 20, 0, 0, 'A'},
    {"char(5)", {12, 13}, 84, 1, 20, 0, 0, 'A'},
    {"mail_logoff", {13}, 152, 0, 0, 1, 0, 'N'},
    {"mail_logon('me', 'pw')", {12, 12, 13}, 151, 2, 0, 1, 0, 'N'},
    {"mail_login('me', 'pw')", {12, 12, 13}, 151, 2, 0, 1, 0, 'N'},
    {"asc('a')", {12, 13}, 6, 1, 0, 4, 0, 'N'},
    {"ascii('a')", {12, 13}, 6, 1, 0, 4, 0, 'N'},
    {"concat(s, 'x', s)", {12, 12, 12, 13}, 13, 3, 40, 0, 0, 'A'},
    {"today", {13}, 94, 0, 0, 5, 0, 'D'},
    {"system_time()", {13}, 90, 0, 0, 8, 0, 'J'},
    {"sub_string(s, 1, 3)", {12, 12, 12, 13}, 87, 3, 40, 0, 0, 'A'},
    {"abs(p) + 1", {12, 13, 11, 6}, 2, 1, 0, 8, 6, 'N'},
    {"max_value(x)", {12, 13}, 38, 1, 0, 5, 0, 'N'},
    {"max_value(p)", {12, 13}, 38, 1, 0, 7, 2, 'N'},
    {"idx(1, s, 'ab')", {12, 12, 12, 13}, 40, 3, 10, 0, 0, 'A'},
    {"idx(2, a, p)", {12, 12, 12, 13}, 40, 3, 0, 7, 2, 'N'},
    {"sum_array(arr, 1, 5)", {12, 12, 12, 13}, 89, 3, 0, 8, 6, 'N'},
    {"size_of(s)", {12, 13}, 79, 1, 0, 4, 0, 'N'},
    {"format_pic(p, 'zz9.99')", {12, 12, 13}, 31, 2, 40, 0, 0, 'A'},
    {"line_no", {13}, 46, 0, 0, 4, 0, 'N'},
    {"tan(x)", {12, 13}, 202, 1, 0, 8, 6, 'N'},
    {"batch", {13}, 9, 0, 0, 1, 0, 'N'},
    {"if_then_else(x, str(a), 'b')", {88}, 0, 0, 20, 0, 0, 'A'},
};

class Calls : public ExprTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(Calls, CompileToOperation13) {
  const CallCase& k = GetParam();
  Compiled c = expr(k.text);
  ASSERT_EQ(c.rc, 0) << out;
  EXPECT_EQ(ops(c.chain), k.ops) << dump(c.chain);
  // nth returns null past the end, which ends the loop. Each 13 in the chain is held to the same
  // code, so a row can call just one function outside its arguments.
  for (int i = 0; const unsigned char *op = nth(c.chain, i); ++i) {
    if (get(op, L::op::opcode) != 13u) continue;
    EXPECT_EQ(get(op, L::op_call::code), k.code);
    EXPECT_EQ(get(op, L::op_call::argc), k.argc);
  }
  EXPECT_EQ(c.type.width, k.width);
  EXPECT_EQ(c.type.digits, k.digits);
  EXPECT_EQ(c.type.decimals, k.decimals);
  EXPECT_EQ(c.type.letter, k.letter);
}

INSTANTIATE_TEST_SUITE_P(Expr, Calls, ::testing::ValuesIn(kCalls));

// Arguments are chains of their own, in order, hung on operations 12.
TEST_F(ExprTest, ArgumentsAreChainsOfTheirOwn) {
  Compiled c = expr("sub_string(s, x + 1, 3)");
  ASSERT_EQ(c.rc, 0) << out;
  EXPECT_EQ(ops(get(nth(c.chain, 0), L::op_arg::chain)), std::vector<int>{10});
  // x + 1 in postfix order: field, literal, addition.
  EXPECT_EQ(ops(get(nth(c.chain, 1), L::op_arg::chain)), (std::vector<int>{10, 11, 6}));
  EXPECT_EQ(ops(get(nth(c.chain, 2), L::op_arg::chain)), std::vector<int>{11});
}

TEST_F(ExprTest, FieldNameArgumentsCarryTheFieldsNumber) {
  Compiled c = expr("size_of(s)");
  ASSERT_EQ(c.rc, 0) << out;
  std::uint32_t arg = get(nth(c.chain, 0), L::op_arg::chain);
  const unsigned char *op = nth(arg, 0);
  // The field's value is not read: operation 66 points to four big-endian bytes holding the offset
  // of the field's record, and s is entry 5 of kTestFields counted from 0.
  EXPECT_EQ(get(op, L::op::opcode), 66u);
  EXPECT_EQ(get(op, L::op_literal::type), 0x2100u);
  EXPECT_EQ(static_cast<std::uint32_t>(kor::get_be32(kor::op_at(get(op, L::op_literal::value)))),
            field_descs[5]);
}

TEST_F(ExprTest, ObjectAndReportArgumentsComeFromTheirHooks) {
  kor::expr_hooks.object_argument = [](const std::string& name, std::uint32_t& ident) {
    // Gives 0 for other names, so 4242 below also shows that the name reached the hook.
    ident = name == "cust" ? 4242 : 0;
    return 0;
  };
  kor::expr_hooks.report_argument = [](const std::string&, std::uint32_t& ident) {
    ident = 777;
    return 0;
  };
  Compiled c = expr("file_name(cust)");
  ASSERT_EQ(c.rc, 0) << out;
  const unsigned char *op = nth(get(nth(c.chain, 0), L::op_arg::chain), 0);
  EXPECT_EQ(get(op, L::op::opcode), 68u);
  EXPECT_EQ(kor::get_be32(kor::op_at(get(op, L::op_literal::value))), 4242);
  c = expr("page_no(sales)");
  ASSERT_EQ(c.rc, 0) << out;
  op = nth(get(nth(c.chain, 0), L::op_arg::chain), 0);
  // A report number is an ordinary literal, opcode 11, where the object above has opcode 68.
  EXPECT_EQ(get(op, L::op::opcode), 11u);
  EXPECT_EQ(get(op, L::op_literal::type), 0x2100u);
  EXPECT_EQ(kor::get_be32(kor::op_at(get(op, L::op_literal::value))), 777);
  EXPECT_EQ(get(nth(c.chain, 1), L::op_call::argc), 1u);
}

TEST_F(ExprTest, NoJoinsFieldArgumentGivesAWarning) {
  // Replaces the fixture's hook, which sets no_joins to false, to reach the warning; the call
  // still compiles.
  kor::expr_hooks.field_argument = [](const std::string&, std::uint32_t& ident, kor::type_word& t,
                                      char& letter, bool& no_joins) {
    ident = 1;
    t = 0x4020;
    letter = 'N';
    no_joins = true;
    return 0;
  };
  Compiled c = expr("occurrence(x)");
  ASSERT_EQ(c.rc, 0) << out;
  EXPECT_EQ(out, "\nt.spl, line 1: WARNING  Function does not support NO-JOINS fields - 'x'");
}

TEST_F(ExprTest, DebugCallsAreTwelveBytesAndNameTheirWord) {
  kor::compiler_options.debug = true;
  std::size_t before = kor::op_break();
  Compiled c = expr("today");
  ASSERT_EQ(c.rc, 0) << out;
  const unsigned char *op = nth(c.chain, 0);
  // today has no arguments, so the area grows by the call alone: 12 bytes, and 4 more for the
  // word's code that its verb field points to.
  EXPECT_EQ(kor::op_break() - before, 12u + 4u);
  EXPECT_EQ(static_cast<std::uint32_t>(kor::get_be32(kor::op_at(get(op, L::op_call::verb)))),
            kor::find_verb("today"));
  kor::compiler_options.debug = false;
  before = kor::op_break();
  c = expr("today");
  EXPECT_EQ(kor::op_break() - before, 7u);
}

struct AggregateCase {
  const char *text;
  std::uint32_t verb;
  bool has_argument;
  bool distinct;
  unsigned type;
};

// The first three forms of count have no argument. max(p) gives p's type, 0x40E2, with 0x400
// added, while max(s) keeps the 10 of s.
const AggregateCase kAggregates[] = {
    {"count", kor::VERB_COUNT, false, false, 0x4100},
    {"count()", kor::VERB_COUNT, false, false, 0x4100},
    {"count(*)", kor::VERB_COUNT, false, false, 0x4100},
    {"count(DISTINCT x)", kor::VERB_COUNT, true, true, 0x4100},
    {"count(unique x)", kor::VERB_COUNT, true, true, 0x4100},
    {"sum(x)", kor::VERB_SUM, true, false, 0x4506},
    {"sum(DISTINCT x)", kor::VERB_SUM, true, true, 0x4506},
    {"avg(x + 1)", kor::VERB_AVG, true, false, 0x4506},
    {"max(p)", kor::VERB_MAX, true, false, 0x44E2},
    {"minimum(d)", kor::VERB_MINIMUM, true, false, 0x4080},
    {"max(s)", kor::VERB_MAX, true, false, 10},
};

class Aggregates : public ExprTest, public ::testing::WithParamInterface<AggregateCase> {};

TEST_P(Aggregates, BecomeAggregateEntries) {
  const AggregateCase& k = GetParam();
  std::vector<std::uint32_t> made;
  kor::expr_hooks.aggregate_made = [&](std::uint32_t e) { made.push_back(e); };
  kor::aggregate_state.allowed = true;
  Compiled c = expr(k.text);
  ASSERT_EQ(c.rc, 0) << out;
  ASSERT_EQ(ops(c.chain), std::vector<int>{24});
  // In operation 24 the field that holds an argument's chain holds the entry's offset instead.
  std::uint32_t entry = get(nth(c.chain, 0), L::op_arg::chain);
  // The hook must have run once, with the very entry the operation names.
  ASSERT_EQ(made, std::vector<std::uint32_t>{entry});
  const unsigned char *e = kor::op_at(entry);
  EXPECT_EQ(get(e, L::aggregate::verb), k.verb);
  EXPECT_EQ(get(e, L::aggregate::type), k.type);
  EXPECT_EQ(get(e, L::aggregate::argument) != 0, k.has_argument);
  EXPECT_EQ(get(e, L::aggregate::distinct), k.distinct ? 1u : 0u);
  EXPECT_FALSE(kor::aggregate_state.active);
}

INSTANTIATE_TEST_SUITE_P(Expr, Aggregates, ::testing::ValuesIn(kAggregates));

}  // namespace
}  // namespace kor_test
