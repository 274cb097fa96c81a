// The loader's check of the operations: a sound table passes with every
// operation of its chains marked (those the chains name included), and
// each kind of fault (a chain back into itself, in its own links or a
// sub-chain's, an operation past the area, a field or literal value
// outside the area) is reported; an unknown opcode is left to the run.
#include <gtest/gtest.h>

#include <functional>

#include "runtime/interp/exec/op_check.h"
#include "runtime/optab/op_layout.h"
#include "tests/support/optab_builder.h"

namespace {

namespace ot = kor::optab;
namespace rc = kor::oprec;
using Chain = kor_test::OptabBuilder::Chain;

// A unit whose detail chain is: x = 1; IF x > 2 (x = x + 1) END-IF.
struct Sample {
  kor_test::OptabBuilder b;
  uint32_t unit = 0, x = 0, assign = 0, literal = 0, cond = 0, branch = 0, left = 0;
  Sample() {
    unit = b.add_proc("main", ot::proc::PROCEDURE);
    x = b.add_field("x", 0x2524, 'N');
    Chain body, one;
    literal = b.add_number(one, 1);
    assign = b.add_assign(body, x, one.first);
    Chain condition;
    left = b.add_field_push(condition, x);
    b.add_number(condition, 2);
    b.add_op(condition, rc::COMPARE);
    cond = condition.first;
    uint32_t op_if = b.add_op(body, rc::IF);
    b.set(op_if, rc::op_if::condition, cond);
    Chain then, sum;
    b.add_field_push(sum, x);
    b.add_number(sum, 1);
    b.add_op(sum, rc::ADD);
    branch = b.add_assign(then, x, sum.first);
    b.set(op_if, ot::op::next, branch);
    b.set(op_if, rc::op_if::if_false, branch);
    b.set(unit, ot::proc::detail, body.first);
  }
  // The check's outcome on the image, with the marks it made.
  std::string check(kor::SoundOps& sound) {
    image = b.image();
    const auto *p = reinterpret_cast<const unsigned char *>(image.data());
    uint32_t ops = ot::get_raw(p, ot::header::ops_length);
    ot::Table t(p, ops, static_cast<uint32_t>(image.size()) - ops);
    return kor::check_operations(t, sound);
  }
  std::string image;
};

TEST(OpCheck, ASoundTableMarksEveryOperationOfItsChains) {
  Sample s;
  kor::SoundOps sound;
  EXPECT_EQ(s.check(sound), "");
  for (uint32_t op : {s.assign, s.literal, s.cond, s.left, s.branch}) EXPECT_TRUE(sound.has(op)) << op;
  EXPECT_FALSE(sound.has(s.x));     // a field record is not an operation
  EXPECT_FALSE(sound.has(s.unit));
}

TEST(OpCheck, AnUnknownOpcodeEndsItsChainUnmarkedForTheRunToReport) {
  Sample s;
  s.b.set(s.branch, ot::op::opcode, 93);
  kor::SoundOps sound;
  EXPECT_EQ(s.check(sound), "");
  EXPECT_TRUE(sound.has(s.assign));
  EXPECT_FALSE(sound.has(s.branch));
}

TEST(OpCheck, EachFaultIsReportedAndNothingMarked) {
  struct Case {
    const char *what;
    std::function<void(Sample&)> change;
    const char *fault;
  };
  const Case cases[] = {
      {"a link back to the chain's first", [](Sample& s) { s.b.set(s.branch, ot::op::next, s.assign); },
       "chain leads back into itself"},
      {"a condition whose link leads back to itself",
       [](Sample& s) { s.b.set(s.left, ot::op::next, s.left); }, "chain leads back into itself"},
      {"a link past the operations area", [](Sample& s) { s.b.set(s.branch, ot::op::next, 0x7FFFF0); },
       "outside the operations area"},
      {"an assignment to a field past the area",
       [](Sample& s) { s.b.set(s.assign, rc::op_assign::field, 0x7FFFF0); }, "outside the operations area"},
      {"a literal value past the area",
       [](Sample& s) { s.b.set(s.literal, ot::op_literal::value, 0x7FFFF0); }, "outside the operations area"},
  };
  for (const Case& c : cases) {
    Sample s;
    c.change(s);
    kor::SoundOps sound;
    std::string fault = s.check(sound);
    EXPECT_NE(fault.find(c.fault), std::string::npos) << c.what << ": " << fault;
    EXPECT_FALSE(sound.has(s.assign)) << c.what;
  }
}

}  // namespace
