// The expression compiler with another output in place and the runners'
// dialect on: what reaches the output, call by call, the short-circuit
// links it is asked to keep, and the runners' stages (a host word,
// INPUT, a sub-query after EXISTS, ANY or IN, a reference argument).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "compiler/output/emit.h"
#include "compiler/output/expr_output.h"
#include "runtime/base/verbs.h"
#include "tests/compiler/expressions/expr_fixture.h"

namespace {

using kor_test::Compiled;

// Records every call; handles count the operations made.
class RecordingOutput : public kor::ExprOutput {
 public:
  // A handle is a position in this list counted from 1, so the text behind handle h is calls[h -
  // 1] and 0 can mean no operation.
  std::vector<std::string> calls;
  // An operation that was not linked reads as 0, the value operator[] creates.
  std::map<std::uint32_t, std::uint32_t> links;
  std::map<std::uint32_t, bool> or_marks;

  // Stands for making an operation: the new length of the list becomes the handle, and the current
  // level's last moves to it. First is set just while it is 0, so it keeps naming the start of the
  // level's chain.
  std::uint32_t add(const std::string& what) {
    calls.push_back(what);
    auto h = static_cast<std::uint32_t>(calls.size());
    kor::EmitLevel& l = kor::cur_level();
    if (!l.first) l.first = h;
    l.last = h;
    return h;
  }
  void arith(int opcode) override { add("arith " + std::to_string(opcode)); }
  void field(std::uint32_t, kor::type_word, std::uint32_t field, std::uint32_t) override {
    add("field " + std::to_string(field));
  }
  void alpha_literal(const std::string& text, bool translatable) override {
    add("alpha " + text + (translatable ? " translatable" : ""));
  }
  void number_literal(std::int64_t scaled, kor::type_word) override {
    add("number " + std::to_string(scaled));
  }
  void datetime_literal(std::uint32_t value, kor::type_word, char letter) override {
    add(std::string("date ") + letter + std::to_string(value));
  }
  void argument(std::uint32_t) override { add("argument"); }
  void call(int code, int argc, std::uint32_t) override {
    add("call " + std::to_string(code) + "/" + std::to_string(argc));
  }
  void aggregate(std::uint32_t, kor::type_word, std::uint32_t, bool distinct) override {
    add(distinct ? "aggregate distinct" : "aggregate");
  }
  void ident(int opcode, std::uint32_t) override { add("ident " + std::to_string(opcode)); }
  void mode_value(std::int32_t v) override { add("mode " + std::to_string(v)); }
  std::uint32_t if_then_else() override { return add("if_then_else"); }
  void set_if_then_else(std::uint32_t, const std::uint32_t[3]) override {}
  bool literal_value(std::uint32_t, double *) override { return false; }
  // Returns 0 when the chain starts with a recorded field call and 1 otherwise; chain 0 must be
  // tested first, or chain - 1 would index outside the list.
  int single_field(std::uint32_t chain) override {
    return chain && calls[chain - 1].rfind("field", 0) == 0 ? 0 : 1;
  }
  std::uint32_t condition_link(std::uint32_t op) override { return links[op]; }
  void set_condition_link(std::uint32_t op, std::uint32_t to) override { links[op] = to; }
  void mark_or_link(std::uint32_t op) override { or_marks[op] = true; }

 protected:
  // Opcode 1 is recorded with its comparison code, other opcodes by number alone; the handle
  // returned is the one the links and OR marks are kept under.
  std::uint32_t condition_op(int opcode, std::uint16_t code) override {
    return add(opcode == 1 ? "compare " + std::to_string(code) : "logical " + std::to_string(opcode));
  }
};

class ExprDialect : public kor_test::ExprTest {
 protected:
  // The base set-up has to run first, because it installs its own field hook, which writes to the
  // operation area directly and would replace the one set here.
  void SetUp() override {
    ExprTest::SetUp();
    kor::set_expr_output(&output);
    // Accepts whatever name it is given and passes its length as the field number, so ab is
    // recorded as field 2 and abc as field 3.
    kor::expr_hooks.field_operand = [](const std::string& name) {
      kor::expr_output().field(0, 0x4000 | (3 << 5), static_cast<std::uint32_t>(name.size()), 0);
      kor::fold_type(0x4000 | (3 << 5), 'N');
      return 0;
    };
  }
  // The output is a member of the fixture and the dialect a global, so both are put back before
  // the next test; the base then clears the hooks, some of which hold references to a finished
  // test's locals.
  void TearDown() override {
    kor::set_expr_output(nullptr);
    kor::expr_dialect = kor::ExprDialect();
    ExprTest::TearDown();
  }
  RecordingOutput output;
};

TEST_F(ExprDialect, TheOutputGetsOneCallPerOperation) {
  Compiled c = cond("ab > 1 or abc < 2 * x");
  ASSERT_EQ(c.rc, 0) << output.calls.size();
  // Handles follow this order: 2 * x is made by calls 5 to 7 before the comparison at 8, and the
  // OR at 9 comes after both comparisons.
  EXPECT_EQ(output.calls, (std::vector<std::string>{"field 2", "number 1", "compare 8192",
                                                  "field 3", "number 2", "field 1", "arith 4",
                                                  "compare 16384", "logical 3"}));
  EXPECT_EQ(output.links[3], 9u);  // both comparisons continue at the OR
  EXPECT_EQ(output.links[8], 9u);
  EXPECT_TRUE(output.or_marks[3]);
  EXPECT_TRUE(output.or_marks[8]);
  EXPECT_EQ(output.links[9], 0u);  // the final value
}

TEST_F(ExprDialect, TheRunnersOperands) {
  kor::expr_dialect.runner = true;
  std::vector<unsigned> want;
  // Plays the sub-query compiler: notes which kind the level asks for, swaps that request for
  // kLvSubquery, skips to the closing parenthesis and leaves it for the caller, then supplies a
  // numeric operand.
  kor::expr_hooks.subquery_operand = [&] {
    kor::consume_token();
    want.push_back(kor::cur_level().flags & kor::kLvWantSelect);
    kor::EmitLevel& l = kor::cur_level();
    l.flags = (l.flags & ~kor::kLvWantSelect) | kor::kLvSubquery;
    while (kor::get_token() != kor::VERB_OP_RPAREN) kor::consume_token();
    kor::hold_token();
    kor::expr_output().number_literal(0, 0x4020);
    kor::fold_type(0x4020, 'N');
    return 0;
  };
  int inputs = 0;
  kor::expr_hooks.input_operand = [&] {
    ++inputs;
    kor::expr_output().number_literal(0, 0x4020);
    kor::fold_type(0x4020, 'N');
    return 0;
  };
  kor::expr_hooks.host_operand = [&](std::uint32_t code, bool *taken) {
    *taken = code == kor::VERB_TOTAL;
    if (*taken) kor::expr_output().number_literal(7, 0x4020);
    return 0;
  };
  EXPECT_EQ(cond("exists (select q)").rc, 0);
  EXPECT_EQ(cond("a = any (select q)").rc, 0);
  EXPECT_EQ(cond("a in (select q)").rc, 0);
  EXPECT_EQ(want, (std::vector<unsigned>{kor::kLvWantExists, kor::kLvWantAny, kor::kLvWantIn}));
  EXPECT_EQ(cond("a = input").rc, 0);
  EXPECT_EQ(inputs, 1);
  output.calls.clear();
  EXPECT_EQ(expr("total + 1").rc, 0);
  EXPECT_EQ(output.calls, (std::vector<std::string>{"number 7", "number 1", "arith 6"}));
  EXPECT_NE(cond("a = exists (select q)").rc, 0);  // not a relational operand
  EXPECT_NE(out.find("EXISTS is not a relational operand"), std::string::npos);
}

// The same words change with the runner flag: EXISTS is refused while it is off, and SHOW compiles
// to mode -1 until it is on.
TEST_F(ExprDialect, WithoutTheDialectTheWordsAreTheCompilers) {
  EXPECT_NE(cond("exists (select q)").rc, 0);
  EXPECT_EQ(expr("show").rc, 0);
  EXPECT_EQ(output.calls.back(), "mode -1");
  kor::expr_dialect.runner = true;
  output.calls.clear();
  EXPECT_NE(expr("show").rc, 0);  // no screen modes in enquiries
}

}  // namespace
