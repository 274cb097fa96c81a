// Field information: size_of, occurrence, smallest_increment, the limits
// of numeric, date, time and alpha fields (any count of digits), and
// sum_array over an array, with field references as the compiler pushes
// them: a field_desc offset, or a query's select-field entry.
#include <cmath>

#include "tests/runtime/interp/builtins/builtin_fixture.h"

namespace builtin_test {

namespace {

// Checks built-ins that answer from a field's description, and sum_array, which also reads the
// elements. SetUp builds fields of several kinds and two select-field entries that both name arr,
// one of them flagged as a program field. The tests pass a reference as a number typed TW_SECONDS:
// a plain offset means a field, and the bit 0x800000 marks a select-field entry.
class Fields : public BuiltinTest {
 public:
  void SetUp() override {
    BuiltinTest::SetUp();
    // The word is 0x2000 | 0x0400 | 3 << 5 | 2: three digits before the point, two decimals, and
    // 0x0400 for the sign. Without the sign bit it is the 0x2062 of the next field.
    signed32 = b.add_field("s32", 0x2462, 'N');     // signed 3.2
    unsigned32 = b.add_field("u32", 0x2062, 'N');   // unsigned 3.2
    date = b.add_field("d", kor::TW_DATE, 'D');
    time = b.add_field("t", kor::TW_SECONDS, 'T');
    stamp = b.add_field("j", kor::TW_SECONDS, 'J');
    alpha = b.add_field("name", 10, 'A');
    wide = b.add_field("wide", 0x0800 | 25 << 5, 'P');  // 25 digits
    whole = b.add_field("whole", 0x2000 | 4 << 5, 'N');
    arr = b.add_field("arr", exec_test::kNum, 'N', 4);
    // a select-field entry naming arr: bytes 5-7 the field, 23-24 flags
    column = b.op_alloc(25);
    b.set(column, ot::Field{5, 3}, arr);
    host = b.op_alloc(25);
    b.set(host, ot::Field{5, 3}, arr);
    // This flag marks the entry as a program field named in a query, so sum_array can read arr
    // itself. The column entry lacks it.
    b.set(host, ot::Field{23, 2}, 0x0400);
    load_program();
    // Elements count from 1 and hold their own index, so a range can be added by hand: 3 and 4
    // give 7.
    for (int k = 1; k <= 4; ++k) set_number(arr, k, k);
  }

 public:
  // Public because the case table forms pointers such as &Fields::arr inside a derived test class,
  // which the language refuses for protected members named through the base.
  uint32_t signed32 = 0, unsigned32 = 0, date = 0, time = 0, stamp = 0, alpha = 0, wide = 0,
           whole = 0, arr = 0, column = 0, host = 0;
};

struct FieldCase {
  const char *what;
  int code;
  // A pointer to member lets the loop recognise host and column, whose references need the extra
  // bit.
  uint32_t Fields::*field;
  std::vector<Arg> more;
  double want;
};

TEST_F(Fields, FieldInformationGivesTheFieldsProperties) {
  // sum_array cuts its range to the array: 3 to 99 adds 3 + 4, -5 to 2 adds 1 + 2, and 1 to 0 is
  // empty and gives 0. The date-time limit 4294080000 is 49700 days of 86400 seconds.
  const FieldCase cases[] = {
      {"max_value of a signed 3.2 field", 38, &Fields::signed32, {}, 999.99},
      {"min_value of a signed 3.2 field", 49, &Fields::signed32, {}, -999.99},
      {"min_value of an unsigned field", 49, &Fields::unsigned32, {}, 0},
      {"max_value of an unsigned field", 38, &Fields::unsigned32, {}, 999.99},
      {"max_value of a date field", 38, &Fields::date, {}, 65535},
      {"max_value of a time field", 38, &Fields::time, {}, 86399},
      {"max_value of a date-time field", 38, &Fields::stamp, {}, 4294080000.0},
      {"max_value of a 25-digit field", 38, &Fields::wide, {}, 1e25 - 1},
      {"smallest_increment with 2 decimals", 104, &Fields::signed32, {}, 0.01},
      {"smallest_increment of an integer field", 104, &Fields::whole, {}, 1},
      {"smallest_increment of an alpha field", 104, &Fields::alpha, {}, 0},
      {"size_of", 79, &Fields::alpha, {}, 10},
      {"occurrence", 62, &Fields::arr, {}, 4},
      {"sum_array(a, 3, 99)", 89, &Fields::arr, {3, 99}, 7},
      {"sum_array(a, 2, 3)", 89, &Fields::arr, {2, 3}, 5},
      {"sum_array(a, 1, 0)", 89, &Fields::arr, {1, 0}, 0},
      {"sum_array(a, -5, 2)", 89, &Fields::arr, {-5, 2}, 3},
      {"sum_array of a program field named in a query", 89, &Fields::host, {1, 4}, 10},
      {"occurrence through a select-field entry", 62, &Fields::column, {}, 4},
  };
  for (const FieldCase& c : cases) {
    uint32_t ref = this->*c.field;
    if (c.field == &Fields::host || c.field == &Fields::column) ref |= 0x800000;
    std::vector<Arg> args{typed(ref, kor::TW_SECONDS, 0)};
    args.insert(args.end(), c.more.begin(), c.more.end());
    Result r = call(c.code, args);
    ASSERT_FALSE(r.ended) << c.what << ": " << last_shown();
    EXPECT_EQ(r.depth, 1) << c.what;
    ASSERT_TRUE(r.numeric()) << c.what;
    // The tolerance grows with the expected value, because a double cannot hold 25 digits exactly;
    // for values up to 1 it stays at 1e-9.
    EXPECT_NEAR(r.item.num, c.want, 1e-9 * std::max(1.0, std::fabs(c.want))) << c.what;
  }
}

TEST_F(Fields, LimitsKeepTheFieldsTypeWord) {
  Result r = call(38, {typed(signed32, kor::TW_SECONDS, 0)});
  EXPECT_EQ(r.item.type, 0x2462);
  EXPECT_EQ(r.item.letter, 'N');
  Result unit = call(104, {typed(signed32, kor::TW_SECONDS, 0)});
  // 0x4022 is 0x4000 | 1 << 5 | 2, so the step 0.01 carries two decimals and not the field's own
  // type word.
  EXPECT_EQ(unit.item.type, 0x4022);
}

TEST_F(Fields, AlphaLimitsAreFillTexts) {
  Result hi = call(38, {typed(alpha, kor::TW_SECONDS, 0)});
  EXPECT_EQ(hi.text(), std::string(10, '~'));
  EXPECT_EQ(hi.item.letter, 'A');
  Result lo = call(49, {typed(alpha, kor::TW_SECONDS, 0)});
  // The expected text is ten NUL bytes, built with a count because a plain literal would end at
  // the first one.
  EXPECT_EQ(lo.text(), std::string(10, '\0'));
}

TEST_F(Fields, SumArrayStartsFromTheFieldsTypeAndAddsAsTheStackDoes) {
  Result none = call(89, {typed(arr, kor::TW_SECONDS, 0), 1, 0});
  // With an empty range nothing is added and the field's own type stays; an addition turns it into
  // TW_COMPUTED, as the next call shows.
  EXPECT_EQ(none.item.type, exec_test::kNum);
  Result some = call(89, {typed(arr, kor::TW_SECONDS, 0), 1, 2});
  EXPECT_EQ(some.item.type, kor::TW_COMPUTED);
  EXPECT_EQ(some.item.num, 3);
}

TEST_F(Fields, AColumnOfAQueryNeedsTheQueryItWasReadBy) {
  // occurrence accepts this same entry, since it needs the description alone. sum_array needs
  // values, and without the 0x0400 flag those belong to a query that is not there.
  Result r = call(89, {typed(column | 0x800000, kor::TW_SECONDS, 0), 1, 4});
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.code, -1);
  EXPECT_NE(last_shown().find("Internal error 1 in get_fld_info"), std::string::npos) << last_shown();
}

}  // namespace

}  // namespace builtin_test
