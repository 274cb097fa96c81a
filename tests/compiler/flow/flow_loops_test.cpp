// WHILE, REPEAT and FOR: the loop operations, their bodies as chains of
// their own, the FOR start, condition and step, BREAK and CONTINUE, and
// the missing closing words.
#include "tests/compiler/flow/flow_fixture.h"

namespace kor_test {
namespace {

using LoopTest = FlowTest;

// IF does not nest a chain of its own: BREAK stands right after it in the loop body's chain.
// END-IF and END-WHILE leave no operation when no debug headers are asked for.
TEST_F(LoopTest, WhileKeepsConditionAndBodyAsChains) {
  compile("WHILE i < 10 DETAIL\nSET i += 1\nIF i = 5\nBREAK\nEND-IF\nCONTINUE\nEND-WHILE\nSET n = 1");
  ASSERT_TRUE(clean()) << messages;
  // The outer chain holds just the loop and the SET after END-WHILE, since everything inside the
  // loop is reached through the loop's operands.
  EXPECT_EQ(ops(detail()), (std::vector<int>{R::LOOP, R::ASSIGN}));
  std::uint32_t loop = find_op(detail(), R::LOOP);
  // Expressions are chained in postfix order: i, then 10, then the comparison.
  EXPECT_EQ(ops(get(loop, R::op_loop::condition)),
            (std::vector<int>{L::op::FIELD, L::op::LITERAL, L::op::COMPARE}));
  EXPECT_EQ(ops(get(loop, R::op_loop::body)),
            (std::vector<int>{R::ASSIGN, R::IF, R::BREAK, R::CONTINUE}));
  // Zero stands for no chain. WHILE has no step, in contrast to the FOR tests below.
  EXPECT_EQ(get(loop, R::op_loop::step), 0u);
}

// The misplaced BREAK still ends the path, so the SET behind it draws one "No path to statement"
// as a second message.
TEST_F(LoopTest, BreakOutsideALoopIsReportedAndStillEmitted) {
  compile("BREAK\nSET n = 1");
  EXPECT_NE(messages.find("Not in a looping section of code"), std::string::npos) << messages;
  EXPECT_EQ(count("No path to statement"), 1) << messages;
  EXPECT_EQ(ops(detail()), (std::vector<int>{R::BREAK, R::ASSIGN}));
}

// Were the depth not lowered at END-WHILE, the CONTINUE would pass as part of a loop and the count
// would be 0.
TEST_F(LoopTest, LoopDepthEndsWithTheLoop) {
  compile("WHILE i < 3\nSET i += 1\nEND-WHILE\nCONTINUE");
  EXPECT_EQ(count("Not in a looping section of code"), 1) << messages;
}

// The statements before UNTIL and those between UNTIL and END-REPEAT go to separate chains. One
// SET against two makes a swap of the chains visible.
TEST_F(LoopTest, RepeatKeepsBothBodies) {
  compile("REPEAT\nSET i += 1\nUNTIL i > 3 DETAIL\nSET n += 1\nSET n += 1\nEND-REPEAT");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t rep = find_op(detail(), R::REPEAT);
  // An offset of 0 means nothing was found, so the test stops here before reading operands through
  // it.
  ASSERT_NE(rep, 0u);
  EXPECT_EQ(ops(get(rep, R::op_repeat::body)), (std::vector<int>{R::ASSIGN}));
  EXPECT_EQ(ops(get(rep, R::op_repeat::after)), (std::vector<int>{R::ASSIGN, R::ASSIGN}));
  EXPECT_EQ(opcode(last(get(rep, R::op_repeat::condition))), L::op::COMPARE);
}

TEST_F(LoopTest, RepeatWithoutAfterBodyHasNone) {
  compile("REPEAT\nSET i += 1\nUNTIL i > 3\nEND-REPEAT");
  ASSERT_TRUE(clean()) << messages;
  EXPECT_EQ(get(find_op(detail(), R::REPEAT), R::op_repeat::after), 0u);
}

struct MissingCase {
  const char *body;
  const char *message;
  // How often "ERROR" may occur in the messages of the whole compile, the missing word's own
  // report included.
  int errors;
};

class MissingWordTest : public FlowTest, public ::testing::WithParamInterface<MissingCase> {};

// PROCEDURE other arrives while the construct in main is still open, and main has no END-PROCEDURE
// either. The start of the new unit therefore has to close both.
TEST_P(MissingWordTest, IsReportedOnceAndTheNextUnitCompiles) {
  compile_source(std::string("PROCEDURE main\n") + kFlowFields + GetParam().body +
                 "\nPROCEDURE other\nSET n = 2\nEND-PROCEDURE\n");
  EXPECT_EQ(count(GetParam().message), 1) << messages;
  EXPECT_EQ(count("ERROR"), GetParam().errors) << messages;
  // Just the one SET of other: nothing from the unclosed construct has leaked into its chain.
  EXPECT_EQ(ops(detail("other")), (std::vector<int>{R::ASSIGN}));
}

// REPEAT without UNTIL is the one row with two errors. Once UNTIL is present, as in the fourth
// row, only END-REPEAT is missed.
INSTANTIATE_TEST_SUITE_P(
    Constructs, MissingWordTest,
    ::testing::Values(MissingCase{"IF i = 1\nSET n = 1", "END-IF missing", 1},
                      MissingCase{"WHILE i < 3\nSET i += 1", "END-WHILE missing", 1},
                      MissingCase{"REPEAT\nSET i += 1", "UNTIL missing", 2},
                      MissingCase{"REPEAT\nSET i += 1\nUNTIL i > 2\nSET n = 1", "END-REPEAT missing", 1},
                      MissingCase{"FOR i = 1 TO 3\nSET n += 1", "END-FOR missing", 1},
                      MissingCase{"SWITCH i\nCASE 1\nSET n = 1", "END-SWITCH missing", 1}));

// Each plain END closes the construct opened last. In the expected chain the first ASSIGN is the
// start of the FOR, not a SET, and the lone empty CASE is followed by no JUMP.
TEST_F(LoopTest, EndAloneClosesEveryConstruct) {
  compile("WHILE i < 3\nSET i += 1\nEND\nREPEAT\nSET i += 1\nUNTIL i > 9\nEND\n"
          "FOR i = 1 TO 2\nEND\nSWITCH i\nCASE 1\nEND\nSET n = 1");
  EXPECT_TRUE(clean()) << messages;
  EXPECT_EQ(ops(detail()),
            (std::vector<int>{R::LOOP, R::REPEAT, R::ASSIGN, R::LOOP, R::SWITCH, R::CASE, R::ASSIGN}));
}

// FOR has no operation of its own: it becomes an assignment in the outer chain followed by the
// same LOOP that WHILE uses. The start must come before the loop, or it would be repeated on each
// pass.
TEST_F(LoopTest, ForCompilesStartConditionAndStep) {
  compile("FOR i = 1 TO n + 1\nSET tot += i\nEND-FOR");
  ASSERT_TRUE(clean()) << messages;
  EXPECT_EQ(ops(detail()), (std::vector<int>{R::ASSIGN, R::LOOP}));
  std::uint32_t start = find_op(detail(), R::ASSIGN);
  std::uint32_t loop = find_op(detail(), R::LOOP);
  std::uint32_t i = field_desc("i");
  EXPECT_EQ(get(start, R::op_assign::field), i);
  EXPECT_EQ(ops(get(start, R::op_assign::value)), (std::vector<int>{L::op::LITERAL}));
  // The limit is not stored beforehand; its expression n + 1 is part of the condition, giving i,
  // n, 1, ADD, COMPARE for i <= n + 1.
  std::uint32_t cond = get(loop, R::op_loop::condition);
  EXPECT_EQ(ops(cond), (std::vector<int>{L::op::FIELD, L::op::FIELD, L::op::LITERAL, L::op::ADD,
                                         L::op::COMPARE}));
  // A chain's offset is that of its first operation, so this reads the field operand of the
  // leading FIELD.
  EXPECT_EQ(get(cond, R::op_field_ref::field), i);
  EXPECT_EQ(get(last(cond), L::op_compare::code), L::op_compare::LE);
  // the body, then the step assignment i = i + (1)
  std::uint32_t body = get(loop, R::op_loop::body);
  // One ASSIGN, the SET tot, shows that the step was not appended to the body.
  EXPECT_EQ(ops(body), (std::vector<int>{R::ASSIGN}));
  std::uint32_t step = get(loop, R::op_loop::step);
  ASSERT_EQ(ops(step), (std::vector<int>{R::ASSIGN}));
  EXPECT_EQ(get(step, R::op_assign::field), i);
  std::uint32_t value = get(step, R::op_assign::value);
  EXPECT_EQ(ops(value), (std::vector<int>{L::op::FIELD, L::op::LITERAL, L::op::ADD}));
  std::uint32_t one = find_op(value, L::op::LITERAL);
  EXPECT_EQ(get(one, L::op_literal::type), 0x2020u);
  // The literal's value operand is itself an offset, so the number is read from the two bytes it
  // points to. It is 1 because the FOR names no STEP.
  EXPECT_EQ(L::get_raw(kor::op_at(get(one, L::op_literal::value)), L::Field{0, 2}), 1u);
}

// With i = 10 and n = 2 the step must give 10 - 3 = 7. Chained as i, n, SUB, 1, ADD it would give
// 9 instead, so the order of the operations matters here and not just their number.
TEST_F(LoopTest, ForDownToComparesGreaterOrEqualAndSubtractsTheStep) {
  compile("FOR i = 10 DOWN TO 1 STEP n + 1\nSET tot += i\nEND-FOR");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t loop = find_op(detail(), R::LOOP);
  EXPECT_EQ(get(last(get(loop, R::op_loop::condition)), L::op_compare::code), L::op_compare::GE);
  std::uint32_t value = get(get(loop, R::op_loop::step), R::op_assign::value);
  // i - (n + 1): the parentheses keep the step whole
  EXPECT_EQ(ops(value),
            (std::vector<int>{L::op::FIELD, L::op::FIELD, L::op::LITERAL, L::op::ADD, L::op::SUB}));
}

// The start, the condition and the step all refer to one subscript chain, which is why offsets are
// compared and not contents.
TEST_F(LoopTest, ForOverAnArrayElementUsesTheSameSubscript) {
  compile("FOR arr[2] = 1 TO 4\nEND-FOR");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t start = find_op(detail(), R::ASSIGN);
  std::uint32_t loop = find_op(detail(), R::LOOP);
  std::uint32_t sub = get(start, R::op_assign::subscript);
  // Without this check the two comparisons below would also hold if all three subscripts were 0.
  EXPECT_NE(sub, 0u);
  EXPECT_EQ(get(get(loop, R::op_loop::condition), R::op_field_ref::subscript), sub);
  EXPECT_EQ(get(get(loop, R::op_loop::step), R::op_assign::subscript), sub);
}

// CONTINUE has to skip the rest of the body but not the step. A step placed in the body would show
// up as a second ASSIGN at the end of that chain.
TEST_F(LoopTest, ContinueInAForBodyLeavesTheStepOnItsOwnChain) {
  compile("FOR i = 1 TO 3\nIF i = 2\nCONTINUE\nEND-IF\nSET n += 1\nEND-FOR");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t loop = find_op(detail(), R::LOOP);
  EXPECT_EQ(ops(get(loop, R::op_loop::body)), (std::vector<int>{R::IF, R::CONTINUE, R::ASSIGN}));
  EXPECT_NE(get(loop, R::op_loop::step), 0u);
}

// In debug mode the one FOR line is presented as two statements, a SET for the start and a WHILE
// for the loop, each with its own header (operation 81).
TEST_F(LoopTest, ForInDebugModeHasSetAndWhileHeaders) {
  compile("FOR i = 1 TO 3\nEND-FOR", true);
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t chain = detail();
  // DETAIL, SET, start assignment, WHILE, loop, END-FOR
  EXPECT_EQ(ops(chain), (std::vector<int>{81, 81, R::ASSIGN, 81, R::LOOP, 81}));
  // The header's verb operand is an offset to a four-byte value, and that value is what find_verb
  // returns for the same word.
  auto verb_of = [&](std::uint32_t header) {
    return L::get_raw(kor::op_at(get(header, L::stmt_header::verb)), L::Field{0, 4});
  };
  EXPECT_EQ(verb_of(offsets(chain)[1]), kor::find_verb("set"));
  EXPECT_EQ(verb_of(offsets(chain)[3]), kor::find_verb("while"));
  EXPECT_EQ(verb_of(offsets(chain)[5]), kor::find_verb("end_for"));
  std::uint32_t step = get(find_op(chain, R::LOOP), R::op_loop::step);
  // The step carries a header of its own, inside its own chain.
  EXPECT_EQ(ops(step), (std::vector<int>{81, R::ASSIGN}));
}

struct BadFor {
  const char *body;
  const char *message;
};

class BadForTest : public FlowTest, public ::testing::WithParamInterface<BadFor> {};

// The message only has to occur; others may stand beside it. None of these inputs may stop the
// compile as a fatal error would.
TEST_P(BadForTest, GivesItsDiagnostic) {
  compile(GetParam().body);
  EXPECT_NE(messages.find(GetParam().message), std::string::npos) << messages;
  EXPECT_FALSE(aborted);
}

// The first row lacks the word TO, the second the whole limit. The last two show that the limit
// and the step are each checked against the numeric loop field.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadForTest,
    ::testing::Values(BadFor{"FOR i = 1 10\nEND-FOR", "Syntax error"},
                      BadFor{"FOR i = 1\nSET n = 1\nEND-FOR", "Syntax error"},
                      BadFor{"FOR arr = 1 TO 5\nEND-FOR", "Field requires a subscript"},
                      BadFor{"FOR PAGE-NUMBER = 1 TO 5\nEND-FOR", "Field name expected"},
                      BadFor{"FOR i = 1 TO s\nEND-FOR", "Mixed numeric and alpha operands"},
                      BadFor{"FOR i = 1 TO 5 STEP s\nEND-FOR", "Mixed numeric and alpha operands"}));

// Unlike a BREAK outside a loop, which is reported and emitted, a stray UNTIL or CASE leaves no
// operation behind. The SET after them still compiles.
TEST_F(LoopTest, UntilAndCaseOutsideTheirConstruct) {
  compile("UNTIL i > 1\nCASE 1\nSET n = 1");
  EXPECT_NE(messages.find("REPEAT statement is not active"), std::string::npos) << messages;
  EXPECT_NE(messages.find("SWITCH statement is not active"), std::string::npos) << messages;
  EXPECT_EQ(ops(detail()), (std::vector<int>{R::ASSIGN}));
}

// 200 nested levels end the file with fatal error 28; no construct stays
// open for the next program compiled.
TEST_F(LoopTest, TooDeepNestingIsFatalAndTheNextProgramCompiles) {
  std::string body;
  for (int k = 0; k < 200; ++k) body += "WHILE i < 1\n";
  compile(body);
  EXPECT_TRUE(aborted);
  EXPECT_NE(messages.find("Too many nested procedures"), std::string::npos);
  // The stray CONTINUE is the probe: if any of the 200 loops were still counted as open, it would
  // be accepted without a message.
  compile("WHILE i < 3\nSET i += 1\nEND-WHILE\nCONTINUE");
  EXPECT_FALSE(aborted);
  EXPECT_EQ(count("Not in a looping section of code"), 1) << messages;
  EXPECT_EQ(ops(detail()), (std::vector<int>{R::LOOP, R::CONTINUE}));
}

// Conditional constructs open no emission level of their own, but they
// nest no deeper either.
TEST_F(LoopTest, TooDeeplyNestedIfsAreFatalToo) {
  std::string body;
  for (int k = 0; k < 5000; ++k) body += "IF i = 1\n";
  compile(body);
  EXPECT_TRUE(aborted);
  // Exactly one report, however many IF lines remain. The printed messages are cut to 2000
  // characters to keep a failure readable.
  EXPECT_EQ(count("Too many nested procedures"), 1) << messages.substr(0, 2000);
  std::string ok;
  // 150 levels are within the limit and must compile without a message, even straight after the
  // aborted compile.
  for (int k = 0; k < 150; ++k) ok += "IF i = 1\n";
  for (int k = 0; k < 150; ++k) ok += "END-IF\n";
  compile(ok);
  EXPECT_TRUE(clean()) << messages.substr(0, 2000);
}

}  // namespace
}  // namespace kor_test
