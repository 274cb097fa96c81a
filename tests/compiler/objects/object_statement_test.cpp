// The OBJECT statement without a dictionary: its clauses, their checks,
// the record it lays out, its keys, and LIKE.
#include "tests/compiler/objects/objects_fixture.h"

namespace kor_test {
namespace {

// Compiles small OBJECT statements in-process and checks either the messages or the table entries
// that come out. program() turns the declarations into a whole source, and compile() leaves its
// messages and the table for the helpers to read. Refused clauses are driven from one list of
// cases; the remaining tests declare valid objects and compare offsets, flags, keys and buffers.
// The compiles are independent, so names such as x can be used again in the next case.
class ObjectStatement : public ObjectsTest {};

// The declarations come before PROCEDURE, so a case may also put a DEFINE in front of its object.
std::string program(const std::string& objects) { return objects + "\nPROCEDURE main\n"; }

// source is a std::string because two of the cases are put together at run time.
struct Case {
  const char *what;
  std::string source;
  const char *expected;  // a message part; "" for a clean compile
};

TEST_F(ObjectStatement, ClausesAndTheirChecks) {
  // Builds nine fields, k0 to k8, of two bytes each and one key that names them all, which is more
  // than a key may have.
  std::string ten_fields = "RECORD";
  for (int i = 0; i < 9; ++i) ten_fields += " k" + std::to_string(i) + " PIC x(2)";
  ten_fields += " END-RECORD KEY k0 k1 k2 k3 k4 k5 k6 k7 k8";
  std::string seventeen = "RECORD a PIC x(2) END-RECORD";
  // Repeats the same one-field key seventeen times; it is their number that is refused, not the
  // repetition.
  for (int i = 0; i < 17; ++i) seventeen += " KEY a";
  // Clause order matters in some cases: KEY after TYPE TEXT is an error, while KEY before it is
  // dropped without one. The record limit is tested on both sides: 2000 + 2000 + 97 = 4097 bytes
  // fail and 2000 + 2000 + 96 = 4096 pass.
  const Case cases[] = {
      {"keys on a text file", "OBJECT x TYPE TEXT RECORD f PIC x(4) END-RECORD KEY f",
       "ERROR  File cannot have keys"},
      {"an indexed file without keys", "OBJECT y TYPE INDEXED RECORD a PIC 9(4) b PIC x(2) END-RECORD",
       "ERROR  No keys defined for object"},
      {"a key before TYPE TEXT is dropped", "OBJECT x RECORD f PIC x(4) END-RECORD KEY f TYPE TEXT", ""},
      {"seventeen keys", "OBJECT x " + seventeen, "ERROR  Too many keys defined"},
      {"a key of nine fields", "OBJECT x " + ten_fields, "ERROR  Incorrect number of fields in key"},
      {"an array key field", "OBJECT x RECORD a PIC x(2) OCCURS 3 END-RECORD KEY a",
       "ERROR  Key field cannot be an array"},
      {"a key field outside the record", "DEFINE z PIC x(2)\nOBJECT x RECORD a PIC x(2) END-RECORD KEY z",
       "ERROR  Field not contained in object"},
      {"no fields", "OBJECT x TYPE TEXT", "ERROR  No fields defined for object"},
      {"a long separator", "OBJECT x TYPE EXTERNAL SEPARATOR \"ab\" RECORD a PIC x(2) END-RECORD",
       "ERROR  Invalid alpha literal string"},
      {"NO-JOINS with FIELD-JOINS",
       "OBJECT x TYPE TEXT NO-JOINS FIELD-JOINS RECORD a PIC x(2) END-RECORD",
       "ERROR  Duplicate or incompatible clause"},
      {"NO-ROWID twice", "OBJECT x TYPE TEXT NO-ROWID NO-ROWID RECORD a PIC x(2) END-RECORD",
       "ERROR  Duplicate or incompatible clause"},
      {"an empty record", "OBJECT x TYPE TEXT RECORD END-RECORD", "ERROR  Record size for object is invalid"},
      {"a record of 4097 bytes", "OBJECT x TYPE TEXT RECORD a PIC x(2000) c PIC x(2000) b PIC x(97) END-RECORD",
       "ERROR  Record size for object is invalid"},
      {"a record of 4096 bytes", "OBJECT x TYPE TEXT RECORD a PIC x(2000) c PIC x(2000) b PIC x(96) END-RECORD", ""},
      {"a missing END-RECORD", "OBJECT x TYPE TEXT RECORD a PIC x(2)", "ERROR  END-RECORD missing"},
      {"an unknown type", "OBJECT x TYPE CARDS RECORD a PIC x(2) END-RECORD", "ERROR  Invalid TYPE"},
      {"a FILE without literal", "OBJECT x TYPE TEXT FILE 7 RECORD a PIC x(2) END-RECORD",
       "ERROR  Alpha-literal expected"},
      {"a field twice in the record", "OBJECT x TYPE TEXT RECORD a PIC x(2) a END-RECORD",
       "ERROR  Field already defined in record - 'a'"},
      {"a defined field with clauses", "DEFINE a PIC x(2)\nOBJECT x TYPE TEXT RECORD a PIC x(3) END-RECORD",
       "ERROR  Field name already exists or defined"},
      {"an unknown clause", "OBJECT x TYPE TEXT WIDTH RECORD a PIC x(2) END-RECORD", "ERROR  Invalid clause"},
      {"a keyword as name", "OBJECT type", "ERROR  Object name expected"},
      {"like itself", "OBJECT x LIKE x", "ERROR  Defining object as itself - 'x'"},
      {"like an unknown object", "OBJECT x LIKE nowhere", "ERROR  Object not defined in dictionary - 'nowhere'"},
      {"twice the same name",
       "OBJECT x TYPE TEXT RECORD a PIC x(2) END-RECORD\nOBJECT x TYPE TEXT RECORD b PIC x(2) END-RECORD",
       "ERROR  Object already defined or referenced - 'x'"},
      {"a column name used twice",
       "OBJECT x TYPE TEXT RECORD a PIC x(2) DB-COLUMN-NAME \"c\" b PIC x(2) DB-COLUMN-NAME \"c\" END-RECORD",
       "WARNING  DB column name used by another field in object - 'b'"},
  };
  for (const Case& c : cases) {
    compile(program(c.source));
    // A clean case may still give warnings, as only errors are counted. A failing case needs its
    // message to appear, whatever else is reported.
    if (*c.expected)
      EXPECT_TRUE(has(messages, c.expected)) << c.what << "\n" << messages;
    else
      EXPECT_EQ(kor::diag.error_count, 0) << c.what << "\n" << messages;
  }
}

TEST_F(ObjectStatement, RecordLayoutKeysAndStorage) {
  compile(program(
      "OBJECT y TYPE INDEXED FILE \"ydata\" VERSION \"4\" RECORD a PIC 9(4) b PIC x(3) c PIC x(2) OCCURS 2 "
      "END-RECORD KEY a UNIQUE KEY b DESC a COMPRESS DB-INDEX-ONLY\n"));
  ASSERT_EQ(kor::diag.error_count, 0) << messages;
  ObjectSeen y = object("y");
  EXPECT_EQ(y.type, 'I');
  EXPECT_EQ(y.file, "ydata");
  // 0xFFFF marks an object that the program defines itself; one from a dictionary has that
  // dictionary's number, counted from 0.
  EXPECT_EQ(y.dictionary, 0xFFFFu);
  // PIC 9(4) takes 2 bytes, b takes 3, and c takes 2 for each of its 2 occurrences: 9 in all.
  EXPECT_EQ(y.size, 2u + 3u + 4u);
  // A record written out in the source is complete at once, without any use of its fields.
  EXPECT_EQ(y.flags & L::object::all_fields, L::object::all_fields);
  std::vector<std::pair<std::string, std::uint32_t>> record{{"a", 0}, {"b", 2}, {"c", 5}};
  EXPECT_EQ(y.record, record);
  ASSERT_EQ(y.keys.size(), 2u);
  EXPECT_EQ(y.keys[0].index, 1u);
  EXPECT_EQ(y.keys[0].flags, 0x0001u);
  EXPECT_EQ(y.keys[1].index, 2u);
  // COMPRESS and DB-INDEX-ONLY each add a bit, 4 and 2, and without UNIQUE the lowest bit stays
  // clear.
  EXPECT_EQ(y.keys[1].flags, 0x0006u);
  // DESC follows the field it applies to, so b is descending and a is not.
  std::vector<std::pair<std::string, bool>> k2{{"b", true}, {"a", false}};
  EXPECT_EQ(y.keys[1].fields, k2);
  // Joined: the fields live in the record buffer.
  EXPECT_EQ(field_get("a", L::field::storage), y.buffer);
  // An array's storage is the address of its first element, here after the 2 + 3 bytes of a and b.
  EXPECT_EQ(field_get("c", L::field::storage), y.buffer + 5);
  // The version is kept as a character, so it is compared with '4' and not with the number 4.
  EXPECT_EQ(table().rec(y.offset, L::object::size).get(L::object::version_char), '4');
}

TEST_F(ObjectStatement, LikeCopiesTheRecordAndTheKeys) {
  compile(program(
      "OBJECT y TYPE INDEXED NO-JOINS RECORD a PIC 9(4) b PIC x(2) END-RECORD KEY a\n"
      "OBJECT z LIKE y\n"));
  ASSERT_EQ(kor::diag.error_count, 0) << messages;
  ObjectSeen y = object("y"), z = object("z");
  // The layout is copied but the buffer is not: z gets a record area of its own.
  EXPECT_NE(z.buffer, y.buffer);
  EXPECT_EQ(z.record, y.record);
  EXPECT_EQ(z.size, y.size);
  EXPECT_EQ(z.type, 'I');
  // NO-JOINS comes along with LIKE although z does not state it.
  EXPECT_EQ(z.flags & L::object::no_joins, L::object::no_joins);
  ASSERT_EQ(z.keys.size(), 1u);
  EXPECT_EQ(z.keys[0].fields, y.keys[0].fields);
  // z keeps a link to its model in the form of y's table offset.
  EXPECT_EQ(table().rec(z.offset, L::object::size).get(L::object::like), y.offset);
  // Objects are numbered in the order of their declaration.
  EXPECT_EQ(z.number, y.number + 1);
}

TEST_F(ObjectStatement, ExternalFilesAndJoinOptions) {
  compile(program(
      "OBJECT e TYPE EXTERNAL RECORD a PIC x(2) END-RECORD\n"
      "OBJECT s TYPE EXTERNAL SEPARATOR \";\" NO-ROWID RECORD b PIC x(2) END-RECORD\n"
      "OBJECT n TYPE TEXT NO-JOINS RECORD c PIC x(2) END-RECORD\n"));
  ASSERT_EQ(kor::diag.error_count, 0) << messages;
  // An external file without a SEPARATOR clause gets the vertical bar.
  EXPECT_EQ(object("e").separator, '|');
  EXPECT_EQ(object("s").separator, ';');
  // Both bits of the mask must be set; other flags of the object are left out of the comparison.
  EXPECT_EQ(object("s").flags & 0x0042u, 0x0042u);
  // A NO-JOINS object gives its fields no storage of their own.
  EXPECT_EQ(field_get("c", L::field::storage), 0u);
  // a is the first field of a joined object, so its storage is the start of the buffer.
  EXPECT_EQ(field_get("a", L::field::storage), object("e").buffer);
}

}  // namespace
}  // namespace kor_test
