// The report runners' readers of the extraction file, in-process over
// files laid out byte by byte: what each accepts, the report fields it
// makes, record access in file and sorted order, and each refusal with
// its message and -1.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/messages/messages.h"
#include "sql/runner/rows/external_sort.h"
#include "sql/runner/rows/extraction_file.h"
#include "sql/runner/rows/extraction_reader.h"
#include "sql/runner/run/runner_end.h"
#include "tests/support/install.h"

namespace {

using namespace kor::sql;

// Filled by keep_message while a reader runs. It is shared by all the tests, so SetUp and
// refusal() empty it before the messages that are to be checked.
std::vector<std::string> shown;
void keep_message(const std::string& text) { shown.push_back(text); }
struct Ended {
  int status;
};
// Ending the program becomes an exception, so a refusal unwinds to the test with its status and
// the test process lives on.
void throw_end(int status) { throw Ended{status}; }

// The korlst and korrpt texts together, as each program's block holds its own.
std::vector<kor::msg_default> reader_messages() {
  std::vector<kor::msg_default> all(dataset_reader_messages,
                                    dataset_reader_messages + dataset_reader_message_count);
  all.insert(all.end(), extraction_reader_messages,
             extraction_reader_messages + extraction_reader_message_count);
  return all;
}

// One descriptor's worth of layout. The column takes occurs * size bytes from offset on, so 3
// elements of 2 bytes at offset 8 reach up to byte 14.
struct Column {
  const char *name;
  int occurs;
  int size;
  int offset;
};

// Builds header, descriptors and records in file order. Nothing is checked against reclen, so a
// test can lay out a file that contradicts itself. With declared_records at 0 the records run to
// the end of the file.
std::string file_bytes(int magic, int count, int reclen, const std::vector<Column>& columns,
                       const std::string& records, int declared_records = 0) {
  extraction_header h;
  h.xh_magic = uint16_t(magic);
  h.xh_count = int16_t(count);
  h.xh_reclen = int16_t(reclen);
  h.xh_records = declared_records;
  std::string out(kExtractionHeaderSize, '\0');
  encode_extraction_header(h, reinterpret_cast<unsigned char *>(out.data()));
  for (const Column& c : columns) {
    unsigned char d[kExtractFieldSize];
    // Type, the two 'A' characters and the title are the same for each column; the tests vary
    // name, occurs, size and offset.
    encode_extract_field(make_extract_field(c.name, c.occurs, 0x000a, c.size, 'A', 'A', c.offset,
                                            "A title"),
                         d);
    out.append(reinterpret_cast<const char *>(d), sizeof d);
  }
  return out + records;
}

class ExtractionReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, so the table is built once and the pointer handed over below stays valid from test
    // to test.
    static std::vector<kor::msg_default> table = reader_messages();
    kor::set_program_messages(table.data(), table.size());
    set_runner_end(keep_message, throw_end);
    shown.clear();
  }
  void TearDown() override {
    // One test leaves its sort through an exception. Cleaning up here happens either way, where a
    // call at the end of the test body would be skipped.
    sort_cleanup();
    set_runner_end(nullptr, nullptr);
    kor::reset_messages();
  }
  // The name is the same on each call, so a test can work out the path that an error message must
  // quote.
  std::string write(const std::string& bytes) const {
    std::string path = dir.file("x.ext");
    kor_test::write_file(path, bytes);
    return path;
  }
  // The header read by a reader of the kind: the messages shown when it
  // was refused, empty when it was taken.
  std::vector<std::string> refusal(ExtractionReader::Kind kind, const std::string& bytes) {
    // The program name given here comes back as the prefix of some messages, as in "korlst: record
    // length invalid (5001)".
    ExtractionReader r(kind, kind == ExtractionReader::dataset ? "korlst" : "korrpt");
    shown.clear();
    try {
      // A refusal comes out of read_header as Ended, thrown by throw_end. Returning normally means
      // the header was taken.
      r.read_header(write(bytes));
    } catch (const Ended& e) {
      EXPECT_EQ(e.status, -1);
      return shown;
    }
    return {};
  }
  kor_test::TempDir dir;
};

using Lines = std::vector<std::string>;

TEST_F(ExtractionReaders, HeadersRefused) {
  std::vector<Column> one = {{"name", 1, 10, 0}};
  // One column more than the 50 that are taken. All of them lie at offset 0 with size 1, so they
  // fit the record and the count alone is wrong.
  std::vector<Column> fifty_one(51, Column{"f", 1, 1, 0});
  const auto L = ExtractionReader::dataset, R = ExtractionReader::extraction;
  EXPECT_EQ(refusal(L, file_bytes(9029, 51, 10, fifty_one, "")), Lines{"too many fields in data set"});
  EXPECT_EQ(refusal(L, file_bytes(9029, 0, 10, {}, "")), Lines{"no fields in data set"});
  // The two kinds differ in their limit: the dataset reader takes a record length of 5000 and
  // refuses 5001, the extraction reader takes 4999 and refuses 5000.
  EXPECT_EQ(refusal(L, file_bytes(9029, 1, 5001, {{"name", 1, 10, 0}}, "")),
            Lines{"korlst: record length invalid (5001)"});
  // 9029 is 0x2345, stored low byte first as 45 23; 9030 is off by one.
  EXPECT_EQ(refusal(L, file_bytes(9030, 1, 10, one, "")),
            Lines{"invalid extraction header magic number"});
  EXPECT_EQ(refusal(R, file_bytes(9030, 1, 10, one, "")),
            Lines{"invalid extraction header magic number"});
  EXPECT_EQ(refusal(R, file_bytes(9029, 1, 5000, one, "")),
            Lines{"korrpt: data record length invalid (5000)"});
  EXPECT_EQ(refusal(R, file_bytes(9029, 0, 10, {}, "")), Lines{"No fields defined in extraction file"});
  // a column that ends past the record: offset 8 + 3 x 2 > 12
  std::vector<Column> past = {{"name", 1, 8, 0}, {"qty", 3, 2, 8}};
  EXPECT_EQ(refusal(L, file_bytes(9029, 2, 12, past, "")), Lines{"korlst: record length invalid (12)"});
  EXPECT_EQ(refusal(R, file_bytes(9029, 2, 12, past, "")),
            Lines{"korrpt: data record length invalid (12)"});
  // Three bytes are less than the 12 of the header, so the read fails before any value in it can
  // be judged.
  EXPECT_EQ(refusal(L, std::string("\x45\x23\x01", 3)), Lines{"korlst: error reading dataset header"});
  EXPECT_EQ(refusal(R, std::string("\x45\x23\x01", 3)), Lines{"korrpt: error reading extraction header"});
  // 100 bytes hold the whole 12-byte header but just 88 of the descriptor's 160, so the failure
  // comes in the descriptors. The extraction reader's message differs by its closing newline.
  std::string cut = file_bytes(9029, 1, 10, one, "").substr(0, 100);
  EXPECT_EQ(refusal(L, cut), Lines{"Error reading '" + dir.file("x.ext") + "'"});
  EXPECT_EQ(refusal(R, cut), Lines{"Error reading '" + dir.file("x.ext") + "'\n"});
  ExtractionReader none(L, "korlst");
  try {
    none.read_header(dir.file("none.ext"));
    FAIL();
  } catch (const Ended&) {
    // This reader is not run through refusal(), so messages of the case before are still in the
    // list and the last one is looked at.
    EXPECT_EQ(shown.back(), "korlst: can't open '" + dir.file("none.ext") + "'");
  }
  // the limits themselves are taken
  EXPECT_EQ(refusal(L, file_bytes(9029, 1, 5000, one, "")), Lines{});
  EXPECT_EQ(refusal(R, file_bytes(9029, 1, 4999, one, "")), Lines{});
  EXPECT_EQ(refusal(L, file_bytes(9029, 50, 10, std::vector<Column>(50, Column{"f", 1, 1, 0}), "")),
            Lines{});
}

// One file read by both kinds: the dataset reader makes a field of each array element, the
// extraction reader one of each descriptor, last descriptor first.
TEST_F(ExtractionReaders, FieldsPerElementAndPerDescriptor) {
  std::string bytes = file_bytes(9029, 2, 16, {{"label", 1, 10, 0}, {"qtys", 3, 2, 10}}, "");
  std::string path = write(bytes);
  ExtractionReader korlst(ExtractionReader::dataset, "korlst");
  korlst.read_header(path);
  // One field for label and three for qtys. The element offsets step by the size: 10, 10 + 2 = 12,
  // 12 + 2 = 14.
  ASSERT_EQ(korlst.fields().size(), 4u);
  const int offsets[] = {0, 10, 12, 14};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(korlst.fields()[std::size_t(i)].offset, offsets[i]);
  EXPECT_EQ(korlst.fields()[1].name, "qtys");
  // The third element of qtys still carries the occurs of the whole array.
  EXPECT_EQ(korlst.fields()[3].occurs, 3);
  EXPECT_EQ(korlst.fields()[0].title, "A title");
  ExtractionReader korrpt(ExtractionReader::extraction, "korrpt");
  korrpt.read_header(path);
  ASSERT_EQ(korrpt.fields().size(), 2u);
  EXPECT_EQ(korrpt.fields()[0].name, "qtys");  // reverse file order
  EXPECT_EQ(korrpt.fields()[0].offset, 10);
  EXPECT_EQ(korrpt.fields()[1].name, "label");
}

TEST_F(ExtractionReaders, RecordsWithNewlineAndControlZReadBackUnchanged) {
  // The literal is split after \x1a because the letters e and f are hex digits and would be taken
  // into the escape. The explicit length keeps all 10 bytes whatever they are.
  std::string rec1("ab\ncd\x1a" "efgh", 10), rec2("\x1a\x1a\n\n\r\nxyz!", 10);
  std::string path = write(file_bytes(9029, 1, 10, {{"name", 1, 10, 0}}, rec1 + rec2));
  for (auto kind : {ExtractionReader::dataset, ExtractionReader::extraction}) {
    ExtractionReader r(kind, "x");
    r.read_header(path);
    unsigned char buf[10];
    ASSERT_EQ(r.read_record(buf), 10);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 10), rec1);
    ASSERT_EQ(r.read_record(buf), 10);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 10), rec2);
    EXPECT_EQ(r.read_record(buf), 0);  // a zero record count: the end of the file
    // Reaching the end also closes the file.
    EXPECT_FALSE(r.open());
  }
}

TEST_F(ExtractionReaders, DeclaredRecordCountEndsTheRecords) {
  // Twelve bytes make three records of 4, but the header declares two, so the third read gives 0
  // although "cccc" is still there.
  std::string path = write(file_bytes(9029, 1, 4, {{"n", 1, 4, 0}}, "aaaabbbbcccc", 2));
  ExtractionReader r(ExtractionReader::dataset, "korlst");
  r.read_header(path);
  unsigned char buf[4];
  EXPECT_EQ(r.read_record(buf), 4);
  EXPECT_EQ(r.read_record(buf), 4);
  EXPECT_EQ(r.read_record(buf), 0);
}

TEST_F(ExtractionReaders, ShortLastRecordIsAReadError) {
  // 13 bytes are one whole record of 10 and 3 bytes over. The rest must end the run and not pass
  // for a normal end of file.
  std::string path = write(file_bytes(9029, 1, 10, {{"name", 1, 10, 0}}, "0123456789abc"));
  for (auto kind : {ExtractionReader::dataset, ExtractionReader::extraction}) {
    ExtractionReader r(kind, kind == ExtractionReader::dataset ? "korlst" : "korrpt");
    r.read_header(path);
    unsigned char buf[10];
    ASSERT_EQ(r.read_record(buf), 10);
    shown.clear();
    try {
      r.read_record(buf);
      FAIL() << "a 3-byte record was handed on";
    } catch (const Ended& e) {
      EXPECT_EQ(e.status, -1);
    }
    EXPECT_EQ(shown, Lines{std::string(kind == ExtractionReader::dataset ? "korlst" : "korrpt") +
                           ": read error on extraction file"});
  }
}

// korlst's key fetch feeds the sort; the records come back in key order.
TEST_F(ExtractionReaders, SortedReadThroughTheKeyFetch) {
  // The leading digits sort differently from the letters: by whole record 0zzz would come first,
  // by the letters it comes last. The expected order therefore shows which bytes made the key.
  std::string path = write(file_bytes(9029, 1, 4, {{"n", 1, 4, 0}}, "3ccc1aaa2bbb0zzz"));
  ExtractionReader r(ExtractionReader::dataset, "korlst");
  r.read_header(path);
  unsigned char rec[4];
  // Offset and length of the key part: 3 bytes from byte 1, which is also the key length given to
  // the sort and compared by memcmp.
  std::vector<sort_key_span> spans = {{1, 3}};
  sort_records(3, 0, [&](int32_t n, unsigned char *key) { return r.sort_key(n, rec, key, spans); },
               [](const unsigned char *a, const unsigned char *b) { return std::memcmp(a, b, 3); });
  // Set after the sort has run, since read_record then follows the sorted order instead of the
  // file's.
  r.set_sorted(true);
  std::string got;
  while (r.read_record(rec) == 4) got += std::string(reinterpret_cast<char *>(rec), 4) + " ";
  EXPECT_EQ(got, "1aaa 2bbb 3ccc 0zzz ");
}

TEST_F(ExtractionReaders, KeyFetchOfACutRecordEndsTheProgram) {
  // The second record has 2 of its 4 bytes. The key fetch meets it while the sort is still taking
  // its input, before any record is read back.
  std::string path = write(file_bytes(9029, 1, 4, {{"n", 1, 4, 0}}, "3ccc1a"));
  ExtractionReader r(ExtractionReader::dataset, "korlst");
  r.read_header(path);
  unsigned char rec[4];
  std::vector<sort_key_span> spans = {{0, 4}};
  try {
    sort_records(4, 0, [&](int32_t n, unsigned char *key) { return r.sort_key(n, rec, key, spans); },
                 [](const unsigned char *a, const unsigned char *b) { return std::memcmp(a, b, 4); });
    // Reached if the cut record were taken for the end of the input, which would sort one record
    // and lose the rest unnoticed.
    FAIL() << "the sort's input ended silently";
  } catch (const Ended& e) {
    EXPECT_EQ(e.status, -1);
  }
  EXPECT_EQ(shown.back(), "korlst: read error on extraction file");
}

// Pins the bytes on disk, low byte first, without a file or a reader. A change of any offset here
// would make existing files unreadable.
TEST(ExtractionLayout, HeaderAndDescriptorBytes) {
  extraction_header h;
  h.xh_count = 2;
  h.xh_reclen = 16;
  unsigned char head[kExtractionHeaderSize];
  encode_extraction_header(h, head);
  // The magic was not set above, so 45 23 is the header's default. Count 2 is at byte 2, the
  // record count of 0 at 4 and the record length 16 at 8.
  const unsigned char want[] = {0x45, 0x23, 2, 0, 0, 0, 0, 0, 16, 0, 0, 0};
  EXPECT_EQ(std::memcmp(head, want, sizeof want), 0);
  // Both are longer than their places: the name is cut to 30 characters and the title to 79.
  std::string long_name(35, 'n'), long_title(90, 't');
  unsigned char d[kExtractFieldSize];
  encode_extract_field(make_extract_field(long_name.c_str(), 3, 0x2080, 2, 'N', 0, 10,
                                          long_title.c_str()),
                       d);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(d), 30), std::string(30, 'n'));  // no NUL
  EXPECT_EQ(d[30], 3);
  // Type 0x2080 is split into 80 and then 20.
  EXPECT_EQ(d[32], 0x80);
  EXPECT_EQ(d[33], 0x20);
  EXPECT_EQ(d[34], 2);
  EXPECT_EQ(d[36], 'N');
  EXPECT_EQ(d[37], 0);
  // The name is stored a second time from byte 38, here with a zero after its 30 characters.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(d + 38), 30), std::string(30, 'n'));
  EXPECT_EQ(d[68], 0);
  EXPECT_EQ(d[77], 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(d + 78), 79), std::string(79, 't'));
  // Unlike the name at the start, the title keeps a closing NUL, at 78 + 79 = 157.
  EXPECT_EQ(d[157], 0);
  EXPECT_EQ(d[158], 10);
  EXPECT_EQ(d[159], 0);
  // 12 bytes of header and 2 descriptors of 160 put record 0 at 12 + 320 = 332.
  EXPECT_EQ(extraction_record_offset(2, 16, 0), 332);
  extract_field back = decode_extract_field(d);
  EXPECT_EQ(back.xf_occurs, 3);
  EXPECT_EQ(back.xf_type, 0x2080);
  EXPECT_EQ(back.xf_offset, 10);
  // The stored name has no NUL, so reading it back must stop at 30 bytes and not run on into the
  // occurs value.
  EXPECT_EQ(extract_field_name(back), std::string(30, 'n'));
}

}  // namespace
