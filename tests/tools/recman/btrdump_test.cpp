// btrdump prints a file's specification and its records by any key.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "tests/runtime/data/recman_fixture.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using namespace rm_test;

// Gives each test a closed file of three records in a directory of its own, which btrdump is then
// run on.
class Btrdump : public ::testing::Test {
 protected:
  void SetUp() override {
    // Record positions count from 1. Key 0 is the two-byte integer at 1. Key 1 joins the four
    // characters at 3 with the eight-byte float at 7, the float in descending order. These fields
    // end at byte 14, and the remaining 6 of the 20 bytes show up as blanks in the dump.
    ASSERT_EQ(File::create(name, make_spec(20, {{{1, 2, 0, recman_type_integer}},
                                               {{3, 4, recman_seg_duplicates | recman_seg_modifiable, 0},
                                                {7, 8, recman_seg_duplicates | recman_seg_modifiable | recman_seg_descending,
                                                 recman_type_float}}})),
              0);
    File f;
    ASSERT_EQ(f.open(name), 0);
    // The records go in as -5, 7, 3, in neither key's order, so a listing by key can't be mistaken
    // for one by position. Cut to two bytes with the low byte first, -5 is stored as fb ff.
    ASSERT_EQ(f.insert(rec(le(uint64_t(-5), 2) + "BETA" + le_f64(2.5), 20)), 0);
    ASSERT_EQ(f.insert(rec(le(7, 2) + "ALFA" + le_f64(-1), 20)), 0);
    ASSERT_EQ(f.insert(rec(le(3, 2) + "ALFA" + le_f64(10), 20)), 0);
    ASSERT_EQ(f.close(), 0);
  }
  kor_test::TempDir dir;
  // Must stay declared after dir, since members are initialised in order and this one calls
  // dir.file().
  std::string name = dir.file("dump.btr");
};

// Compares the complete output, so any change to the layout shows here. The two ALFA records test
// the descending segment: 10 at position 3 comes before -1 at position 2, and BETA follows. Key 1
// allows duplicates, yet has 3 distinct values because the float is part of the key.
TEST_F(Btrdump, PrintsTheSpecificationAndRecordsByKey) {
  auto r = kor_test::run({"btrdump", "-k", "1", name});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "file " + name +
                "\n"
                "record length 20, page size 1024, 2 indexes, 3 records, file flags 0x0020, preallocation 0\n"
                "key 0: unique, not modifiable, 1 segment, 2 bytes, 3 distinct values\n"
                "  segment 1: position 1, length 2, signed integer, flags 0x0100\n"
                "key 1: duplicates, modifiable, 2 segments, 12 bytes, 3 distinct values\n"
                "  segment 1: position 3, length 4, string, flags 0x0113\n"
                "  segment 2: position 7, length 8, float, descending, flags 0x0143\n"
                "\n"
                "records by key 1:\n"
                "position 3  key \"ALFA\", 10\n"
                "  0000  03 00 41 4c 46 41 00 00 00 00 00 00 24 40 20 20  ..ALFA......$@  \n"
                "  0010  20 20 20 20                                          \n"
                "position 2  key \"ALFA\", -1\n"
                "  0000  07 00 41 4c 46 41 00 00 00 00 00 00 f0 bf 20 20  ..ALFA........  \n"
                "  0010  20 20 20 20                                          \n"
                "position 1  key \"BETA\", 2.5\n"
                "  0000  fb ff 42 45 54 41 00 00 00 00 00 00 04 40 20 20  ..BETA.......@  \n"
                "  0010  20 20 20 20                                          \n"
                "3 records\n");
}

TEST_F(Btrdump, OrdersAndLimits) {
  // Keeps only the heading line of each record. The search starts with a line break so that it
  // matches at the start of a line, and the length taken includes the line's own break.
  auto keys = [](const std::string &out) {
    std::string lines;
    for (size_t at = out.find("\nposition "); at != std::string::npos; at = out.find("\nposition ", at + 1))
      lines += out.substr(at + 1, out.find('\n', at + 1) - at);
    return lines;
  };
  auto r = kor_test::run({"btrdump", name});
  // Without -k the records come by key 0. As a signed integer -5 sorts before 3, although its
  // bytes fb ff would be the largest unsigned value.
  EXPECT_EQ(keys(r.out), "position 1  key -5\nposition 3  key 3\nposition 2  key 7\n");
  r = kor_test::run({"btrdump", "-r", "-n", "2", name});
  // The limit applies after the order is reversed, so the two highest keys are printed, and the
  // closing count is that of the records printed, not the 3 in the file.
  EXPECT_EQ(keys(r.out), "position 2  key 7\nposition 3  key 3\n");
  EXPECT_NE(r.out.find("\n2 records\n"), std::string::npos);
  r = kor_test::run({"btrdump", "-p", name});
  // With -p the records come in the order of insertion and their headings carry no key.
  EXPECT_EQ(keys(r.out), "position 1\nposition 2\nposition 3\n");
  r = kor_test::run({"btrdump", "-s", name});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.find("records by"), std::string::npos);
}

// A file or key that can't be used gives exit code 1, a wrong command line gives 2, and the
// message goes to the error stream.
TEST_F(Btrdump, Failures) {
  auto r = kor_test::run({"btrdump", dir.file("none.btr")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "btrdump: cannot open " + dir.file("none.btr") + ": status 12 (File not found)\n");
  kor_test::write_file(dir.file("text.btr"), "not a file of ours\n");
  r = kor_test::run({"btrdump", dir.file("text.btr")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "btrdump: cannot open " + dir.file("text.btr") + ": status 30 (Invalid Btrieve file name)\n");
  // Keys are numbered from 0, so 2 is the first number this file doesn't have.
  r = kor_test::run({"btrdump", "-k", "2", name});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "btrdump: " + name + " has no key 2\n");
  r = kor_test::run({"btrdump"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "usage: btrdump [-s] [-k key | -p] [-r] [-n count] file.btr\n       btrdump -c file.btr\n");
}

// Changes the file behind the record manager's back.
void tamper(const std::string &file, const char *sql) {
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // A failed statement is only noted, so that the close below is still reached.
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST_F(Btrdump, CheckFindsTheFirstFault) {
  auto r = kor_test::run({"btrdump", "-c", name});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ok\n");
  struct Case {
    const char *sql, *fault;
  } cases[] = {
      {"UPDATE records SET k1 = x'414c4641' || substr(k1, 5) WHERE pos = 1",
       "key 1 of the record at position 1 does not match the record"},
      {"UPDATE file_state SET record_count = 4", "holds 3 records, its count says 4"},
      {"UPDATE file_state SET last_position = 2", "position 3 is beyond the last position 2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sql);
    // Each fault is put into a fresh copy, because the check reports only the first one it finds
    // and an earlier change would hide the next.
    std::string copy = dir.file("copy.btr");
    kor_test::write_file(copy, kor_test::read_file(name));
    tamper(copy, c.sql);
    r = kor_test::run({"btrdump", "-c", copy});
    EXPECT_EQ(r.exit_code, 1);
    // The fault is the result of the check and goes to the standard output, but the exit code is
    // still 1.
    EXPECT_EQ(r.out, copy + ": " + c.fault + "\n");
  }
}

}  // namespace
