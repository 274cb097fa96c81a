// Delimited files (E by the object's separator, P comma-separated with
// quotes): lines split over typed fields and records written back as
// lines, byte for byte.
#include "runtime/base/dates/dates.h"
#include "runtime/base/install/regional.h"
#include "runtime/base/values/stack.h"
#include "tests/runtime/data/textfiles/textfile_fixture.h"

namespace txt_test {
namespace {

using drv_test::Record;
constexpr uint16_t money = make_type_word(TW_BINARY, true, 7, 2);  // 6 bytes, 2 decimals
constexpr uint16_t count = make_type_word(TW_BINARY, true, 4, 0);  // 2 bytes

class DelimitedTest : public TextFileTest {
 protected:
  // Opens the file holding bytes with the driver of the layout's letter.
  int open_with(Layout& l, char letter, const std::string& bytes, uint32_t flags = 0) {
    // Comes before the driver is built, since that takes the layout's object. The driver and the
    // path stay in the fixture, so a test can open the same file again or read its bytes.
    l.publish();
    d = Driver{letter, l.obj()};
    path = dir / "d.txt";
    write_file(path, bytes);
    int fd = d.open(path, flags, l.length);
    EXPECT_GE(fd, 0) << io_error_text(-1);
    return fd;
  }
  // A read into r: the driver's result, or -status.
  int read(int fd, Record& r, uint32_t flags = mode_next) {
    // The record's own size goes along as the length. A good read returns the length of the line
    // without its newline, so 0 is an empty line and not the end.
    int n = d.call(op_read, flags, fd, r.data(), int(r.bytes.size()));
    return n < 0 ? -iserrno : n;
  }
  int insert(int fd, Record& r) {
    return d.call(op_insert, 0, fd, r.data(), int(r.bytes.size())) < 0 ? -iserrno : 0;
  }
  // Stands without an object until open_with replaces it.
  Driver d{'E'};
  std::string path;
};

// Fields: name (10 characters), amount (2 decimals), note (20 characters).
struct Ledger {
  // The fields lie at 0, 10 and 16 of a 36-byte record, the offsets the tests use. Amounts are
  // stored in hundredths: 12.50 is 1250.
  Layout l;
  explicit Ledger(char letter, char sep = '|') : l(letter, sep) {
    l.field("name", 10, 'A');
    l.field("amount", money, 'N');
    l.field("note", 20, 'A');
  }
};

TEST_F(DelimitedTest, CsvQuotedTextsReadAndWrittenBack) {
  Ledger g('P');
  const std::string line = "\"x\",12.50,\"say \"\"hi\"\"\"";
  int fd = open_with(g.l, 'P', line + "\n");
  Record r(g.l.length);
  EXPECT_EQ(read(fd, r), int(line.size()));
  EXPECT_EQ(r.text(0, 10), "x         ");
  EXPECT_EQ(r.get(10, 6), 1250);
  EXPECT_EQ(r.text(16, 20), "say \"hi\"            ");
  close(fd);

  // The create empties the file, so what is read back is the written line alone.
  fd = d.open(path, open_create, g.l.length);
  EXPECT_EQ(insert(fd, r), 0);
  close(fd);
  EXPECT_EQ(read_file(path), line + "\r\n");
}

TEST_F(DelimitedTest, CsvTokens) {
  Ledger g('P');
  int fd = open_with(g.l, 'P',
                     "'x',3,'it''s'\n"              // single quotes
                     "\"a,b\",-0.5,'say \"so\"'\n"  // a comma and other quotes inside
                     "plain,  7 ,text\n"            // unquoted tokens
                     "only\n"                       // missing tokens
                     "q,x1,\n"                      // not a number: 0
                     "\n");
  // Amounts are in hundredths: "3" gives 300, "-0.5" gives -50 and "  7 " gives 700.
  struct {
    const char *name;
    int64_t amount;
    const char *note;
  } want[] = {{"x", 300, "it's"},  {"a,b", -50, "say \"so\""}, {"plain", 700, "text"},
              {"only", 0, ""},     {"q", 0, ""},               {"", 0, ""}};
  for (const auto& w : want) {
    SCOPED_TRACE(w.name);
    Record r(g.l.length);
    // Old contents that a missing or bad token must overwrite, with blanks in name and 0 in
    // amount.
    r.text(0, "junk", 10);
    r.put(10, 99, 6);
    ASSERT_GE(read(fd, r), 0);
    Record e(g.l.length);
    e.text(0, w.name, 10);
    e.put(10, w.amount, 6);
    e.text(16, w.note, 20);
    // Compares every byte, so the blanks that fill up the texts count as well.
    EXPECT_EQ(r.bytes, e.bytes);
  }
  Record r(g.l.length);
  EXPECT_EQ(read(fd, r), -110);
  close(fd);
}

TEST_F(DelimitedTest, CsvWriting) {
  Ledger g('P');
  int fd = open_with(g.l, 'P', "", open_create);
  Record r(g.l.length);
  // The quote inside the text is doubled in the file: "a""b".
  r.text(0, "a\"b", 10);
  r.put(10, -325, 6);
  // The note starts at 16, so byte 17 is its second character. The blank before it is kept and the
  // trailing ones are dropped, which leaves " ?".
  r.text(16, "", 20);
  r.bytes[17] = '\n';  // a control character cannot break the line
  EXPECT_EQ(insert(fd, r), 0);
  // The decimal point is a full stop whatever the regional setting.
  regional().decimal_point = ',';
  r.text(0, "", 10);
  r.put(10, 100000012, 6);
  r.text(16, "tail  ", 20);
  EXPECT_EQ(insert(fd, r), 0);
  // The setting is shared by the whole process, so it is put back for the tests that follow.
  regional().decimal_point = '.';
  close(fd);
  EXPECT_EQ(read_file(path), "\"a\"\"b\",-3.25,\" ?\"\r\n\"\",1000000.12,\"tail\"\r\n");
}

TEST_F(DelimitedTest, SeparatorsOfExternalFiles) {
  // Each '|' separates, so "ab||cd" has an empty second token and cd is lost to the two fields.
  // Runs of blanks or tabs count as one separator. A separator of 0 works as '|', a token longer
  // than its field is cut, and tokens left over, such as z, are dropped.
  struct {
    char sep;
    const char *line;
    const char *a, *b;
  } cases[] = {
      {'|', "ab|cd", "ab ", "cd "},    {'|', "ab||cd", "ab ", "   "},
      {' ', "a   b", "a  ", "b  "},    {'\t', "a\t\t\tb", "a  ", "b  "},
      {';', "x;y;z", "x  ", "y  "},    {'|', "abcdef|g", "abc", "g  "},
      {'|', "", "   ", "   "},         {0, "p|q", "p  ", "q  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Layout l('E', c.sep);
    l.field("a", 3, 'A');
    l.field("b", 3, 'A');
    int fd = open_with(l, 'E', std::string(c.line) + "\n");
    Record r(l.length);
    EXPECT_EQ(read(fd, r), int(std::strlen(c.line)));
    EXPECT_EQ(r.text(0, 3), c.a);
    EXPECT_EQ(r.text(3, 3), c.b);
    close(fd);
  }
}

TEST_F(DelimitedTest, ExternalWritingAndOccurrences) {
  Layout l('E', '|');
  // Three occurrences take three tokens in turn and fill bytes 0 to 8; qty follows at 9 and price
  // at 11.
  l.field("code", 3, 'A', 3);
  l.field("qty", count, 'N');
  l.field("price", money, 'N');
  int fd = open_with(l, 'E', "a|b|c|12|-0.5\n");
  Record r(l.length);
  ASSERT_GE(read(fd, r), 0);
  EXPECT_EQ(r.text(0, 9), "a  b  c  ");
  EXPECT_EQ(r.get(9, 2), 12);
  EXPECT_EQ(r.get(11, 6), -50);
  // Blanks the second occurrence only. It is written as an empty token, so that c keeps its place
  // in the line.
  r.text(3, "", 3);
  EXPECT_EQ(insert(fd, r), 0);
  close(fd);
  EXPECT_EQ(read_file(path), "a|b|c|12|-0.5\na||c|12|-0.50\r\n");
}

TEST_F(DelimitedTest, DatesAndTimes) {
  Layout l('E', ',');
  l.field("day", TW_DATE, 'D');
  l.field("at", TW_SECONDS, 'T');
  l.field("when", TW_SECONDS, 'L');
  int fd = open_with(l, 'E', "05-JAN-2026,12:30:00,05-JAN-2026 01:02:03\nxx,99:99,nonsense\n,,\n");
  Record r(l.length);
  ASSERT_GE(read(fd, r), 0);
  int day = date_make(5, 1, 2026);
  // The day number fills 16 bits, and the mask stops a large one from comparing as negative.
  EXPECT_EQ(r.get(0, 2) & 0xFFFF, day);
  // 12 * 3600 + 30 * 60 = 45000 seconds since midnight.
  EXPECT_EQ(r.get(2, 4), 45000);
  // Whole days since 1970 in seconds, plus 3600 + 120 + 3 = 3723 for 01:02:03.
  EXPECT_EQ(r.get(6, 4), int64_t(day - kDayOf1970) * 86400 + 3723);
  // The loop below overwrites r, and the good record is still needed for writing.
  Record kept = r;
  for (int i = 0; i < 2; i++) {
    // The 7s show whether the read really stores the zeros.
    r.put(0, 7, 2);
    r.put(2, 7, 4);
    r.put(6, 7, 4);
    ASSERT_GE(read(fd, r), 0);  // bad tokens, then missing ones: 0
    EXPECT_EQ(r.get(0, 2), 0);
    EXPECT_EQ(r.get(2, 4), 0);
    EXPECT_EQ(r.get(6, 4), 0);
  }
  EXPECT_EQ(insert(fd, kept), 0);
  EXPECT_EQ(insert(fd, r), 0);
  close(fd);
  // The three input lines take 42 + 18 + 3 = 63 bytes, and the written ones follow. A zero date is
  // written as an empty token, but a zero time as 00:00:00, midnight being a real time.
  EXPECT_EQ(read_file(path).substr(63), "05-JAN-2026,12:30:00,05-JAN-2026 01:02:03\r\n,00:00:00,\r\n");
}

TEST_F(DelimitedTest, LongLines) {
  Layout l('E', '|');
  l.field("a", 2047, 'A');
  l.field("b", 2046, 'A');
  l.field("c", 1, 'A');
  // 2047 + 1 + 2046 + 1 + 1 = 4096 bytes, the longest line that is accepted.
  std::string whole = std::string(2047, 'a') + "|" + std::string(2046, 'b') + "|c";
  ASSERT_EQ(whole.size(), 4096u);
  std::string over(5000, 'o');
  int fd = open_with(l, 'E', whole + "\n" + over + "\nnext\n");
  Record r(l.length);
  EXPECT_EQ(read(fd, r), 4096);  // kept whole: no byte lost to the end of the text
  EXPECT_EQ(r.text(4093, 1), "c");
  // The line of 5000 bytes is refused but passed over whole, so the next read starts at "next" and
  // not in the middle of it. Reading backward meets it again, with the same status.
  EXPECT_EQ(read(fd, r), -132);
  EXPECT_EQ(read(fd, r), 4);
  EXPECT_EQ(r.text(0, 4), "next");
  EXPECT_EQ(read(fd, r, mode_prev), -132);
  close(fd);

  Layout two('E', '|');
  two.field("a", 2047, 'A');
  two.field("b", 2047, 'A');
  two.field("c", 1, 'A');
  fd = open_with(two, 'E', "");
  Record w(two.length);
  w.text(0, std::string(2047, 'a'), 2047);
  w.text(2047, std::string(2047, 'b'), 2047);
  // A blank third field adds nothing: 2047 + 1 + 2047 + 1 = 4096, the line ending not counted.
  // With "c" it is 4097, and the refused insert leaves no byte in the file.
  w.text(4094, " ", 1);
  EXPECT_EQ(insert(fd, w), 0);  // 4096 bytes
  w.text(4094, "c", 1);
  EXPECT_EQ(insert(fd, w), -132);
  close(fd);
  EXPECT_EQ(read_file(path), std::string(2047, 'a') + "|" + std::string(2047, 'b') + "|\r\n");
}

TEST_F(DelimitedTest, ACsvTokenKeepsItsFirst1024Characters) {
  Layout l('P');
  l.field("a", 2000, 'A');
  l.field("b", 1, 'A');
  // The line has 1500 + 2 quotes + a comma + z = 1504 bytes. The 476 characters past 1024 are
  // dropped, but the token is still read to its closing quote, so z reaches the second field.
  int fd = open_with(l, 'P', "\"" + std::string(1500, 'q') + "\",z\n");
  Record r(l.length);
  EXPECT_EQ(read(fd, r), 1504);
  EXPECT_EQ(r.text(0, 2000), std::string(1024, 'q') + std::string(976, ' '));
  EXPECT_EQ(r.text(2000, 1), "z");
  close(fd);
}

TEST_F(DelimitedTest, AnyLineReadsIntoTheRecordAlone) {
  // A fixed seed, so that a failure can be repeated.
  std::srand(7);
  std::string bytes;
  // Holds no newline, so each round of the loop makes exactly one line. With at most 299
  // characters none is refused for its length.
  const char alphabet[] = "ab1.,|'\"-: \t\r\x01\xff";
  for (int i = 0; i < 2000; i++) {
    int n = std::rand() % 300;
    for (int k = 0; k < n; k++) bytes += alphabet[std::rand() % (sizeof alphabet - 1)];
    bytes += '\n';
  }
  for (char letter : {'E', 'P'}) {
    SCOPED_TRACE(letter);
    Layout l(letter);
    l.field("a", 3, 'A');
    l.field("n", money, 'N', 2);
    l.field("d", TW_DATE, 'D');
    l.field("t", TW_SECONDS, 'T');
    l.field("s", 4, 'S');
    int fd = open_with(l, letter, bytes);
    int out = d.open(dir / "out", open_create, l.length);
    // Eight bytes more than the driver is told of; they must stay zero while each line is read.
    Record r(l.length + 8);
    int lines = 0;
    while (d.call(op_read, mode_next, fd, r.data(), l.length) >= 0) {
      lines++;
      EXPECT_EQ(r.text(l.length, 8), std::string(8, '\0'));  // nothing past the record
      EXPECT_EQ(d.call(op_insert, 0, out, r.data(), l.length), 0);
    }
    // The loop stops at any error, so this and the count show that it was the end of the file.
    EXPECT_EQ(iserrno, st_end_of_file);
    EXPECT_EQ(lines, 2000);
    close(fd);
    close(out);
    if (letter == 'P') {
      // What was written reads back as the same records: copied again, the
      // same bytes.
      fd = d.open(dir / "out", open_readonly, l.length);
      out = d.open(dir / "again", open_create, l.length);
      while (d.call(op_read, mode_next, fd, r.data(), l.length) >= 0)
        EXPECT_EQ(d.call(op_insert, 0, out, r.data(), l.length), 0);
      close(fd);
      close(out);
      EXPECT_EQ(read_file(dir / "again"), read_file(dir / "out"));
    }
  }
}

TEST_F(DelimitedTest, TheEvaluationStackIsLeftAsItWas) {
  Ledger g('E');
  int fd = open_with(g.l, 'E', "a|1|b\n");
  // Leaves exactly one known item below whatever the read does with the stack.
  stack_clear();
  push_number(42);
  Record r(g.l.length);
  ASSERT_GE(read(fd, r), 0);
  // top is the index of the uppermost item, so 0 means that the one item is still alone.
  EXPECT_EQ(eval_stack().top, 0);
  EXPECT_EQ(stack_top_item().num, 42);
  stack_clear();
  close(fd);
}

TEST_F(DelimitedTest, WithoutAnObject) {
  Driver e{'E'};
  std::string p = dir / "x";
  write_file(p, "a\n");
  int fd = e.open(p, 0, 4);
  // There is no object, so the line has no fields to be split over. The length given at the open
  // is not enough, and the read is refused.
  char rec[4];
  EXPECT_EQ(e.call(op_read, mode_next, fd, rec, 4), -1);
  EXPECT_EQ(iserrno, st_bad_argument);
  close(fd);
}

}  // namespace
}  // namespace txt_test
