// Table-defined files: the records define_file lays out, the key
// descriptions made from them, file_call on them, rec_offs, and the page
// sizes of files created from such definitions and from program objects.
#include "runtime/data/table_files.h"

#include "runtime/data/dictionary/dict_records.h"

#include "tests/runtime/data/driver_fixture.h"

namespace drv_test {
namespace {

// The type word of the plain numeric fields in these definitions. It takes two bytes in a record,
// as the step from offset 30 to 32 shows in the first test.
constexpr uint16_t n2 = 0x2020;

// A documentation-file layout, defined under other file letters.
field_definition doc_fields[] = {{"doc_type", n2, 'N', 1, 0, 0},
                                 {"doc_id", n2, 'N', 1, 0, 0},
                                 {"doc_line_no", n2, 'N', 1, 0, 0},
                                 {"doc_line", 80, 'S', 1, 0, 0}};
// One index over the three numbers, the first six bytes of the record. With the 80 bytes of text a
// record is 86 long. The arrays are not const because define_file writes offsets and descriptors
// back into them.
key_definition doc_keys[] = {{{{"doc_type", 0}, {"doc_id", 0}, {"doc_line_no", 0}}, 0}};

// Takes both counts from the arrays themselves, so they cannot disagree. A test that wants only
// part of an array calls define_file directly.
template <size_t F, size_t K>
std::unique_ptr<descriptor_segment> define(file_definition& def, field_definition (&fields)[F],
                                           key_definition (&keys)[K]) {
  return define_file(nullptr, def, fields, int(F), keys, int(K));
}

// The page size btrdump reports for a file.
int page_size_of(const std::string& file) {
  std::string dump = btrdump({"-s", file});
  // The text searched for is ten characters long, so the number starts at + 10. A dump without it
  // gives -1, which no expected page size equals.
  size_t at = dump.find("page size ");
  return at == std::string::npos ? -1 : std::stoi(dump.substr(at + 10));
}

class TableFilesTest : public DriverTest {};

TEST_F(TableFilesTest, FieldsLieOneAfterTheOther) {
  field_definition fields[] = {
      {"obj_name", 30, 'S', 1, -1, 0}, {"a", n2, 'N', 1, -1, 0}, {"b", n2, 'N', 1, -1, 0}};
  key_definition keys[] = {{{{"obj_name", 0}}, 0}};
  file_definition def{"thing", 'I', '4', 0};
  auto seg = define(def, fields, keys);
  ASSERT_TRUE(seg);
  // Each offset is the sum of the lengths before it: 0, then 30, then 30 + 2. The last field's own
  // two bytes bring the record to 34.
  EXPECT_EQ(fields[0].offset, 0);
  EXPECT_EQ(fields[1].offset, 30);
  EXPECT_EQ(fields[2].offset, 32);
  EXPECT_EQ(def.record_length, 34);

  // Makes the definition's segment the current table base, so that base_rec and rec_offs read the
  // records just laid out; the object's record is at offset 0.
  TableBaseScope scope(seg->base());
  ot::Rec object = base_rec(0, ot::object::size);
  EXPECT_EQ(object.get(ot::object::record_size), 34u);
  EXPECT_EQ(object.get(ot::object::flags), 0x0010u);
  EXPECT_EQ(char(object.get(ot::object::file_type)), 'I');
  EXPECT_EQ(char(object.get(ot::object::version_char)), '4');
  ot::Rec b = base_rec(fields[2].desc, ot::field::size);
  EXPECT_EQ(b.get(ot::field::elem_size), 2u);
  EXPECT_EQ(b.get(ot::field::type), n2);
  EXPECT_EQ(b.s16(ot::field::dict_id), -1);
  EXPECT_EQ(rec_offs(0, fields[2].desc), 32);
  EXPECT_EQ(find_table_field("b", fields, 3), 2);
  EXPECT_EQ(find_table_field("c", fields, 3), -1);
}

TEST_F(TableFilesTest, KeyTablesEndAtTheEndFlagAndNameKnownFields) {
  field_definition fields[] = {{"a", n2, 'N', 1, 0, 0}, {"b", n2, 'N', 1, 0, 0}};
  file_definition def{"thing", 'I', '4', 0};
  // The entry with the end flag closes the table and is not a key itself, so two entries give one
  // description and no index on b.
  key_definition two[] = {{{{"a", 0}}, 0}, {{{"b", 0}}, key_def_end}};
  auto seg = define(def, fields, two);
  ASSERT_TRUE(seg);
  EXPECT_EQ(make_key_desc(*seg).size(), 1u);

  key_definition unknown[] = {{{{"a", 0}, {"nope", 0}}, 0}};
  // A key that names a field not in the list makes the whole definition fail with a null segment.
  EXPECT_FALSE(define(def, fields, unknown));
  // An end flag on the very first entry is allowed. It defines a file without indexes, which is
  // different from a failed definition.
  key_definition none[] = {{{{"a", 0}}, key_def_end}};
  auto keyless = define(def, fields, none);
  ASSERT_TRUE(keyless);
  EXPECT_TRUE(make_key_desc(*keyless).empty());
}

TEST_F(TableFilesTest, KeyDescriptionsByFieldType) {
  // Each row gives a field type and key flags, then the expected words of the description. Signed
  // integers of two and four bytes have segment types of their own, 1 and 2, as do the floating
  // types, while signed integers of six and eight bytes and the unsigned one get 0. Descending
  // order adds 0x80.
  const struct {
    uint16_t type;
    int16_t flags, descending;
    int16_t dups_word, seg_type;
  } cases[] = {
      {int32_signed, 0, 0, 1, 2},
      {int16_signed, 0, 0, 1, 1},
      {int64_signed, 0, 0, 1, 0},
      {make_type_word(TW_BINARY, true, 13, 0), 0, 0, 1, 0},  // 6 bytes
      {int16_unsigned, 0, 0, 1, 0},
      {float32, 0, 0, 1, 4},
      {float64, 0, 0, 1, 3},
      {12, 0, 0, 1, 0},
      {12, 0, 1, 1, 0x80},
      {int32_signed, key_def_flag4, 0, 1 + 0xE, 2},
      {int32_signed, key_def_flag4 | key_def_duplicates, 0, 1 + 0xE, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " flags " + std::to_string(c.flags));
    // The three-byte field in front moves the key to offset 3, so an offset that was left at zero
    // would be noticed.
    field_definition fields[] = {{"pad", 3, 'A', 1, 0, 0}, {"k", c.type, 'N', 1, 0, 0}};
    key_definition keys[] = {{{{"k", c.descending}}, c.flags}};
    file_definition def{"thing", 'I', '4', 0};
    auto seg = define(def, fields, keys);
    ASSERT_TRUE(seg);
    std::vector<key_desc> kd = make_key_desc(*seg);
    ASSERT_EQ(kd.size(), 1u);
    bool dups = c.flags & key_def_duplicates;
    // Only the bits under 0xE are taken from the row; the lowest bit comes from the duplicates
    // flag. A row with 1 therefore expects 0, and one with 1 + 0xE expects 14, or 15 when
    // duplicates are allowed.
    EXPECT_EQ(kd[0].dups_allowed, (dups ? 1 : 0) | (c.dups_word & 0xE));
    EXPECT_EQ(kd[0].n_segments, 1);
    EXPECT_EQ(kd[0].seg[0].offset, 3);
    EXPECT_EQ(kd[0].seg[0].length, value_size(c.type));
    EXPECT_EQ(kd[0].seg[0].seg_type, c.seg_type);
  }
}

TEST_F(TableFilesTest, SeventeenIndexesAreTooMany) {
  field_definition fields[] = {{"a", n2, 'N', 1, 0, 0}};
  key_definition keys[17] = {};
  for (auto& k : keys) k.fields[0] = {"a", 0};
  file_definition def{"thing", 'I', '4', 0};
  auto seg = define(def, fields, keys);
  ASSERT_TRUE(seg);
  // The definition itself is accepted with 17 keys. It is make_key_desc that gives back nothing at
  // all, rather than the first sixteen.
  EXPECT_TRUE(make_key_desc(*seg).empty());
  auto sixteen = define_file(nullptr, def, fields, 1, keys, 16);
  EXPECT_EQ(make_key_desc(*sixteen).size(), 16u);
}

TEST_F(TableFilesTest, FileCallUsesTheDescriptorsLengthAndPutsTheBaseBack) {
  file_definition def{"doc", 'I', '4', 0};
  auto seg = define(def, doc_fields, doc_keys);
  ASSERT_TRUE(seg);
  ObjectTable program;
  program.field("x", int16_signed);
  program.publish();
  // The program's own table is current here. file_call has to work with the segment it is given
  // and then put this base back, also after a call that fails.
  const unsigned char *program_base = table_base().ops;

  std::string name = dir / "docD4";
  // The handle returned is 0, which the calls below pass as their third argument. The record
  // length is passed as 0 throughout, so it has to come from the descriptor.
  ASSERT_EQ(file_call(op_open, open_create, 0, name.data(), 0, nullptr, 1, *seg), 0)
      << io_error_text(-1);
  EXPECT_EQ(table_base().ops, program_base);
  // The record by offsets: doc_type at 0, doc_id at 2, doc_line_no at 4 and the text from 6 to 85.
  // The numbers are big-endian, so small values go in the second byte of each.
  unsigned char line[86] = {};
  line[1] = 1;  // doc_type 1, big-endian
  line[5] = 7;  // doc_line_no 7
  std::memcpy(line + 6, "help text", 9);
  ASSERT_EQ(file_call(op_insert, 0, 0, line, 0, nullptr, 1, *seg), 0) << io_error_text(-1);
  unsigned char back[86] = {};
  ASSERT_EQ(file_call(op_read, mode_first, 0, back, 0, nullptr, 1, *seg), 0);
  // Comparing all 86 bytes shows that whole records were written and read, although no length was
  // passed.
  EXPECT_EQ(std::memcmp(back, line, sizeof line), 0);
  stat_record s{};
  ASSERT_EQ(file_call(op_stat, 0, 0, &s, 0, nullptr, 0, *seg), 0);
  EXPECT_EQ(s.record_length, 86);
  EXPECT_EQ(s.n_indexes, 1);

  // Another letter that file_call does not know: -1, iserrno as it was.
  file_definition memory{"mem", 'M', '4', 0};
  auto mem = define(memory, doc_fields, doc_keys);
  // An arbitrary value that would show any change made to iserrno by the refused call.
  iserrno = 4242;
  EXPECT_EQ(file_call(op_open, 0, 0, name.data(), 0, nullptr, 1, *mem), -1);
  EXPECT_EQ(iserrno, 4242);
  EXPECT_EQ(table_base().ops, program_base);
  // A text file: the text driver, which finds no file of that name.
  file_definition text{"text", 'T', '4', 0};
  auto txt = define(text, doc_fields, doc_keys);
  // The letter T leads to a driver that does report its error, unlike the unknown letter above.
  EXPECT_EQ(file_call(op_open, 0, 0, name.data(), 0, nullptr, 1, *txt), -1);
  EXPECT_EQ(iserrno, ENOENT);
}

TEST_F(TableFilesTest, RecOffsOfAFieldTheObjectLacksEndsTheProgram) {
  ObjectTable t;
  t.field("x", int16_signed);
  // Added to the table but not to the object, unlike the field x, so rec_offs finds the record but
  // no place for it in the object.
  uint32_t stray = t.b.add_field("stray", int16_signed, 'N');
  t.publish();
  // In the tests the end of the program arrives as an exception, so the message can still be
  // checked afterwards.
  EXPECT_THROW(rec_offs(t.object, stray), kor_test::ProgramEnded);
  EXPECT_EQ(services.screen.calls_of("display_message").at(0),
            "display_message|Internal error in rec_offs");
}

TEST_F(TableFilesTest, PageSizesOfDictionaryFiles) {
  const struct {
    const char *name;
    kor::dict_kind kind;
    int page;
  } cases[] = {
      {"O", kor::dk_object, 1536},
      {"F", kor::dk_field, 1536},
      {"R", kor::dk_record, 1024},
      {"D", kor::dk_documentation, 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const kor::dict_descriptor *d = kor::dict_descriptor_of(c.kind);
    ASSERT_TRUE(d);
    descriptor_segment& seg = *d->segment;
    std::string name = dir / (std::string("dict") + c.name + "4");
    int h = file_call(op_open, open_create, 0, name.data(), 0, nullptr, 1, seg);
    ASSERT_GE(h, 0) << io_error_text(-1);
    // The file is closed before its page size is read from the dump.
    file_call(op_close, 0, h, nullptr, 0, nullptr, 1, seg);
    EXPECT_EQ(page_size_of(name + ".btr"), c.page);
  }
  EXPECT_EQ(kor::dict_field_at(kor::dk_object, "obj_user").offset, 136);
  EXPECT_EQ(kor::dict_field_at(kor::dk_field, "fld_user").offset, 110);
}

TEST_F(TableFilesTest, PageSizesOfProgramObjects) {
  // The first two rows differ only in the fourth index: 24 key segments in all give 1536, and 26
  // give 2048. The last row expects the file to be created all the same, with a page size of 0 in
  // the dump.
  const struct {
    const char *what;
    int record, unique_indexes, segments_each;
    bool fourth_with_dups;
    int key_size;
    int page;
  } cases[] = {
      {"100 bytes, three unique indexes of eight segments", 100, 3, 8, false, 2, 1536},
      {"and a fourth of two with duplicates", 100, 3, 8, true, 2, 2048},
      {"3000 bytes, one unique 10-byte key", 3000, 1, 1, false, 10, 3072},
      {"4096 bytes: no page size fits", 4096, 1, 1, false, 10, 0},
  };
  int file = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ObjectTable t;
    std::vector<uint32_t> keys;
    int used = 0;
    for (int i = 0; i < c.unique_indexes * c.segments_each; i++, used += c.key_size)
      keys.push_back(t.field("k" + std::to_string(i), uint16_t(c.key_size)));
    // Fills the record up to the wanted length with one field, or with two if more than 2047 bytes
    // are left. For 3000 bytes with a 10-byte key, the first filler is 2047 and the second 943.
    t.field("rest", uint16_t(c.record - used > 2047 ? 2047 : c.record - used));
    if (t.length < c.record) t.field("more", uint16_t(c.record - t.length));
    for (int k = 0; k < c.unique_indexes; k++) {
      uint32_t key = t.b.add_key(t.object, k + 1, 1);
      // Each index takes its own stretch of the key fields: with eight segments, the second index
      // uses fields 8 to 15.
      for (int s = 0; s < c.segments_each; s++) t.b.add_key_field(key, keys[size_t(k * c.segments_each + s)]);
    }
    if (c.fourth_with_dups) {
      uint32_t key = t.b.add_key(t.object, c.unique_indexes + 1, 0);
      // Shares its two fields with the first index, so the number of segments grows while the
      // record keeps its length.
      t.b.add_key_field(key, keys[0]);
      t.b.add_key_field(key, keys[1]);
    }
    t.publish();
    // Checks the filler arithmetic first, since a page size found for another record length would
    // prove nothing.
    ASSERT_EQ(t.length, c.record);
    std::string name = dir / ("obj" + std::to_string(file++));
    int h = open(t, name, open_create);
    ASSERT_GE(h, 0) << io_error_text(-1);
    call(t, op_close, 0, h, nullptr, 0);
    EXPECT_EQ(page_size_of(name + ".btr"), c.page);
  }
}

}  // namespace
}  // namespace drv_test
