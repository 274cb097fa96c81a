// Dictionary validations: a field's documentation lines of kind 3 read
// as further ACCEPT clauses, under the statement's own, with diagnostics
// naming the field as their source.
#include "compiler/accept/accept.h"
#include "compiler/flow/do_statement.h"
#include "compiler/display/display.h"
#include "runtime/optab/op_layout.h"
#include "tests/compiler/objects/objects_fixture.h"

namespace kor_test {
namespace {

namespace R = kor::oprec;
namespace A = R::accept_record;

// Each test compiles a one-ACCEPT screen against this dictionary, which the fixture opens first,
// and then examines either the accept record left in the table or the text of the messages. The
// chosen field decides what is tested: cname carries plain clauses, region a position and ctotal a
// group with an ACCEPT inside it. The record is found by walking screen s's operations, with
// offset 0 standing for nothing found.
const char *kValidated = R"(version "VALID 1.0"
field cname A 20 id 11
field region A 4 id 12
field ctotal N s7.2 id 13
field code A 4 id 14
object cust id 1 type I file "cust"
  record cname region ctotal code
  key unique cname
doc 3 cname 0 "LOWER-CASE"
doc 3 cname 1 "DEFAULT 'zz' HELP 'from the dictionary'"
doc 3 region 0 "@ 5,1"
doc 3 ctotal 0 "BEFORE-ACCEPT"
doc 3 ctotal 1 "ACCEPT code @ 7,1"
doc 3 ctotal 2 "END-BEFORE-ACCEPT"
doc 3 code 0 "UPPER-CASE"
doc 4 cname 0 "Customer"
)";

class ValidationsTest : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    // Both pointers are globals that outlive a test, so they are cleared before anything is
    // compiled.
    kor::find_accept = nullptr;
    kor::display_to_accept = nullptr;
    open({build("valid", kValidated)});
  }
  // The record of the first ACCEPT in the screen's DETAIL.
  std::uint32_t first_accept() const {
    // Unit, chain end and failed search all give 0, so callers assert a nonzero result before they
    // read fields through get().
    std::uint32_t p = unit("s");
    if (!p) return 0;
    for (std::uint32_t o = L::get_raw(kor::op_at(p), L::proc::detail); o;
         o = L::get_raw(kor::op_at(o), L::op::next))
      if (L::get_raw(kor::op_at(o), L::op::opcode) == static_cast<std::uint32_t>(R::ACCEPT))
        return L::get_raw(kor::op_at(o), R::op_accept::record);
    return 0;
  }
  std::uint32_t get(std::uint32_t rec, L::Field f) const { return L::get_raw(kor::op_at(rec), f); }
  bool has(const std::string& s) const { return messages.find(s) != std::string::npos; }
};

TEST_F(ValidationsTest, TheStatementsClausesWin) {
  compile("SCREEN s\nACCEPT cname @ 5,1 UPPER-CASE DEFAULT 'a' HELP 'mine'\nEND-SCREEN\n");
  EXPECT_FALSE(has("ERROR")) << messages;
  std::uint32_t r = first_accept();
  ASSERT_NE(r, 0u) << messages;
  // The dictionary gives cname LOWER-CASE. Masking both case bits shows that UPPER_CASE replaced
  // it and was not merely added.
  EXPECT_EQ(get(r, A::entry_flags) & (A::UPPER_CASE | A::LOWER_CASE), A::UPPER_CASE);
  EXPECT_NE(get(r, A::default_value), 0u);
  EXPECT_NE(get(r, A::help), 0u);
}

TEST_F(ValidationsTest, ClausesFromTheDictionaryApply) {
  compile("SCREEN s\nACCEPT cname @ 5,1\nEND-SCREEN\n");
  EXPECT_FALSE(has("ERROR")) << messages;
  std::uint32_t r = first_accept();
  ASSERT_NE(r, 0u) << messages;
  // The mask takes the whole low nibble, so OPTIONAL must be set too, though neither the statement
  // nor the dictionary writes it, and no other bit of the four may be.
  EXPECT_EQ(get(r, A::entry_flags) & 0x000F, A::LOWER_CASE | A::OPTIONAL);
  EXPECT_NE(get(r, A::default_value), 0u);
  EXPECT_NE(get(r, A::help), 0u);
}

TEST_F(ValidationsTest, PositionInTheDictionaryIsRefused) {
  compile("SCREEN s\nACCEPT region @ 5,1\nEND-SCREEN\n");
  EXPECT_TRUE(has("[region], line 1: ERROR  Clause cannot be specified in dictionary")) << messages;
}

TEST_F(ValidationsTest, ValidationsCannotBeNested) {
  compile("SCREEN s\nACCEPT ctotal @ 5,1\nEND-SCREEN\n");
  // The documentation of ctotal holds an ACCEPT of code, and code has an UPPER-CASE validation of
  // its own.
  EXPECT_TRUE(has("Dictionary validations cannot be nested")) << messages;
}

}  // namespace
}  // namespace kor_test
