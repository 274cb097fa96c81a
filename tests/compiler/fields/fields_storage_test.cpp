// Field storage: program fields in the data area at their first
// reference with the empty value of their type at the end of the program,
// unit-local fields in their unit's local data, the name cache, and field
// operands in expressions.  Fields are referenced through the WHEN
// condition of a MODE statement.
#include <string>

#include "tests/compiler/fields/fields_fixture.h"

namespace {

using kor_test::count_of;
using kor_test::FieldSeen;
using kor_test::has;
namespace L = kor::optab;

// Tests compile a source in process and then read the field, mode and operation records it left,
// so whatever they look up belongs to the latest compile.
class Storage : public kor_test::ProgramTest {
 protected:
  // The first operation of a condition on declared fields, compiled
  // without errors.
  L::Rec condition_op(const std::string& declarations, const std::string& condition) {
    compile(declarations + "\nPROCEDURE main\nMODE chk WHEN " + condition + "\nEND-PROCEDURE\n");
    EXPECT_EQ(errors(), 0) << messages;
    // The mode's when value is the offset of the condition's first operation, which belongs to the
    // left operand. Subscripts and function arguments are separate chains reached from that
    // operation.
    return table().op(mode_rec("chk").get(L::mode::when));
  }
};

// A subscripted reference gives the whole array its storage: ar[2] alone leads to 2 * 3 = 6
// blanks, and za[1] to four '0' characters. Only unused is left out of the condition.
TEST_F(Storage, DataAreaHoldsTheEmptyValueOfEachType) {
  compile(
      "DEFINE al PIC x(3)\n"
      "DEFINE nu PIC 9(4)\n"
      "DEFINE zo TYPE ZONED PIC 9(3)\n"
      "DEFINE fl TYPE FLOAT\n"
      "DEFINE st TYPE STRING PIC x(4)\n"
      "DEFINE dt TYPE DATE\n"
      "DEFINE ar PIC x(2) OCCURS 3\n"
      "DEFINE za TYPE ZONED PIC 9(2) OCCURS 2\n"
      "DEFINE unused PIC x(5)\n"
      "PROCEDURE main\n"
      "MODE chk WHEN al = \"a\" AND nu = 1 AND zo = 1 AND fl = 1 AND st = \"a\" AND dt = 1\n"
      "  AND ar[2] = \"a\" AND za[1] = 1\n"
      "END-PROCEDURE\n");
  ASSERT_EQ(errors(), 0) << messages;
  struct Want {
    const char *name;
    // A std::string keeps its zero bytes and its length, and that length decides how much of the
    // data area is compared.
    std::string bytes;
  };
  const Want want[] = {
      {"al", "   "},
      {"nu", std::string(2, '\0')},
      {"zo", "000"},
      {"fl", std::string(8, '\0')},
      {"st", std::string(4, '\0')},
      {"dt", std::string(2, '\0')},
      {"ar", "      "},
      {"za", "0000"},
  };
  for (const Want& w : want) {
    SCOPED_TRACE(w.name);
    FieldSeen f = program_field(w.name);
    ASSERT_GE(f.storage, 2u);  // the data area's first 2 bytes are reserved
    EXPECT_EQ(data(f.storage, w.bytes.size()), w.bytes);
  }
  EXPECT_EQ(program_field("unused").storage, 0u);
  // Exactly one such message, together with the name checked below, shows that none of the eight
  // referenced fields was reported.
  EXPECT_EQ(count_of(messages, "INFO  Defined field not referenced"), 1) << messages;
  EXPECT_TRUE(has(messages, "INFO  Defined field not referenced - 'unused'")) << messages;
}

// Declared as a, b, c but first referenced as c, b, a, so the offsets must rise in that second
// order. The repeated references to c and b in m2 must not move them.
TEST_F(Storage, GivenInTheOrderOfFirstReferenceWithoutOverlap) {
  compile(
      "DEFINE a PIC x(3) b PIC 9(5) c PIC x(7) OCCURS 2\n"
      "PROCEDURE main\n"
      "MODE m1 WHEN c[1] = \"x\" AND b = 2\n"
      "MODE m2 WHEN a = \"y\" AND c[2] = \"z\" AND b = 3\n"
      "END-PROCEDURE\n");
  ASSERT_EQ(errors(), 0) << messages;
  FieldSeen a = program_field("a"), b = program_field("b"), c = program_field("c");
  EXPECT_LT(c.storage, b.storage);
  EXPECT_LT(b.storage, a.storage);
  // c takes 7 * 2 = 14 bytes. The bounds are inequalities because alignment may skip bytes between
  // fields.
  EXPECT_GE(b.storage, c.storage + 14);
  EXPECT_GE(a.storage, b.storage + 4);
  EXPECT_LE(a.storage + 3, kor::data_break());
  EXPECT_EQ(b.storage % 4, 0u);  // even sizes are aligned to 4
}

// The list order and the storage order are independent: the list runs from the newest declaration,
// while offsets follow first reference. y takes 2 bytes at offset 2, x takes 10 at offset 4, and
// the unit's size ends at 14.
TEST_F(Storage, UnitLocalFieldsTakeTheUnitsLocalData) {
  compile(
      "DEFINE g PIC x(4)\n"
      "PROCEDURE main LOCAL x PIC x(10) y PIC 9(3)\n"
      "MODE chk WHEN y = 1 AND x = \"a\" AND g = \"b\"\n"
      "END-PROCEDURE\n");
  ASSERT_EQ(errors(), 0) << messages;
  std::vector<FieldSeen> own = unit_fields("main");
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0].name, "y");  // newest first
  EXPECT_EQ(own[1].name, "x");
  EXPECT_EQ(own[0].origin, 0xFFFEu);
  EXPECT_EQ(own[0].storage, 2u);   // first reference first, from offset 2
  EXPECT_EQ(own[1].storage, 4u);
  EXPECT_EQ(unit_get("main", L::proc::local_size), 14u);
  // Locals are no program fields and take nothing of the data area.
  EXPECT_EQ(program_fields().size(), 1u);
  // The data area ends right after g's 4 bytes, so nothing was added there for x or y.
  EXPECT_EQ(kor::data_break(), program_field("g").storage + 4);
  EXPECT_EQ(has(messages, "Defined field not referenced"), false) << messages;
}

// With 2 + 32000 + 32000 = 64002 bytes in use, z would bring the total to 66002 and is refused.
// Its size must not be counted, or w would fail too and there would be a second error.
TEST_F(Storage, LocalDataOverflowIsReportedAtTheFieldThatPassesIt) {
  compile(
      "PROCEDURE main LOCAL big1 PIC x(2000) OCCURS 16 big2 PIC x(2000) OCCURS 16\n"
      "  z PIC x(2000) w PIC x(10)\n"
      "MODE chk WHEN big1[1] = \"a\" AND big2[1] = \"a\" AND z = \"b\" AND w = \"c\"\n"
      "END-PROCEDURE\n"
      "PROCEDURE other LOCAL v PIC x(5)\n"
      "MODE chk2 WHEN v = \"a\"\n"
      "END-PROCEDURE\n");
  EXPECT_EQ(errors(), 1) << messages;
  EXPECT_TRUE(has(messages, "ERROR  Local field data storage size overflow - 'z'")) << messages;
  std::uint32_t size = unit_get("main", L::proc::local_size);
  EXPECT_LE(size, 65500u);
  EXPECT_EQ(size, 2u + 32000 + 32000 + 10);  // w still fits after z was refused
  // Compilation went on: the next unit has its own local data.
  EXPECT_EQ(unit_get("other", L::proc::local_size), 7u);
}

// The two v fields differ in kind, so picking the wrong one in either unit would compare alpha
// with numeric and raise an error.
TEST_F(Storage, LocalFieldHidesTheProgramFieldInItsUnitOnly) {
  compile(
      "DEFINE v PIC 9(3)\n"
      "PROCEDURE main LOCAL v PIC x(4)\n"
      "MODE m1 WHEN v = \"abcd\"\n"
      "END-PROCEDURE\n"
      "PROCEDURE other\n"
      "MODE m2 WHEN v = 12\n"
      "END-PROCEDURE\n");
  EXPECT_EQ(errors(), 0) << messages;  // no mixed alpha and numeric operands
  // The reference in other is what gives the program's v its storage; the one in main counts for
  // the local v alone.
  EXPECT_NE(program_field("v").storage, 0u);
  EXPECT_EQ(unit_fields("main")[0].storage, 2u);
}

// Fields are defined upwards and referenced downwards, three times over, so lookups keep returning
// to names that others have followed. Mode names stay distinct because i is below 100: round 2
// with f7 gives m207.
TEST_F(Storage, ManyFieldsAreFoundBeyondTheCache) {
  std::string src;
  for (int i = 0; i < 25; ++i) src += "DEFINE f" + std::to_string(i) + " PIC 9(2)\n";
  src += "PROCEDURE main\n";
  for (int round = 0; round < 3; ++round)
    for (int i = 24; i >= 0; --i)
      src += "MODE m" + std::to_string(round * 100 + i) + " WHEN f" + std::to_string(i) + " = " +
             std::to_string(i) + "\n";
  src += "DEFINE f3 PIC x\nDEFINE f17 PIC x\n";  // already defined, wherever the cache stands
  src += "END-PROCEDURE\n";
  compile(src);
  EXPECT_EQ(errors(), 2) << messages;
  EXPECT_EQ(count_of(messages, "ERROR  Field name already exists or defined"), 2) << messages;
  EXPECT_FALSE(has(messages, "Field not defined")) << messages;
  // This also catches a refused second f3 or f17 that stayed in the list, as it would have no
  // storage.
  for (const FieldSeen& f : program_fields()) EXPECT_NE(f.storage, 0u) << f.name;
}

// The operation is read by byte position where L::Field gives offset and width: three bytes at 4
// for the object, two bytes at 7 for the type. The type word of x(2) is simply its length, 2.
TEST_F(Storage, FieldOperandIsOperationTenWithItsSubscript) {
  L::Rec op = condition_op("DEFINE ar PIC x(2) OCCURS 3", "ar[2] = \"ab\"");
  EXPECT_EQ(op.get(L::op::opcode), static_cast<std::uint32_t>(L::op::FIELD));
  EXPECT_EQ(op.get(L::Field{4, 3}), 0u);  // a program field: no object
  EXPECT_EQ(op.get(L::Field{7, 2}), 2u);  // its type word
  EXPECT_EQ(op.get(L::op_field::field), program_field("ar").offset);
  std::uint32_t sub = op.get(L::op_field::subscript);
  // Zero would mean no subscript; otherwise the value is the offset of a chain of its own, here
  // the literal 2.
  ASSERT_NE(sub, 0u);
  EXPECT_EQ(table().op(sub).get(L::op::opcode), static_cast<std::uint32_t>(L::op::LITERAL));
}

// The path has three steps: the ARG operation leads to a chain holding FIELD_NAME, whose value is
// the offset of four bytes in the operations area, and those bytes hold the offset of the field
// record.
TEST_F(Storage, FieldArgumentOfAFunctionNamesTheFieldRecord) {
  L::Rec arg = condition_op("DEFINE al PIC x(3)", "size_of(al) = 3");
  ASSERT_EQ(arg.get(L::op::opcode), static_cast<std::uint32_t>(L::op::ARG));
  L::Rec name = table().op(arg.get(L::op_arg::chain));
  ASSERT_EQ(name.get(L::op::opcode), static_cast<std::uint32_t>(L::op::FIELD_NAME));
  std::uint32_t value = name.get(L::op_literal::value);
  EXPECT_EQ(L::get_raw(kor::op_at(value), L::Field{0, 4}), program_field("al").offset);
}

struct BadRef {
  const char *condition;
  const char *message;
};

// ar has 3 elements, so ar[4] is the first subscript past its end. The last entry names a valid
// field and fails only on the kind of its operands.
const BadRef kBadRefs[] = {
    {"nofield = 1", "ERROR  Field not defined - 'nofield'"},
    {"ar = \"a\"", "ERROR  Field requires a subscript"},
    {"al[1] = \"a\"", "ERROR  Field should not be subscripted"},
    {"ar[4] = \"a\"", "ERROR  Literal subscript is out of range"},
    {"obj.al = \"a\"", "ERROR  Object not defined in dictionary - 'obj'"},
    {"al = 1", "ERROR  Mixed numeric and alpha operands in expression"},
};

// Each bad condition is followed by a sound MODE statement, whose prompt shows that compiling
// picked up again at the next statement. The number of errors isn't fixed, only that the expected
// one is among them.
TEST_F(Storage, BadFieldReferencesAreReportedAndSkipped) {
  for (const BadRef& b : kBadRefs) {
    SCOPED_TRACE(b.condition);
    compile(std::string("DEFINE al PIC x(3) ar PIC x OCCURS 3\nPROCEDURE main\nMODE chk WHEN ") +
            b.condition + "\nMODE later PROMPT \"Later\"\nEND-PROCEDURE\n");
    EXPECT_FALSE(aborted);
    EXPECT_TRUE(has(messages, b.message)) << messages;
    EXPECT_EQ(chain_text(mode_rec("later").get(L::mode::prompt)), "N:Later");  // the next statement
  }
}

}  // namespace
