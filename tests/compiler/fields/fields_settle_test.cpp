// The end-of-program storage of fields that objects hold: a field without
// storage of its own takes its place in the record of the oldest object
// that holds it, and its initial value is copied into every record that
// holds it; dictionary fields get storage at the end.  The objects are
// laid out by hand as the object compiler lays them out.
#include <string>

#include "compiler/fields/fields.h"
#include "compiler/driver/recovery.h"
#include "tests/compiler/fields/fields_fixture.h"

namespace {

using kor_test::has;
namespace L = kor::optab;

class Settle : public kor_test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    compile("DEFINE f PIC x(3) z TYPE ZONED PIC 9(2) n PIC 9(4)\nPROCEDURE main\nEND-PROCEDURE\n");
    ASSERT_EQ(errors(), 0) << messages;
    messages.clear();
  }
  // An object with a record buffer of n bytes (filled with '#').
  std::uint32_t object(std::size_t n, bool no_joins) {
    unsigned char *o = kor::op_alloc(L::object::size);
    unsigned char *buffer = kor::data_alloc(n);
    std::fill(buffer, buffer + n, '#');
    L::put(o, L::object::buffer, kor::data_offset(buffer));
    L::put(o, L::object::record_size, static_cast<std::uint32_t>(n));
    if (no_joins) L::put(o, L::object::flags, L::object::no_joins);
    return kor::op_offset(o);
  }
  // The field placed in the object's record at an offset (the newest
  // entry first on the field's chain).
  void place(const std::string& name, std::uint32_t obj, std::uint32_t at) {
    std::uint32_t field = program_field(name).offset;
    unsigned char *e = kor::op_alloc(L::record_field::size);
    L::put(e, L::record_field::object, obj);
    L::put(e, L::record_field::field, field);
    L::put(e, L::record_field::offset, at);
    L::put(e, L::record_field::next_owner, L::get_raw(kor::op_at(field), L::field::objects));
    L::put(kor::op_at(field), L::field::objects, kor::op_offset(e));
  }
  std::string record(std::uint32_t obj, std::size_t n) {
    return data(L::get_raw(kor::op_at(obj), L::object::buffer), n);
  }
  bool settle() {
    try {
      kor::settle_field_storage();
    } catch (const kor::CompileAbort&) {
      return false;
    }
    return true;
  }
};

TEST_F(Settle, FieldHeldByObjectsIsFilledInEveryRecord) {
  std::uint32_t first = object(8, true), second = object(6, true);
  place("f", first, 4);
  place("f", second, 1);
  place("z", first, 1);
  ASSERT_TRUE(settle());
  EXPECT_EQ(record(first, 8), "#00#   #");
  EXPECT_EQ(record(second, 6), "#   ##");
  EXPECT_EQ(program_field("f").storage, 0u);  // its place is the records'
  EXPECT_FALSE(has(messages, "'f'")) << messages;
}

TEST_F(Settle, FieldWithStorageOfItsOwnIsCopiedIntoTheRecords) {
  kor::lex_open_text("\n", "t.spl");
  ASSERT_NE(kor::find_field("f", nullptr), 0u);  // storage of its own now
  std::uint32_t obj = object(5, false);
  place("f", obj, 2);
  ASSERT_TRUE(settle());
  EXPECT_EQ(record(obj, 5), "##   ");
  EXPECT_EQ(data(program_field("f").storage, 3), "   ");
}

TEST_F(Settle, ZeroFilledFieldsLeaveTheRecordsAlone) {
  std::uint32_t obj = object(6, true);
  place("n", obj, 2);
  ASSERT_TRUE(settle());
  EXPECT_EQ(record(obj, 6), std::string("##") + '\0' + '\0' + "##");
}

TEST_F(Settle, JoinedFieldWithoutStorageEndsTheCompile) {
  std::uint32_t obj = object(6, false);
  place("f", obj, 0);
  EXPECT_FALSE(settle());
  EXPECT_TRUE(has(messages, "Internal error, no data for joined field - 'f'")) << messages;
}

TEST_F(Settle, DictionaryFieldsGetStorageAndAWarningWithoutObjects) {
  std::uint32_t f = program_field("f").offset;
  L::put(kor::op_at(f), L::field::origin, 0);  // as the dictionary gives it
  ASSERT_TRUE(settle());
  EXPECT_TRUE(has(messages, "WARNING  Field not contained in any objects referenced - 'f'")) << messages;
  std::uint32_t at = program_field("f").storage;
  ASSERT_NE(at, 0u);
  EXPECT_EQ(data(at, 3), "   ");
}

}  // namespace
