// The code emitter: operation sizes, chains and levels, opcode 19,
// statement headers, numeric operands, opcode counts and the version.
#include "expr_fixture.h"
#include "runtime/base/verbs.h"

namespace kor_test {
namespace {

// Sizes of the operations, framing included.
struct SizeRow {
  std::size_t size;
  // Opcodes of that size. One that stands in no row takes 12 bytes, apart from 13, which
  // expected_size settles before it looks here.
  std::vector<int> opcodes;
};

const SizeRow kSizes[] = {
    {4, {0, 4, 5, 6, 7, 8, 9, 19, 73}},
    {7, {18, 24, 26, 40, 61}},
    {9, {1, 2, 3, 11, 12, 29, 31, 32, 33, 37, 87}},
    {15, {10, 16, 22, 36, 41, 42, 44, 45, 47, 50, 54, 55, 56, 57, 69, 76, 77, 79, 81, 84, 88}},
    {18, {14, 17, 46, 75, 78}},
    {21, {58}},
};

// Opcode 13 depends on the debug option, so it is answered before the table is searched: 12 bytes
// with debug, 7 without. Of the others, 26 is found in the second row and gives 7, while 30 is in
// no row and gives 12.
std::size_t expected_size(int opcode, bool debug) {
  if (opcode == 13) return debug ? 12 : 7;
  for (const SizeRow& r : kSizes)
    for (int o : r.opcodes)
      if (o == opcode) return r.size;
  return 12;
}

TEST_F(ExprTest, EveryOpcodeTakesItsSize) {
  for (bool debug : {false, true}) {
    kor::compiler_options.debug = debug;
    for (int opcode = 0; opcode <= 254; ++opcode) {
      // A fresh level for each opcode matters for 19, which takes its 4 bytes only as the first
      // operation of a chain.
      kor::push_level();
      std::size_t before = kor::op_break();
      kor::add_op(opcode);
      EXPECT_EQ(kor::op_break() - before, expected_size(opcode, debug)) << opcode;
      EXPECT_EQ(L::get_raw(kor::emit.last_op, L::op::opcode), static_cast<std::uint32_t>(opcode));
      kor::pop_level();
    }
  }
  // The option is global, so it is put back for whatever runs next.
  kor::compiler_options.debug = false;
}

TEST_F(ExprTest, OperationsAreLinkedIntoTheirLevelsChain) {
  // The count is compared by its growth, so what was emitted earlier does not matter.
  std::uint32_t before = kor::emit.counts[6];
  kor::push_level();
  kor::add_op(11);
  std::uint32_t first = kor::op_offset(kor::emit.last_op);
  kor::push_level();  // an inner level has a chain of its own
  kor::add_op(9);
  std::uint32_t inner = kor::cur_level().first;
  kor::pop_level();
  kor::add_op(6);
  std::uint32_t second = kor::op_offset(kor::emit.last_op);
  // The outer chain goes from 11 straight to 6 although the 9 was emitted between them: operations
  // are joined by their next offsets, not by their place in the buffer, and 0 ends a chain.
  EXPECT_EQ(kor::cur_level().first, first);
  EXPECT_EQ(kor::cur_level().last, second);
  EXPECT_EQ(L::get_raw(kor::op_at(first), L::op::next), second);
  EXPECT_EQ(L::get_raw(kor::op_at(second), L::op::next), 0u);
  EXPECT_EQ(L::get_raw(kor::op_at(inner), L::op::next), 0u);
  EXPECT_EQ(kor::emit.counts[6], before + 1);
  kor::pop_level();
  EXPECT_EQ(kor::emit.top, -1);
}

TEST_F(ExprTest, Opcode19OnlyStartsAChain) {
  kor::push_level();
  kor::add_op(19);
  std::size_t brk = kor::op_break();
  EXPECT_EQ(ops(kor::cur_level().first), std::vector<int>{19});
  kor::add_op(11);
  kor::add_op(19);
  // The 9 bytes are those of opcode 11 alone. The second 19 finds a chain already begun and adds
  // neither bytes nor a link.
  EXPECT_EQ(kor::op_break(), brk + 9);
  EXPECT_EQ(ops(kor::cur_level().first), (std::vector<int>{19, 11}));
  kor::pop_level();
}

TEST_F(ExprTest, StatementHeadersPointAtEachOther) {
  kor::push_level();
  // Without the debug option no header is emitted: the offset returned is 0 and the level's chain
  // stays empty.
  EXPECT_EQ(kor::put_stmt_header(kor::find_verb("display")), 0u);
  EXPECT_EQ(kor::cur_level().first, 0u);
  kor::compiler_options.debug = true;
  kor::start_body();
  std::uint32_t h1 = kor::put_stmt_header(kor::find_verb("display"));
  kor::add_op(26);
  std::uint32_t h2 = kor::put_stmt_header(kor::find_verb("accept"));
  kor::compiler_options.debug = false;
  const unsigned char *a = kor::op_at(h1), *b = kor::op_at(h2);
  EXPECT_EQ(L::get_raw(a, L::op::opcode), 81u);
  // The first header can get its next link only when the second is put, since that offset is not
  // known earlier. The 26 between them belongs to the chain but not to the header links.
  EXPECT_EQ(L::get_raw(a, L::stmt_header::next_header), h2);
  EXPECT_EQ(L::get_raw(a, L::stmt_header::prev_header), 0u);
  EXPECT_EQ(L::get_raw(b, L::stmt_header::prev_header), h1);
  EXPECT_EQ(L::get_raw(b, L::stmt_header::next_header), 0u);
  // The verb field holds the offset of four big-endian bytes with the verb's code, not the code
  // itself.
  EXPECT_EQ(static_cast<std::uint32_t>(kor::get_be32(kor::op_at(L::get_raw(b, L::stmt_header::verb)))),
            kor::find_verb("accept"));
  EXPECT_EQ(ops(kor::cur_level().first), (std::vector<int>{81, 26, 81}));
  // start_body cuts the header links, so h3 has no previous header although h2 was put in the same
  // level.
  kor::start_body();
  kor::compiler_options.debug = true;
  std::uint32_t h3 = kor::put_stmt_header(kor::find_verb("display"));
  kor::compiler_options.debug = false;
  EXPECT_EQ(L::get_raw(kor::op_at(h3), L::stmt_header::prev_header), 0u);
  kor::pop_level();
}

struct OperandCase {
  const char *text;
  // The largest literal allowed, or a special value: 10 takes 7 and refuses 12, and 0 leaves only
  // the limit of the field, 8388607. With -1 whole numbers outside that range, such as -3 and
  // 8388608, become expressions while 2.5 is still refused; with -2 even 2.5 is taken.
  int bound;
  int rc;
  bool literal;
  double value;         // the literal, or the 3 bytes when not a literal expression
  const char *message;  // "" when none
};

const OperandCase kOperands[] = {
    {"7", 10, 0, true, 7, ""},
    {"0", 0, 0, true, 0, ""},
    {"8388607", 0, 0, true, 8388607, ""},
    {"12", 10, -1, false, 0, "ERROR  Numeric value invalid or out of range - '12'"},
    {"8388608", 0, -1, false, 0, "ERROR  Numeric value invalid or out of range - '8388608'"},
    {"-3", 0, -1, false, 0, "ERROR  Numeric value invalid or out of range - '-3'"},
    {"2.5", 0, -1, false, 0, "ERROR  Numeric value invalid or out of range - '2.5'"},
    {"2.5", -1, -1, false, 0, "ERROR  Numeric value invalid or out of range - '2.5'"},
    {"'a'", 0, -1, false, 0, "ERROR  Field must be numeric - 'a'"},
    {"5 + 7", 10, 0, false, 0, ""},
    {"-3", -1, 0, false, 0, ""},
    {"8388608", -1, 0, false, 0, ""},
    {"2.5", -2, 0, false, 0, ""},
};

class Operands : public ExprTest, public ::testing::WithParamInterface<OperandCase> {};

TEST_P(Operands, AreLiteralsOrExpressions) {
  const OperandCase& k = GetParam();
  unsigned char *dest = kor::op_alloc(3);
  // Taken after the three bytes are reserved, so it is the offset at which the operand's first
  // operation will land.
  std::size_t brk = kor::op_break();
  kor::lex_open_text(std::string(k.text) + "\n", "t.spl");
  bool literal = false;
  double value = -1;
  int rc = kor::put_num_operand(dest, k.bound, &literal, &value);
  EXPECT_EQ(rc, k.rc) << out;
  EXPECT_EQ(literal, k.literal);
  // The three bytes give 24 bits, one of which marks an expression. That leaves 23 for the value,
  // hence the highest literal 8388607.
  std::uint32_t field = L::get_raw(dest, L::Field{0, 3});
  if (k.literal) {
    EXPECT_EQ(value, k.value);
    EXPECT_EQ(field, static_cast<std::uint32_t>(k.value));
    EXPECT_EQ(kor::op_break(), brk);  // the literal operation is taken back
  } else if (rc == 0) {
    EXPECT_TRUE(field & L::operand_expr_bit);
    EXPECT_EQ(field & L::operand_value_mask, brk);
  }
  std::string want = *k.message ? "\nt.spl, line 1: " + std::string(k.message) : "";
  EXPECT_EQ(out, want);
  // The level opened for the operand must be closed again on the refused operands too.
  EXPECT_EQ(kor::emit.top, -1);
}

INSTANTIATE_TEST_SUITE_P(Emit, Operands, ::testing::ValuesIn(kOperands));

TEST_F(ExprTest, MaxOptVerOnlyRaisesTheVersion) {
  kor::max_opt_ver(5);
  EXPECT_EQ(L::get_raw(kor::op_start(), L::header::version), 5u);
  kor::max_opt_ver(4);
  EXPECT_EQ(L::get_raw(kor::op_start(), L::header::version), 5u);
  // A version of 8 is refused with a warning and leaves the header at 5, just as the lower 4 did,
  // though 4 passed without a message.
  kor::max_opt_ver(8);
  EXPECT_EQ(L::get_raw(kor::op_start(), L::header::version), 5u);
  EXPECT_EQ(out, "\nWARNING  Internal compiler error in max_opt_ver");
}

TEST_F(ExprTest, LevelsRestoreTheOperatorStack) {
  kor::push_level();
  kor::pushop(kor::VERB_OP_LPAREN);
  kor::pushop(kor::VERB_OP_LPAREN);
  int top = kor::op_stack.top;
  kor::push_level();
  // The inner level notes the stack top at its opening. Popping the level cuts the stack back to
  // it, which drops the parenthesis pushed inside without a pop of its own.
  EXPECT_EQ(kor::cur_level().op_base, top);
  kor::pushop(kor::VERB_OP_LPAREN);
  kor::toggle_level_flag(kor::kLvInverted);
  EXPECT_EQ(kor::cur_level().flags, kor::kLvInverted);
  kor::pop_level();
  EXPECT_EQ(kor::op_stack.top, top);
  // Flags belong to one level, so inverting the inner one leaves the outer at 0.
  EXPECT_EQ(kor::cur_level().flags, 0u);
  kor::pop_level();
  EXPECT_EQ(kor::op_stack.top, -1);
}

}  // namespace
}  // namespace kor_test
