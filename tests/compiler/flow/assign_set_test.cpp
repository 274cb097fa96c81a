// SET: plain and compound assignments, whole arrays, report settings,
// object copies, and the literal checks and bad forms.
#include <map>

#include "compiler/fields/fields.h"
#include "tests/compiler/flow/flow_fixture.h"

namespace kor_test {
namespace {

using SetTest = FlowTest;

// Compiles SET statements in a detail body and compares the records they leave with the fields,
// subscripts and values in the source. In an assignment record, offset 0 marks a part that is not
// there, such as the subscript of n. Values and subscripts are separate operation chains in
// postfix order: i * 2 is read back as field, literal, multiply. Bad statements are followed by a
// good one, to show that compiling goes on. Object copies need a finder hook, which the last
// fixture installs and removes.
TEST_F(SetTest, PlainAssignmentNamesTheTarget) {
  compile("SET n = i * 2\nSET arr[3] TO n");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t a = find_op(detail(), R::ASSIGN, 0), b = find_op(detail(), R::ASSIGN, 1);
  EXPECT_EQ(get(a, R::op_assign::field), field_desc("n"));
  EXPECT_EQ(get(a, R::op_assign::subscript), 0u);
  EXPECT_EQ(get(a, R::op_assign::object), 0u);
  EXPECT_EQ(ops(get(a, R::op_assign::value)),
            (std::vector<int>{L::op::FIELD, L::op::LITERAL, L::op::MUL}));
  EXPECT_EQ(get(b, R::op_assign::field), field_desc("arr"));
  EXPECT_EQ(ops(get(b, R::op_assign::subscript)), (std::vector<int>{L::op::LITERAL}));
}

struct Compound {
  const char *statement;
  // In postfix order, operands before their operator, with the target itself as the first entry.
  std::vector<int> value;  // opcodes of the value chain
};

class CompoundTest : public FlowTest, public ::testing::WithParamInterface<Compound> {};

// x op= e is x = x op (e): the parentheses keep e whole.
TEST_P(CompoundTest, IsRewrittenAroundTheTarget) {
  compile(GetParam().statement);
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t op = find_op(detail(), R::ASSIGN);
  std::uint32_t value = get(op, R::op_assign::value);
  // The place of the last two operators shows the grouping. SET n -= i + 1 must give n i 1 ADD
  // SUB, that is n - (i + 1). Without the parentheses SUB would come before ADD, and the value
  // would be too large by 2.
  EXPECT_EQ(ops(value), GetParam().value);
  // A chain is known by its first operation, so reading a field reference at this offset gives the
  // left operand, which must be the target.
  EXPECT_EQ(get(value, R::op_field_ref::field), get(op, R::op_assign::field));
}

INSTANTIATE_TEST_SUITE_P(
    Operators, CompoundTest,
    ::testing::Values(
        Compound{"SET tot += amount", {L::op::FIELD, L::op::FIELD, L::op::ADD}},
        Compound{"SET n -= i + 1", {L::op::FIELD, L::op::FIELD, L::op::LITERAL, L::op::ADD, L::op::SUB}},
        Compound{"SET n *= i + 1", {L::op::FIELD, L::op::FIELD, L::op::LITERAL, L::op::ADD, L::op::MUL}},
        Compound{"SET tot /= 2", {L::op::FIELD, L::op::LITERAL, L::op::DIV}},
        Compound{"SET n %= 7", {L::op::FIELD, L::op::LITERAL, L::op::REM}},
        Compound{"SET arr[i] += 1", {L::op::FIELD, L::op::LITERAL, L::op::ADD}}));

TEST_F(SetTest, CompoundOnAnElementReusesItsSubscript) {
  compile("SET arr[i] += 1");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t op = find_op(detail(), R::ASSIGN);
  // Equal offsets: the value and the target share one subscript chain, which is not compiled
  // twice. A change made through one record would therefore show in the other.
  EXPECT_EQ(get(get(op, R::op_assign::value), R::op_field_ref::subscript),
            get(op, R::op_assign::subscript));
}

TEST_F(SetTest, WholeArrayAssignment) {
  compile("SET arr = 0\nSET arr[*] = n + 1\nSET names = \"x\"");
  ASSERT_TRUE(clean()) << messages;
  // A bare array name and arr[*] mean the same, and this holds for alpha arrays too. All three use
  // the operation for whole arrays, not the plain ASSIGN.
  EXPECT_EQ(ops(detail()), (std::vector<int>{R::ASSIGN_ALL, R::ASSIGN_ALL, R::ASSIGN_ALL}));
  std::uint32_t op = find_op(detail(), R::ASSIGN_ALL, 1);
  EXPECT_EQ(get(op, R::op_assign::field), field_desc("arr"));
  // The star leaves no subscript chain behind.
  EXPECT_EQ(get(op, R::op_assign::subscript), 0u);
  EXPECT_EQ(ops(get(op, R::op_assign::value)),
            (std::vector<int>{L::op::FIELD, L::op::LITERAL, L::op::ADD}));
}

TEST_F(SetTest, ReportSettings) {
  compile("SET PAGE-NUMBER = 1\nSET PAGE-NUMBER += 2\nSET DEFAULT FONT = 3\nSET DEFAULT PITCH = 10\n"
          "SET DEFAULT POINT TO 12\nSET DRILL-DOWN-LEVEL = 1");
  ASSERT_EQ(count("ERROR"), 0) << messages;
  // Exactly one of the six statements is reported as obsolete, and it still compiles, as the full
  // list of settings below shows.
  EXPECT_EQ(count("Obsolete function"), 1) << messages;
  std::vector<std::uint32_t> settings;
  for (std::uint32_t o : offsets(detail())) {
    EXPECT_EQ(opcode(o), R::REPORT_SETTING);
    settings.push_back(get(o, R::op_report_setting::setting));
    // No statement here has an ON clause, so no report is named.
    EXPECT_EQ(get(o, R::op_report_setting::report), 0u);
  }
  // In statement order: PAGE-NUMBER is 4 and appears twice, then FONT 1, PITCH 2, POINT 3 and
  // DRILL-DOWN-LEVEL 5.
  EXPECT_EQ(settings, (std::vector<std::uint32_t>{4, 4, 1, 2, 3, 5}));
  std::uint32_t value = get(find_op(detail(), R::REPORT_SETTING, 1), R::op_report_setting::value);
  // This is PAGE-NUMBER += 2. The setting is no field, so its present value is fetched by a
  // built-in call without arguments, which takes the place of the left operand.
  EXPECT_EQ(ops(value), (std::vector<int>{L::op::CALL_BUILTIN, L::op::LITERAL, L::op::ADD}));
  EXPECT_EQ(get(value, L::op_call::code), 63u);
  EXPECT_EQ(get(value, L::op_call::argc), 0u);
}

TEST_F(SetTest, LiteralChecks) {
  struct Case {
    const char *statement;
    const char *warning;  // nullptr: none
  };
  // The pairs mark the edges of the check. Eight characters fit in s and ten do not. Zeros after
  // the decimal point do not count, so 0.000 passes where 1.005 warns. The sign matters only for
  // an unsigned field. With += the value is an expression and no longer a bare literal, so 1234 is
  // not checked against small.
  const Case cases[] = {
      {"SET s = \"abcdefghij\"", "Literal value larger than field"},
      {"SET s = \"abcdefgh\"", nullptr},
      {"SET amount = 0.000", nullptr},
      {"SET amount = 1.005", "Literal value larger than field"},
      {"SET small = 1234", "Literal value larger than field"},
      {"SET small = -1", "Literal value not compatible with field"},
      {"SET signed-n = -1", nullptr},
      {"SET small += 1234", nullptr},
  };
  for (const Case& c : cases) {
    compile(c.statement);
    EXPECT_EQ(count("ERROR"), 0) << c.statement << "\n" << messages;
    // A row without a text must give no warning of any kind, not just avoid the literal ones.
    if (c.warning)
      EXPECT_EQ(count(c.warning), 1) << c.statement << "\n" << messages;
    else
      EXPECT_EQ(count("WARNING"), 0) << c.statement << "\n" << messages;
  }
}

struct BadSet {
  const char *statement;
  const char *message;
};

class BadSetTest : public FlowTest, public ::testing::WithParamInterface<BadSet> {};

TEST_P(BadSetTest, GivesItsDiagnosticAndTheNextStatementCompiles) {
  // The good statement after the bad one shows whether the compiler found the start of the next
  // statement again.
  compile(std::string(GetParam().statement) + "\nSET n = 1");
  EXPECT_EQ(count(GetParam().message), 1) << messages;
  EXPECT_FALSE(aborted);
  // 0 means that the body has no operation at all; the opcode check below needs a real offset.
  EXPECT_NE(last(detail()), 0u);
  EXPECT_EQ(opcode(last(detail())), R::ASSIGN) << messages;
}

// Compound operators have narrower rules than plain SET: an alpha field or a whole array refuses
// +=, and so does DEFAULT FONT, although PAGE-NUMBER takes it. The message is matched once per
// row, so a bad operand must not be reported again by a later check.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadSetTest,
    ::testing::Values(BadSet{"SET s += 1", "Invalid operator"},
                      BadSet{"SET arr += 1", "Invalid operator"},
                      BadSet{"SET DEFAULT FONT += 1", "Syntax error"},
                      BadSet{"SET DEFAULT COLOUR = 1", "Syntax error"},
                      BadSet{"SET n 5", "Syntax error"},
                      BadSet{"SET STEP = 1", "Field name expected"},
                      BadSet{"SET 5 = 1", "Field name expected"},
                      BadSet{"SET nosuch = 1", "Field not defined"},
                      BadSet{"SET s = 5", "Mixed numeric and alpha operands"},
                      BadSet{"SET n = \"a\"", "Mixed numeric and alpha operands"},
                      BadSet{"SET i = arr", "Field requires a subscript"},
                      BadSet{"SET n[2] = 1", "Field should not be subscripted"},
                      BadSet{"SET arr[9] = 1", "Literal subscript is out of range"},
                      BadSet{"SET * = *", "Left and/or right side must refer to an object"},
                      BadSet{"SET * = n", "Only * or object.* allowed"},
                      BadSet{"SET PAGE-NUMBER = 1 ON rep", "REPORT referenced but not defined"}));

// Object copies with an object finder: NO-JOINS objects named a, b and c,
// and plain (joined) objects named j.
class ObjectCopyTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    // The hook is global to the compiler and captures this fixture, so it is valid only until
    // TearDown replaces it.
    kor::field_lookup_hooks.find_object = [this](const std::string& name) -> std::uint32_t {
      auto it = objects.find(name);
      // The same name must give the same offset each time. The test for copying an object to
      // itself depends on it, as do the comparisons with objects["a"].
      if (it != objects.end()) return it->second;
      unsigned char *o = kor::op_alloc(L::object::size);
      // Objects are NO-JOINS unless the name starts with j, so a test picks the kind by the name
      // it writes.
      if (name[0] != 'j') L::put(o, L::object::flags, L::object::no_joins);
      return objects[name] = kor::op_offset(o);
    };
  }
  void TearDown() override {
    // Without this the next test would call a lambda whose fixture no longer exists.
    kor::field_lookup_hooks = kor::FieldLookupHooks();
    FlowTest::TearDown();
  }
  std::map<std::string, std::uint32_t> objects;
};

TEST_F(ObjectCopyTest, CopiesBetweenObjectsOrTheBareStar) {
  compile("SET a.* = b.*\nSET * TO c.*\nSET b.* = *");
  ASSERT_TRUE(clean()) << messages;
  EXPECT_EQ(ops(detail()), (std::vector<int>{R::OBJECT_COPY, R::OBJECT_COPY, R::OBJECT_COPY}));
  std::uint32_t c0 = find_op(detail(), R::OBJECT_COPY, 0), c1 = find_op(detail(), R::OBJECT_COPY, 1),
                c2 = find_op(detail(), R::OBJECT_COPY, 2);
  EXPECT_EQ(get(c0, R::op_object_copy::target), objects["a"]);
  EXPECT_EQ(get(c0, R::op_object_copy::source), objects["b"]);
  // Offset 0 stands for the bare star on either side: as the target here, as the source in the
  // third copy.
  EXPECT_EQ(get(c1, R::op_object_copy::target), 0u);
  EXPECT_EQ(get(c1, R::op_object_copy::source), objects["c"]);
  EXPECT_EQ(get(c2, R::op_object_copy::target), objects["b"]);
  EXPECT_EQ(get(c2, R::op_object_copy::source), 0u);
}

TEST_F(ObjectCopyTest, BadCopies) {
  struct Case {
    const char *statement;
    const char *message;
    // Whether a copy operation is left behind. The first two rows are understood in full and only
    // then found wrong, so the operation is there in spite of the message; the last two fail while
    // being read.
    bool emitted;
  };
  const Case cases[] = {
      {"SET a.* = a.*", "Objects are the same", true},
      {"SET a.* = j.*", "Object not declared as NO-JOINS", true},
      {"SET a.* = b", "Only * or object.* allowed", false},
      {"SET a.* b.*", "Syntax error", false},
  };
  for (const Case& c : cases) {
    objects.clear();  // each program has its own records
    compile(std::string(c.statement) + "\nSET n = 1");
    EXPECT_EQ(count(c.message), 1) << c.statement << "\n" << messages;
    EXPECT_EQ(find_op(detail(), R::OBJECT_COPY) != 0, c.emitted) << c.statement;
    // In both groups the SET after the bad copy must compile and come last.
    EXPECT_EQ(opcode(last(detail())), R::ASSIGN) << c.statement;
  }
}

}  // namespace
}  // namespace kor_test
