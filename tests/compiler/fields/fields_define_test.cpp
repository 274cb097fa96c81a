// DEFINE: the type word, letter, size and occurrences each declaration
// gives its field, the field clauses, and the diagnostics of bad
// declarations.
#include <string>

#include "tests/compiler/fields/fields_fixture.h"

namespace {

using kor_test::has;
namespace L = kor::optab;

class Define : public kor_test::ProgramTest {
 protected:
  // Compile one declaration of a field named f in a program with a unit.
  kor_test::FieldSeen declare(const std::string& clauses) {
    // The field is always named f and the unit gives the program something to compile after the
    // declaration. Diagnostics are not checked here; they stay in the fixture for the caller to
    // examine.
    compile("DEFINE f " + clauses + "\nPROCEDURE main\nEND-PROCEDURE\n");
    return program_field("f");
  }
};

struct Case {
  const char *clauses;
  // For a number the word combines a storage bit, the digits before the point times 32, and the
  // decimals. PIC 9(5).99 is 0x2000 + 5 * 32 + 2 = 0x20A2. A sign adds 0x0400 and ROUNDED adds
  // 0x8000. For text the word is simply the length.
  std::uint32_t type;
  // Needed beside the type word, which alone does not tell the types apart: TIME and DATE-TIME are
  // both 0x2100 and differ in their letters 'T' and 'J'.
  char letter;
  // Bytes of one occurrence, not of the whole field: PIC x(10) OCCURS 5 has size 10.
  std::uint32_t size;
  // Is 1 when no OCCURS clause is given.
  int occurs;
};

// Clauses may come in either order, as the OCCURS and TYPE rows show. A type without a picture
// takes a default one: TYPE NUMERIC gives 0x25C4, which is binary, signed, 14 digits and 4
// decimals.
const Case kCases[] = {
    {"PIC 9(5).99", 0x20A2, 'N', 4, 1},             // binary, 5 digits and 2 decimals
    {"PICTURE IS 9(5)V99", 0x20A2, 'N', 4, 1},
    {"PIC 9(3)", 0x2060, 'N', 2, 1},
    {"PIC 9(13)", 0x21A0, 'N', 6, 1},
    {"PIC 9(14)", 0x21C0, 'N', 8, 1},
    {"PIC -9(4)", 0x2480, 'N', 2, 1},               // a leading sign: signed
    {"PIC 9(3) ROUNDED", 0xA060, 'N', 2, 1},
    {"TYPE ZONED PIC 9(3)", 0x1060, 'Z', 3, 1},
    {"PIC 9(3).9 TYPE FLOAT", 0x4061, 'F', 4, 1},
    {"TYPE PACKED PIC 9(5).99", 0x08A2, 'P', 5, 1},
    {"TYPE DATE PIC 9(4)", 0x2080, 'D', 2, 1},
    {"PIC x(30)", 30, 'A', 30, 1},
    {"PIC xxx", 3, 'A', 3, 1},
    {"PIC 'x(12)'", 12, 'A', 12, 1},
    {"PIC x(2000)", 2000, 'A', 2000, 1},            // longer than a display picture
    {"PIC x(2047)", 2047, 'A', 2047, 1},            // as long as an alpha type word holds
    {"TYPE STRING PIC x(8)", 8, 'S', 8, 1},
    {"TYPE ALPHA", 0x0028, 'A', 40, 1},
    {"TYPE STRING", 0x0028, 'S', 40, 1},
    {"TYPE NUMERIC", 0x25C4, 'N', 8, 1},
    {"TYPE NUMBER", 0x25C4, 'N', 8, 1},
    {"TYPE DECIMAL", 0x25C4, 'N', 8, 1},
    {"TYPE MONEY", 0x25C4, 'N', 8, 1},
    {"TYPE ZONED", 0x15C4, 'Z', 18, 1},
    {"TYPE FLOAT", 0x45C4, 'F', 8, 1},
    {"TYPE FLOATING", 0x45C4, 'F', 8, 1},
    {"TYPE PACKED", 0x0DC4, 'P', 10, 1},
    {"TYPE BOOLEAN", 0x1020, 'B', 1, 1},
    {"TYPE DATE", 0x2080, 'D', 2, 1},
    {"TYPE TIME", 0x2100, 'T', 4, 1},
    {"TYPE DATE-TIME", 0x2100, 'J', 4, 1},
    {"TYPE GMT-DATE-TIME", 0x2100, 'J', 4, 1},
    {"TYPE LOCAL-DATE-TIME", 0x2100, 'L', 4, 1},
    {"TYPE BLOB", 0x0001, 'X', 1, 1},
    {"TYPE BINARY-LARGE-OBJECT", 0x0001, 'X', 1, 1},
    {"TYPE COLOUR", 0x20A0, 'N', 4, 1},
    {"TYPE IS COLOR", 0x20A0, 'N', 4, 1},
    {"PIC x(10) OCCURS 5", 10, 'A', 10, 5},
    {"OCCURS 3 TIMES PIC 9(2)", 0x2040, 'N', 2, 3},
    {"TYPE DATE OCCURS 12", 0x2080, 'D', 2, 12},
};

TEST_F(Define, TypeWordLetterAndSizeOfEachForm) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.clauses);
    kor_test::FieldSeen f = declare(c.clauses);
    EXPECT_EQ(errors(), 0) << messages;
    EXPECT_EQ(f.type, c.type);
    EXPECT_EQ(f.letter, c.letter);
    EXPECT_EQ(f.size, c.size);
    EXPECT_EQ(f.occurs, c.occurs);
    EXPECT_EQ(f.origin, 0xFFFFu);
  }
}

// The copied field brings its occurrences along unless the new one has already set its own: b
// takes 4 from a, while c keeps its 2.
TEST_F(Define, LikeCopiesTypeLetterOccursAndFlags) {
  compile(
      "DEFINE a TYPE ZONED PIC 9(3) OCCURS 4\n"
      "DEFINE s PIC x(7) UPPER-CASE RIGHT-JUSTIFY\n"
      "DEFINE b LIKE a\n"
      "DEFINE c OCCURS 2 LIKE s\n"
      "PROCEDURE main\nEND-PROCEDURE\n");
  EXPECT_EQ(errors(), 0) << messages;
  kor_test::FieldSeen b = program_field("b");
  EXPECT_EQ(b.type, 0x1060u);
  EXPECT_EQ(b.letter, 'Z');
  EXPECT_EQ(b.occurs, 4);
  EXPECT_EQ(b.size, 3u);
  kor_test::FieldSeen c = program_field("c");
  EXPECT_EQ(c.type, 7u);
  EXPECT_EQ(c.occurs, 2);  // given before LIKE, kept
  // UPPER-CASE is 1 and RIGHT-JUSTIFY is 4, so both together, taken over from s, give 5.
  EXPECT_EQ(c.flags, 5u);
}

// The flags add up as bits: 1 for upper case, 2 for lower case, 4 for justify. For l the later
// LOWER-CASE clears the upper-case bit, leaving 2 + 4 = 6 and a warning, not an error.
TEST_F(Define, FlagsColumnNameAndDrillBack) {
  compile(
      "DEFINE u PIC x(5) UPPER-CASE\n"
      "DEFINE l PIC x(5) UPPER-CASE LOWER-CASE JUSTIFY\n"
      "DEFINE c PIC x(5) DB-COLUMN-NAME IS \"CUST_NO\" DRILL-BACK \"see %c%\"\n"
      "DEFINE n PIC x(5) USE-NAME-IN-DB\n"
      "PROCEDURE main\nEND-PROCEDURE\n");
  EXPECT_EQ(errors(), 0) << messages;
  EXPECT_EQ(program_field("u").flags, 1u);
  EXPECT_EQ(program_field("l").flags, 6u);  // the last case given is used
  EXPECT_TRUE(has(messages, "WARNING  Both upper & lower case specified, last specified used"))
      << messages;
  kor_test::FieldSeen c = program_field("c");
  EXPECT_EQ(text(c.column), "CUST_NO");
  EXPECT_EQ(text(c.drill_back), "see %c%");
  kor_test::FieldSeen n = program_field("n");
  // USE-NAME-IN-DB stores the field's own name as its column name.
  EXPECT_EQ(text(n.column), "n");
}

// A new name may follow the last clause directly, as b does, or after FIELD or FIELDS. The number
// kept in each field record counts from 0 in order of declaration.
TEST_F(Define, SeveralNamesInOneStatementInOrderWithNumbers) {
  compile("DEFINE a PIC x b PIC 9 FIELD c TYPE DATE FIELDS d TYPE TIME\n"
          "PROCEDURE main\nEND-PROCEDURE\n");
  EXPECT_EQ(errors(), 0) << messages;
  std::vector<kor_test::FieldSeen> list = program_fields();
  // Stops here on a wrong count, because the loop below indexes four entries.
  ASSERT_EQ(list.size(), 4u);
  const char *names[] = {"a", "b", "c", "d"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list[i].name, names[i]);
    EXPECT_EQ(L::get_raw(kor::op_at(list[i].offset), L::field::number), static_cast<std::uint32_t>(i));
  }
  EXPECT_EQ(head(L::header::field_count), 4u);
}

TEST_F(Define, NameOfAModeWarns) {
  compile("MODE zap\nDEFINE zap PIC x\nPROCEDURE main\nEND-PROCEDURE\n");
  EXPECT_EQ(errors(), 0) << messages;
  EXPECT_TRUE(has(messages, "WARNING  Potential conflict between field and mode of same name - 'zap'"))
      << messages;
}

// A faulty declaration and a piece of the message it must give. Where the message is cut off
// before the quoted word, that word is left unchecked.
struct Bad {
  const char *source;
  const char *message;
};

// Storage is limited per picture and in total. PIC x(2048) is refused by itself, being one more
// than an alpha type word can hold: 2048 is 0x0800, the bit that marks packed numbers. PIC x(2000)
// is accepted alone, but with OCCURS 20 it would need 40000 bytes.
const Bad kBad[] = {
    {"DEFINE a PIC zzz,zz9.99", "ERROR  Invalid PICTURE string - 'zzz,zz9.99'"},
    {"DEFINE a PIC dd/mm/yy", "ERROR  Invalid PICTURE string - 'dd/mm/yy'"},
    {"DEFINE a PIC 9(19)", "ERROR  Invalid PICTURE string - '9(19)'"},
    {"DEFINE a PIC x ROUNDED", "ERROR  Invalid PICTURE string"},
    {"DEFINE a PIC", "ERROR  Invalid PICTURE string"},
    {"DEFINE c TYPE DATE PIC x(10)", "ERROR  PICTURE & TYPE not compatible"},
    {"DEFINE c TYPE BOOLEAN PIC 9(2)", "ERROR  PICTURE & TYPE not compatible"},
    {"DEFINE d OCCURS 40000", "ERROR  Invalid field occurrence - '40000'"},
    {"DEFINE d PIC 9 OCCURS 0", "ERROR  Invalid field occurrence - '0'"},
    {"DEFINE d PIC 9 OCCURS 2.5", "ERROR  Invalid field occurrence - '2.5'"},
    {"DEFINE e PIC x(4000) OCCURS 10", "ERROR  Storage allocation for field too large"},
    {"DEFINE e PIC x(2048)", "ERROR  Storage allocation for field too large - 'x(2048)'"},
    {"DEFINE e PIC x(40000)", "ERROR  Storage allocation for field too large - 'x(40000)'"},
    {"DEFINE e PIC x(2000) OCCURS 20", "ERROR  Storage allocation for field too large"},
    {"DEFINE e PIC x(20)(3)", "ERROR  Invalid PICTURE string - 'x(20)(3)'"},
    {"DEFINE f TYPE WHATEVER", "ERROR  Invalid TYPE - 'whatever'"},
    {"DEFINE g PIC 9 PIC 9", "ERROR  Duplicate or incompatible clause"},
    {"DEFINE g TYPE DATE TYPE TIME", "ERROR  Duplicate or incompatible clause"},
    {"DEFINE g PIC 9 UPPER-CASE", "ERROR  Duplicate or incompatible clause"},
    {"DEFINE g PIC x DB-COLUMN-NAME \"a\" USE-NAME-IN-DB", "ERROR  Duplicate or incompatible clause"},
    {"DEFINE g PIC x DB-COLUMN-NAME 12", "ERROR  Syntax error - '12'"},
    {"DEFINE h", "ERROR  PICTURE/TYPE missing - 'h'"},
    {"DEFINE h OCCURS 3", "ERROR  PICTURE/TYPE missing - 'h'"},
    {"DEFINE k LIKE nothere", "ERROR  Field not defined - 'nothere'"},
    {"DEFINE k LIKE 12", "ERROR  Field name expected"},
    {"DEFINE l LIKE l", "ERROR  Field defined as itself - 'l'"},
    {"DEFINE m PIC x\nDEFINE m PIC 9", "ERROR  Field name already exists or defined - 'm'"},
    {"DEFINE 123", "ERROR  Name invalid or reserved word - '123'"},
    {"DEFINE \"x\" PIC x", "ERROR  Name invalid or reserved word"},
    {"DEFINE n PIC x ON", "ERROR  Invalid clause - 'on'"},
    {"DEFINE q PIC x\nDEFINE r PIC q", "ERROR  Expression not allowed"},
    {"DEFINE q PIC 9\nDEFINE r PIC q", "ERROR  Alphanumeric expression required"},
};

TEST_F(Define, BadDeclarationsGiveTheirDiagnostics) {
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.source);
    compile(std::string(b.source) + "\nPROCEDURE main\nEND-PROCEDURE\n");
    EXPECT_FALSE(aborted);
    // At least one error, not exactly one, because some faults lead to further messages.
    EXPECT_GE(errors(), 1);
    EXPECT_TRUE(has(messages, b.message)) << messages;
    EXPECT_EQ(unit("main") != 0, true);  // compilation went on to the unit
  }
}

TEST_F(Define, StorageTooLargeLeavesSizeZero) {
  for (const char *decl : {"PIC x(4000) OCCURS 10", "PIC x(2000) OCCURS 20"}) {
    SCOPED_TRACE(decl);
    compile(std::string("DEFINE e ") + decl + "\nPROCEDURE main\nEND-PROCEDURE\n");
    EXPECT_EQ(errors(), 1) << messages;  // no further diagnostic follows from it
    kor_test::FieldSeen e = program_field("e");
    EXPECT_EQ(e.letter, 'A');
    // The mask covers the storage bits of float, binary, zoned and packed fields. A length of
    // 4000, or 0x0FA0, placed in the word as it stands would set 0x0800 and make the text field
    // look packed.
    EXPECT_FALSE(e.type & 0x7800);  // never taken for a number
    EXPECT_EQ(e.size, 0u);
  }
}

// If STRING were taken as the start of a statement, the declaration would end without its type.
// Field t proves that reading resumed at the right place: PIC x has length 1, so its type word is
// 1.
TEST_F(Define, TypeStringIsAcceptedThoughAStatementWord) {
  compile("DEFINE s TYPE STRING\nDEFINE t PIC x\nPROCEDURE main\nEND-PROCEDURE\n");
  EXPECT_EQ(errors(), 0) << messages;
  EXPECT_EQ(program_field("s").letter, 'S');
  EXPECT_EQ(program_field("t").type, 1u);  // the next DEFINE was not swallowed
}

// A field without picture or type is an error of its own, as "DEFINE h" shows above. A refused
// picture must not bring that second message with it.
TEST_F(Define, RefusedPictureGivesOneDiagnostic) {
  for (const char *decl : {"PIC zzz,zz9.99", "PIC 99.9.9", "PIC x(4000) OCCURS 10"}) {
    SCOPED_TRACE(decl);
    compile(std::string("DEFINE a ") + decl + "\nPROCEDURE main\nEND-PROCEDURE\n");
    EXPECT_EQ(errors(), 1) << messages;
  }
}

// Both fields belong to one DEFINE, so reading has to pick up again at the name b within the same
// statement. Two digits of binary storage give 0x2000 + 2 * 32 = 0x2040.
TEST_F(Define, ErrorInOneDeclarationLeavesTheNextIntact) {
  compile("DEFINE a PIC zzz,zz9.99 b PIC 9(2)\nPROCEDURE main\nEND-PROCEDURE\n");
  EXPECT_EQ(program_field("b").type, 0x2040u);
}

}  // namespace
