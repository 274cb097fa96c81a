// The executor over hand-built chains, laid out as the compiler lays them
// out: arithmetic, comparisons with AND/OR chains and their short cuts,
// IF/ELSE, WHILE, FOR, REPEAT with BREAK and CONTINUE, SWITCH, EXIT, the
// assignments (the byte copy, every element), the conditional expression,
// and broken chains.
#include <functional>

#include "exec_fixture.h"

namespace exec_test {

namespace {

// A condition built as the emitter builds it: comparisons and logical
// operations in postfix order, each AND/OR taking the two most recent
// pending operations as its operands (their consumer link pointing at it,
// bit 0x0002 set in them when it is an OR).
struct Cond {
  kor_test::OptabBuilder& b;
  Chain c;
  // Offsets of operations whose result nobody has taken yet, the latest at the back. A finished
  // condition leaves exactly one here.
  std::vector<uint32_t> pending;

  void compare_numbers(double l, double r, uint16_t code) {
    b.add_number(c, l);
    b.add_number(c, r);
    add_compare(code);
  }
  void add_compare(uint16_t code) {
    uint32_t op = b.add_op(c, rc::COMPARE);
    b.set(op, rc::op_flags, code);
    pending.push_back(op);
  }
  // Needs at least two pending operations. For T AND F the two comparisons are popped, both get
  // the AND as consumer, and the AND becomes pending itself, so a later logic call can nest it.
  // The order of popping does not matter, as both operands are treated alike.
  void logic(int opcode) {
    uint32_t op = b.add_op(c, opcode);
    for (int i = 0; i < 2; ++i) {
      uint32_t o = pending.back();
      pending.pop_back();
      b.set(o, ot::op_compare::consumer, op);
      // The flags already hold the comparison code, so the bit is added to them. An operand of an
      // AND is left without it.
      if (opcode == rc::OR) b.set(o, rc::op_flags, b.get(o, rc::op_flags) | ot::op_compare::or_consumer);
    }
    pending.push_back(op);
  }
};

class Execute : public ExecTest {
 protected:
  // The fields are added to the builder here but have no place in the frame until the test calls
  // load, so number and set_number work only after that.
  void SetUp() override {
    ExecTest::SetUp();
    r = b.add_field("r", kNum, 'N');
    i = b.add_field("i", kNum, 'N');
    n = b.add_field("n", kNum, 'N');
  }
  // SET field = literal.
  uint32_t set_to(Chain& chain, uint32_t field, double v) {
    // The value is a chain of its own. Only the assignment joins the caller's chain, and its
    // offset is returned.
    Chain value;
    b.add_number(value, v);
    return b.add_assign(chain, field, value.first);
  }
  // SET field = field + step.
  uint32_t add_to(Chain& chain, uint32_t field, double step) {
    Chain value;
    b.add_field_push(value, field);
    b.add_number(value, step);
    b.add_op(value, rc::ADD);
    return b.add_assign(chain, field, value.first);
  }
  // field < limit (or another comparison code) as a condition chain.
  uint32_t field_compare(uint32_t field, double limit, uint16_t code) {
    Chain c;
    b.add_field_push(c, field);
    b.add_number(c, limit);
    b.set(b.add_op(c, rc::COMPARE), rc::op_flags, code);
    return c.first;
  }

  uint32_t r = 0, i = 0, n = 0;
};

// Offset 0 means no chain. No table is loaded here, so the call has to return before it looks at
// one.
TEST_F(Execute, EmptyChainReturnsZeroAtOnce) { EXPECT_EQ(kor::execute(0), 0); }

// The operand a is pushed first and b second, so SUB, DIV and REM work as a op b.
struct Arith {
  int opcode;
  double a, b;
  double expected;
};

TEST_F(Execute, ArithmeticOperators) {
  // The remainder takes the sign of its left operand: 7 and -3 give 1, -7 and 3 give -1. Division
  // by zero leaves the left operand, so 5 / 0 is 5. The sum of 0.1 and 0.2 is read back from a
  // field with two decimals as 0.3.
  const Arith cases[] = {{rc::ADD, 7, 3, 10},  {rc::SUB, 7, 3, 4},   {rc::MUL, 7, 3, 21},
                         {rc::DIV, 7, 2, 3.5}, {rc::REM, 7, -3, 1},  {rc::REM, -7, 3, -1},
                         {rc::DIV, 5, 0, 5},   {rc::ADD, 0.1, 0.2, 0.3}};
  std::vector<uint32_t> chains, fields;
  for (const Arith& c : cases) {
    Chain main, value;
    b.add_number(value, c.a);
    b.add_number(value, c.b);
    b.add_op(value, c.opcode);
    // Each case has its own result field, so one table serves them all and no case can pass on the
    // result of another.
    uint32_t f = b.add_field("f" + std::to_string(fields.size()), kNum, 'N');
    b.add_assign(main, f, value.first);
    chains.push_back(main.first);
    fields.push_back(f);
  }
  Chain neg, value;
  b.add_number(value, 4.5);
  b.add_op(value, rc::NEG);
  b.add_assign(neg, r, value.first);
  load();
  for (size_t k = 0; k < chains.size(); ++k) {
    EXPECT_FALSE(execute(chains[k]).ended);
    EXPECT_NEAR(number(fields[k]), cases[k].expected, 1e-9) << "case " << k;
    // The assignment must have taken the one value the operator left; a leftover would shift the
    // operands of later chains.
    EXPECT_EQ(kor::stack_depth(), 0);
  }
  EXPECT_FALSE(execute(neg.first).ended);
  EXPECT_DOUBLE_EQ(number(r), -4.5);
}

TEST_F(Execute, ComparisonChainsWithAndOrGiveTheirTruth) {
  namespace C = ot::op_compare;
  struct Case {
    const char *what;
    // A function instead of a finished chain, because the operations can only be added once the
    // condition is bound to the test's builder.
    std::function<void(Cond&)> build;
    bool expected;
  };
  // The list goes from single comparisons to nested groups. The fourth entry shows that equality
  // is not exact: a difference of 0.00000001 still counts as equal.
  const Case cases[] = {
      {"1 = 1", [](Cond& c) { c.compare_numbers(1, 1, C::EQ); }, true},
      {"1 <> 1", [](Cond& c) { c.compare_numbers(1, 1, C::NE); }, false},
      {"2 >= 3", [](Cond& c) { c.compare_numbers(2, 3, C::GE); }, false},
      {"1.00000001 = 1", [](Cond& c) { c.compare_numbers(1.00000001, 1, C::EQ); }, true},
      {"T AND T",
       [](Cond& c) { c.compare_numbers(1, 1, C::EQ); c.compare_numbers(2, 3, C::LT); c.logic(rc::AND); }, true},
      {"T AND F",
       [](Cond& c) { c.compare_numbers(1, 1, C::EQ); c.compare_numbers(2, 3, C::GT); c.logic(rc::AND); }, false},
      {"F AND T",
       [](Cond& c) { c.compare_numbers(1, 2, C::EQ); c.compare_numbers(2, 3, C::LT); c.logic(rc::AND); }, false},
      {"F OR T",
       [](Cond& c) { c.compare_numbers(1, 2, C::EQ); c.compare_numbers(2, 3, C::LT); c.logic(rc::OR); }, true},
      {"F OR F",
       [](Cond& c) { c.compare_numbers(1, 2, C::EQ); c.compare_numbers(2, 3, C::GT); c.logic(rc::OR); }, false},
      {"T OR F",
       [](Cond& c) { c.compare_numbers(1, 1, C::EQ); c.compare_numbers(2, 3, C::GT); c.logic(rc::OR); }, true},
      {"(T AND T) OR F",
       [](Cond& c) {
         c.compare_numbers(1, 1, C::EQ); c.compare_numbers(1, 1, C::EQ); c.logic(rc::AND);
         c.compare_numbers(1, 2, C::EQ); c.logic(rc::OR);
       }, true},
      {"(T AND F) OR T",
       [](Cond& c) {
         // The false second comparison settles the AND but not the whole condition: the OR still
         // needs 3 = 3 to be evaluated. A short cut that left the chain at the first false would
         // give 0 here.
         c.compare_numbers(1, 1, C::EQ); c.compare_numbers(1, 2, C::EQ); c.logic(rc::AND);
         c.compare_numbers(3, 3, C::EQ); c.logic(rc::OR);
       }, true},
      {"(F OR F) AND T",
       [](Cond& c) {
         // Both comparisons carry the OR bit, while the OR itself does not, since its own consumer
         // is the AND. Its false result therefore decides the condition.
         c.compare_numbers(1, 2, C::EQ); c.compare_numbers(1, 2, C::EQ); c.logic(rc::OR);
         c.compare_numbers(3, 3, C::EQ); c.logic(rc::AND);
       }, false},
      {"(F OR T) AND (T AND T)",
       [](Cond& c) {
         // After the OR and the inner AND, two logical operations are pending, and the last AND
         // takes those instead of comparisons. Consumer links must work between logical operations
         // too.
         c.compare_numbers(1, 2, C::EQ); c.compare_numbers(2, 2, C::EQ); c.logic(rc::OR);
         c.compare_numbers(3, 3, C::EQ); c.compare_numbers(4, 4, C::EQ); c.logic(rc::AND);
         c.logic(rc::AND);
       }, true},
  };
  std::vector<uint32_t> chains;
  for (const Case& c : cases) {
    Cond cond{b, {}, {}};
    c.build(cond);
    Chain main;
    // The condition serves as an ordinary value here, so its truth arrives in r as the number 1 or
    // 0.
    b.add_assign(main, r, cond.c.first);
    chains.push_back(main.first);
  }
  load();
  for (size_t k = 0; k < chains.size(); ++k) {
    // Neither truth value is 7, so a chain that failed to assign anything would be noticed.
    set_number(r, 7);
    EXPECT_FALSE(execute(chains[k]).ended) << cases[k].what;
    EXPECT_EQ(number(r), cases[k].expected ? 1 : 0) << cases[k].what;
  }
}

TEST_F(Execute, DecidedChainsDoNotEvaluateTheirRest) {
  // The second comparison reads element 5 of a one-element field: were it
  // evaluated, the run would end with a subscripting error.
  namespace C = ot::op_compare;
  uint32_t one = b.add_field("one", kNum, 'N');
  // Appends the comparison one[5] = 1 to the given condition. The subscript is a chain of its own,
  // hung on the field push.
  auto bad_compare = [&](Cond& c) {
    Chain sub;
    b.add_number(sub, 5);
    b.add_field_push(c.c, one, sub.first);
    b.add_number(c.c, 1);
    c.add_compare(C::EQ);
  };
  Cond false_and{b, {}, {}};
  false_and.compare_numbers(1, 2, C::EQ);
  bad_compare(false_and);
  false_and.logic(rc::AND);
  Cond true_or{b, {}, {}};
  true_or.compare_numbers(1, 1, C::EQ);
  bad_compare(true_or);
  true_or.logic(rc::OR);
  // The counterpart of the two above: 1 = 1 does not decide an AND, so the bad comparison is
  // reached. Without it the test could not show that evaluating the comparison really ends the
  // run.
  Cond evaluated{b, {}, {}};
  evaluated.compare_numbers(1, 1, C::EQ);
  bad_compare(evaluated);
  evaluated.logic(rc::AND);
  Chain a, o, e;
  // The three results go to different fields, so each check sees only its own chain.
  b.add_assign(a, r, false_and.c.first);
  b.add_assign(o, n, true_or.c.first);
  b.add_assign(e, i, evaluated.c.first);
  load();
  EXPECT_FALSE(execute(a.first).ended);
  EXPECT_EQ(number(r), 0);
  EXPECT_FALSE(execute(o.first).ended);
  EXPECT_EQ(number(n), 1);
  Ended end = execute(e.first);
  EXPECT_TRUE(end.ended);
  EXPECT_EQ(end.code, -1);
  EXPECT_NE(last_shown().find("***  SUBSCRIPTING ERROR  ***"), std::string::npos);
  EXPECT_NE(last_shown().find("FIELD: one"), std::string::npos);
  EXPECT_NE(last_shown().find("SUBSCRIPTED VALUE: 5"), std::string::npos);
}

TEST_F(Execute, IfElseTakesOneBranch) {
  // IF i < 5  r = 1  ELSE  r = 2  END-IF, then n = 3 after the construct.
  Chain main;
  uint32_t iff = b.add_op(main, rc::IF);
  b.set(iff, rc::op_if::condition, field_compare(i, 5, ot::op_compare::LT));
  set_to(main, r, 1);
  uint32_t jump = b.add_op(main, rc::JUMP);
  // The target names the last operation to skip, and the run goes on behind it. With i = 9 the IF
  // goes to the jump without performing it and continues at r = 2.
  b.set(iff, rc::op_if::if_false, jump);
  set_to(main, r, 2);
  // Set only after the ELSE body is added, because main.last must be its last operation. With i =
  // 1 the run sets r = 1, jumps, and goes on behind r = 2 at n = 3.
  b.set(jump, rc::op_jump::target, main.last);
  set_to(main, n, 3);
  // An IF with an empty body targets itself.
  Chain empty;
  uint32_t iff2 = b.add_op(empty, rc::IF);
  b.set(iff2, rc::op_if::condition, field_compare(i, 5, ot::op_compare::GT));
  b.set(iff2, rc::op_if::if_false, iff2);
  set_to(empty, n, 4);
  load();
  // 1 and 9 lie on either side of both conditions, so each IF is seen true once and false once.
  // The empty one must reach n = 4 either way.
  for (double v : {1.0, 9.0}) {
    set_number(i, v);
    set_number(r, 0);
    set_number(n, 0);
    EXPECT_FALSE(execute(main.first).ended);
    EXPECT_EQ(number(r), v < 5 ? 1 : 2);
    EXPECT_EQ(number(n), 3);
    EXPECT_FALSE(execute(empty.first).ended);
    EXPECT_EQ(number(n), 4);
  }
}

TEST_F(Execute, WhileCountsAndBreaksOutAtItsBreak) {
  // WHILE i < 10: i = i + 1; IF i = 4 BREAK; n = n + 1.  Then r = 99.
  Chain main, body;
  // Condition and body are chains of their own, reached only through the loop record. In main the
  // loop is a single operation followed by r = 99.
  uint32_t loop = b.add_op(main, rc::LOOP);
  b.set(loop, rc::op_loop::condition, field_compare(i, 10, ot::op_compare::LT));
  add_to(body, i, 1);
  if_block(body, field_compare(i, 4, ot::op_compare::EQ), [&](Chain& c) { b.add_op(c, rc::BREAK); });
  add_to(body, n, 1);
  b.set(loop, rc::op_loop::body, body.first);
  set_to(main, r, 99);
  load();
  EXPECT_FALSE(execute(main.first).ended);
  // The rounds with i = 1, 2 and 3 each add to n. In the fourth i becomes 4 and the BREAK leaves
  // before n is touched, so n stays 3 and the limit of 10 is not reached.
  EXPECT_EQ(number(i), 4);
  EXPECT_EQ(number(n), 3);
  EXPECT_EQ(number(r), 99);
  EXPECT_EQ(kor::stack_depth(), 0);
}

TEST_F(Execute, ForRunsItsStepAlsoAfterContinue) {
  // FOR i = 1 TO 5: IF i = 2 CONTINUE; n = n + 1.  The step i = i + 1.
  Chain main, body, step;
  // The start value is a plain assignment ahead of the loop record; only condition, body and step
  // belong to the loop.
  set_to(main, i, 1);
  uint32_t loop = b.add_op(main, rc::LOOP);
  b.set(loop, rc::op_loop::condition, field_compare(i, 5, ot::op_compare::LE));
  if_block(body, field_compare(i, 2, ot::op_compare::EQ), [&](Chain& c) { b.add_op(c, rc::CONTINUE); });
  add_to(body, n, 1);
  add_to(step, i, 1);
  b.set(loop, rc::op_loop::body, body.first);
  // The step hangs on the record and not on the end of the body, so CONTINUE cannot skip it.
  // Otherwise i would stay at 2 and the loop would not end. As it is, rounds 1, 3, 4 and 5 count,
  // n is 4, and i leaves at 6.
  b.set(loop, rc::op_loop::step, step.first);
  load();
  EXPECT_FALSE(execute(main.first).ended);
  EXPECT_EQ(number(i), 6);
  EXPECT_EQ(number(n), 4);
}

TEST_F(Execute, RepeatUntilRunsTheAfterBlockWhileTheConditionIsFalse) {
  // REPEAT i = i + 1 UNTIL i >= 3 (after UNTIL: n = n + 1) END-REPEAT
  Chain main, body, after;
  uint32_t loop = b.add_op(main, rc::REPEAT);
  add_to(body, i, 1);
  add_to(after, n, 1);
  b.set(loop, rc::op_repeat::body, body.first);
  b.set(loop, rc::op_repeat::condition, field_compare(i, 3, ot::op_compare::GE));
  // This block runs between a false condition and the next round. i = 1 and i = 2 are false, so n
  // becomes 2; at i = 3 the condition is true and the loop ends without it.
  b.set(loop, rc::op_repeat::after, after.first);
  // REPEAT with a BREAK in its first body and a CONTINUE in the second.
  Chain main2, body2, after2;
  uint32_t loop2 = b.add_op(main2, rc::REPEAT);
  add_to(body2, r, 1);
  if_block(body2, field_compare(r, 5, ot::op_compare::EQ), [&](Chain& c) { b.add_op(c, rc::BREAK); });
  b.add_op(after2, rc::CONTINUE);
  add_to(after2, n, 100);  // never reached
  b.set(loop2, rc::op_repeat::body, body2.first);
  // Out of reach on purpose: r grows to 5, where the BREAK ends the loop, so the condition stays
  // false and the CONTINUE in the second block is performed in each earlier round.
  b.set(loop2, rc::op_repeat::condition, field_compare(r, 100, ot::op_compare::GT));
  b.set(loop2, rc::op_repeat::after, after2.first);
  load();
  EXPECT_FALSE(execute(main.first).ended);
  EXPECT_EQ(number(i), 3);
  EXPECT_EQ(number(n), 2);
  EXPECT_FALSE(execute(main2.first).ended);
  EXPECT_EQ(number(r), 5);
  // Still the 2 from the first loop, which shows that the addition of 100 behind the CONTINUE was
  // not performed.
  EXPECT_EQ(number(n), 2);
}

TEST_F(Execute, FieldEntryInsideALoopBodyIsHandedBack) {
  // A statement services double hands the body's result back as it is.
  struct Blocks : kor::BlockRunner {
    // The block arrives as a pointer into the operations, while execute wants an offset, so the
    // start of the current table is subtracted.
    int32_t run_screen_block(kor::op_bytes, kor::op_bytes block, uint32_t) override {
      return kor::execute(static_cast<uint32_t>(block - kor::current_program()->table.ops()));
    }
  } blocks;
  // Takes the place of the fixture's runner for the first run only. The object is local to this
  // test, so the runner is put back before it goes away.
  kor::set_screen_statements(&blocks);
  Chain main, body;
  uint32_t loop = b.add_op(main, rc::LOOP);
  b.set(loop, rc::op_loop::condition, field_compare(i, 10, ot::op_compare::LT));
  add_to(body, i, 1);
  uint32_t accept = b.add_op(body, rc::ACCEPT);
  b.set(loop, rc::op_loop::body, body.first);
  load();
  // Called directly, because the fixture's execute drops the return value. The result is the
  // offset of the ACCEPT, handed out through the loop, which stops in its first round with i at 1.
  EXPECT_EQ(kor::execute(main.first), static_cast<int32_t>(accept));
  EXPECT_EQ(number(i), 1);
  // The block runner itself has no field entry yet: it says so.
  kor::set_screen_statements(&runner);
  Ended e = execute(main.first);
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(last_shown(), "Internal error - can't run ACCEPT yet (run_screen_block)");
}

TEST_F(Execute, SwitchFindsTheEqualCaseOrGoesOnAfterTheOtherwiseRecord) {
  // SWITCH value  CASE 1, 2: r = 1  CASE 7: r = 7  ELSE r = 9  END-SWITCH
  uint32_t code = b.add_field("code", 4, 'A');
  // Builds the same construct for a number or a text. Both versions go into one table and store
  // their result in r.
  auto build_switch = [&](bool alpha) {
    Chain main, value;
    b.add_field_push(value, alpha ? code : i);
    uint32_t sw = b.add_op(main, rc::SWITCH);
    b.set(sw, rc::op_switch::value, value.first);
    // Adds one case in the order record, body, jump. The jump at the end of the body keeps the run
    // from falling into the next case.
    auto add_case = [&](std::vector<std::string> values, double result) {
      uint32_t c = b.add_op(main, rc::CASE);
      for (const std::string& v : values) {
        uint32_t e = b.op_alloc(rc::case_value::size);
        if (alpha) {
          b.set(e, rc::case_value::value, b.op_store(v.data(), v.size()));
          // For text the type is simply the length, as with the type 4 of the field code.
          b.set(e, rc::case_value::type, uint32_t(v.size()));
        } else {
          unsigned char bytes[8];
          double d = std::stod(v);
          kor::dbl_to_fld(&d, 0x2020 | (2 << 5), bytes);
          b.set(e, rc::case_value::value, b.op_store(bytes, 2));
          b.set(e, rc::case_value::type, 0x2020 | (2 << 5));
        }
        // Each value is put in front of the list, so "1", "2" ends up as 2, then 1. The order
        // makes no difference, since either value selects the same case.
        b.set(e, rc::case_value::next, b.get(c, rc::op_case::values));
        b.set(c, rc::op_case::values, e);
      }
      set_to(main, r, result);
      // The jump's target is not known before the whole construct is built, so it is returned for
      // the caller to fill in.
      return std::make_pair(c, b.add_op(main, rc::JUMP));
    };
    auto [c1, j1] = add_case(alpha ? std::vector<std::string>{"AB", "XY"} : std::vector<std::string>{"1", "2"}, 1);
    auto [c2, j2] = add_case(alpha ? std::vector<std::string>{"Q"} : std::vector<std::string>{"7"}, 7);
    b.set(sw, rc::op_switch::first_case, c1);
    b.set(c1, rc::op_case::next_case, c2);
    // As with IF, the run goes on behind the named operation. Behind the last case's jump lies r =
    // 9, so that assignment is the ELSE part and needs no record of its own.
    b.set(sw, rc::op_switch::no_match, j2);
    set_to(main, r, 9);
    // main.last is now the ELSE assignment. Both jumps go on behind it, which ends the chain with
    // the case's own result kept.
    b.set(j1, rc::op_jump::target, main.last);
    b.set(j2, rc::op_jump::target, main.last);
    return main.first;
  };
  uint32_t numeric = build_switch(false);
  uint32_t alpha = build_switch(true);
  load();
  const std::pair<double, double> numbers[] = {{1, 1}, {2, 1}, {7, 7}, {3, 9}};
  for (auto [v, expected] : numbers) {
    set_number(i, v);
    EXPECT_FALSE(execute(numeric).ended) << last_shown();
    EXPECT_EQ(number(r), expected) << v;
  }
  // set_text pads to four characters, so "XY" is compared as "XY" and two blanks and still equals
  // the two-character case value. "QQ" shows that a common beginning is not enough, and the empty
  // text becomes four blanks, which match no case.
  const std::pair<const char *, double> texts[] = {{"XY", 1}, {"Q   ", 7}, {"QQ", 9}, {"", 9}};
  for (auto [v, expected] : texts) {
    set_text(code, v);
    EXPECT_FALSE(execute(alpha).ended);
    EXPECT_EQ(number(r), expected) << v;
  }
}

TEST_F(Execute, ExitStopsTheChainWithTheFrameStatus) {
  Chain five, bare, after;
  uint32_t exit5 = b.add_op(five, rc::EXIT);
  // A plain number in the value is the status itself, with no chain to evaluate.
  b.set(exit5, rc::op_exit::value, 5);
  set_to(five, r, 1);
  uint32_t exit0 = b.add_op(bare, rc::EXIT);
  Chain zero;
  b.add_number(zero, 0, 0x2020);
  uint32_t exitz = b.add_op(after, rc::EXIT);
  // The bit marks the rest of the value as the offset of a chain to evaluate. Here it gives 0,
  // which must stay distinct from the -1 of an EXIT without a value.
  b.set(exitz, rc::op_exit::value, zero.first | ot::operand_expr_bit);
  load();
  // EXIT leaves its status in the top screen frame, so one has to be in place before the chains
  // run.
  kor::ScreenFrame top;
  kor::set_screen_top(&top);
  // The result is the offset of the EXIT operation, the same kind of answer as for the ACCEPT
  // above, and r = 1 behind it is not performed.
  EXPECT_EQ(kor::execute(five.first), static_cast<int32_t>(exit5));
  EXPECT_EQ(top.exit_status, 5);
  EXPECT_EQ(number(r), 0);
  EXPECT_EQ(kor::execute(bare.first), static_cast<int32_t>(exit0));
  EXPECT_EQ(top.exit_status, -1);
  EXPECT_EQ(kor::execute(after.first), static_cast<int32_t>(exitz));
  EXPECT_EQ(top.exit_status, 0);
}

TEST_F(Execute, AssignmentOfAFieldOfTheSameTypeCopiesItsBytes) {
  // Targets with the same type and letter, the same type but another letter, and a different type,
  // then one element of an array, each take their own path to the target.
  uint32_t a = b.add_field("a", 4, 'A'), c = b.add_field("c", 4, 'A');
  uint32_t s = b.add_field("s", 4, 'S'), num = b.add_field("num", 0x2000 | (4 << 5), 'N');
  uint32_t arr = b.add_field("arr", 4, 'A', 3);
  Chain same, other, number_to_text, into_element;
  Chain v1, v2, v3, v4, sub;
  b.add_field_push(v1, a);
  b.add_assign(same, c, v1.first);
  b.add_field_push(v2, a);
  b.add_assign(other, s, v2.first);
  b.add_field_push(v3, num);
  b.add_assign(number_to_text, c, v3.first);
  b.add_field_push(v4, a);
  b.add_number(sub, 2);
  b.add_assign(into_element, arr, v4.first, sub.first);
  load();
  // Written directly because set_text would pad with blanks, and the test needs real NUL bytes to
  // see whether they survive.
  std::memcpy(place(a), "AB\0\0", 4);
  set_number(num, 42);
  // The dots make a copy into the wrong element, or past the end of the second one, visible in its
  // neighbours.
  set_text(arr, "....", 1);
  set_text(arr, "....", 2);
  set_text(arr, "....", 3);
  EXPECT_FALSE(execute(same.first).ended);
  EXPECT_EQ(text(c), std::string("AB\0\0", 4));  // byte for byte, NULs kept
  EXPECT_FALSE(execute(other.first).ended);
  EXPECT_EQ(text(s), std::string("AB\0\0", 4));  // through the stack into an 'S' field
  EXPECT_FALSE(execute(number_to_text.first).ended);
  EXPECT_EQ(text(c), "42  ");
  EXPECT_FALSE(execute(into_element.first).ended);
  EXPECT_EQ(text(arr, 1), "....");
  EXPECT_EQ(text(arr, 2), std::string("AB\0\0", 4));
  EXPECT_EQ(text(arr, 3), "....");
}

TEST_F(Execute, EveryElementGetsTheValueComputedOnce) {
  uint32_t arr = b.add_field("arr", kNum, 'N', 4);
  Chain main, value;
  b.add_field_push(value, i);
  b.add_number(value, 1);
  b.add_op(value, rc::ADD);
  // Unlike a subscripted assignment this operation names only the array. With i = 6 the value is
  // 7, and all four elements must receive it.
  uint32_t op = b.add_op(main, rc::ASSIGN_ALL);
  b.set(op, rc::op_assign::value, value.first);
  b.set(op, rc::op_assign::field, arr);
  load();
  set_number(i, 6);
  EXPECT_FALSE(execute(main.first).ended);
  for (int e = 1; e <= 4; ++e) EXPECT_EQ(number(arr, e), 7) << e;
  // Going through the elements must not leave a current subscript behind for later field accesses.
  EXPECT_EQ(kor::exec_state().curr_sub, 0);
  EXPECT_EQ(kor::stack_depth(), 0);
}

TEST_F(Execute, ConditionalExpressionLeavesTheChosenValue) {
  // r = 100 + (i > 2 ? 10 : 20)
  Chain main, value, cond, yes, no;
  b.add_number(value, 100);
  b.add_field_push(cond, i);
  b.add_number(cond, 2);
  b.set(b.add_op(cond, rc::COMPARE), rc::op_flags, ot::op_compare::GT | ot::op_compare::in_if_else);
  b.add_number(yes, 10);
  b.add_number(no, 20);
  // The three parts are separate chains and just one of the last two is evaluated into the result.
  // The 100 waits below it on the stack until ADD joins them: 100 + 10 for i = 5, 100 + 20 for i =
  // 1.
  uint32_t ite = b.add_op(value, rc::IF_THEN_ELSE);
  b.set(ite, ot::op_if_else::condition, cond.first);
  b.set(ite, ot::op_if_else::if_true, yes.first);
  b.set(ite, ot::op_if_else::if_false, no.first);
  b.add_op(value, rc::ADD);
  b.add_assign(main, r, value.first);
  load();
  for (auto [v, expected] : {std::pair{5.0, 110.0}, std::pair{1.0, 120.0}}) {
    set_number(i, v);
    EXPECT_FALSE(execute(main.first).ended);
    EXPECT_EQ(number(r), expected);
  }
}

TEST_F(Execute, LiteralsAndTypedLiteralsArePushedByTheirType) {
  uint32_t t = b.add_field("t", 6, 'A'), d = b.add_field("d", 0x2080, 'D');
  Chain main, v1, v2;
  b.add_alpha_literal(v1, "hello");
  b.add_assign(main, t, v1.first);
  // The high byte comes first: 0x9E6C is 158 * 256 + 108 = 40556.
  unsigned char day[2] = {0x9E, 0x6C};  // day 40556
  uint32_t value = b.op_store(day, 2);
  // A typed literal carries type and letter itself, as a field does, and points to its stored
  // bytes. This lets a date be pushed without a field to hold it.
  uint32_t lit = b.add_op(v2, rc::TYPED_LITERAL);
  b.set(lit, ot::op_literal::value, value);
  b.set(lit, ot::op_literal::type, 0x2080);
  b.set(lit, ot::op_literal::letter, 'D');
  b.add_assign(main, d, v2.first);
  load();
  EXPECT_FALSE(execute(main.first).ended);
  EXPECT_EQ(text(t), "hello ");
  EXPECT_EQ(number(d), 40556);
}

// Broken chains end the run with their internal error, never a crash.
struct Broken {
  const char *what;
  // Receives the builder and the offset of a numeric field, and returns the offset where execution
  // starts.
  std::function<uint32_t(kor_test::OptabBuilder&, uint32_t)> build;  // the chain
  const char *message;
};

TEST_F(Execute, BrokenChainsEndWithTheirInternalError) {
  const Broken cases[] = {
      {"opcode 93",
       [](kor_test::OptabBuilder& b, uint32_t) {
         Chain c;
         b.add_op(c, 93);
         return c.first;
       },
       "Internal error - unknown op=93"},
      {"CASE record reached",
       [](kor_test::OptabBuilder& b, uint32_t) {
         // In a well-formed SWITCH the run goes on behind the matching CASE record, and the jump
         // before the next one leaves the construct. A CASE met as an operation in its own right
         // is therefore an error.
         Chain c;
         b.add_op(c, rc::CASE);
         return c.first;
       },
       "Internal error - unknown op=23"},
      {"IF leaving two values",
       [](kor_test::OptabBuilder& b, uint32_t) {
         // A condition must leave exactly one value. Two pushes without an operator leave one too
         // many.
         Chain c, cond;
         b.add_number(cond, 1);
         b.add_number(cond, 1);
         uint32_t iff = b.add_op(c, rc::IF);
         b.set(iff, rc::op_if::condition, cond.first);
         b.set(iff, rc::op_if::if_false, iff);
         return c.first;
       },
       "Internal error in op table for IF"},
      {"WHILE leaving none",
       [](kor_test::OptabBuilder& b, uint32_t) {
         // The condition chain exists, but a NOP pushes nothing, so there is no value to test.
         Chain c, cond;
         b.add_op(cond, rc::NOP);
         b.set(b.add_op(c, rc::LOOP), rc::op_loop::condition, cond.first);
         return c.first;
       },
       "Internal op table error for WHILE"},
      {"UNTIL leaving two",
       [](kor_test::OptabBuilder& b, uint32_t) {
         Chain c, cond;
         b.add_number(cond, 1);
         b.add_number(cond, 0);
         b.set(b.add_op(c, rc::REPEAT), rc::op_repeat::condition, cond.first);
         return c.first;
       },
       "Internal op table error for UNTIL"},
      {"SWITCH leaving none",
       [](kor_test::OptabBuilder& b, uint32_t) {
         Chain c;
         b.add_op(c, rc::SWITCH);
         return c.first;
       },
       "Internal error in SWITCH procedure"},
      {"a link outside the table",
       [](kor_test::OptabBuilder& b, uint32_t) {
         Chain c;
         b.set(b.add_op(c, rc::NOP), ot::op::next, 0x7FFFF0);
         return c.first;
       },
       "Internal error in operations table - aborting"},
      {"links in a circle",
       [](kor_test::OptabBuilder& b, uint32_t) {
         Chain c;
         // The NOPs leave the stack alone, so a growing stack cannot be what ends this circle; it
         // has to be noticed by other means.
         uint32_t first = b.add_op(c, rc::NOP);
         b.add_op(c, rc::NOP);
         b.set(c.last, ot::op::next, first);
         return c.first;
       },
       "Internal error in operations table - aborting"},
      {"an assigned sum whose links run in a circle",
       [](kor_test::OptabBuilder& b, uint32_t r) {
         Chain c, v;
         b.add_field_push(v, r);
         b.add_number(v, 1);
         b.add_op(v, rc::ADD);
         // Each round of push, push, ADD leaves one more value, so this circle also fills the
         // stack. The expected text is still the one for a broken table and not the one for a
         // stack overflow.
         b.set(v.last, ot::op::next, v.first);
         b.add_assign(c, r, v.first);
         return c.first;
       },
       "Internal error in operations table - aborting"},
      {"a WHILE condition whose links run in a circle",
       [](kor_test::OptabBuilder& b, uint32_t r) {
         Chain c, cond;
         b.add_field_push(cond, r);
         b.add_number(cond, 2);
         b.add_op(cond, rc::MUL);
         // The same kind of circle inside a condition: it must be caught there, before the loop
         // gets a value to test.
         b.set(cond.last, ot::op::next, cond.first);
         b.set(b.add_op(c, rc::LOOP), rc::op_loop::condition, cond.first);
         return c.first;
       },
       "Internal error in operations table - aborting"},
      {"a jump to nowhere",
       [](kor_test::OptabBuilder& b, uint32_t) {
         Chain c;
         b.add_op(c, rc::JUMP);
         return c.first;
       },
       "Internal error in operations table - aborting"},
      {"a field beyond its area",
       [](kor_test::OptabBuilder& b, uint32_t r) {
         Chain c, v;
         b.add_number(v, 1);
         b.add_assign(c, r, v.first);
         // Changed after the assignment is built, so the chain itself is sound and only the
         // field's place lies outside the data area.
         b.set(r, ot::field::storage, 0x7FFF00);
         return c.first;
       },
       "Internal error in operations table - aborting"},
      {"a field whose type is longer than its element",
       [](kor_test::OptabBuilder& b, uint32_t r) {
         Chain c, v;
         b.add_alpha_literal(v, "abc");
         b.add_assign(c, r, v.first);
         b.set(r, ot::field::type, 40);  // 40 characters into a smaller element
         return c.first;
       },
       "Internal error in operations table - aborting"},
      {"a pop that leaves a value",
       [](kor_test::OptabBuilder& b, uint32_t r) {
         Chain c, v;
         // The assignment takes the 2 and leaves the 1. Such a remainder is reported instead of
         // being carried into the next statement.
         b.add_number(v, 1);
         b.add_number(v, 2);
         b.add_assign(c, r, v.first);
         return c.first;
       },
       "Internal error in operations table - aborting"},
      {"an operator without operands",
       [](kor_test::OptabBuilder& b, uint32_t) {
         Chain c;
         b.add_op(c, rc::ADD);
         return c.first;
       },
       "Internal error in operations table - aborting"},
  };
  for (const Broken& c : cases) {
    kor_test::OptabBuilder fresh;
    // Starts each case with an empty builder, so damage from the previous one is gone. The offsets
    // in r, i and n no longer belong to this table, which is why the builders receive f.
    b = fresh;
    uint32_t f = b.add_field("f", kNum, 'N');
    uint32_t chain = c.build(b, f);
    std::string image = b.image();
    // Load without the verifier: some of these records are broken on purpose.
    auto *p = reinterpret_cast<unsigned char *>(image.data());
    uint32_t ops = ot::get_raw(p, ot::header::ops_length);
    frame.own_ops.assign(p, p + ops);
    frame.data.assign(p + ops, p + image.size());
    frame.table = ot::Table(frame.own_ops.data(), ops, static_cast<uint32_t>(frame.data.size()));
    // Offsets repeat from case to case, so anything remembered about a field of the previous table
    // would be taken for this one.
    frame.field_cache.reset();
    // The previous case ended in mid-chain and may have left values on the stack. Its messages are
    // dropped too, because last_shown searches all recorded calls.
    kor::stack_clear();
    services.screen.calls.clear();
    Ended e = execute(chain);
    EXPECT_TRUE(e.ended) << c.what;
    EXPECT_EQ(e.code, -1) << c.what;
    EXPECT_NE(last_shown().find(c.message), std::string::npos) << c.what << ": " << last_shown();
  }
}

TEST_F(Execute, RunawayNestingEndsWithTheStackOverflowText) {
  // A sub-expression that contains itself.
  Chain c;
  uint32_t arg = b.add_op(c, rc::ARG);
  // The argument's chain is the argument itself, so each evaluation starts another before it can
  // finish.
  b.set(arg, ot::op_arg::chain, arg);
  load();
  Ended e = execute(c.first);
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(last_shown(), "Internal operations stack overflow - aborting");
  // The nesting count must be back at 0 although the run was left from deep inside, or the next
  // run would start with less room.
  EXPECT_EQ(kor::exec_state().depth, 0);
}

}  // namespace

}  // namespace exec_test
