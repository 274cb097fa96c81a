// A REVIEW screen end to end: 4 rows over a keyed file of 11 records,
// compiled with korcmp and run by headless korspl.  The dumps show the
// page, the current row (the region's line under its own) and the
// message line.
#include <gtest/gtest.h>

#include <sstream>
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
    return kor_test::split_dumps(kor_test::read_file(dir.file("out")));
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

// The click and data-grid runs: a file of records R01 .. with names
// n01 .., and a detail body that counts the rows it shows (each showing
// of a row writes the count after it, so a row drawn again shows a new
// number).
struct KorsplRows : KorsplReview {
  static constexpr const char *kNamed =
      "OBJECT item TYPE INDEXED FILE \"named\" RECORD code PIC X(4) nm PIC X(6) END-RECORD "
      "KEY code UNIQUE\n";
  void SetUp() override {}
  void records(int n) {
    std::string mk = std::string(kNamed) + "PROCEDURE main\nOPEN item CREATE\n";
    for (int i = 1; i <= n; ++i) {
      char line[96];
      std::snprintf(line, sizeof line, "SET code = \"R%02d\"\nSET nm = \"n%02d\"\nINSERT item\n", i, i);
      mk += line;
    }
    compile("mk", mk + "CLOSE item\nEND-PROCEDURE\n");
    dir.write("keys", "");
    RunResult r = run({"korspl", "-b", "mk"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  void screen(const std::string& kind) {
    compile("scr", std::string(kNamed) + "DEFINE shown PIC 99\nSCREEN main PRIMARY item ALWAYS-SHOW " + kind +
                       " OCCURS 4\nACCEPT code @ 5,3 PROMPT 'Code'\nACCEPT nm @ 5,10 PROMPT 'Name'\n"
                       "SET shown = shown + 1\nDISPLAY shown @ 5,20\nEND-SCREEN\n");
  }
  // The cells of window rows first .. first + 3, blanks squeezed: "R01 n01 3".
  static Rows cells(const std::string& dump, int first) {
    Rows rows;
    std::vector<std::string> lines;
    for (size_t at = dump.find('\n') + 1; at < dump.size() && dump[at] == '|';) {
      size_t end = dump.find('\n', at);
      lines.push_back(dump.substr(at + 1, end - at - 1));
      at = end + 1;
    }
    for (int r = first; r < first + 4 && r < static_cast<int>(lines.size()); ++r) {
      std::string squeezed;
      std::istringstream words(lines[static_cast<size_t>(r)]);
      for (std::string w; words >> w;) squeezed += (squeezed.empty() ? "" : " ") + w;
      rows.push_back(squeezed);
    }
    return rows;
  }
  std::string file() {
    RunResult r = run({"btrdump", "named.btr"});
    return r.out;
  }
};

// A click on the third review row steps the list there, drawing each
// row it passes, and marks it.  A double click on the current row runs
// the current mode only when it works on the current record: not Find,
// not Entry, but Correct, which then corrects that row's record.
TEST_F(KorsplRows, ClicksStepToARowAndADoubleClickRunsCorrect) {
  records(6);
  screen("REVIEW");
  RunResult r;
  std::vector<std::string> d = dumps(
      "dump out\nclick 6 3\ndump out\ndclick 6 3\nkey right\ndclick 6 3\ndump out\n"
      "key right\ndclick 6 3\nkey enter\nline x3\ndump out\nkey esc\n",
      &r);
  ASSERT_EQ(d.size(), 4u) << r.err;
  EXPECT_EQ(cells(d[0], 4), (Rows{"R01 n01 4", "R02 n02 3", "R03 n03 2", "R04 n04 1"})) << d[0];
  EXPECT_EQ(current(d[0]), 4) << d[0];
  // Rows 2 and 3 were shown again on the way; row 3 is marked.
  EXPECT_EQ(cells(d[1], 4), (Rows{"R01 n01 4", "R02 n02 5", "R03 n03 6", "R04 n04 1"})) << d[1];
  EXPECT_EQ(current(d[1]), 6) << d[1];
  // With Find and then Entry current nothing ran: no field was entered.
  EXPECT_EQ(cells(d[2], 4), cells(d[1], 4)) << d[2];
  size_t entered = r.err.find("code - Alpha-numeric");
  ASSERT_NE(entered, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("code - Alpha-numeric", entered + 1), std::string::npos) << r.err;
  // Correct ran on the clicked row: its record is written, the others kept.
  Rows after = cells(d[3], 4);
  ASSERT_EQ(after.size(), 4u) << d[3];
  EXPECT_EQ(after[2].substr(0, 6), "R03 x3") << d[3];
  EXPECT_EQ(after[0], "R01 n01 4");
  EXPECT_EQ(after[3], "R04 n04 1");
  std::string records = file();
  EXPECT_TRUE(has(records, "R03 x3")) << records;
  EXPECT_TRUE(has(records, "R02 n02")) << records;
}

// An entry opens its line at the end of the area, the rows above moving
// up; cancelled, it leaves no half-entered row: the page ending with the
// current record is shown again, and nothing is written.
TEST_F(KorsplRows, ACancelledEntryLeavesNoHalfEnteredRow) {
  records(3);
  screen("REVIEW");
  RunResult r;
  std::vector<std::string> d = dumps(
      "key down\nkey down\ndump out\ntext e\nline R09\ndump out\nkey esc\ntext y\ndump out\nkey esc\n",
      &r);
  ASSERT_EQ(d.size(), 3u) << r.err;
  EXPECT_EQ(cells(d[0], 4), (Rows{"R01 n01 3", "R02 n02 4", "R03 n03 5", ""})) << d[0];
  EXPECT_EQ(current(d[0]), 6) << d[0];
  EXPECT_EQ(cells(d[1], 4), (Rows{"R02 n02 4", "R03 n03 5", "", "R09"})) << d[1];
  EXPECT_TRUE(has(r.err, "Confirmation: Really cancel entry?")) << r.err;
  EXPECT_EQ(cells(d[2], 4), (Rows{"", "R01 n01 6", "R02 n02 7", "R03 n03 8"})) << d[2];
  EXPECT_EQ(current(d[2]), 7) << d[2];
  EXPECT_FALSE(has(file(), "R09")) << file();
}

// A data grid shows its column titles over its rows.  After a correct
// only the corrected line is drawn again; after an entry the new record
// shows on a new line at the end, and it is in the file.
TEST_F(KorsplRows, DataGridRedrawsOnlyTheCorrectedLineAndAddsTheNewOneAtTheEnd) {
  records(3);
  screen("DATA-GRID");
  RunResult r;
  std::vector<std::string> d = dumps(
      "dump out\nkey right\nkey right\nkey enter\nkey enter\nline n1x\ndump out\n"
      "text e\nline R04\nline n04\nkey esc\ndump out\nkey esc\n",
      &r);
  ASSERT_EQ(d.size(), 3u) << r.err;
  // The grid's title row, then its rows (the first page is drawn upward).
  EXPECT_EQ(cells(d[0], 4), (Rows{"Code Name", "R01 n01 3", "R02 n02 2", "R03 n03 1"})) << d[0];
  EXPECT_EQ(current(d[0]), 1) << d[0];
  Rows corrected = cells(d[1], 4);
  ASSERT_EQ(corrected.size(), 4u) << d[1];
  EXPECT_EQ(corrected[1].substr(0, 7), "R01 n1x") << d[1];
  EXPECT_NE(corrected[1], "R01 n1x 3") << d[1];  // drawn again
  EXPECT_EQ(corrected[2], "R02 n02 2") << d[1];  // the others not
  EXPECT_EQ(corrected[3], "R03 n03 1") << d[1];
  // After the entry the page ends with the new record, which is current.
  Rows entered = cells(d[2], 5);
  ASSERT_EQ(entered.size(), 4u) << d[2];
  for (size_t i = 0; i < 4; ++i) {
    const char *want[] = {"R01 n1x", "R02 n02", "R03 n03", "R04 n04"};
    EXPECT_EQ(entered[i].substr(0, 7), want[i]) << d[2];
  }
  EXPECT_EQ(current(d[2]), 4) << d[2];
  std::string records = file();
  EXPECT_TRUE(has(records, "R04 n04")) << records;
  EXPECT_TRUE(has(records, "R01 n1x")) << records;
}

// A list whose rows are logged as they are read (a UNION) and that was
// positioned by a find: reaching its beginning says so and offers to
// reposition in a window of 3 rows by 70 columns with its three buttons;
// Go-to-start restarts the list from its start.
TEST_F(KorsplReview, BeginningOfAListAfterAFindOffersToReposition) {
  compile("scr", std::string(kObject) +
                     "SCREEN main SELECT code FROM item WHERE code < \"R04\" UNION ALL SELECT code FROM item "
                     "WHERE code >= \"R04\" ALWAYS-SHOW REVIEW OCCURS 4 ALLOWED find next-scr prev-scr\n"
                     "ACCEPT code @ 5,3 PROMPT 'Code'\nEND-SCREEN\n");
  RunResult r;
  std::vector<std::string> d = dumps(
      "key pgdn\ndump out\ntext f\nline R02\nkey pgup\ndump out\nkey right\nkey enter\ndump out\n"
      "key esc\n",
      &r);
  ASSERT_EQ(d.size(), 3u) << r.err;
  EXPECT_EQ(page(d[0]), (Rows{"R05", "R06", "R07", "R08"})) << d[0];
  // The beginning of the list after the find: the message and the window.
  EXPECT_TRUE(has(r.err, "At beginning of list")) << r.err;
  const std::string& menu = d[1];
  size_t window = menu.find("=== window 3x70 at 16,5: There may be valid records prior to this position in the list.");
  ASSERT_NE(window, std::string::npos) << menu;
  std::string box = menu.substr(window);
  for (const char *button : {" 1 15 1 4 ", " 1 30 1 11 ", " 1 49 1 6 "})
    EXPECT_TRUE(has(box, button)) << button << "\n" << box;
  EXPECT_TRUE(has(box, "Find")) << box;
  EXPECT_TRUE(has(box, "Go-to-start")) << box;
  EXPECT_TRUE(has(box, "Cancel")) << box;
  // Go-to-start: the window is gone and the list starts again from its
  // start (the union from its first part).
  EXPECT_FALSE(has(d[2], "There may be valid records")) << d[2];
  EXPECT_EQ(page(d[2]), (Rows{"R01", "R02", "R03", "R04"})) << d[2];
  EXPECT_EQ(current(d[2]), 4) << d[2];
  EXPECT_LT(r.err.find("At beginning of list"), r.err.rfind("At start")) << r.err;
}

}  // namespace
