// The dispatcher: its table against the one function table, unknown
// codes and broken argument counts in hand-built operation tables, and
// the temporary string area under texts that are still in use.
#include <set>

#include "runtime/optab/functions.h"
#include "tests/runtime/interp/builtins/builtin_fixture.h"

namespace builtin_test {

namespace {

// Checks the dispatcher's handler table, its refusals and the temporary string area. The table
// test compares handler rows with runtime rows in both directions. Bad codes and counts go through
// run_call, which builds a whole SET statement, so they reach the dispatcher as a program's calls
// do. The TmpArea tests push entries and call dispatch_builtin directly. run_call relies on the
// builder b and the field r from SetUp, so a test that replaces b must add r again first.
class Dispatch : public BuiltinTest {
 protected:
  // SET r = <code>(args) as the compiler lays it out: each argument an
  // operation 12 over its own chain, then operation 13.
  Ended run_call(int code, int argc, const std::vector<double>& args) {
    Chain value;
    for (double a : args) {
      Chain arg;
      b.add_number(arg, a);
      uint32_t op = b.add_op(value, rc::ARG);
      b.set(op, ot::op_arg::chain, arg.first);
    }
    uint32_t op = b.add_op(value, rc::CALL_BUILTIN);
    b.set(op, ot::op_call::code, static_cast<uint32_t>(code));
    // The claimed count is written apart from args.size(), so a test can claim more arguments than
    // the chain pushes.
    b.set(op, ot::op_call::argc, static_cast<uint32_t>(argc));
    Chain main;
    b.add_assign(main, r, value.first);
    load_program();
    // Entries left from an earlier run could otherwise satisfy a count that is too high.
    kor::stack_clear();
    return execute(main.first);
  }
  void SetUp() override {
    BuiltinTest::SetUp();
    r = b.add_field("r", exec_test::kNum, 'N');
  }
  uint32_t r = 0;
};

TEST_F(Dispatch, EveryRuntimeRowHasOneHandlerAndEveryHandlerARow) {
  // A multiset keeps duplicates: a code with two handler rows counts 2 and fails against the
  // expected 1 below.
  std::multiset<int> handled;
  for (const kor::BuiltinHandlerRow& h : kor::builtin_handler_rows()) {
    EXPECT_TRUE(kor::builtin_runtime_has(h.code)) << "handler without a runtime row: " << h.code;
    EXPECT_NE(h.handler, nullptr) << h.code;
    handled.insert(h.code);
  }
  for (int code = 0; code <= 203; ++code) {
    bool runtime = kor::builtin_runtime_has(code);
    EXPECT_EQ(handled.count(code), runtime ? 1u : 0u) << "code " << code;
    EXPECT_EQ(kor::builtin_handler_of(code) != nullptr, runtime) << "code " << code;
  }
}

TEST_F(Dispatch, UnknownCodesEndTheRunShowingTheCode) {
  for (int code : {0, 8, 11, 12, 14, 52, 55, 70, 88, 118, 122, 203, 65535}) {
    // A new builder starts an empty table for this code, and r must then be taken from it, since
    // the old offset belongs to the old table.
    b = kor_test::OptabBuilder();
    r = b.add_field("r", exec_test::kNum, 'N');
    Ended e = run_call(code, 0, {});
    EXPECT_TRUE(e.ended) << code;
    // The low byte is what a process exit status keeps: an ending code of -1 gives 255.
    EXPECT_EQ(e.code & 0xFF, 255) << code;
    EXPECT_NE(last_shown().find("Function unknown - code = " + std::to_string(code)),
              std::string::npos)
        << code << ": " << last_shown();
  }
}

TEST_F(Dispatch, ACountOutsideTheRowOrAboveTheStackEndsBeforeReadingIt) {
  Ended e = run_call(2, 3, {1, 2, 3});  // abs with 3 arguments
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(last_shown(), "Internal error in operations table - aborting");
  // r still holds 0, so the SET did not store a result.
  EXPECT_EQ(number(r), 0);

  b = kor_test::OptabBuilder();
  r = b.add_field("r", exec_test::kNum, 'N');
  Ended above = run_call(13, 5, {1, 2});  // concat of 5 with 2 pushed
  EXPECT_TRUE(above.ended);
  EXPECT_EQ(last_shown(), "Internal error in operations table - aborting");

  // Makes the same claim without an operation table around it: 5 arguments named, 2 pushed.
  Result deep = call_n(13, {"a", "b"}, 5);
  EXPECT_TRUE(deep.ended);
  EXPECT_EQ(last_shown(), "Internal error in operations table - aborting");
  Result none = call_n(87, {}, 0);  // sub_string without arguments
  EXPECT_TRUE(none.ended);
}

TEST_F(Dispatch, AnOleCodeWithTwoArgumentsLeavesOneEntryZero) {
  Ended e = run_call(170, 2, {4, 5});
  EXPECT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(number(r), 0);
  Result two = call(174, {4, 5});
  // Both arguments are dropped and a single zero takes their place, so the depth is 1 and not 2 or
  // 3.
  EXPECT_EQ(two.depth, 1);
  EXPECT_EQ(two.item.num, 0);
}

TEST_F(Dispatch, ResultsLandInTheFirstArgumentsEntryBelowTheRest) {
  kor::stack_clear();
  push_all({7, 12, 10});  // 7 stays; a_and(12, 10) above it
  // Binary 1100 and 1010 give 1000, so 8 replaces the 12 in items[1], the 10 is dropped and the 7
  // below is untouched.
  Ended e = run([] { kor::dispatch_builtin(1, 2); });
  ASSERT_FALSE(e.ended);
  ASSERT_EQ(kor::stack_depth(), 2);
  EXPECT_EQ(kor::eval_stack().items[0].num, 7);
  EXPECT_EQ(kor::eval_stack().items[1].num, 8);
  Ended full = run([] {
    // A function without arguments adds one entry per call, so 300 calls climb until the stack's
    // limit ends the run.
    for (int i = 0; i < 300; ++i) kor::dispatch_builtin(94, 0);  // today, pushed each time
  });
  EXPECT_TRUE(full.ended);
  EXPECT_EQ(last_shown(), "Internal operations stack overflow - aborting");
}

class TmpArea : public BuiltinTest {};

TEST_F(TmpArea, AWrapNeverOverwritesATextStillOnTheStack) {
  // Two texts of 5000 exceed 8000 together. If the second were written over the start of the
  // first, the joined text would begin with B instead of A.
  const std::string a(5000, 'a'), b5(5000, 'b');
  kor::stack_clear();
  push_all({a});
  kor::dispatch_builtin(97, 1);  // upper_case: 5000 bytes of the area
  push_all({b5});
  kor::dispatch_builtin(97, 1);  // a further 5000 while the first is alive
  kor::dispatch_builtin(13, 2);  // concat: 8000
  ASSERT_EQ(kor::stack_depth(), 1);
  // The length comes from the type word, so the comparison does not depend on a closing NUL.
  std::string joined(reinterpret_cast<const char *>(kor::stack_top_item().text),
                     kor::tw_alpha_len(kor::stack_top_item().type));
  EXPECT_EQ(joined, std::string(5000, 'A') + std::string(3000, 'B'));
}

TEST_F(TmpArea, ALongLoopStopsMakingAreasOnceWarm) {
  const std::string a(3000, 'x');
  for (int round = 0; round < 3; ++round) {
    kor::stack_clear();
    push_all({a, a});
    kor::dispatch_builtin(97, 1);
    kor::dispatch_builtin(13, 2);
  }
  // Taken after three rounds, when the areas this pattern needs should exist.
  int warm = kor::tmp_area_count();
  for (int round = 0; round < 1000; ++round) {
    // Clearing the stack drops the references to the last round's texts, so their space can be
    // used again. The round then makes texts of 3000, 6000 and 6000 bytes.
    kor::stack_clear();
    push_all({a, a});
    kor::dispatch_builtin(97, 1);
    kor::dispatch_builtin(13, 2);
    kor::dispatch_builtin(97, 1);
  }
  EXPECT_EQ(kor::tmp_area_count(), warm);
  EXPECT_LE(warm, 3);
}

TEST_F(TmpArea, ResetStartsAgainAtTheBeginning) {
  unsigned char *first = kor::tmp_str_alloc(10);
  // Moves the position on, so that the reset has something to undo.
  kor::tmp_str_alloc(10);
  kor::tmp_str_reset();
  EXPECT_EQ(kor::tmp_str_alloc(10), first);
  // One byte more than the 8000 at which concat cuts its result; such a request ends the run.
  Ended e = run([] { kor::tmp_str_alloc(8001); });
  EXPECT_TRUE(e.ended);
}

}  // namespace

}  // namespace builtin_test
