// SWITCH and CASE: the CASE chain, the value entries of numbers, texts
// and screen modes, the no-match target and the comparison flags.
#include "runtime/base/values/storage.h"
#include "tests/compiler/flow/flow_fixture.h"

namespace kor_test {
namespace {

namespace CV = R::case_value;

using SwitchTest = FlowTest;

// The values of a CASE in list order.
std::vector<std::uint32_t> values(std::uint32_t case_op) {
  std::vector<std::uint32_t> v;
  // The CASE holds the offset of its first entry, and 0 ends the list.
  for (std::uint32_t e = L::get_raw(kor::op_at(case_op), R::op_case::values); e;
       e = L::get_raw(kor::op_at(e), CV::next))
    v.push_back(e);
  return v;
}

std::string text_value(std::uint32_t entry) {
  std::uint32_t at = L::get_raw(kor::op_at(entry), CV::value);
  // For a text the type slot holds the length: 3 for "abc". The length is needed because the bytes
  // are taken by count, not up to a terminator.
  std::uint32_t n = L::get_raw(kor::op_at(entry), CV::type);
  return std::string(reinterpret_cast<const char *>(kor::op_at(at)), n);
}

double number_value(std::uint32_t entry) {
  double v = 0;
  // For a number the same slot is the type word that tells key_to_dbl how to read the bytes at the
  // value offset.
  kor::key_to_dbl(kor::op_at(L::get_raw(kor::op_at(entry), CV::value)),
                  static_cast<kor::type_word>(L::get_raw(kor::op_at(entry), CV::type)), &v);
  return v;
}

// CASE operations, bodies and jumps lie in one flat chain, and the CASEs are linked to each other
// besides. The ELSE body has neither a CASE nor a jump of its own.
TEST_F(SwitchTest, CasesAreChainedAndEachBodyEndsWithAJump) {
  compile("SWITCH i\nCASE 1, 2, 3\nSET n = 1\nCASE 4\nSET n = 2\nELSE\nSET n = 3\nEND-SWITCH\n"
          "SET n = 4");
  ASSERT_TRUE(clean()) << messages;
  EXPECT_EQ(ops(detail()), (std::vector<int>{R::SWITCH, R::CASE, R::ASSIGN, R::JUMP, R::CASE,
                                             R::ASSIGN, R::JUMP, R::ASSIGN, R::ASSIGN}));
  std::uint32_t sw = find_op(detail(), R::SWITCH);
  std::uint32_t c1 = find_op(detail(), R::CASE, 0), c2 = find_op(detail(), R::CASE, 1);
  EXPECT_EQ(get(sw, R::op_switch::first_case), c1);
  EXPECT_EQ(get(c1, R::op_case::next_case), c2);
  EXPECT_EQ(get(c2, R::op_case::next_case), 0u);
  EXPECT_EQ(get(sw, R::op_switch::flags), 0u);
  std::uint32_t j1 = find_op(detail(), R::JUMP, 0), j2 = find_op(detail(), R::JUMP, 1);
  // As with the other targets, execution goes on behind the named operation. Behind the second
  // jump lies the ELSE body, SET n = 3.
  EXPECT_EQ(get(sw, R::op_switch::no_match), j2);
  // The third assignment, the last operation of the ELSE body. A jump to it continues with SET n =
  // 4.
  std::uint32_t end = find_op(detail(), R::ASSIGN, 2);
  EXPECT_EQ(get(j1, R::op_jump::target), end);
  EXPECT_EQ(get(j2, R::op_jump::target), end);
  // prepended: the last value written comes first
  std::vector<std::uint32_t> v = values(c1);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(number_value(v[0]), 3);
  EXPECT_EQ(number_value(v[2]), 1);
  for (std::uint32_t e : v) {
    std::uint32_t t = get(e, CV::type);
    EXPECT_EQ(t & 0x5000u, 0u);
    EXPECT_EQ(t & 0x2000u, 0x2000u);
  }
}

// With no ELSE both ways out name the last operation of the last body, SET n = 2, and go on at SET
// n = 3.
TEST_F(SwitchTest, WithoutElseNoMatchContinuesAfterTheLastBody) {
  compile("SWITCH i\nCASE 1\nSET n = 1\nCASE 2\nSET n = 2\nEND-SWITCH\nSET n = 3");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t sw = find_op(detail(), R::SWITCH);
  EXPECT_EQ(get(sw, R::op_switch::no_match), find_op(detail(), R::ASSIGN, 1));
  EXPECT_EQ(get(find_op(detail(), R::JUMP), R::op_jump::target), find_op(detail(), R::ASSIGN, 1));
}

// COLLATE gives 8 and ASCII 16, where the plain SWITCH above has 0. The words ON and OF may be
// written or left out, and values may be separated by a blank instead of a comma.
TEST_F(SwitchTest, TextValuesAndTheOrderFlags) {
  compile("SWITCH ON COLLATE s\nCASE OF \"abc\" \"d\"\nSET n = 1\nEND-SWITCH\n"
          "SWITCH ASCII s\nCASE \"x\"\nEND-SWITCH");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t sw1 = find_op(detail(), R::SWITCH, 0), sw2 = find_op(detail(), R::SWITCH, 1);
  EXPECT_EQ(get(sw1, R::op_switch::flags), 8u);
  EXPECT_EQ(get(sw2, R::op_switch::flags), 16u);
  std::vector<std::uint32_t> v = values(find_op(detail(), R::CASE));
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(text_value(v[0]), "d");
  EXPECT_EQ(text_value(v[1]), "abc");
}

// Mode names are accepted for the numeric field i. Entries are prepended, so v[0] is show and v[1]
// is find.
TEST_F(SwitchTest, ModeValues) {
  compile("SWITCH i\nCASE find show\nEND-SWITCH");
  ASSERT_TRUE(clean()) << messages;
  std::vector<std::uint32_t> v = values(find_op(detail(), R::CASE));
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(get(v[0], CV::type), 0x2500u);  // show: no mode of that name
  // All ones in the four bytes mark that there is no mode to refer to.
  EXPECT_EQ(L::get_raw(kor::op_at(get(v[0], CV::value)), L::Field{0, 4}), 0xFFFFFFFFu);
  EXPECT_EQ(get(v[1], CV::type), 0x2100u);
  // Two steps lead to the name: the entry's value is the offset of a four-byte cell, and that cell
  // holds the offset of the mode.
  std::uint32_t mode = L::get_raw(kor::op_at(get(v[1], CV::value)), L::Field{0, 4});
  EXPECT_EQ(std::string(table().text(get(mode, L::mode::name))), "find");
}

struct BadCase {
  const char *body;
  const char *message;
  // The exact number of reports expected, not a minimum.
  int times;
};

class BadCaseTest : public FlowTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadCaseTest, GivesItsDiagnostic) {
  compile(GetParam().body);
  EXPECT_EQ(count(GetParam().message), GetParam().times) << messages;
  EXPECT_FALSE(aborted);
}

// Each unsuitable value is reported separately, hence 3 in the first row. An unknown word such as
// nosuchmode is refused, while show in the test above is not. A statement before the first CASE
// ends the SWITCH, which then counts as unclosed.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadCaseTest,
    ::testing::Values(
        BadCase{"SWITCH s\nCASE 1, 2, 3\nEND-SWITCH", "CASE value not compatible", 3},
        BadCase{"SWITCH i\nCASE \"a\"\nEND-SWITCH", "CASE value not compatible", 1},
        BadCase{"SWITCH s\nCASE find\nEND-SWITCH", "CASE value not compatible", 1},
        BadCase{"SWITCH i\nCASE nosuchmode\nEND-SWITCH", "Literal value expected", 1},
        BadCase{"SWITCH i + s\nCASE 1\nEND-SWITCH", "Mixed numeric and alpha operands", 1},
        BadCase{"SWITCH i\nSET n = 1\nCASE 1\nEND-SWITCH", "END-SWITCH missing", 1}));

}  // namespace
}  // namespace kor_test
