// The ON ERROR clause of a statement: its success target, the ELSE body,
// the status-code list in either slot, and its bad forms.
#include "tests/compiler/flow/flow_fixture.h"
#include "tests/compiler/flow/owner_statements.h"

namespace kor_test {
namespace {

class OnErrorTest : public FlowTest {
 protected:
  // Hides the fixture's compile, so that the bodies in these tests can name cust and the other
  // declared objects.
  std::string compile(const std::string& body, bool debug = false) {
    return compile_source(owner_program(body), debug);
  }
  // The codes of an owner's list, in list order (literals only).
  std::vector<std::uint32_t> codes(std::uint32_t owner, L::Field slot) const {
    // Follows the next offsets until 0. An entry's code is returned as stored, so for a code that
    // is an expression it is a flagged operand and not a number.
    std::vector<std::uint32_t> v;
    for (std::uint32_t e = get(owner, slot); e; e = get(e, R::error_code::next))
      v.push_back(get(e, R::error_code::code));
    return v;
  }
};

// The target is the operation after which execution goes on, not the one to run next. Here it is
// the SET n = 2 (index 1, counted from 0), so success continues with SET n = 3.
TEST_F(OnErrorTest, SuccessTargetIsTheLastOperationOfTheErrorBody) {
  compile("GET cust ON ERROR\nSET n = 1\nSET n = 2\nEND-ON\nSET n = 3");
  ASSERT_TRUE(clean()) << messages;
  EXPECT_EQ(ops(detail()), (std::vector<int>{44, R::ASSIGN, R::ASSIGN, R::ASSIGN}));
  std::uint32_t get_op = find_op(detail(), 44);
  EXPECT_EQ(get(get_op, R::op_owner::success), find_op(detail(), R::ASSIGN, 1));
  EXPECT_EQ(get(get_op, R::op_owner::list1), 0u);
}

// With no error body the last operation before END-ON is the GET, so it names itself; the slot
// does not stay 0.
TEST_F(OnErrorTest, EmptyErrorBodySucceedsAtTheOwnerItself) {
  compile("GET cust ON ERROR\nEND-ON");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t get_op = find_op(detail(), 44);
  EXPECT_EQ(get(get_op, R::op_owner::success), get_op);
}

// After an error n = 1 runs, then the jump, whose target is the last operation of the ELSE body,
// so n = 3 follows. Success resumes behind the jump, at n = 2.
TEST_F(OnErrorTest, ElseBodyFollowsAJumpThatSuccessPassesOver) {
  compile("GET cust ON ERROR\nSET n = 1\nELSE\nSET n = 2\nEND\nSET n = 3");
  ASSERT_TRUE(clean()) << messages;
  EXPECT_EQ(ops(detail()), (std::vector<int>{44, R::ASSIGN, R::JUMP, R::ASSIGN, R::ASSIGN}));
  std::uint32_t jump = find_op(detail(), R::JUMP);
  EXPECT_EQ(get(find_op(detail(), 44), R::op_owner::success), jump);
  EXPECT_EQ(get(jump, R::op_jump::target), find_op(detail(), R::ASSIGN, 1));
}

// Codes written as 111, 110 read back as 110, 111. The UPDATE's list goes to list2 and leaves
// list1 empty, so a reader has to look in the slot that belongs to the statement.
TEST_F(OnErrorTest, CodesArePrependedInTheOwnersSlot) {
  compile("GET cust ON ERROR 111, 110\nEND-ON\nUPDATE cust NO-WARNING ON ERROR 5\nEND-ON");
  ASSERT_TRUE(clean()) << messages;
  EXPECT_EQ(codes(find_op(detail(), 44), R::op_owner::list1), (std::vector<std::uint32_t>{110, 111}));
  std::uint32_t update = find_op(detail(), 46);
  EXPECT_EQ(codes(update, R::op_owner::list2), (std::vector<std::uint32_t>{5}));
  EXPECT_EQ(get(update, R::op_owner::list1), 0u);
}

TEST_F(OnErrorTest, ACodeExpressionIsAnExpressionOperand) {
  compile("GET cust ON ERROR n + 100\nEND-ON");
  ASSERT_TRUE(clean()) << messages;
  std::vector<std::uint32_t> c = codes(find_op(detail(), 44), R::op_owner::list1);
  ASSERT_EQ(c.size(), 1u);
  // The flag bit tells an expression from a plain code; the remaining bits are the offset of its
  // chain.
  EXPECT_TRUE(c[0] & L::operand_expr_bit);
  EXPECT_EQ(ops(c[0] & L::operand_value_mask),
            (std::vector<int>{L::op::FIELD, L::op::LITERAL, L::op::ADD}));
}

// ON and END-ON have no operation of their own, yet each gets a header.
TEST_F(OnErrorTest, DebugHeadersOfTheClause) {
  compile("GET cust ON ERROR\nSET n = 1\nEND-ON", true);
  ASSERT_TRUE(clean()) << messages;
  // DETAIL, GET's header and its op, ON, SET, assign, END-ON
  EXPECT_EQ(ops(detail()), (std::vector<int>{81, 81, 44, 81, 81, R::ASSIGN, 81}));
}

struct BadClause {
  const char *body;
  const char *message;
};

class BadClauseTest : public OnErrorTest, public ::testing::WithParamInterface<BadClause> {};

// The diagnostic must come exactly once, so a bad clause may not set off repeats of the same
// message.
TEST_P(BadClauseTest, GivesItsDiagnostic) {
  compile(GetParam().body);
  EXPECT_EQ(count(GetParam().message), 1) << messages;
  EXPECT_FALSE(aborted);
}

// ELSE is refused after UPDATE although GET accepts it above. In the third row END-IF does not
// close the error body, so END-ON is reported as missing.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadClauseTest,
    ::testing::Values(BadClause{"GET cust ON 111\nSET n = 1", "Syntax error"},
                      BadClause{"UPDATE cust ON ERROR\nSET n = 1\nELSE\nSET n = 2\nEND-ON",
                                "ELSE not allowed here"},
                      BadClause{"GET cust ON ERROR\nSET n = 1\nEND-IF", "END-ON missing"},
                      BadClause{"GET cust ON ERROR \"x\"\nEND-ON", "Field must be numeric"}));

// The GET itself is kept and the SET on the next line still compiles; only the rest of the faulty
// line is dropped.
TEST_F(OnErrorTest, SyntaxErrorSkipsOnlyTheStatement) {
  compile("GET cust ON 111\nSET n = 1");
  EXPECT_EQ(ops(detail()), (std::vector<int>{44, R::ASSIGN}));
}

// The second PROCEDURE begins while the error body is open, and must end that body without losing
// its own SET.
TEST_F(OnErrorTest, MissingEndOnDoesNotSwallowTheNextUnit) {
  compile_source(std::string(kOwnerObjects) + "PROCEDURE main\n" + kFlowFields +
                 "GET cust ON ERROR\nSET n = 1\nPROCEDURE other\nSET n = 2\n");
  EXPECT_EQ(count("END-ON missing"), 1) << messages;
  EXPECT_EQ(ops(detail("other")), (std::vector<int>{R::ASSIGN}));
}

}  // namespace
}  // namespace kor_test
