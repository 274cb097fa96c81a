// STRING: the operation, its part entries in source order, and the bad
// forms of the parts.
#include "compiler/fields/fields.h"
#include "tests/compiler/flow/flow_fixture.h"

namespace kor_test {
namespace {

namespace SP = R::string_part;

// Compiles STRING statements in the DETAIL of PROCEDURE main and reads back the operation each
// leaves. The operation holds the target field, an optional object and subscript, and the head of
// a linked list of parts, which parts() turns into a vector so that order and operands can be
// checked by index. The parameterized cases feed malformed statements and look for one message
// plus a compiled statement after it. The last fixture replaces the lookup of object names, so
// that the compiler sees object records at offsets the test controls.
class StringTest : public FlowTest {
 protected:
  // Follows the next links from the operation's list head until offset 0, which ends the list; an
  // operation without parts gives an empty vector.
  std::vector<std::uint32_t> parts(std::uint32_t op) const {
    std::vector<std::uint32_t> v;
    for (std::uint32_t p = get(op, R::op_string::parts); p; p = get(p, SP::next)) v.push_back(p);
    return v;
  }
};

TEST_F(StringTest, PartsInSourceOrder) {
  compile("STRING names[2] INSERTING \"ab\" AT 3 REPLACING s AT i + 1 DELETING 2 TO 4 "
          "APPENDING \"z\" DELETING AT 5");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t op = find_op(detail(), R::STRING);
  ASSERT_NE(op, 0u);
  EXPECT_EQ(get(op, R::op_string::field), field_desc("names"));
  EXPECT_EQ(get(op, R::op_string::object), 0u);
  EXPECT_EQ(ops(get(op, R::op_string::subscript)), (std::vector<int>{L::op::LITERAL}));
  std::vector<std::uint32_t> p = parts(op);
  ASSERT_EQ(p.size(), 5u);
  std::vector<std::uint32_t> kinds;
  for (std::uint32_t e : p) kinds.push_back(get(e, SP::kind));
  // INSERTING is kind 1, REPLACING 2, DELETING 3 and APPENDING 4. Both DELETING forms share kind 3
  // and differ only in whether an end is stored.
  EXPECT_EQ(kinds, (std::vector<std::uint32_t>{1, 2, 3, 4, 3}));
  EXPECT_EQ(ops(get(p[0], SP::value)), (std::vector<int>{L::op::LITERAL}));
  EXPECT_EQ(ops(get(p[1], SP::position)),
            (std::vector<int>{L::op::FIELD, L::op::LITERAL, L::op::ADD}));
  // DELETING 2 TO 4 carries no text, so its value is 0 while position and end are both expression
  // chains. APPENDING needs no position, and DELETING AT 5 leaves the end 0.
  EXPECT_EQ(get(p[2], SP::value), 0u);
  EXPECT_NE(get(p[2], SP::position), 0u);
  EXPECT_NE(get(p[2], SP::end), 0u);
  EXPECT_EQ(get(p[3], SP::position), 0u);
  EXPECT_NE(get(p[4], SP::position), 0u);
  EXPECT_EQ(get(p[4], SP::end), 0u);
}

TEST_F(StringTest, AppendAloneAndDeleteWithoutAt) {
  compile("STRING s APPEND \"x\"\nSTRING s DELETING 3 TO 5\nSET n = 1");
  ASSERT_TRUE(clean()) << messages;
  EXPECT_EQ(ops(detail()), (std::vector<int>{R::STRING, R::STRING, R::ASSIGN}));
}

struct BadString {
  const char *statement;
  const char *message;
};

class BadStringTest : public StringTest, public ::testing::WithParamInterface<BadString> {};

TEST_P(BadStringTest, GivesItsDiagnosticAndTheNextStatementCompiles) {
  // The SET shows recovery: it must be the last operation on the chain, so the compiler has to
  // leave the bad statement and pick up again at the next one.
  compile(std::string(GetParam().statement) + "\nSET n = 1");
  EXPECT_EQ(count(GetParam().message), 1) << messages;
  EXPECT_FALSE(aborted);
  EXPECT_EQ(opcode(last(detail())), R::ASSIGN) << messages;
}

// The cases lean on the fixture's fields: n is numeric, s is alphanumeric, names has OCCURS 3 and
// so needs a subscript, and nosuch is not defined.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadStringTest,
    ::testing::Values(BadString{"STRING s INSERTING \"a\" 3", "AT required"},
                      BadString{"STRING s REPLACING \"a\" 3", "AT required"},
                      BadString{"STRING s APPEND \"a\" AT 3", "Syntax error"},
                      BadString{"STRING s INSERTING \"a\" AT 1 TO 2", "Syntax error"},
                      BadString{"STRING s ADDING \"a\"", "Syntax error"},
                      BadString{"STRING s", "Syntax error"},
                      BadString{"STRING n APPEND \"a\"", "Field must be alpha-numeric"},
                      BadString{"STRING nosuch APPEND \"a\"", "Field name expected"},
                      BadString{"STRING \"s\" APPEND \"a\"", "Field name expected"},
                      BadString{"STRING s APPEND 5", "Alphanumeric expression required"},
                      BadString{"STRING s DELETING s", "Numeric value invalid or out of range"},
                      BadString{"STRING names APPEND \"a\"", "Field requires a subscript"}));

// The STRING operation keeps 16 bits of the target's object offset: a
// field of an object whose record lies beyond them is refused.
class StringObjectTest : public StringTest {
 protected:
  void SetUp() override {
    StringTest::SetUp();
    kor::field_lookup_hooks.find_object = [this](const std::string& name) {
      // The filler takes 0x10000 bytes of the operation area, so the object record allocated next
      // starts at 0x10000 or later. It must come before that allocation to have an effect.
      if (name == "far") kor::op_alloc(0x10000);  // push the record past 16 bits
      unsigned char *o = kor::op_alloc(L::object::size);
      L::put(o, L::object::flags, L::object::no_joins);
      L::put(o, L::object::file_type, 'I');
      std::uint32_t object = kor::op_offset(o);
      // the field s belongs to it
      std::uint32_t field = kor::find_program_field("s");
      unsigned char *rf = kor::op_alloc(L::record_field::size);
      L::put(rf, L::record_field::object, object);
      L::put(rf, L::record_field::field, field);
      // Puts the new record at the head of the field's owner list. The old head has to be copied
      // into next_owner before the field is pointed at the new record, or the earlier owners would
      // drop off the list. The second lookup depends on this, since s then belongs to both
      // objects.
      L::put(rf, L::record_field::next_owner, get(field, L::field::objects));
      L::put(kor::op_at(field), L::field::objects, kor::op_offset(rf));
      objects.push_back(object);
      return object;
    };
  }
  void TearDown() override {
    // The hook is global and its lambda captures this fixture, so it is put back to the default
    // before the fixture goes away.
    kor::field_lookup_hooks = kor::FieldLookupHooks();
    StringTest::TearDown();
  }
  std::vector<std::uint32_t> objects;
};

TEST_F(StringObjectTest, ObjectOffsetMustFitSixteenBits) {
  // The near object has to be looked up first, while the area is still small; objects[0] is
  // therefore near and objects[1] far.
  compile("STRING near.s APPEND \"a\"\nSTRING far.s APPEND \"b\"\nSET n = 1");
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_LT(objects[0], 0x10000u);
  EXPECT_GE(objects[1], 0x10000u);
  EXPECT_EQ(count("STRING of a field of an object beyond 64K"), 1) << messages;
  EXPECT_EQ(count("ERROR"), 1) << messages;
  std::uint32_t op = find_op(detail(), R::STRING);
  // find_op gives the first STRING on the chain, which is the one for near.s.
  EXPECT_EQ(get(op, R::op_string::object), objects[0]);
  EXPECT_EQ(opcode(last(detail())), R::ASSIGN);
}

}  // namespace
}  // namespace kor_test
