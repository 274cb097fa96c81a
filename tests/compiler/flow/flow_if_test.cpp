// IF, ELSE-IF and ELSE: the false targets and the jumps to the end of the
// construct, the closing words and the statement headers.
#include "tests/compiler/flow/flow_fixture.h"

namespace kor_test {
namespace {

using IfTest = FlowTest;

// Compiles IF constructs and checks where the false targets and the jumps lead. A target names the
// last operation to be passed over, and control goes on with the one linked after it. An IF that
// fails therefore points at the end of its own body, which is the closing JUMP when another branch
// follows, and each JUMP points at the last operation of the whole construct. The remaining tests
// cover nesting, closing words, reachability and the statement headers of a debug compile.
TEST_F(IfTest, EmptyIfWithoutElseTargetsItself) {
  compile("IF i = 1\nEND-IF\nSET n = 2");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t op = find_op(detail(), R::IF);
  ASSERT_NE(op, 0u);
  // With no body there is nothing to pass over, so the IF is itself the last operation, and going
  // on after it reaches the SET in both cases.
  EXPECT_EQ(get(op, R::op_if::if_false), op);
  EXPECT_EQ(opcode(get(op, R::op_if::condition)), L::op::FIELD);
}

TEST_F(IfTest, FalseTargetIsTheLastOperationOfTheBody) {
  compile("IF i = 1 THEN\nSET n = 1\nSET n = 2\nEND-IF\nSET n = 3");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t op = find_op(detail(), R::IF);
  // find_op counts from 0, so index 1 is SET n = 2, the last operation inside the IF. A failed
  // condition goes on after it with SET n = 3.
  EXPECT_EQ(get(op, R::op_if::if_false), find_op(detail(), R::ASSIGN, 1));
  EXPECT_EQ(ops(detail()), (std::vector<int>{R::IF, R::ASSIGN, R::ASSIGN, R::ASSIGN}));
}

TEST_F(IfTest, ElseBranchEndsTheFirstBodyWithAJumpToTheEnd) {
  compile("IF i = 1\nSET n = 1\nELSE\nSET n = 2\nSET n = 3\nEND-IF\nSET n = 4");
  ASSERT_TRUE(clean()) << messages;
  EXPECT_EQ(ops(detail()),
            (std::vector<int>{R::IF, R::ASSIGN, R::JUMP, R::ASSIGN, R::ASSIGN, R::ASSIGN}));
  std::uint32_t op = find_op(detail(), R::IF);
  std::uint32_t jump = find_op(detail(), R::JUMP);
  EXPECT_EQ(get(op, R::op_if::if_false), jump);
  // Index 2 is SET n = 3, the end of the ELSE body. After SET n = 1 the jump skips both ELSE
  // assignments and control reaches SET n = 4.
  EXPECT_EQ(get(jump, R::op_jump::target), find_op(detail(), R::ASSIGN, 2));
}

TEST_F(IfTest, EmptyElseMakesTheLastJumpTargetItself) {
  compile("IF i = 1\nSET n = 1\nELSE-IF i = 2\nSET n = 2\nELSE\nEND-IF");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t first = find_op(detail(), R::JUMP, 0), second = find_op(detail(), R::JUMP, 1);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(last(detail()), second);
  // The empty ELSE emits nothing, so the second jump is the last operation of the construct. Both
  // jumps end there, and so does the false target of the second IF, whose body that jump closes.
  EXPECT_EQ(get(first, R::op_jump::target), second);
  EXPECT_EQ(get(second, R::op_jump::target), second);
  EXPECT_EQ(get(find_op(detail(), R::IF, 1), R::op_if::if_false), second);
}

TEST_F(IfTest, LastElseIfWithoutElseTargetsItsOwnBody) {
  compile("IF i = 1\nSET n = 1\nELSE-IF i = 2\nSET n = 2\nELSE-IF i = 3\nSET n = 3\nEND-IF");
  ASSERT_TRUE(clean()) << messages;
  EXPECT_EQ(ops(detail()), (std::vector<int>{R::IF, R::ASSIGN, R::JUMP, R::IF, R::ASSIGN, R::JUMP,
                                             R::IF, R::ASSIGN}));
  std::uint32_t end = last(detail());
  // The last branch has no JUMP because nothing follows it to be skipped. Its false target and the
  // jumps of the two earlier branches thus meet at SET n = 3.
  EXPECT_EQ(get(find_op(detail(), R::IF, 2), R::op_if::if_false), end);
  for (int j = 0; j < 2; ++j) EXPECT_EQ(get(find_op(detail(), R::JUMP, j), R::op_jump::target), end);
  EXPECT_EQ(get(find_op(detail(), R::IF, 0), R::op_if::if_false), find_op(detail(), R::JUMP, 0));
  EXPECT_EQ(get(find_op(detail(), R::IF, 1), R::op_if::if_false), find_op(detail(), R::JUMP, 1));
}

TEST_F(IfTest, NestedIfsCloseInnermostFirst) {
  compile("IF i = 1\nIF n = 2\nSET n = 3\nEND-IF\nSET n = 4\nELSE\nSET n = 5\nEND-IF");
  ASSERT_TRUE(clean()) << messages;
  EXPECT_EQ(ops(detail()),
            (std::vector<int>{R::IF, R::IF, R::ASSIGN, R::ASSIGN, R::JUMP, R::ASSIGN}));
  std::uint32_t outer = find_op(detail(), R::IF, 0), inner = find_op(detail(), R::IF, 1);
  // The inner IF ends at its own SET n = 3, so when it fails SET n = 4 still runs. The outer IF
  // passes over all of that up to the jump before the ELSE.
  EXPECT_EQ(get(inner, R::op_if::if_false), find_op(detail(), R::ASSIGN, 0));
  EXPECT_EQ(get(outer, R::op_if::if_false), find_op(detail(), R::JUMP));
}

TEST_F(IfTest, EndAloneClosesAnIf) {
  compile("IF i = 1\nSET n = 1\nEND\nSET n = 2");
  EXPECT_TRUE(clean()) << messages;
  EXPECT_EQ(ops(detail()), (std::vector<int>{R::IF, R::ASSIGN, R::ASSIGN}));
}

TEST_F(IfTest, UnitWordInsideAnOpenIfEndsItAndStartsTheNextUnit) {
  compile_source(std::string("PROCEDURE main\n") + kFlowFields +
                 "IF i = 1\nSET n = 1\nPROCEDURE other\nSET n = 2\nEND-PROCEDURE\n");
  // The open IF is reported once, and the word PROCEDURE is still taken as the start of the next
  // unit.
  EXPECT_EQ(count("END-IF missing"), 1) << messages;
  ASSERT_NE(unit("other"), 0u);
  EXPECT_EQ(ops(detail("other")), (std::vector<int>{R::ASSIGN}));
}

TEST_F(IfTest, WrongClosingWordReportsTheMissingEndIf) {
  compile("IF i = 1\nSET n = 1\nEND-WHILE");
  EXPECT_EQ(count("END-IF missing"), 1) << messages;
}

TEST_F(IfTest, DebugHeadersSurroundTheConstruct) {
  compile("IF i = 1\nSET n = 1\nELSE\nSET n = 2\nEND-IF", true);
  ASSERT_TRUE(clean()) << messages;
  // DETAIL, IF, if, SET, assign, jump, ELSE, SET, assign, END-IF
  std::vector<int> want = {81, 81, R::IF, 81, R::ASSIGN, R::JUMP, 81, 81, R::ASSIGN, 81};
  EXPECT_EQ(ops(detail()), want);
  std::uint32_t end_header = last(detail());
  // A header points at a verb record whose first four bytes are the number find_verb gives, so
  // this tells the END-IF header from the other headers, which share opcode 81.
  std::uint32_t verb = get(end_header, L::stmt_header::verb);
  EXPECT_EQ(L::get_raw(kor::op_at(verb), L::Field{0, 4}), kor::find_verb("end_if"));
  // the jump of the first body passes over the ELSE part up to its last
  // operation; the END-IF header follows it
  EXPECT_EQ(get(find_op(detail(), R::JUMP), R::op_jump::target), find_op(detail(), R::ASSIGN, 1));
}

TEST_F(IfTest, StatementAfterAnIfWhoseBranchExitsIsReachable) {
  compile("IF i = 1\nEXIT\nEND-IF\nSET n = 1\nEXIT\nSET n = 2");
  // When i is not 1 the EXIT in the branch is skipped, so SET n = 1 can be reached. The second
  // EXIT is unconditional, so SET n = 2 is the one statement reported.
  EXPECT_EQ(count("No path to statement"), 1) << messages;
}

TEST_F(IfTest, ElseIfAfterElseIsNesting) {
  compile("IF i = 1\nSET n = 1\nELSE\nSET n = 2\nELSE-IF i = 3\nEND-IF");
  EXPECT_NE(messages.find("Incorrect nesting of conditional statements"), std::string::npos) << messages;
}

}  // namespace
}  // namespace kor_test
