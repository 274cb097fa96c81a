// CHECK-BOX and RADIO-BUTTON: their placement checks, records and
// buttons, and their place in the field-entry list.
#include "tests/compiler/accept/accept_fixture.h"

namespace kor_test {
namespace {

namespace CB = R::check_box_record;
namespace RG = R::radio_group_record;
namespace RI = R::radio_item_record;

// Compiles small screens holding CHECK-BOX and RADIO-BUTTON statements and checks what the
// compiler leaves behind. Source goes in through the fixture; the tests then look at the messages,
// or take the operations of the screen body and follow offsets from each one to its record. The
// compile has to come first, since the lookups read its results. Radio buttons add a level:
// several operations share one group record, while each has an item of its own.
TEST_F(AcceptTest, CheckBoxRecord) {
  in_screen("FORM-ENTRY", "CHECK-BOX s @ 5,1 TITLE 'Paid' VALUES 'Y' 'N' READ-ONLY");
  EXPECT_TRUE(clean()) << messages;
  EXPECT_GE(version(), 5u);
  std::vector<std::uint32_t> ops = screen_ops(R::CHECK_BOX);
  ASSERT_EQ(ops.size(), 1u);
  std::uint32_t rec = get(ops[0], R::op_check_box::record);
  EXPECT_EQ(get(rec, CB::row), 5u);
  EXPECT_EQ(get(rec, CB::field), field_desc("s"));
  EXPECT_EQ(get(rec, CB::flags), 0x5000u);
  EXPECT_NE(get(rec, CB::checked), 0u);
  EXPECT_NE(get(rec, CB::unchecked), 0u);
  EXPECT_NE(get(rec, CB::title), 0u);
}

TEST_F(AcceptTest, PlacementDiagnostics) {
  struct Case {
    const char *header;
    const char *body;
    const char *message;
    const char *kind;
  } cases[] = {
      {"", "CHECK-BOX s @ 5,1 VALUES 'Y' 'N'", "Statement requires FORM-ENTRY screen", "ERROR"},
      {"FORM-ENTRY REVIEW OCCURS 3", "CHECK-BOX s @ 5,1 VALUES 'Y' 'N'",
       "Statement not valid in REVIEW/DATA-GRID", "WARNING"},
      {"FORM-ENTRY REVIEW OCCURS 3", "RADIO-BUTTON s @ 5,1 'a' TITLE 'A'",
       "Statement not valid in REVIEW/DATA-GRID", "ERROR"},
      {"FORM-ENTRY", "ACCEPT n @ 4,1 VALIDATIONS\nCHECK-BOX s @ 5,1 VALUES 'Y' 'N'\nEND-VALIDATIONS",
       "Statement is not conditional", nullptr},
      {"FORM-ENTRY", "RADIO-BUTTON s 'a' TITLE 'A'", "Row/Column coordinates are mandatory", nullptr},
      {"FORM-ENTRY", "RADIO-BUTTON s READ-ONLY", "No values specified for RADIO-BUTTON", nullptr},
      {"FORM-ENTRY", "CHECK-BOX s @ 5,1 VALUES 1 'N'", "Value not compatible with field", nullptr},
  };
  for (const Case& c : cases) {
    in_screen(c.header, std::string(c.body) + "\nSET i = 1");
    if (!c.kind) {
      // A case with no kind wants the text exactly once, whatever its severity.
      EXPECT_EQ(count(c.message), 1) << c.body << "\n" << messages;
    } else {
      // Severity and text are joined by two spaces, so the review message given as WARNING for
      // CHECK-BOX cannot pass for the ERROR that RADIO-BUTTON needs. Repeats are allowed here.
      EXPECT_GE(count(std::string(c.kind) + "  " + c.message), 1) << c.body << "\n" << messages;
    }
  }
}

TEST_F(AcceptTest, CheckBoxInBeforeSection) {
  // The source is written out in full so that the CHECK-BOX falls under BEFORE instead of in the
  // detail.
  compile_source(std::string(kFlowFields) +
                 "SCREEN s FORM-ENTRY\nBEFORE\nCHECK-BOX s @ 5,1 VALUES 'Y' 'N'\nEND-SCREEN\n");
  EXPECT_EQ(count("Statement only valid within the DETAIL of a SCREEN"), 1) << messages;
}

TEST_F(AcceptTest, RadioButtonsOnePerValue) {
  in_screen("FORM-ENTRY", "RADIO-BUTTON s @ 5,1 'a' TITLE 'A' 'b' TITLE 'B' 'c' VALUE-TITLE 'C'");
  EXPECT_TRUE(clean()) << messages;
  std::vector<std::uint32_t> ops = screen_ops(R::RADIO_BUTTON);
  ASSERT_EQ(ops.size(), 3u);
  std::uint32_t group = get(ops[0], R::op_radio_button::group);
  // The link runs both ways: the group names its first button, and the loop below checks that all
  // three buttons name this same group.
  EXPECT_EQ(get(group, RG::first_button), ops[0]);
  EXPECT_EQ(get(group, RG::field), field_desc("s"));
  for (std::size_t k = 0; k < 3; k++) {
    EXPECT_EQ(get(ops[k], R::op_radio_button::group), group);
    std::uint32_t item = get(ops[k], R::op_radio_button::item);
    // Only the first button carries the written position 5,1; the second and third keep 0,0.
    EXPECT_EQ(get(item, RI::row), k == 0 ? 5u : 0u);
    EXPECT_EQ(get(item, RI::column), k == 0 ? 1u : 0u);
    EXPECT_NE(get(item, RI::value), 0u);
    EXPECT_NE(get(item, RI::title), 0u);
  }
}

TEST_F(AcceptTest, MissingTitleStillMakesTheNextButton) {
  // Value 'a' lacks its TITLE. The error must not end the value list, so 'b' still yields a button
  // and two operations are expected.
  in_screen("FORM-ENTRY", "RADIO-BUTTON s @ 5,1 'a' 'b' TITLE 'B'");
  EXPECT_EQ(count("TITLE expected"), 1) << messages;
  EXPECT_EQ(screen_ops(R::RADIO_BUTTON).size(), 2u);
}

TEST_F(AcceptTest, RefreshFindsACheckBox) {
  in_screen("FORM-ENTRY", "CHECK-BOX s @ 5,1 VALUES 'Y' 'N'\nREFRESH s");
  EXPECT_TRUE(clean()) << messages;
  std::vector<std::uint32_t> ops = screen_ops(R::CHECK_BOX);
  ASSERT_EQ(ops.size(), 1u);
  // REFRESH names the CHECK-BOX operation itself, not its record, just as it would name an ACCEPT.
  EXPECT_EQ(get(find_op(detail("s"), R::REFRESH), R::op_refresh::entry), ops[0]);
}

}  // namespace
}  // namespace kor_test
