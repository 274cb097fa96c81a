// Compiled chains of expressions and conditions: the operations in order,
// the comparison codes, the consumer links and the literal values.
#include <cstring>

#include "expr_fixture.h"
#include "runtime/base/dates/dates.h"

namespace kor_test {
namespace {

struct ChainCase {
  const char *text;
  bool condition;
  // Opcodes in the order they are emitted, operands before the operation that takes them: 1 + 2 *
  // 3 is three literals (11), the product (4), then the sum (6).
  std::vector<int> ops;
  // The top digit is the comparison: 1 =, 2 >, 3 >=, 4 <, 5 <=, 6 <>. Of the low bits, 0x0002
  // marks a result that goes into an OR, 0x0001 a comparison whose left operand the next one uses
  // again, and 0x0004, 0x0008 and 0x0010 stand for LIKE, COLLATE and ASCII.
  std::vector<unsigned> codes;  // bytes 7-8 of the comparisons and logical operations, in order
};

// NOT leaves no operation of its own: comparisons are reversed and AND (2) and OR (3) change
// places. So x NOT BETWEEN 1 AND 5 becomes x < 1 OR x > 5, codes 0x4003 and 0x2002, with x emitted
// once. IN is a row of equalities joined by OR. A bare field used as a condition is compared with
// a literal by <>, or by = after NOT.
const ChainCase kChains[] = {
    {"1 + 2 * 3", false, {11, 11, 11, 4, 6}, {}},
    {"a + b * c", false, {10, 10, 10, 4, 6}, {}},
    {"a - b - c", false, {10, 10, 7, 10, 7}, {}},
    {"(a + b) * c", false, {10, 10, 6, 10, 4}, {}},
    {"a * b + c % 2 / x", false, {10, 10, 4, 10, 11, 8, 10, 5, 6}, {}},
    {"- x", false, {10, 9}, {}},
    {"- x * 2", false, {10, 9, 11, 4}, {}},
    {"a * - b", false, {10, 10, 9, 4}, {}},
    {"NOT (1 = 1 AND 2 = 2)", true, {11, 11, 1, 11, 11, 1, 3}, {0x6002, 0x6002, 0}},
    {"NOT a = 1 AND b = 2", true, {10, 11, 1, 10, 11, 1, 2}, {0x6000, 0x1000, 0}},
    {"a = 1 OR b = 2 AND c = 3", true,
     {10, 11, 1, 10, 11, 1, 10, 11, 1, 2, 3}, {0x1002, 0x1000, 0x1000, 0x0002, 0}},
    {"x BETWEEN 1 AND 5", true, {10, 11, 1, 11, 1, 2}, {0x3001, 0x5000, 0}},
    {"x NOT BETWEEN 1 AND 5", true, {10, 11, 1, 11, 1, 3}, {0x4003, 0x2002, 0}},
    {"x IN {1, 2}", true, {10, 11, 1, 11, 1, 3}, {0x1003, 0x1002, 0}},
    {"x IN (1 2 3)", true, {10, 11, 1, 11, 1, 3, 11, 1, 3}, {0x1003, 0x1003, 0x0002, 0x1002, 0}},
    {"x NOT IN {1, 2}", true, {10, 11, 1, 11, 1, 2}, {0x6001, 0x6000, 0}},
    {"s LIKE 'a%'", true, {10, 11, 1}, {0x1004}},
    {"s NOT LIKE 'a%'", true, {10, 11, 1}, {0x6004}},
    {"s COLLATE = 'a'", true, {10, 11, 1}, {0x1008}},
    {"s ASCII < 'a'", true, {10, 11, 1}, {0x4010}},
    {"x <> 1", true, {10, 11, 1}, {0x6000}},
    {"x != 1", true, {10, 11, 1}, {0x6000}},
    {"x >= 1", true, {10, 11, 1}, {0x3000}},
    {"x <= 1", true, {10, 11, 1}, {0x5000}},
    {"x > 1", true, {10, 11, 1}, {0x2000}},
    {"x", true, {10, 11, 1}, {0x6000}},
    {"NOT x", true, {10, 11, 1}, {0x1000}},
    {"x AND a = 1", true, {10, 11, 1, 10, 11, 1, 2}, {0x6000, 0x1000, 0}},
    {"a NOT = 1", true, {10, 11, 1}, {0x6000}},
    {"str(x)", false, {12, 13}, {}},
    {"sub_string(s, 1, 3)", false, {12, 12, 12, 13}, {}},
    {"today", false, {13}, {}},
    {"today()", false, {13}, {}},
    {"if_then_else(x = 1, 2, 3)", false, {88}, {}},
    {"x + if_then_else(x, a, b) * 2", false, {10, 88, 11, 4, 6}, {}},
    {"{d '2024-01-31'}", false, {65}, {}},
    {"translate \"Hello\"", false, {87}, {}},
    {"show", false, {67}, {}},
};

class Chains : public ExprTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(Chains, CompileToTheirOperations) {
  const ChainCase& k = GetParam();
  Compiled c = compile(k.text, k.condition);
  ASSERT_EQ(c.rc, 0) << out;
  // The whole text must have been read; an expression that stopped early could still give a
  // plausible chain.
  EXPECT_EQ(c.next_code, kor::TOK_EOF);
  EXPECT_EQ(ops(c.chain), k.ops) << dump(c.chain);
  std::vector<unsigned> codes;
  // nth gives null past the last operation, which ends the loop.
  for (int i = 0; const unsigned char *op = nth(c.chain, i); ++i) {
    int opcode = static_cast<int>(get(op, L::op::opcode));
    // Comparisons, AND and OR share one layout, so the code field is read from these three opcodes
    // and no others.
    if (opcode >= 1 && opcode <= 3) codes.push_back(get(op, L::op_compare::code));
  }
  EXPECT_EQ(codes, k.codes) << dump(c.chain);
  EXPECT_EQ(out, "");
}

INSTANTIATE_TEST_SUITE_P(Expr, Chains, ::testing::ValuesIn(kChains));

// Each comparison and logical operation points at the operation that
// consumes it; the last one yields the condition and points nowhere.
TEST_F(ExprTest, ConsumerLinksJoinComparisonsToTheirLogicalOperation) {
  Compiled c = cond("NOT (1 = 1 AND 2 = 2)");
  ASSERT_EQ(c.rc, 0) << out;
  // The chain is 11 11 1 11 11 1 3, so the comparisons stand at 2 and 5. The operation at 6 is an
  // OR, because the NOT has turned the AND around.
  const unsigned char *eq1 = nth(c.chain, 2), *eq2 = nth(c.chain, 5), *orop = nth(c.chain, 6);
  EXPECT_EQ(get(eq1, L::op_compare::consumer), off(orop));
  EXPECT_EQ(get(eq2, L::op_compare::consumer), off(orop));
  EXPECT_EQ(get(orop, L::op_compare::consumer), 0u);

  c = cond("a = 1 OR b = 2 AND c = 3");
  ASSERT_EQ(c.rc, 0) << out;
  // AND binds tighter than OR, so b and c meet in the AND at 9, while a, though compiled first,
  // waits for the OR at 10. The AND is itself a consumer's input and points at the OR too.
  const unsigned char *a = nth(c.chain, 2), *b = nth(c.chain, 5), *cc = nth(c.chain, 8),
                      *andop = nth(c.chain, 9), *orop2 = nth(c.chain, 10);
  EXPECT_EQ(get(b, L::op_compare::consumer), off(andop));
  EXPECT_EQ(get(cc, L::op_compare::consumer), off(andop));
  EXPECT_EQ(get(a, L::op_compare::consumer), off(orop2));
  EXPECT_EQ(get(andop, L::op_compare::consumer), off(orop2));
  EXPECT_EQ(get(orop2, L::op_compare::consumer), 0u);
}

TEST_F(ExprTest, NumericLiteralsAreBinaryOfTheirDigits) {
  Compiled c = expr("1 + 2 * 3");
  ASSERT_EQ(c.rc, 0) << out;
  const unsigned char *one = nth(c.chain, 0);
  EXPECT_EQ(get(one, L::op_literal::type), 0x2020u);
  // The length is given because the value begins with a zero byte, at which a string built from
  // the bare literal would end.
  EXPECT_EQ(value_bytes(one, 2), std::string("\x00\x01", 2));
  c = expr("1234.50");
  ASSERT_EQ(c.rc, 0) << out;
  const unsigned char *lit = nth(c.chain, 0);
  // A numeric type is 0x2000 plus the digits before the point times 32 plus the decimals. The last
  // zero of 1234.50 is dropped, which leaves 4 digits, 1 decimal and the stored integer 12345.
  EXPECT_EQ(get(lit, L::op_literal::type), 0x2000u | (4 << 5) | 1);
  EXPECT_EQ(value_bytes(lit, 4), std::string("\x00\x00\x30\x39", 4));  // 12345
  EXPECT_EQ(c.type.digits, 4);
  EXPECT_EQ(c.type.decimals, 1);
  c = expr("- 5");
  ASSERT_EQ(c.rc, 0) << out;
  // The minus is folded into the literal, so no operation 9 follows as it does for a field. The
  // type gains 0x0400 for the sign, and the value is -5 in two's complement, FF FB.
  EXPECT_EQ(ops(c.chain), std::vector<int>{11});
  EXPECT_EQ(get(nth(c.chain, 0), L::op_literal::type), 0x2420u);
  EXPECT_EQ(value_bytes(nth(c.chain, 0), 2), std::string("\xFF\xFB", 2));
  double v = 0;
  EXPECT_TRUE(kor::literal_number(nth(c.chain, 0), &v));
  EXPECT_EQ(v, -5);
}

TEST_F(ExprTest, AlphaLiteralsKeepTheirCharacters) {
  Compiled c = cond("s = 'abc'");
  ASSERT_EQ(c.rc, 0) << out;
  const unsigned char *lit = nth(c.chain, 1);
  // An alpha literal's type is its plain length, without the 0x2000 of numbers, and a zero byte
  // follows the characters.
  EXPECT_EQ(get(lit, L::op_literal::type), 3u);
  EXPECT_EQ(value_bytes(lit, 4), std::string("abc\0", 4));
  EXPECT_EQ(c.type.width, 0);  // a condition is a truth value: one digit
  EXPECT_EQ(c.type.digits, 1);
  c = expr("s");
  EXPECT_EQ(c.type.width, 10);
  EXPECT_EQ(c.type.letter, 'A');
}

TEST_F(ExprTest, DivisionRaisesTheDecimalsToFour) {
  Compiled c = expr("x / 3");
  ASSERT_EQ(c.rc, 0) << out;
  EXPECT_EQ(c.type.decimals, 4);
  EXPECT_EQ(c.type.digits, 5);
  // The four decimals come from the division; this product has two.
  c = expr("p * 2");
  EXPECT_EQ(c.type.decimals, 2);
  EXPECT_EQ(c.type.digits, 7);
}

struct ConstantCase {
  const char *word;
  // 0x2080 is a number of four digits and 0x2020 one of a single digit, while 1 is an alpha value
  // one character long.
  unsigned type;
  std::string bytes;
};

// Words are accepted with hyphens as well as underscores. The space words give zero bytes, not a
// blank character, although their type has length 1.
const ConstantCase kConstants[] = {
    {"white", 0x2080, std::string("\xFF\xFF", 2)},
    {"navy", 0x2080, std::string("\x80\x10", 2)},
    {"black", 0x2080, std::string("\x80\x00", 2)},
    {"fushia", 0x2080, std::string("\xFC\x1F", 2)},
    {"box_bottom", 0x2080, std::string("\x00\x08", 2)},
    {"locked-folder-icon", 0x2080, std::string("\x00\x0C", 2)},
    {"enquiry_folder_icon", 0x2080, std::string("\x00\x12", 2)},
    {"true", 0x2020, std::string("\x00\x01", 2)},
    {"false", 0x2020, std::string("\x00\x00", 2)},
    {"zeros", 0x2020, std::string("\x00\x00", 2)},
    {"yes", 1, std::string("Y\0", 2)},
    {"no", 1, std::string("N\0", 2)},
    {"space", 1, std::string("\0\0", 2)},
    {"spaces", 1, std::string("\0\0", 2)},
};

class Constants : public ExprTest, public ::testing::WithParamInterface<ConstantCase> {};

TEST_P(Constants, BecomeLiterals) {
  const ConstantCase& k = GetParam();
  Compiled c = expr(k.word);
  ASSERT_EQ(c.rc, 0) << out;
  // The constant must leave a single literal, so later stages see no difference between the word
  // and its value.
  ASSERT_EQ(ops(c.chain), std::vector<int>{11});
  const unsigned char *lit = nth(c.chain, 0);
  EXPECT_EQ(get(lit, L::op_literal::type), k.type);
  EXPECT_EQ(value_bytes(lit, k.bytes.size()), k.bytes);
}

INSTANTIATE_TEST_SUITE_P(Expr, Constants, ::testing::ValuesIn(kConstants));

TEST_F(ExprTest, IfThenElseHoldsThreeChainsAndRaisesTheVersion) {
  EXPECT_EQ(L::get_raw(kor::op_start(), L::header::version), 3u);
  Compiled c = expr("if_then_else(x = 1, 2.5, a)");
  ASSERT_EQ(c.rc, 0) << out;
  // Using the operation is what lifts the header's version from 3 to 4.
  EXPECT_EQ(L::get_raw(kor::op_start(), L::header::version), 4u);
  const unsigned char *op = nth(c.chain, 0);
  // The condition and both branches are chains reached through offsets in the operation, so the
  // outer chain holds a single 88.
  std::uint32_t cnd = get(op, L::op_if_else::condition);
  EXPECT_EQ(ops(cnd), (std::vector<int>{10, 11, 1}));
  // This is the 0x1000 of an equality with 0x0020 added inside if_then_else. The consumer is 0
  // because the comparison ends its own chain and yields the condition.
  EXPECT_EQ(get(nth(cnd, 2), L::op_compare::code), 0x1020u);
  EXPECT_EQ(get(nth(cnd, 2), L::op_compare::consumer), 0u);
  EXPECT_EQ(ops(get(op, L::op_if_else::if_true)), std::vector<int>{11});
  EXPECT_EQ(ops(get(op, L::op_if_else::if_false)), std::vector<int>{10});
  // The result must have room for either branch: 2.5 alone would need one digit before the point,
  // but the type has three, with one decimal.
  EXPECT_EQ(c.type.digits, 3);
  EXPECT_EQ(c.type.decimals, 1);
  EXPECT_NE(dump(c.chain).find("if_then_else"), std::string::npos);
}

TEST_F(ExprTest, TranslatableLiteralBecomesATextItem) {
  Compiled c = expr("translate \"Hello\"");
  ASSERT_EQ(c.rc, 0) << out;
  const unsigned char *op = nth(c.chain, 0);
  EXPECT_EQ(get(op, L::op::opcode), 87u);
  // Text items are numbered from 1, so the first one is also the count. The operation carries the
  // number and length; the characters lie elsewhere, at the item's offset, closed by a zero byte.
  EXPECT_EQ(get(op, L::op_text::item), 1u);
  EXPECT_EQ(get(op, L::op_text::length), 5u);
  ASSERT_EQ(kor::text_count(), 1);
  EXPECT_EQ(kor::text_item_entry(1)[0], 'G');
  EXPECT_EQ(kor::text_item_entry(1)[1], 5);
  EXPECT_STREQ(reinterpret_cast<const char *>(kor::op_at(kor::text_item_offset(1))), "Hello");
  EXPECT_EQ(c.type.width, 5);
}

TEST_F(ExprTest, EscapedDateAndTimeLiterals) {
  Compiled c = expr("{d '2024-01-31'}");
  ASSERT_EQ(c.rc, 0) << out;
  const unsigned char *op = nth(c.chain, 0);
  // The expected day comes from the runtime's own date routine, so compiler and runtime have to
  // agree on the numbering.
  int day = kor::date_make(31, 1, 2024);
  EXPECT_EQ(get(op, L::op_literal::type), 0x2080u);
  EXPECT_EQ(get(op, L::op_literal::letter), static_cast<std::uint32_t>('D'));
  EXPECT_EQ(kor::get_ube16(kor::op_at(get(op, L::op_literal::value))), day);
  EXPECT_EQ(c.type.letter, 'D');

  c = expr("{t '10:20:30.75'}");
  ASSERT_EQ(c.rc, 0) << out;
  op = nth(c.chain, 0);
  EXPECT_EQ(get(op, L::op_literal::type), 0x2100u);
  EXPECT_EQ(get(op, L::op_literal::letter), static_cast<std::uint32_t>('T'));
  // 10 * 3600 + 20 * 60 + 30 = 37230 seconds. The .75 is cut off, not rounded up.
  EXPECT_EQ(kor::get_be32(kor::op_at(get(op, L::op_literal::value))), 37230);

  c = expr("{ts '2024-01-31 10:20:30'}");
  ASSERT_EQ(c.rc, 0) << out;
  op = nth(c.chain, 0);
  EXPECT_EQ(get(op, L::op_literal::type), 0x2100u);
  // A timestamp counts seconds: the day number less 25567, times 86400, plus the seconds of the
  // day. It takes four bytes where a date takes two.
  EXPECT_EQ(kor::get_be32(kor::op_at(get(op, L::op_literal::value))),
            (day - 25567) * 86400 + 37230);

  // An all-zero date is accepted as the value 0, not refused as an impossible day.
  c = expr("{d '0000-00-00'}");
  ASSERT_EQ(c.rc, 0) << out;
  EXPECT_EQ(kor::get_ube16(kor::op_at(get(nth(c.chain, 0), L::op_literal::value))), 0);
}

// A timestamp compared with a date keeps only its date.
TEST_F(ExprTest, TimestampAfterADateKeepsItsDate) {
  Compiled c = cond("d = {timestamp '2024-01-31 10:20:30'}");
  ASSERT_EQ(c.rc, 0) << out;
  // Operation 0 is the field d and 1 the literal. Its type is the 0x2080 of a date, not the 0x2100
  // a timestamp has on its own, and the value shrinks to two bytes.
  const unsigned char *op = nth(c.chain, 1);
  EXPECT_EQ(get(op, L::op_literal::type), 0x2080u);
  EXPECT_EQ(kor::get_ube16(kor::op_at(get(op, L::op_literal::value))), kor::date_make(31, 1, 2024));
}

TEST_F(ExprTest, ScreenModeWordsAreModeValues) {
  Compiled c = expr("show");
  ASSERT_EQ(c.rc, 0) << out;
  const unsigned char *op = nth(c.chain, 0);
  // Eight digits with the sign bit 0x0400, since the value of show is -1. The value from the hook
  // below is positive and has 0x2100.
  EXPECT_EQ(get(op, L::op_literal::type), 0x2500u);
  EXPECT_EQ(kor::get_be32(kor::op_at(get(op, L::op_literal::value))), -1);
  EXPECT_EQ(c.type.digits, 8);
  // The hook answers for one word and hands its value back through v; returning false says that
  // the word is not a mode it knows.
  kor::expr_hooks.mode_value = [](std::uint32_t, const std::string& w, std::int32_t& v) {
    if (w != "browse") return false;
    v = 1234;
    return true;
  };
  c = expr("browse");
  ASSERT_EQ(c.rc, 0) << out;
  op = nth(c.chain, 0);
  EXPECT_EQ(get(op, L::op_literal::type), 0x2100u);
  EXPECT_EQ(kor::get_be32(kor::op_at(get(op, L::op_literal::value))), 1234);
}

TEST_F(ExprTest, SubscriptsAreChainsOfTheirOwn) {
  Compiled c = expr("arr[x + 1] + arr[2]");
  ASSERT_EQ(c.rc, 0) << out;
  EXPECT_EQ(ops(c.chain), (std::vector<int>{10, 10, 6}));
  // Each field operation holds the offset of its subscript's chain, so x + 1 is compiled apart and
  // the outer chain shows just the two fields and the sum.
  std::uint32_t sub = get(nth(c.chain, 0), L::op_field::subscript);
  EXPECT_EQ(ops(sub), (std::vector<int>{10, 11, 6}));
  EXPECT_EQ(ops(get(nth(c.chain, 1), L::op_field::subscript)), std::vector<int>{11});
  EXPECT_EQ(c.type.digits, 4);  // the subscript's own digits stay out
}

TEST_F(ExprTest, ExpressionStopsAtATokenThatIsNoOperator) {
  Compiled c = cond("x = 1 then");
  ASSERT_EQ(c.rc, 0) << out;
  // The code of the word that ended the condition is handed back, so the caller can go on from it.
  EXPECT_EQ(c.next_code, 0x226010E0u);
  EXPECT_EQ(ops(c.chain), (std::vector<int>{10, 11, 1}));
}

}  // namespace
}  // namespace kor_test

namespace kor_test {
namespace {

TEST_F(ExprTest, ExpressionFromAFieldAlreadyRead) {
  // The text starts after the field: its name has already been read and goes to compile_expr_from,
  // which makes it the first operand of the product.
  kor::lex_open_text("* 2 + b\n", "t.spl");
  kor::push_level();
  ASSERT_EQ(kor::compile_expr_from("a"), 0) << out;
  ASSERT_EQ(kor::end_expr(), 0) << out;
  // The chain's start is noted before pop_level discards the level. The operations themselves stay
  // in the buffer and can still be walked afterwards.
  std::uint32_t chain = kor::cur_level().first;
  kor::pop_level();
  EXPECT_EQ(ops(chain), (std::vector<int>{10, 11, 4, 10, 6}));
}

TEST_F(ExprTest, AllOccurrencesMayBeNamedWhereAllowed) {
  kor::lex_open_text("[*] [3] then\n", "t.spl");
  kor::push_level();
  // Starting from 1 shows that the call itself writes the 0 that stands for no chain.
  std::uint32_t chain = 1;
  bool all = false;
  EXPECT_EQ(kor::check_subscript(5, true, &chain, &all), 0) << out;
  EXPECT_TRUE(all);
  EXPECT_EQ(chain, 0u);
  // The flag is written both ways: [3] clears what [*] had set and gives a chain with one literal.
  EXPECT_EQ(kor::check_subscript(5, true, &chain, &all), 0) << out;
  EXPECT_FALSE(all);
  EXPECT_EQ(ops(chain), std::vector<int>{11});
  // no subscript where all may be named: all occurrences
  EXPECT_EQ(kor::check_subscript(5, true, &chain, &all), 0) << out;
  EXPECT_TRUE(all);
  // A missing subscript takes nothing from the input, so the word after it is still there to be
  // read.
  EXPECT_EQ(kor::get_token(), 0x226010E0u);
  kor::pop_level();
  EXPECT_EQ(out, "");
}

// The dump shows every operation with its operands, and the chains of
// arguments and branches indented below their operation.
TEST_F(ExprTest, ChainDumpIsReadable) {
  Compiled c = cond("NOT (x = 1) AND str(a) = 'ab'");
  ASSERT_EQ(c.rc, 0) << out;
  std::string d = dump(c.chain);
  std::vector<std::string> lines;
  // Each line is cut after its first ": ", which removes what the dump puts in front of the
  // operation, so offsets and indentation do not enter the comparison. The indentation is checked
  // separately at the end.
  for (std::size_t at = 0, nl; (nl = d.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(d.substr(d.find(": ", at) + 2, nl - d.find(": ", at) - 2));
  const std::vector<std::string> want = {
      "10 field field=" + std::to_string(field_descs[0]) + " subscript=0",
      "11 literal type=0x2020 value=0001",
      "1 compare code=0x6000 consumer=" + std::to_string(off(nth(c.chain, 7))),
      "12 argument",
      "10 field field=" + std::to_string(field_descs[1]) + " subscript=0",
      "13 call code=84 argc=1",
      "11 literal type=0x0002 value=\"ab\"",
      "1 compare code=0x1000 consumer=" + std::to_string(off(nth(c.chain, 7))),
      "2 and code=0x0000 consumer=0",
  };
  EXPECT_EQ(lines, want) << d;
  EXPECT_NE(d.find("\n  "), std::string::npos);  // the argument's chain is indented
}

TEST_F(ExprTest, ChainDumpStopsAtABrokenChain) {
  Compiled c = expr("1 + 2");
  ASSERT_EQ(c.rc, 0) << out;
  // The first operation's link is overwritten with an offset that leads to no operation. The dump
  // must say so and stop, and ops gives an empty list instead of the part it could read.
  L::put(kor::op_at(c.chain), L::op::next, 0xFFFFF0);
  std::string d = dump(c.chain);
  EXPECT_NE(d.find("... broken chain"), std::string::npos) << d;
  EXPECT_TRUE(ops(c.chain).empty());
}

}  // namespace
}  // namespace kor_test
