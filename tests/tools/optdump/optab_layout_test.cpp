// The table layout's checked reads, and the builder laying tables out by
// the compiler's rules.
#include "runtime/optab/layout.h"

#include <gtest/gtest.h>

#include "tests/support/optab_builder.h"

namespace {

namespace ot = kor::optab;

// Only a cast: the pointer is good as long as the string lives and is not changed. The tests
// therefore keep the image in a named variable while they read from it.
const unsigned char *bytes(const std::string& s) { return reinterpret_cast<const unsigned char *>(s.data()); }

// An image is two blocks end to end. The header gives the length of the first, which holds the
// header and the records, and the rest of the image is taken as the data block. The length is read
// raw, before there is a table to check it, so the image must have at least a whole header.
ot::Table table_of(const std::string& image) {
  uint32_t ops = ot::get_raw(bytes(image), ot::header::ops_length);
  return ot::Table(bytes(image), ops, static_cast<uint32_t>(image.size()) - ops);
}

TEST(OptabBuilder, WritesTheHeaderAndBlocksByTheWritersRules) {
  kor_test::OptabBuilder b;
  std::string image = b.image();
  const unsigned char *p = bytes(image);
  EXPECT_EQ(ot::check_header(p, image.size()), ot::HeaderState::ok);
  EXPECT_EQ(ot::get_raw(p, ot::header::flags), 0x4006u);
  EXPECT_EQ(ot::get_raw(p, ot::header::version), 3u);
  EXPECT_EQ(std::string(image, 33, 4), std::string("\x0D\x0A\xFF\x0A", 4));
  uint32_t ops = ot::get_raw(p, ot::header::ops_length);
  EXPECT_EQ(ops % 8, 0u);
  EXPECT_EQ(ot::get_raw(p, ot::header::data_length), 8u);  // the 2 reserved bytes, padded to 8
  // Nothing follows the data block, so the two lengths add up to the whole image. table_of()
  // relies on this.
  EXPECT_EQ(image.size(), ops + 8);
  // No text items: the table and its count stay 0.
  EXPECT_EQ(ot::get_raw(p, ot::header::text_items), 0u);
  EXPECT_EQ(ot::get_raw(p, ot::header::text_item_count), 0u);
  ot::Table t = table_of(image);
  EXPECT_EQ(t.text(t.head(ot::header::system_name)), "");
  EXPECT_EQ(t.text(t.head(ot::header::ident_text)).substr(0, 5), "@(#) ");
  b.debug(true);
  // Debug adds only the lowest bit to the flags, 0x4006 to 0x4007. The image is built anew by each
  // call of image(), so a setting changed after the first call still takes effect.
  EXPECT_EQ(ot::get_raw(bytes(b.image()), ot::header::flags), 0x4007u);
}

TEST(OptabBuilder, ThreeTextItemsMakeACountOfFourAndATwentyByteTable) {
  kor_test::OptabBuilder b;
  EXPECT_EQ(b.add_text("one", 'D'), 1);
  EXPECT_EQ(b.add_text(std::string(300, 'x'), 'M'), 2);
  EXPECT_EQ(b.add_text("three", 'H'), 3);
  std::string image = b.image();
  ot::Table t = table_of(image);
  // Entry 0 is a blank that counts, so three items give 4, and at 5 bytes an entry the table takes
  // 4 * 5 = 20 bytes. Items are numbered from 1, which leaves 0 free to mean no text.
  EXPECT_EQ(t.head(ot::header::text_item_count), 4u);
  uint32_t table = t.head(ot::header::text_items);
  EXPECT_EQ(std::string(image, table, 5), std::string(5, '\0'));
  // The 300 characters of item 2 don't fit the length field, so it holds 0, and a reader has to
  // find the end of such a text by its NUL.
  EXPECT_EQ(t.text_item(2).get(ot::text_item::length), 0u);  // 256 or more
  EXPECT_EQ(t.text_item(3).get(ot::text_item::kind), uint32_t('H'));
  EXPECT_EQ(t.text(t.text_item(1).get(ot::text_item::text)), "one");
  // With a count of 4 the valid numbers are 1 to 3: both the blank entry and the number equal to
  // the count are refused.
  EXPECT_THROW(t.text_item(0), ot::Error);
  EXPECT_THROW(t.text_item(4), ot::Error);
}

TEST(OptabBuilder, DataAreaAlignsEvenSizes) {
  kor_test::OptabBuilder b;
  // The first free byte is 2, behind the reserved ones. One byte there leaves 3 free, the 4-byte
  // item goes to 4, the 3-byte item to 8, and the next even size moves from 11 up to 12.
  EXPECT_EQ(b.data_alloc(1), 2u);
  EXPECT_EQ(b.data_alloc(4), 4u);  // 3 is skipped
  EXPECT_EQ(b.data_alloc(3), 8u);  // odd sizes are not aligned
  EXPECT_EQ(b.data_alloc(2), 12u);
}

TEST(OptabBuilder, OperationSizesFollowTheOpcode) {
  // The size hangs on the opcode and on debug: opcode 13 takes 7 bytes without debug and 12 with
  // it, 5 more for the same operation.
  struct Case {
    int opcode;
    bool debug;
    size_t size;
  } cases[] = {{0, false, 4},  {13, false, 7}, {13, true, 12}, {11, false, 9},  {10, false, 15},
               {46, false, 18}, {58, false, 21}, {15, false, 12}, {200, false, 12}, {81, true, 15}};
  for (const auto& c : cases) {
    EXPECT_EQ(ot::op::size_of(c.opcode, c.debug), c.size) << c.opcode;
    kor_test::OptabBuilder b;
    b.debug(c.debug);
    kor_test::OptabBuilder::Chain chain;
    uint32_t first = b.add_op(chain, c.opcode);
    uint32_t second = b.add_op(chain, 0);
    // The second operation starts right where the first ends, so the distance between them is the
    // size the builder really used, checked against the same number as size_of().
    EXPECT_EQ(second - first, c.size);
    EXPECT_EQ(b.get(first, ot::op::next), second);
    std::string image = b.image();
    ot::Table t = table_of(image);
    EXPECT_EQ(t.op(first).get(ot::op::opcode), uint32_t(c.opcode));
  }
  kor_test::OptabBuilder b;
  kor_test::OptabBuilder::Chain chain;
  b.add_op(chain, 11);
  // The refusal is an offset of 0, which can't be a real operation because the header lies there.
  EXPECT_EQ(b.add_op(chain, ot::op::NOP_FIRST), 0u);  // only as the first of a chain
}

TEST(OptabLayout, ChecksEveryOffsetItReads) {
  kor_test::OptabBuilder b;
  uint32_t p = b.add_proc("main", ot::proc::PROCEDURE);
  std::string image = b.image();
  ot::Table t = table_of(image);
  EXPECT_EQ(t.name(t.rec(p, ot::proc::size).get(ot::proc::name)), "main");
  // Offset 0 is how a list ends, so it gives an empty record that tests as false and does not
  // throw. Loops over next fields depend on this difference.
  EXPECT_FALSE(t.rec(0, ot::proc::size));
  EXPECT_THROW(t.rec(50, ot::proc::size), ot::Error);                 // inside the header
  // The start is inside block 1 but the record would run over its end, so the check has to cover
  // offset plus size and not the offset alone.
  EXPECT_THROW(t.rec(t.ops_length() - 10, ot::proc::size), ot::Error);  // past block 1
  EXPECT_THROW(t.rec(0xFFFFFF, 1), ot::Error);
  EXPECT_THROW(t.text(t.ops_length()), ot::Error);
  EXPECT_THROW(t.rec(p, 10).get(ot::proc::next), ot::Error);  // a field beyond the record's size
  EXPECT_TRUE(t.data_fits(0, t.data_length()));
  // The whole data block fits from 0; the same length from 1 is one byte too many.
  EXPECT_FALSE(t.data_fits(1, t.data_length()));

  // A text running to the end of block 1 without its NUL.
  std::string no_nul = image;
  uint32_t at = t.ops_length() - 8;
  // The last 8 bytes of block 1 are overwritten, so no NUL is left before its end. The search must
  // stop there and not go on into the data block that follows in memory.
  no_nul.replace(at, 8, std::string(8, 'z'));
  ot::Table u = table_of(no_nul);
  EXPECT_THROW(u.text(at), ot::Error);
}

TEST(OptabLayout, ListsThatRunInACircleAreRefused) {
  kor_test::OptabBuilder b;
  uint32_t a = b.add_proc("a", ot::proc::PROCEDURE);
  uint32_t c = b.add_proc("b", ot::proc::PROCEDURE);
  // The list now runs a, b, a, b and so on without reaching a 0.
  b.set(c, ot::proc::next, a);
  std::string image = b.image();
  ot::Table t = table_of(image);
  int seen = 0;
  EXPECT_THROW(t.walk(a, ot::proc::size, ot::proc::next, [&](const ot::Rec&) { ++seen; }), ot::Error);
  // The circle is noticed only after records have been visited again, so a visitor can see the
  // same record several times before the throw and must not count on each coming once.
  EXPECT_GT(seen, 2);
  EXPECT_NE(ot::verify(t).find("screen number used twice"), std::string::npos);  // met first
}

TEST(OptabLayout, VerifierNamesTheFirstFault) {
  struct Case {
    const char *what;
    // A plain function pointer, which works because none of the lambdas captures anything.
    void (*change)(kor_test::OptabBuilder&);
    const char *fault;
  } cases[] = {
      {"sound", [](kor_test::OptabBuilder&) {}, ""},
      {"object count", [](kor_test::OptabBuilder& b) { b.head(ot::header::object_count, 0); },
       "object number 0 beyond the count 0"},
      {"unit count", [](kor_test::OptabBuilder& b) { b.head(ot::header::proc_count, 0); },
       "screen number 0 beyond the count 0"},
      {"report count", [](kor_test::OptabBuilder& b) { b.head(ot::header::report_count, 0); },
       "report number 0 beyond the count 0"},
      {"record size", [](kor_test::OptabBuilder& b) { b.set(b.head(ot::header::first_object), ot::object::record_size, 5000); },
       "record size outside 1..4096"},
      {"library slot", [](kor_test::OptabBuilder& b) { b.version(6); b.set(b.head(ot::header::first_proc), ot::proc::lib_routine, 3); },
       "library routine slot beyond the count"},
      {"occurs", [](kor_test::OptabBuilder& b) { b.set(b.head(ot::header::first_field), ot::field::occurs, 0); },
       "field with occurrences below 1"},
      {"local storage", [](kor_test::OptabBuilder& b) { b.set(b.head(ot::header::first_proc), ot::proc::local_size, 1); },
       "storage beyond the unit's local storage"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh sound table, so one change can't hide or cause the fault of
    // another. The change comes after all records are added, because the cases reach them through
    // the first_ offsets in the header. Numbers start at 0, which is why a count of 0 already
    // makes record 0 one too many.
    kor_test::OptabBuilder b;
    uint32_t main = b.add_proc("main", ot::proc::PROCEDURE);
    b.add_local_field(main, "l", 4, 'A');
    uint32_t f = b.add_field("f", 6, 'A');
    b.add_record_field(b.add_object("o", 'I', 6), f, 0);
    b.add_report("r");
    c.change(b);
    std::string image = b.image();
    std::string fault = ot::verify(table_of(image));
    // find() with an empty text succeeds in any string, so the sound case needs the exact
    // comparison or it could not fail.
    if (*c.fault == 0) EXPECT_EQ(fault, "") << c.what;
    else EXPECT_NE(fault.find(c.fault), std::string::npos) << c.what << ": " << fault;
  }
}

}  // namespace
