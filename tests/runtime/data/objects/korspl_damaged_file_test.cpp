// A data file with a damaged page, read by a program as a user runs one:
// every read either finds every record or ends the run with the I/O error
// report of the real status.  A damaged file never reads as a shorter or
// an empty one: not by key, not by the second key, not by EXTRACT, not by
// SELECT, and ON ERROR 110 (end of file) does not take the failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/runtime/data/damaged_members_fixture.h"

namespace {

using kor_test::RunResult;

// Counts the members four ways, ending each loop at end of file only.
const char *const count_body =
    "PROCEDURE main RETURNING by-key1 PIC 9(6) by-key2 PIC 9(6) extracted PIC 9(6) selected PIC 9(6)\n"
    "DEFINE more PIC 9\n"
    "SET by-key1 = 0\nSET by-key2 = 0\nSET extracted = 0\nSET selected = 0\n"
    "SET more = 1\n"
    "GET member FIRST ON ERROR 110\n  SET more = 0\nEND-ON\n"
    "WHILE more = 1\n  SET by-key1 += 1\n  GET member NEXT ON ERROR 110\n    SET more = 0\n  END-ON\nEND-WHILE\n"
    "SET more = 1\n"
    "GET member FIRST ON INDEX 2 ON ERROR 110\n  SET more = 0\nEND-ON\n"
    "WHILE more = 1\n  SET by-key2 += 1\n  GET member NEXT ON INDEX 2 ON ERROR 110\n    SET more = 0\n"
    "  END-ON\nEND-WHILE\n"
    "EXTRACT member\n  SET extracted += 1\nEND-EXTRACT\n"
    "SELECT mem-no FROM member\nDETAIL\n  SET selected += 1\nEND-SELECT\n";

struct DamagedFile : DamagedMembers {
  RunResult run_program(const std::string& name) {
    std::filesystem::remove(dir.file("out"));
    return run({"korspl", "-b", "-p", dir.file("out"), name});
  }
  static std::string report_line(const std::string& text, const std::string& head) {
    size_t at = text.find(head);
    return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
  }
};

TEST_F(DamagedFile, EveryPageDamagedCountsEveryRecordOrEndsWithTheIOError) {
  compile("count", std::string(damaged::member_object()) + count_body);
  std::string all = std::to_string(damaged::member_count) + "\n";
  all = all + all + all + all;
  put_file(image);
  RunResult whole = run_program("count");
  ASSERT_EQ(whole.exit_code, 0) << whole.out << whole.err;
  ASSERT_EQ(kor_test::read_file(dir.file("out")), all);

  size_t pages = image.size() / damaged::page_size(image);
  int reported = 0;
  for (damaged::Kind kind : damaged::kinds) {
    for (size_t p = 0; p < pages; p++) {
      SCOPED_TRACE(std::string(damaged::kind_name(kind)) + " page " + std::to_string(p));
      put_file(damaged::damage(image, p, kind));
      RunResult r = run_program("count");
      std::string said = r.out + r.err;
      if (r.exit_code == 0) {
        EXPECT_EQ(kor_test::read_file(dir.file("out")), all) << said;
        continue;
      }
      reported++;
      EXPECT_HAS(said, "***  I/O ERROR  ***");
      std::string status = report_line(said, "ERROR STATUS: ");
      EXPECT_NE(status, "") << said;
      EXPECT_HAS_NOT(status, "End/start of file");
      EXPECT_FALSE(std::filesystem::exists(dir.file("out"))) << said;
    }
  }
  // The pages of the records and of each key were among them.
  EXPECT_GT(reported, 3);
}

// The records' first page zeroed: each way of reading ends with the report
// of status 2, named by what failed.
TEST_F(DamagedFile, AZeroedPageOfRecordsIsStatusTwoForEveryWayOfReading) {
  long page = damaged::root_page(dir.file("member.btr"), "records");
  ASSERT_GE(page, 0);
  const struct {
    const char *name, *body, *operation;
  } cases[] = {
      {"first", "GET member FIRST\n", "I/O OPERATION: GET FIRST"},
      {"caught", "GET member FIRST ON ERROR 110\n  SET n = 1\nEND-ON\n", "I/O OPERATION: GET FIRST"},
      {"onkey2", "GET member FIRST ON INDEX 2 ON ERROR 110\n  SET n = 1\nEND-ON\n", "I/O OPERATION: GET FIRST"},
      {"next", "GET member NEXT ON ERROR 110\n  SET n = 1\nEND-ON\n", "I/O OPERATION: GET NEXT"},
      {"extract", "EXTRACT member\n  SET n += 1\nEND-EXTRACT\n", "I/O OPERATION: EXTRACT (GET)"},
      {"select", "SELECT mem-no FROM member\nDETAIL\n  SET n += 1\nEND-SELECT\n",
       "I/O OPERATION: GET NEXT (SELECT)"},
  };
  put_file(damaged::damage(image, size_t(page), damaged::zeroed));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    compile(c.name, std::string(damaged::member_object()) + "PROCEDURE main RETURNING n PIC 9(6)\nSET n = 0\n" +
                        c.body);
    RunResult r = run_program(c.name);
    std::string said = r.out + r.err;
    EXPECT_NE(r.exit_code, 0) << said;
    EXPECT_EQ(report_line(said, "I/O OPERATION: "), c.operation) << said;
    EXPECT_EQ(report_line(said, "ERROR STATUS: "), "ERROR STATUS: BTRIEVE error 2 - I/O Error") << said;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out"))) << said;
  }
}

}  // namespace
