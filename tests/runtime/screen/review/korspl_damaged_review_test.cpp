// A REVIEW, a DATA-GRID and a record screen over a file with a damaged
// page, run by headless korspl: the failed read is shown on the message
// line with its status, never taken for the end of an empty or shorter
// list, and a step onto it again says so again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/runtime/data/damaged_members_fixture.h"

namespace {

using kor_test::RunResult;

struct DamagedReview : DamagedMembers {
  void SetUp() override {
    DamagedMembers::SetUp();
    for (const char *kind : {"REVIEW", "DATA-GRID"})
      compile(kind[0] == 'R' ? "rev" : "grid",
              std::string(damaged::member_object()) + "SCREEN main PRIMARY member ALWAYS-SHOW " + kind +
                  " OCCURS 5\nACCEPT mem-no @ 3,3 PROMPT 'No'\nACCEPT mname @ 3,12 PROMPT 'Name'\nEND-SCREEN\n");
  }
  void damage_page(long page) {
    ASSERT_GE(page, 0);
    put_file(damaged::damage(image, size_t(page), damaged::zeroed));
  }
  std::vector<std::string> dumps(const std::string& screen, const std::string& keys, RunResult& r) {
    std::filesystem::remove(dir.file("out"));
    dir.write("keys", keys);
    r = run({"korspl", screen});
    return kor_test::split_dumps(kor_test::read_file(dir.file("out")));
  }
  // How often the message line said text.
  static int times(const std::string& said, const std::string& text) {
    int n = 0;
    for (size_t at = said.find(text); at != std::string::npos; at = said.find(text, at + 1)) n++;
    return n;
  }
};

// The records' first page gone: no row can be read, and the screen says
// why instead of showing an empty list as if the file were empty.
TEST_F(DamagedReview, NoRowReadableShowsTheIOErrorNotAnEmptyList) {
  damage_page(damaged::root_page(dir.file("member.btr"), "records"));
  for (const char *screen : {"rev", "grid"}) {
    SCOPED_TRACE(screen);
    RunResult r;
    std::vector<std::string> d = dumps(screen, "dump out\nkey esc\n", r);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    ASSERT_EQ(d.size(), 1u) << r.err;
    EXPECT_HAS_NOT(d[0], "      1   919");
    EXPECT_HAS(r.err, "At end (I/O Error)");
  }
}

// The second page of records gone: the pages before it are shown, the
// step onto it says the read failed, and the next one says it again
// while the rows read stay.
TEST_F(DamagedReview, PagingOntoADamagedPageSaysSoEachTime) {
  std::vector<long> leaves = damaged::leaf_pages(dir.file("member.btr"), "records");
  ASSERT_GE(leaves.size(), 3u);
  damage_page(leaves[1]);
  std::string keys = "dump out\n";
  for (int i = 0; i < 12; i++) keys += "key pgdn\n";
  keys += "dump out\nkey pgdn\ndump out\nkey esc\n";
  for (const char *screen : {"rev", "grid"}) {
    SCOPED_TRACE(screen);
    RunResult r;
    std::vector<std::string> d = dumps(screen, keys, r);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    ASSERT_EQ(d.size(), 3u) << r.err;
    EXPECT_HAS(d[0], "1   919");
    EXPECT_HAS_NOT(r.err, "At end\n");
    EXPECT_HAS_NOT(r.err, "At start");
    EXPECT_GE(times(r.err, "At end (I/O Error)"), 2) << r.err;
    // The last rows read stay shown, the same after the last step.
    EXPECT_EQ(d[2], d[1]);
    EXPECT_HAS_NOT(d[1], "      1   919");
  }
}

// A record screen over the same file: its first record cannot be read,
// which it says, and a find says the read failed, not that the key is
// missing.
TEST_F(DamagedReview, ARecordScreenAndItsFindSayTheReadFailed) {
  compile("one", std::string(damaged::member_object()) +
                     "SCREEN main PRIMARY member ALWAYS-SHOW\nACCEPT mem-no @ 3,8 PROMPT 'No'\n"
                     "ACCEPT mname @ 4,8 PROMPT 'Name'\nEND-SCREEN\n");
  damage_page(damaged::root_page(dir.file("member.btr"), "records"));
  RunResult r;
  std::vector<std::string> d = dumps("one", "dump out\nkey enter\nline 7\ndump out\nkey esc\n", r);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_EQ(d.size(), 2u) << r.err;
  EXPECT_HAS(r.err, "At end (I/O Error)");
  EXPECT_HAS(d[1], "BTRIEVE error 2 - I/O Error");
  EXPECT_HAS_NOT(r.err, "Record not found with key specified");
}

}  // namespace
