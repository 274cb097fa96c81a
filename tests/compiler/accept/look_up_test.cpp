// ACCEPT ... LOOK-UP: the access_desc it leaves at record bytes 60-62
// (index, field list, the key value the accepted field gives when no KEY
// IS is written) and its diagnostics; and the DR sign flag of PICTURE.
#include "tests/compiler/accept/accept_fixture.h"

namespace kor_test {
namespace {

namespace AD = L::access_desc;
namespace FL = L::field_list;
namespace EL = L::expr_list;

// Compiles ACCEPT statements with a LOOK-UP clause and checks the access description left in the
// ACCEPT record. The main question is where the key value comes from: a written KEY IS, the value
// just entered, or nowhere when the key already holds the accepted field. The objects below give
// keys of one field and of two, an object that does not share its fields, and a text file with no
// key. A last test uses the same setup for a flag set by PICTURE.
const char kObjects[] =
    "OBJECT cust TYPE INDEXED RECORD cno PIC 9(4) region PIC x(4) cname PIC x(8) END-RECORD "
    "KEY cno UNIQUE KEY region cname\n"
    "OBJECT reg TYPE INDEXED RECORD rcode PIC x(4) rname PIC x(20) END-RECORD KEY rcode\n"
    "OBJECT own TYPE INDEXED NO-JOINS RECORD ocode PIC x(4) END-RECORD KEY ocode\n"
    "OBJECT txt TYPE TEXT RECORD tline PIC x(20) END-RECORD\n";

// Works on the first ACCEPT of the last compile. Each accept() replaces what access() and
// key_values() read, so a test with several statements has to fetch the values again.
class LookUpTest : public AcceptTest {
 protected:
  void accept(const std::string& statement) {
    compile_source(std::string(kFlowFields) + kObjects + "SCREEN s\n" + statement + "\nEND-SCREEN\n");
  }
  std::uint32_t access() const { return get(accept_rec(), A::look_up); }
  // Collects the head of each value's expression in list order. An empty result means that the
  // compiler supplied no key value.
  std::vector<std::uint32_t> key_values() const {
    std::vector<std::uint32_t> v;
    for (std::uint32_t e = get(access(), AD::key_values); e; e = get(e, EL::next))
      v.push_back(get(e, EL::item));
    return v;
  }
};

TEST_F(LookUpTest, AOneFieldKeyOnAnotherFieldTakesTheEnteredValue) {
  accept("ACCEPT s @ 5,1 LOOK-UP reg");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t a = access();
  ASSERT_NE(a, 0u);
  EXPECT_EQ(get(a, AD::index), 1u);
  // key_count stays 0 although one value is present, so the value added from the entry is not
  // counted there.
  EXPECT_EQ(get(a, AD::key_count), 0u);
  // The field list names the first key field of the first index, value 0.
  std::uint32_t fl = get(a, AD::fields);
  ASSERT_NE(fl, 0u);
  EXPECT_EQ(get(fl, FL::field), field_desc("rcode"));
  EXPECT_EQ(get(fl, FL::flags), 0u);
  EXPECT_EQ(get(fl, FL::next), 0u);
  std::vector<std::uint32_t> v = key_values();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(opcode(v[0]), L::op::FIELD);
  EXPECT_EQ(get(v[0], R::op_field_ref::field), field_desc("s"));
  EXPECT_EQ(get(v[0], R::op_field_ref::object), 0u);
  // The value is a single field operation with nothing after it.
  EXPECT_EQ(get(v[0], L::op::next), 0u);
}

TEST_F(LookUpTest, TheSubscriptAndObjectOfTheEntryGoWithTheValue) {
  accept("ACCEPT names[2] @ 5,1 LOOK-UP reg");
  ASSERT_TRUE(clean()) << messages;
  std::vector<std::uint32_t> v = key_values();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(get(v[0], R::op_field_ref::field), field_desc("names"));
  EXPECT_NE(get(v[0], R::op_field_ref::subscript), 0u);
  // Value and entry hold the same subscript offset. The check for non-zero comes first, as two
  // missing subscripts would also be equal.
  EXPECT_EQ(get(v[0], R::op_field_ref::subscript), get(accept_rec(), A::subscript));
  accept("ACCEPT own.ocode @ 5,1 LOOK-UP reg");
  ASSERT_TRUE(clean()) << messages;
  v = key_values();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(get(v[0], R::op_field_ref::field), field_desc("ocode"));
  EXPECT_NE(get(v[0], R::op_field_ref::object), 0u);
  // The object prefix of the entry is carried over in the same way, so the key is read from own's
  // ocode.
  EXPECT_EQ(get(v[0], R::op_field_ref::object), get(accept_rec(), A::object));
}

TEST_F(LookUpTest, KeysThatHoldTheFieldOrHaveSeveralFieldsGetNoValue) {
  struct Case {
    const char *statement;
    // Says whether a warning is due. It is for s, which is not in the two-field key (region,
    // cname); region and cname are each part of it, so they pass silently.
    bool warned;
  } cases[] = {
      {"ACCEPT rcode @ 5,1 LOOK-UP reg", false},
      {"ACCEPT region @ 5,1 LOOK-UP cust ON INDEX 2", false},
      {"ACCEPT cname @ 5,1 LOOK-UP cust ON INDEX 2", false},
      {"ACCEPT s @ 5,1 LOOK-UP cust ON INDEX 2", true},
      {"ACCEPT own.ocode @ 5,1 LOOK-UP own", false},
  };
  for (const Case& c : cases) {
    accept(c.statement);
    // Errors are counted directly here, because one of the cases is meant to give a warning.
    EXPECT_EQ(kor::diag.error_count, 0) << c.statement << messages;
    // A key of two fields cannot be filled from one entered value, so the list is empty even in
    // the case that warns.
    EXPECT_TRUE(key_values().empty()) << c.statement;
    EXPECT_EQ(count("ACCEPTed field not in index for LOOKUP"), c.warned ? 1 : 0) << c.statement << messages;
    if (c.warned) {
      EXPECT_TRUE(has("WARNING  ACCEPTed field not in index for LOOKUP - 's'")) << messages;
    }
  }
}

TEST_F(LookUpTest, AFieldWithoutPrefixIsNotTheKeyOfANoJoinsObject) {
  // own's record holds a field of its own, so the plain ocode is another
  // field: its value becomes the key.
  accept("ACCEPT ocode @ 5,1 LOOK-UP own");
  EXPECT_TRUE(clean()) << messages;
  std::vector<std::uint32_t> v = key_values();
  ASSERT_EQ(v.size(), 1u);
  // The same field with the prefix own. is taken as the key itself and gets no value, as the test
  // above shows.
  EXPECT_EQ(get(v[0], R::op_field_ref::field), field_desc("ocode"));
}

TEST_F(LookUpTest, KeyIsWinsOverTheEnteredValue) {
  accept("ACCEPT n @ 5,1 LOOK-UP cust KEY IS i");
  ASSERT_TRUE(clean()) << messages;
  std::vector<std::uint32_t> v = key_values();
  ASSERT_EQ(v.size(), 1u);
  // The value is i, the field after KEY IS; the accepted n must not be added as a second one.
  EXPECT_EQ(get(v[0], R::op_field_ref::field), field_desc("i"));
  EXPECT_EQ(get(access(), AD::mode) & AD::FULL_KEY, AD::FULL_KEY);
}

TEST_F(LookUpTest, Diagnostics) {
  // The format check depends on the key: s is accepted for reg's PIC x(4) elsewhere in these tests
  // but fails against cust's PIC 9(4).
  const Diagnosed cases[] = {
      {"ACCEPT n @ 5,1 LOOK-UP reg", "Key values not compatible with key format required"},
      {"ACCEPT s @ 5,1 LOOK-UP cust", "Key values not compatible with key format required"},
      {"ACCEPT s @ 5,1 LOOK-UP txt", "I/O operation invalid for object's file type"},
      {"ACCEPT s @ 5,1 LOOK-UP reg LOOK-UP reg", "Duplicate or incompatible clause"},
  };
  for (const Diagnosed& c : cases) {
    accept(c.body);
    EXPECT_EQ(count(c.message), 1) << c.body << "\n" << messages;
  }
}

// Only the ending DR sets the flag; CR and a minus sign leave it at 0. In the last case DR comes
// in a second PICTURE, and the flag is still expected to be 0.
TEST_F(LookUpTest, TheDebitSignOfAPictureIsFlagged) {
  struct Case {
    const char *statement;
    std::uint32_t dr;
  } cases[] = {
      {"ACCEPT amount @ 5,1 PICTURE zzzz9.99DR", A::DR_SIGN},
      {"ACCEPT amount @ 5,1 PICTURE zzzz9.99CR", 0},
      {"ACCEPT amount @ 5,1 PICTURE zzzz9.99-", 0},
      {"ACCEPT amount @ 5,1 PICTURE zzzz9.99CR PICTURE zzzz9.99DR", 0},
  };
  for (const Case& c : cases) {
    accept(c.statement);
    EXPECT_TRUE(clean()) << c.statement << messages;
    // The mask leaves the other entry flags out of the comparison.
    EXPECT_EQ(get(accept_rec(), A::entry_flags) & A::DR_SIGN, c.dr) << c.statement;
  }
}

}  // namespace
}  // namespace kor_test
