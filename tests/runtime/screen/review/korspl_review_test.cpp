// A REVIEW screen end to end: 4 rows over a keyed file of 11 records,
// compiled with korcmp and run by headless korspl.  The dumps show the
// page, the current row (the region's line under its own) and the
// message line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runtime/screen/headless_korspl.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::RunResult;

struct KorsplReview : HeadlessKorspl {
  static constexpr const char *kObject =
      "OBJECT item TYPE INDEXED FILE \"item\" RECORD code PIC X(4) END-RECORD KEY code UNIQUE\n";
  // The file of records R01 .. R11.
  void SetUp() override {
    std::string mk = std::string(kObject) + "PROCEDURE main\nOPEN item CREATE\n";
    for (int i = 1; i <= 11; ++i) {
      char line[40];
      std::snprintf(line, sizeof line, "SET code = \"R%02d\"\nINSERT item\n", i);
      mk += line;
    }
    compile("mk", mk + "CLOSE item\nEND-PROCEDURE\n");
    dir.write("keys", "");
    RunResult r = run({"korspl", "-b", "mk"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  void screen(const std::string& options = "") {
    compile("scr", std::string(kObject) + "SCREEN main PRIMARY item ALWAYS-SHOW REVIEW OCCURS 4" + options +
                       "\nACCEPT code @ 5,3 PROMPT 'Code'\nEND-SCREEN\n");
  }
  std::vector<std::string> dumps(const std::string& keys, RunResult *result = nullptr) {
    dir.write("keys", keys);
    RunResult r = run({"korspl", "scr"});
    if (result) *result = r;
    std::string all = kor_test::read_file(dir.file("out"));
    std::vector<std::string> out;
    for (size_t at = all.find("=== window"); at != std::string::npos;) {
      size_t end = all.find("=== window", at + 1);
      out.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end;
    }
    return out;
  }
  // The review rows' texts as the dump's cells show them (rows 4 .. 7).
  static std::vector<std::string> page(const std::string& dump) {
    std::vector<std::string> rows;
    size_t at = dump.find('\n') + 1;
    for (int r = 0; r < 8 && at != std::string::npos; ++r) {
      size_t end = dump.find('\n', at);
      std::string line = dump.substr(at + 1, end - at - 1);
      if (r >= 4) {
        line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size()
                                                                      : line.find_first_not_of(' '));
        rows.push_back(line);
      }
      at = end + 1;
    }
    return rows;
  }
  static int current(const std::string& dump) {
    size_t at = dump.find("  current ");
    return at == std::string::npos ? -1 : std::atoi(dump.c_str() + at + 10);
  }
  static bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
};

using Rows = std::vector<std::string>;

// The first page is the page around the first record, which stays current
// on the top row; each PgDn shows the records after the current one.
TEST_F(KorsplReview, PagesToTheEndOfTheList) {
  screen();
  RunResult r;
  std::vector<std::string> d = dumps(
      "dump out\nkey pgdn\ndump out\nkey pgdn\nkey pgdn\ndump out\nkey pgdn\ndump out\nkey esc\n", &r);
  ASSERT_EQ(d.size(), 4u) << r.err;
  EXPECT_EQ(page(d[0]), (Rows{"R01", "R02", "R03", "R04"})) << d[0];
  EXPECT_EQ(current(d[0]), 4) << d[0];  // the first review row
  EXPECT_FALSE(has(d[0], "scroll 100")) << d[0];
  EXPECT_EQ(page(d[1]), (Rows{"R02", "R03", "R04", "R05"})) << d[1];
  EXPECT_EQ(current(d[1]), 7) << d[1];  // the fourth review row
  // Two records were left: the rows under them are cleared, the second
  // row is current and "At end" shown.
  EXPECT_EQ(page(d[2]), (Rows{"R10", "R11", "", ""})) << d[2];
  EXPECT_EQ(current(d[2]), 5) << d[2];
  EXPECT_TRUE(has(d[2], "scroll 100")) << d[2];
  // Another PgDn changes nothing and says "At end" again.
  EXPECT_EQ(page(d[3]), page(d[2]));
  EXPECT_EQ(current(d[3]), 5);
  size_t first = r.err.find("At end");
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_NE(r.err.find("At end", first + 1), std::string::npos) << r.err;
}

// The rows of a bottom-to-top screen fill upward with the query stepped
// backward; Go To Start restarts the list in reverse order, its last record
// on the top row.
TEST_F(KorsplReview, BottomToTopFillsUpwardAndGoToStartReverses) {
  screen(" REVIEW-BOTTOM-TO-TOP");
  RunResult r;
  std::vector<std::string> d = dumps("dump out\ncode -36\ndump out\nkey esc\n", &r);
  ASSERT_EQ(d.size(), 2u) << r.err;
  EXPECT_EQ(page(d[0]), (Rows{"R04", "R03", "R02", "R01"})) << d[0];
  EXPECT_EQ(current(d[0]), 7) << d[0];  // the first record, on the bottom row
  EXPECT_EQ(page(d[1]), (Rows{"R11", "R10", "R09", "R08"})) << d[1];
  EXPECT_EQ(current(d[1]), 4) << d[1];
}

}  // namespace
