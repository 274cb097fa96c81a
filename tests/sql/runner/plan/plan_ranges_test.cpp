// The planner in-process over a dictionary of parts: the range lists it
// builds from WHERE for the chosen index's key fields, and the marks and
// join bindings the record loop positions by.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/lexer/lexer.h"
#include "sql/runner/query/compiler_host.h"
#include "sql/runner/query/parse_query.h"
#include "sql/runner/plan/planner.h"
#include "sql/runner/query/query_ops.h"
#include "tests/sql/runner/query_fixture.h"

namespace {

using namespace sql_test;

// Parts keyed on their number and by name; bins keyed on the part and
// their own number; labels keyed by a descending text.
const char *kPartsDictionary = R"(version "PARTS 1.0"
field code N 4 id 1
field pname A 10 id 2
field price N 5.2 id 3
field bin N 3 id 4
field lbl A 6 id 5
object parts id 1 type I file "parts"
  record code pname price
  key unique code
  key dups pname
object bins id 2 type I file "bins"
  record code bin
  key unique code bin
object labels id 3 type I file "labels"
  record lbl code
  key dups lbl desc
)";

// One test can plan many queries in turn, because the dictionary is opened and the compiler hosted
// once per test.
class PlanRanges : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    open({build("parts", kPartsDictionary)});
    host_compiler();
    kor::set_diag_output([this](const std::string& s) { messages += s; });
  }
  // Parses and plans one query. The lexer is closed before the null test, so a failed parse does
  // not leave its text open. plan_query takes no argument, so current_header must be set first.
  query_header *planned(const std::string& text) {
    kor::lex_open_text(text, "q.enq");
    query_header *h = parse_query();
    kor::lex_close();
    if (!h) return nullptr;
    current_header = h;
    plan_query();
    return h;
  }
  // Finds a field by object and field name in the object's chain, which may end in null or in the
  // not_in_object() marker; neither is a field.
  static query_field *key_field(query_header *h, const char *object, const char *name) {
    for (query_object *o = h->h_objects; o; o = o->o_next)
      if (!std::strcmp(o->o_name, object))
        for (query_field *f = o->o_fields; f && f != not_in_object(); f = f->f_fldobj)
          if (f->f_name && !std::strcmp(f->f_name, name)) return f;
    return nullptr;
  }
  // The ranges as "[5,5] (7,open)": brackets inclusive, parentheses not.
  static std::string ranges(const query_field *f) {
    std::string out;
    // A null field gives the same empty text as a field without ranges, so a test that expects ""
    // must assert the field first.
    for (const key_range *r = f ? f->f_ranges : nullptr; r; r = r->kr_next) {
      if (!out.empty()) out += " ";
      out += (r->kr_flags & KR_LOW_INCLUSIVE) ? "[" : "(";
      out += bound(r->kr_low) + "," + bound(r->kr_high);
      out += (r->kr_flags & KR_HIGH_INCLUSIVE) ? "]" : ")";
    }
    return out;
  }
  static std::string bound(const query_op *op) {
    if (!op) return "open";
    double v;
    // The cast drops a fraction, so 4 and 4.5 print alike; the bracket is what shows that a bound
    // of 4.5 became an exclusive or inclusive 4.
    if (query_literal_number(op, &v)) return std::to_string(int(v));
    return op_ptr<const char>(op->q_first);
  }
};

struct RangeCase {
  const char *where;
  const char *ranges;
  uint16_t marks;  // f_flags & (F_RANGED | F_EQUALITY)
};

TEST_F(PlanRanges, RangeListsOfTheLeadingKey) {
  // Ranges come out sorted and merged: (1,4) and (3,8) overlap and give (1,8). A single point
  // carries F_EQUALITY, two points are merely ranged. A contradiction such as 5 and 7, or an OR
  // with a condition on price, leaves no range and no marks. The key holds whole numbers, so >=
  // 4.5 turns into > 4 and < 4.5 into <= 4.
  const RangeCase cases[] = {
      {"code = 5", "[5,5]", F_RANGED | F_EQUALITY},
      {"code = 7 or code = 5", "[5,5] [7,7]", F_RANGED},
      {"code >= 5 and code < 9", "[5,9)", F_RANGED},
      {"code between 5 and 9", "[5,9]", F_RANGED},
      {"5 < code and code <= 9", "(5,9]", F_RANGED},
      {"code > 3 and code > 5 and code < 20 and code < 9", "(5,9)", F_RANGED},
      {"code in {9, 1, 5}", "[1,1] [5,5] [9,9]", F_RANGED},
      {"code < 5 or code > 3", "(open,open)", F_RANGED},
      {"code > 1 and code < 4 or code > 3 and code < 8", "(1,8)", F_RANGED},
      {"code = 5 and code = 7", "", 0},
      {"code <> 5", "", 0},
      {"code = 5 or price = 7", "", 0},
      {"code = 5 and price = 7", "[5,5]", F_RANGED | F_EQUALITY},
      {"code + 1 = 5", "", 0},
      {"code = 1 + 4", "", 0},
      {"code >= 4.5", "(4,open)", F_RANGED},
      {"code < 4.5", "(open,4]", F_RANGED},
  };
  for (const RangeCase& c : cases) {
    messages.clear();
    query_header *h = planned(std::string("select pname from parts where ") + c.where);
    ASSERT_NE(h, nullptr) << c.where << messages;
    query_field *code = key_field(h, "parts", "code");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(ranges(code), c.ranges) << c.where;
    EXPECT_EQ(code->f_flags & (F_RANGED | F_EQUALITY), c.marks) << c.where;
  }
}

TEST_F(PlanRanges, LikePrefixes) {
  // The text before the first wildcard is the low bound, and raising its last character gives the
  // exclusive high one: ab to ac. 0x7f is not raised; it is dropped and the a before it becomes b.
  // No hex digit may follow \x7f in these literals, or the escape would take it in.
  const RangeCase cases[] = {
      {"pname like \"ab%\"", "[ab,ac)", F_RANGED},
      {"pname like \"ab_x\"", "[ab,ac)", F_RANGED},
      {"pname like \"%ab\"", "", 0},
      {"pname like \"_ab\"", "", 0},
      {"pname like \"a\x7f%\"", "[a\x7f,b)", F_RANGED},
  };
  for (const RangeCase& c : cases) {
    messages.clear();
    query_header *h = planned(std::string("select code from parts where ") + c.where);
    ASSERT_NE(h, nullptr) << c.where << messages;
    query_field *pname = key_field(h, "parts", "pname");
    ASSERT_NE(pname, nullptr);
    EXPECT_EQ(ranges(pname), c.ranges) << c.where;
    EXPECT_EQ(pname->f_flags & (F_RANGED | F_EQUALITY), c.marks) << c.where;
    // Index 2 is the key on pname; without a usable prefix the plan stays with index 1, the unique
    // key on code.
    for (query_object *o = h->h_objects; o; o = o->o_next)
      EXPECT_EQ(o->o_plan_index, c.marks ? 2 : 1) << c.where;
  }
}

TEST_F(PlanRanges, JoinBindsTheSecondObjectsKey) {
  query_header *h = planned("select parts.pname, bins.bin from bins, parts"
                            " where bins.code = parts.code and parts.code = 3");
  ASSERT_NE(h, nullptr) << messages;
  ASSERT_NE(h->h_objects, nullptr);
  // The names are read from the planned list, so the test holds whichever object leads. If that is
  // bins, the 3 has to reach it across the join condition.
  query_object *first = h->h_objects, *second = first->o_next;
  ASSERT_NE(second, nullptr);
  query_field *first_code = key_field(h, first->o_name, "code");
  query_field *second_code = key_field(h, second->o_name, "code");
  EXPECT_TRUE(first_code->f_flags & F_EQUALITY);
  EXPECT_EQ(ranges(first_code), "[3,3]");
  EXPECT_TRUE(second_code->f_flags & F_JOIN_BOUND);
  EXPECT_FALSE(first_code->f_flags & F_JOIN_BOUND);
  // The key of bins is code then bin, yet only code is bound, so the length in use covers one
  // field.
  EXPECT_EQ(first->o_keylen, first_code->f_size);
  EXPECT_EQ(second->o_keylen, second_code->f_size);
  EXPECT_EQ(plan_outcome(h).scored, 2);
}

// A null h_order means that the chosen index already returns the rows as requested; it stays set
// where a sort is still needed, as for an ascending request over a descending key.
TEST_F(PlanRanges, OrderByDeliveredIsCleared) {
  query_header *h = planned("select code, pname from parts order by code");
  ASSERT_NE(h, nullptr) << messages;
  EXPECT_EQ(h->h_order, nullptr);
  EXPECT_TRUE(plan_outcome(h).order_delivered);
  h = planned("select code, pname from parts order by code desc");
  ASSERT_NE(h, nullptr) << messages;
  EXPECT_NE(h->h_order, nullptr);
  EXPECT_FALSE(plan_outcome(h).order_delivered);
  h = planned("select lbl from labels order by lbl");  // a descending key
  ASSERT_NE(h, nullptr) << messages;
  EXPECT_NE(h->h_order, nullptr);
  // There is no WHERE to steer the choice, so index 2 is taken for its order alone.
  h = planned("select code, pname from parts order by pname");
  ASSERT_NE(h, nullptr) << messages;
  EXPECT_EQ(h->h_order, nullptr);
  EXPECT_EQ(h->h_objects->o_plan_index, 2);
}

}  // namespace
