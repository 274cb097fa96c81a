// Objects and fields from the dictionary: the first reference loads the
// object, its keys and buffer; its fields come at the end of the program
// as far as the program uses them; joined fields live in the first
// loaded object's buffer; prefixes, DEFINE over dictionary names, LIKE of
// dictionary fields and drill-back texts.
#include "tests/compiler/objects/objects_fixture.h"

namespace kor_test {
namespace {

namespace O = L::object;

// Compiles short programs in-process against the sales dictionary and reads the finished table
// back through object(), field_get() and text(). Each test calls open_sales() before compile(),
// since names are looked up while the source is compiled. Some tests call find_object() after
// compile() has ended; such an object has missed the end-of-program step, so the test runs
// load_object_fields() itself before it looks at the record.
class DictObjects : public ObjectsTest {};

TEST_F(DictObjects, FirstReferenceLoadsObjectKeysAndBuffer) {
  open_sales();
  compile("PROCEDURE main\n");
  std::uint32_t o = kor::find_object("cust");
  ASSERT_NE(o, 0u) << messages;
  EXPECT_EQ(kor::find_object("cust"), o);  // loaded once
  ObjectSeen s = object("cust");
  EXPECT_EQ(s.type, 'I');
  EXPECT_EQ(s.file, "cust");
  EXPECT_EQ(s.dictionary, 0u);
  // The size covers the whole dictionary record, 34 bytes, even while no field has been entered.
  EXPECT_EQ(s.size, 4u + 20u + 4u + 6u);
  EXPECT_NE(s.buffer, 0u);
  EXPECT_TRUE(s.record.empty());  // fields only at the end of the program
  ASSERT_EQ(s.keys.size(), 2u);
  // Flag 0x0001 marks the unique key; the second key allows duplicates and has no flag.
  EXPECT_EQ(s.keys[0].flags, 0x0001u);
  EXPECT_EQ(s.keys[1].flags, 0x0000u);
  // The bool of each pair tells whether the key field is descending.
  std::vector<std::pair<std::string, bool>> k2{{"region", false}, {"cname", false}};
  EXPECT_EQ(s.keys[1].fields, k2);
  EXPECT_EQ(kor::find_object("nothing"), 0u);
  EXPECT_TRUE(has(messages, "ERROR  Object not defined in dictionary - 'nothing'")) << messages;
}

// The runtime builds every key from the record, so a record holds the
// key fields even where the program never names them.
TEST_F(DictObjects, AReadOnlyObjectHoldsItsKeyFields) {
  open_sales();
  compile("PROCEDURE main\nDEFINE x PIC 9\nSET x = 1\n");
  kor::find_object("cust");
  kor::load_object_fields();
  ObjectSeen s = object("cust");
  // cust_no comes from the first key, cname and region from the second. The last 6 bytes of the
  // record belong to no key and stay out of the list.
  std::vector<std::pair<std::string, std::uint32_t>> keys{{"cust_no", 0}, {"cname", 4}, {"region", 24}};
  EXPECT_EQ(s.record, keys);
  EXPECT_EQ(s.flags & O::fields_referenced, O::fields_referenced);
}

TEST_F(DictObjects, NamedFieldsEnterTheRecordAtTheEnd) {
  open_sales();
  compile("OBJECT o LIKE cust\nPROCEDURE main\nSET cname = \"x\"\nSET region = \"n\"\n");
  ASSERT_EQ(kor::diag.error_count, 0) << messages;
  ObjectSeen s = object("o");
  std::vector<std::pair<std::string, std::uint32_t>> record{{"cust_no", 0}, {"cname", 4}, {"region", 24}};
  EXPECT_EQ(s.record, record);
  // Masking with both flags and comparing with one also proves that all_fields is clear.
  EXPECT_EQ(s.flags & (O::fields_referenced | O::all_fields), O::fields_referenced);
  // o is joined, so the field's storage is the record buffer plus its record offset, here 4.
  EXPECT_EQ(field_get("cname", L::field::storage), s.buffer + 4);
  EXPECT_EQ(field_get("cname", L::field::origin), 0u);
}

TEST_F(DictObjects, UsedObjectsLoadEveryField) {
  open_sales();
  compile("PROCEDURE main\n");
  std::uint32_t o = kor::find_object("orders");
  // An insert writes the whole record, so this flag makes load_object_fields() enter fields that
  // the program never names. It must be set before that call.
  kor::set_object_flags(o, O::inserts);
  kor::load_object_fields();
  ObjectSeen s = object("orders");
  ASSERT_EQ(s.record.size(), 4u);
  EXPECT_EQ(s.record[3], (std::pair<std::string, std::uint32_t>{"notes", 4 + 4 + 6}));
  EXPECT_EQ(s.flags & O::all_fields, O::all_fields);
}

TEST_F(DictObjects, JoinedFieldsLiveInTheFirstLoadedBuffer) {
  open_sales();
  compile("PROCEDURE main\n");
  // The order of these two calls is what the test is about. orders holds cust_no at offset 4 and
  // cust holds it at 0, so the storage address tells which buffer was chosen.
  std::uint32_t orders = kor::find_object("orders");
  std::uint32_t cust = kor::find_object("cust");
  kor::set_object_flags(orders, O::updates);
  kor::set_object_flags(cust, O::updates);
  kor::load_object_fields();
  // orders was referenced first, so it was loaded first.
  EXPECT_EQ(field_get("cust_no", L::field::storage), object("orders").buffer + 4);
  EXPECT_EQ(field_get("cname", L::field::storage), object("cust").buffer + 4);
}

TEST_F(DictObjects, ANoJoinsObjectGivesNoStorage) {
  open_sales();
  compile("OBJECT n LIKE cust NO-JOINS\nPROCEDURE main\nSET n.cname = \"a\"\n");
  ASSERT_EQ(kor::diag.error_count, 0) << messages;
  EXPECT_EQ(object("n").record, (std::vector<std::pair<std::string, std::uint32_t>>{
                                    {"cust_no", 0}, {"cname", 4}, {"region", 24}}));
  // Storage 0 means that the unprefixed field has no place of its own; n.cname is reached through
  // n's record.
  EXPECT_EQ(field_get("cname", L::field::storage), 0u);
  // Its initial value is in n's record buffer.
  EXPECT_EQ(kor::data_start()[object("n").buffer + 4], ' ');
}

TEST_F(DictObjects, PrefixesAndFieldsOfTheDictionary) {
  open_sales();
  // The first SET fails because cust is not NO-JOINS, the second because cust's record has no
  // amount. The third is valid, which the count of exactly two errors confirms.
  compile("OBJECT n LIKE cust NO-JOINS\nPROCEDURE main\n"
          "SET cust.cname = \"a\"\n"
          "SET n.amount = 1\n"
          "SET n.region = \"b\"\n");
  EXPECT_TRUE(has(messages, "ERROR  Object not declared as NO-JOINS")) << messages;
  EXPECT_TRUE(has(messages, "ERROR  Field not contained in object")) << messages;
  EXPECT_NE(field("cname"), 0u);  // still found
  EXPECT_NE(field("amount"), 0u);
  EXPECT_EQ(kor::diag.error_count, 2) << messages;
}

TEST_F(DictObjects, DefineLikeAndWarning33) {
  open_sales();
  // DEFINE over a dictionary name gives a warning and the program's definition stands, while LIKE
  // of an unknown name is an error. n takes over the array of notes, hence the subscript in n(1).
  compile("DEFINE region PIC x(4)\nDEFINE n LIKE notes\nDEFINE m LIKE nowhere\nPROCEDURE main\n"
          "SET n(1) = \"a\"\nSET region = \"b\"\n");
  EXPECT_TRUE(has(messages, "WARNING  Defined field is present in Object/s - 'region'")) << messages;
  EXPECT_TRUE(has(messages, "ERROR  Field not defined - 'nowhere'")) << messages;
  EXPECT_EQ(field_get("n", L::field::type), 10u);
  EXPECT_EQ(field_get("n", L::field::occurs), 3u);
  EXPECT_EQ(field_get("n", L::field::letter), 'A');
  EXPECT_EQ(field_get("n", L::field::elem_size), 10u);
  // The copy keeps the dictionary id of notes, but its origin is 0xFFFF because the program
  // defines it; a field taken straight from the dictionary has origin 0.
  EXPECT_EQ(field_get("n", L::field::dict_id), 22u);
  EXPECT_EQ(field_get("n", L::field::def_dict), 0u);
  EXPECT_EQ(field_get("n", L::field::origin), 0xFFFFu);
  EXPECT_EQ(field("notes"), 0u);  // LIKE enters no dictionary field
}

TEST_F(DictObjects, ColumnNamesAndFlagsOfDictionaryFields) {
  open_sales();
  compile("PROCEDURE main\nSET cust_no = 1\nSET cname = \"x\"\n");
  // The column is an offset to a text, and 0 stands for a field without a column name, as with
  // cname below.
  std::uint32_t column = field_get("cust_no", L::field::column);
  ASSERT_NE(column, 0u);
  EXPECT_EQ(text(column), "custno");
  EXPECT_EQ(field_get("cname", L::field::column), 0u);
  EXPECT_EQ(field_get("cust_no", L::field::dict_id), 10u);
  EXPECT_TRUE(has(messages, "WARNING  Field not contained in any objects referenced - 'cust_no'"))
      << messages;
}

TEST_F(DictObjects, DrillBackTextsFollowTheProgramsName) {
  open_sales();
  // Both fields share one dictionary text. When it is loaded, the field's own name is put in:
  // %cust_no% turns into %my_no% for the copy, while the lone percent sign and %cname% stay as
  // they are.
  compile("DEFINE my_no LIKE cust_no\nPROCEDURE main\nSET my_no = 1\nSET cust_no = 2\n");
  kor::load_field_doc(field("my_no"));
  kor::load_field_doc(field("cust_no"));
  EXPECT_EQ(text(field_get("my_no", L::field::drill_back)), "%my_no% orders, 100% %cname%");
  EXPECT_EQ(text(field_get("cust_no", L::field::drill_back)), "%cust_no% orders, 100% %cname%");
}

TEST_F(DictObjects, ANameIsReadOnceAProgram) {
  open_sales();
  // The counter runs on across compiles, so the difference before and after gives the reads of one
  // program.
  auto reads = [&](int uses) {
    std::string text = "PROCEDURE main\nDEFINE x PIC x(20)\n";
    for (int i = 0; i < uses; ++i) text += "SET x = cname\nSET cname = x\nSET x = region\nSET x = nowhere\n";
    long before = kor::dictionary_name_reads();
    compile(text);
    return kor::dictionary_name_reads() - before;
  };
  long once = reads(1);
  EXPECT_GE(once, 3);  // at least x, name, region and nowhere were asked for
  // Twenty SET lines cost as many reads as four, so the unknown name is remembered too. The count
  // is not 0 either: each compile starts asking afresh.
  EXPECT_EQ(reads(5), once);
}

TEST_F(DictObjects, ObjectOfTheDictionaryCannotBeRedefined) {
  open_sales();
  // Unlike DEFINE over a dictionary field, which only warns, this is an error.
  compile("OBJECT cust TYPE TEXT RECORD a PIC x(2) END-RECORD\nPROCEDURE main\n");
  EXPECT_TRUE(has(messages, "ERROR  Object contained in dictionary - 'cust'")) << messages;
}

TEST_F(DictObjects, ObjectKeysMayNameDictionaryFields) {
  open_sales();
  compile("OBJECT c2 LIKE cust KEY cname UNIQUE\nPROCEDURE main\n");
  ASSERT_EQ(kor::diag.error_count, 0) << messages;
  ObjectSeen s = object("c2");
  // cust's two keys come with LIKE; the KEY clause adds a third.
  ASSERT_EQ(s.keys.size(), 3u);
  // Key indexes count from 1 and go on after the copied keys.
  EXPECT_EQ(s.keys[2].index, 3u);
  EXPECT_EQ(s.keys[2].fields, (std::vector<std::pair<std::string, bool>>{{"cname", false}}));
  EXPECT_EQ(s.dictionary, 0u);
}

}  // namespace
}  // namespace kor_test
