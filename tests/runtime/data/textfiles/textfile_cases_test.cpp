// The plain-file drivers on file bytes: one table of files, operations
// with the records and statuses they give, and the bytes left after.
#include <fcntl.h>
#include <unistd.h>

#include "tests/runtime/data/textfiles/textfile_fixture.h"

namespace txt_test {
namespace {

using namespace std::string_literals;

// One operation: op_read gives the record or "!<status>"; op_insert and
// op_update write `in`; op_get_direct moves to the offset written in
// `in`; op_stat gives "records=<n>"; the others "" or "!<status>".
struct Step {
  // Decides in run_step how the other members are used.
  int op;
  uint32_t flags;
  // For inserts and updates run_step fills it with blanks, or cuts it, to the record length.
  std::string in;
  // Compared as a whole with what run_step returns, so "" means the operation must succeed.
  std::string want;
};

struct Case {
  // Shown when a case fails, and the base of the test's name.
  const char *name;
  char letter;
  std::string bytes;  // the file before
  // The record length for the open and for each step.
  int length;
  uint32_t open_flags;
  std::vector<Step> steps;
  std::string after;  // the file after
};

constexpr uint32_t next = mode_next, prev = mode_prev, cur = mode_current, first = mode_first,
                   last = mode_last;

Step rd(uint32_t flags, std::string want) { return {op_read, flags, "", std::move(want)}; }
Step ins(std::string rec, std::string want = "") { return {op_insert, 0, std::move(rec), std::move(want)}; }
Step upd(std::string rec, std::string want = "") { return {op_update, 0, std::move(rec), std::move(want)}; }
// Sets a position without giving a record. After start(last) the previous read gives the last
// record and the next one meets the end.
Step start(uint32_t flags, std::string want = "") { return {op_start, flags, "", std::move(want)}; }
// The offset is where the driver then stands, and the current record is the one ending there: in
// "one\ntwo\nsix\n", direct(4) makes "one" current and direct(8) makes "six" next.
Step direct(int offset) { return {op_get_direct, 0, std::to_string(offset), ""}; }
Step pos(int offset) { return {op_get_position, 0, "", "pos=" + std::to_string(offset)}; }
// Line files expect -1, since their records are not counted.
Step stat(int records) { return {op_stat, 0, "", "records=" + std::to_string(records)}; }
Step refused(int op) { return {op, 0, "", "!102"}; }

// Offsets behind some rows: S with length 3 and "abcde" appends at 6, the next multiple, leaving a
// zero at byte 5, so the file has 9 bytes and 3 records. C with length 2 has slots of 3 bytes; in
// "aa\nbbXcc\n" the slot at 3 ends in X, so a next read passes from "aa" to "cc", while direct(6)
// makes that slot current and gives status 111. It still counts among the 3 records.
const Case cases[] = {
    {"T lines padded, the end, then previous again", 'T', "abc\nde\n", 5, 0,
     {rd(next, "abc  "), rd(next, "de   "), rd(next, "!110"), rd(prev, "de   ")}, "abc\nde\n"},
    {"T a longer line cut, the next read the next line", 'T', "abcdefgh\nxy\n", 3, 0,
     {rd(next, "abc"), rd(next, "xy "), rd(next, "!110")}, "abcdefgh\nxy\n"},
    {"T writes without trailing blanks", 'T', "old\n", 5, open_create, {ins("ab   ")}, "ab\r\n"},
    {"t writes the record as it stands", 't', "old\n", 5, open_create, {ins("ab   ")}, "ab   \r\n"},
    {"T an empty record is an empty line", 'T', "", 3, 0, {ins("   "), ins("\0\0\0"s)}, "\r\n\r\n"},
    {"T carriage returns dropped anywhere in a line", 'T', "a\rb\r\nc\r\n", 5, 0,
     {rd(next, "ab   "), rd(next, "c    ")}, "a\rb\r\nc\r\n"},
    {"T a last line without its newline is not returned", 'T', "abc\nde", 5, 0,
     {rd(next, "abc  "), rd(next, "!110"), rd(next, "!110")}, "abc\nde"},
    {"T backward reads", 'T', "l1\nl2\nl3\n", 2, 0,
     {start(last), rd(cur, "!110"), rd(prev, "l3"), rd(prev, "l2"), rd(cur, "l2"), rd(prev, "l1"),
      rd(prev, "!110"), rd(next, "l1"), rd(last, "l3"), rd(first, "l1"), start(first),
      rd(next, "l1")},
     "l1\nl2\nl3\n"},
    {"T an insert goes to the end", 'T', "a\nb\n", 2, 0,
     {rd(next, "a "), ins("c"), rd(next, "!110"), rd(prev, "c ")}, "a\nb\nc\r\n"},
    {"T positions", 'T', "one\ntwo\nsix\n", 3, 0,
     {rd(next, "one"), pos(4), direct(8), rd(next, "six"), pos(12), direct(4), rd(cur, "one"),
      stat(-1)},
     "one\ntwo\nsix\n"},
    {"T operations it lacks", 'T', "a\n", 1, 0,
     {refused(op_update), refused(op_delete), refused(5), refused(6), refused(op_begin),
      refused(op_restore), {op_unlock, 0, "", ""}},
     "a\n"},
    {"S start last: previous the last record, next the end", 'S', "aaabbbccc", 3, 0,
     {start(last), rd(prev, "ccc"), rd(next, "!110"), rd(prev, "ccc"), rd(prev, "bbb")},
     "aaabbbccc"},
    {"S an append after a partial record starts at the next multiple", 'S', "abcde", 3, 0,
     {ins("xyz"), rd(prev, "de\0"s), rd(next, "xyz"), stat(3)}, "abcde\0xyz"s},
    {"S a short read at the end, then previous the last record", 'S', "aaabbbcc", 3, 0,
     {rd(next, "aaa"), rd(next, "bbb"), rd(next, "!110"), rd(prev, "bbb"), stat(2)}, "aaabbbcc"},
    {"S previous before the first record", 'S', "aaabbb", 3, 0,
     {rd(next, "aaa"), rd(prev, "!110"), rd(next, "aaa")}, "aaabbb"},
    {"S first, current, last", 'S', "aaabbb", 3, 0,
     {rd(first, "aaa"), rd(cur, "aaa"), rd(last, "bbb"), rd(cur, "bbb"), start(first),
      rd(next, "aaa"), start(0), rd(next, "aaa"), start(mode_after, "!102"), start(prev, "!102")},
     "aaabbb"},
    {"S rewrite of the record read", 'S', "aaabbbccc", 3, 0,
     {rd(next, "aaa"), rd(next, "bbb"), pos(6), upd("XYZ"), pos(6), rd(next, "ccc")}, "aaaXYZccc"},
    {"S a rewrite with nothing read", 'S', "aaabbb", 3, 0, {upd("XYZ", "!112")}, "aaabbb"},
    {"S a rewrite after the end was met", 'S', "aaa", 3, 0,
     {rd(next, "aaa"), rd(next, "!110"), upd("XYZ", "!112")}, "aaa"},
    {"D as S", 'D', "aaabbb", 3, 0, {rd(last, "bbb"), ins("ccc"), rd(prev, "bbb")}, "aaabbbccc"},
    {"S operations it lacks", 'S', "aaa", 3, 0,
     {refused(op_delete), refused(op_begin), refused(op_close_all), refused(op_restore)}, "aaa"},
    {"C slots without their newline are passed over", 'C', "aa\nbbXcc\n", 2, 0,
     {rd(next, "aa"), rd(next, "cc"), rd(prev, "aa"), rd(last, "cc"), rd(first, "aa"), direct(6),
      rd(cur, "!111"), stat(3)},
     "aa\nbbXcc\n"},
    {"C a last slot without its newline", 'C', "aa\nbb\nccX", 2, 0,
     {rd(last, "bb"), rd(next, "!110"), rd(prev, "bb")}, "aa\nbb\nccX"},
    {"C a short read at the end, then previous the last record", 'C', "aa\nbb\n", 2, 0,
     {rd(next, "aa"), rd(next, "bb"), rd(next, "!110"), rd(prev, "bb"), start(last),
      rd(prev, "bb"), start(first), rd(next, "aa"), start(prev, "!102")},
     "aa\nbb\n"},
    {"C is read only", 'C', "aa\n", 2, 0,
     {refused(op_insert), refused(op_update), refused(op_delete), refused(op_unlock),
      refused(op_remove), refused(op_temp_name)},
     "aa\n"},
};

// Found by GoogleTest through the namespace of Case, so it has to stay beside it; otherwise a
// failure would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream *os) { *os << c.name; }

class TextFileCases : public TextFileTest, public testing::WithParamInterface<Case> {};

// Turns the outcome of each operation into one string, so that the table can state records,
// positions, counts and statuses alike. length is the case's record length.
std::string run_step(const Driver& d, int fd, const Step& s, int length) {
  std::string rec = s.in;
  int r = 0;
  switch (s.op) {
    case op_read: {
      std::string got = d.read(fd, s.flags, length);
      // Copied at once, because the op_get_position call below stores its answer in the same
      // buffer.
      uint32_t kept;
      std::memcpy(&kept, position_buffer, 4);
      // A record read leaves the offset after it in the position buffer.
      if (got[0] != '!' && d.call(op_get_position, 0, fd, nullptr, length) == 0) {
        uint32_t now;
        std::memcpy(&now, position_buffer, 4);
        EXPECT_EQ(kept, now);
      }
      return got;
    }
    case op_get_direct: {
      uint32_t v = uint32_t(std::stoul(s.in));
      // The driver takes the offset from the position buffer and not from the record argument,
      // which is null here.
      std::memcpy(position_buffer, &v, 4);
      r = d.call(op_get_direct, 0, fd, nullptr, length);
      break;
    }
    case op_get_position: {
      // An offset the driver fails to store would show as 4294967295.
      std::memset(position_buffer, 0xFF, 4);
      r = d.call(op_get_position, 0, fd, nullptr, length);
      uint32_t v;
      std::memcpy(&v, position_buffer, 4);
      if (r == 0) return "pos=" + std::to_string(v);
      break;
    }
    case op_stat: {
      stat_record st{};
      // The last argument, index 0, asks for the stat_record.
      r = d.call(op_stat, 0, fd, &st, length, 0);
      if (r == 0) {
        EXPECT_EQ(st.record_length, length);
        EXPECT_EQ(st.n_indexes, 0);
        return "records=" + std::to_string(st.n_records);
      }
      break;
    }
    default:
      // The drivers take length bytes whatever the step gives, so the buffer must have them all.
      // With length 2, ins("c") passes "c ", which T writes as "c\r\n".
      rec.resize(size_t(length), ' ');
      r = d.call(s.op, s.flags, fd, rec.data(), length);
  }
  // iserrno is read straight after the failing call, before another call can change it.
  return r < 0 ? "!" + std::to_string(iserrno) : "";
}

TEST_P(TextFileCases, GivesRecordsStatusesAndBytes) {
  const Case& c = GetParam();
  std::string path = dir / "data.dat";
  write_file(path, c.bytes);
  Driver d{c.letter};
  // C is given data.txt and must find data.dat, so one file serves each of the drivers.
  int fd = d.open(c.letter == 'C' ? dir / "data.txt" : path, c.open_flags, c.length);
  ASSERT_GE(fd, 0) << io_error_text(-1);
  for (size_t i = 0; i < c.steps.size(); i++) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    // The steps share one descriptor and build on each other's position, so the first failing step
    // is the one to look at; later ones may fail because of it.
    EXPECT_EQ(run_step(d, fd, c.steps[i], c.length), c.steps[i].want);
  }
  EXPECT_EQ(close_fd(d, fd), 0);
  EXPECT_EQ(read_file(path), c.after);
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
  std::string n;
  // Test names may hold only letters, digits and underscores. The cast keeps a negative char out
  // of isalnum.
  for (const char *p = info.param.name; *p; p++) n += std::isalnum(uint8_t(*p)) ? *p : '_';
  // The index keeps names apart that become equal once their punctuation is replaced: "D as S",
  // row 19 counted from 0, gives D_as_S_19.
  return n + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Drivers, TextFileCases, testing::ValuesIn(cases), case_name);

}  // namespace
}  // namespace txt_test
