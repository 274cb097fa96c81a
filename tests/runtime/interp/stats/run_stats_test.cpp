// The run statistics of a program held in memory: object lines only for
// used objects with the six counters in their order, screen lines for
// entered procedures, secrets in environment entries, the field cleaning,
// long entries cut, and whole groups when two processes append at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "runtime/interp/stats/run_stats.h"
#include "tests/runtime/interp/exec_fixture.h"

namespace {

using namespace exec_test;

// Fills a statistics file from a program built in memory and checks its lines. SetUp points the
// file into the test's own directory; load() and set_program() make the built program current, and
// the tests then put counters straight into its frame. stats_start_line() and, after it,
// stats_end_lines() do the writing, with stats_level deciding which kinds of line appear, and
// lines() reads the result back.
class RunStatsTest : public ExecTest {
 protected:
  void SetUp() override {
    ExecTest::SetUp();
    kor::run_settings().stats_file = dir.file("stats");
    kor::run_settings().batch = true;
  }
  std::vector<std::string> lines() const {
    std::istringstream in(kor_test::read_file(dir.file("stats")));
    std::vector<std::string> v;
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  }
  std::string pid() const { return std::to_string(getpid()); }
  kor_test::TempDir dir;
};

TEST_F(RunStatsTest, ObjectAndScreenLinesOnlyForWhatWasUsed) {
  uint32_t used = b.add_object("custs", 'B', 10);
  b.add_object("idle", 'B', 10);
  uint32_t main = b.add_proc("main", 3);
  uint32_t inner = b.add_proc("~inner", 3);
  b.add_proc("never", 3);
  load();
  kor::set_program(&frame);
  kor::run_settings().stats_level = 2;
  kor::stats_start_line();
  kor::ObjectInfo& o = frame.objects[b.get(used, ot::object::number)];
  o.gets = 1, o.reads = 2, o.positions = 3, o.inserts = 4, o.updates = 5, o.deletes = 6;
  // ~inner is given four entries and still gets no line: S, custs, main and E already make up the
  // four lines expected.
  frame.screen_stats[b.get(inner, ot::proc::unit_number)].entries = 4;
  frame.screen_stats[b.get(main, ot::proc::unit_number)] = {3, 1, 2, 3, 4, 5, 6};
  kor::stats_end_lines();
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0].rfind(pid() + "|S|", 0), 0u) << l[0];
  EXPECT_EQ(l[1], pid() + "|1|custs|1|2|3|4|5|6");
  EXPECT_EQ(l[2], pid() + "|2|main|3|1|2|3|4|5|6");
  EXPECT_EQ(l[3].rfind(pid() + "|E|", 0), 0u);
  // The end line carries the six counters once: custs and main both hold 1 to 6, and adding them
  // would have given 2|4|6|8|10|12.
  EXPECT_NE(l[3].find("|0|0|1|2|3|4|5|6|0|"), std::string::npos) << l[3];
}

TEST_F(RunStatsTest, EnvironmentEntriesAreCleanedAndSecretsHidden) {
  struct Case {
    const char *entry, *shown;
  } cases[] = {
      {"HOME=/home/x", "HOME|/home/x"},
      {"DB_PASSWORD=s3cret", "DB_PASSWORD|****"},
      {"api_token=abc", "api_token|****"},
      {"SshKeyFile=/k", "SshKeyFile|****"},
      {"MyCredentials=a", "MyCredentials|****"},
      {"X=a|b\nc", "X|a b c"},
      {"Y=a=b", "Y|a=b"},
  };
  // The name ends at the first equals sign, so Y=a=b keeps a=b as its value. A word such as token
  // or Key hides the value in upper or lower case and also in the middle of a name, as in
  // SshKeyFile.
  for (const Case& c : cases) EXPECT_EQ(kor::stats_environment_entry(c.entry), c.shown) << c.entry;
  EXPECT_EQ(kor::stats_field("a|b\tc\x7f"), "a b c ");
}

TEST_F(RunStatsTest, LongEnvironmentEntryIsCutToTheLine) {
  load();
  kor::set_program(&frame);
  kor::run_settings().stats_level = 3;
  setenv("KOR_STATS_LONG", std::string(3000, 'v').c_str(), 1);
  kor::stats_start_line();
  kor::stats_end_lines();
  unsetenv("KOR_STATS_LONG");
  bool found = false;
  for (const std::string& l : lines()) {
    // getline drops the newline, so it is counted back in: a line has at most 2047 characters and
    // its newline.
    EXPECT_LE(l.size() + 1, 2048u);
    if (l.find("|3|KOR_STATS_LONG|vvv") != std::string::npos) {
      found = true;
      EXPECT_EQ(l.size() + 1, 2048u);
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(RunStatsTest, AnUnopenableFileIsSkipped) {
  load();
  kor::set_program(&frame);
  // The parent directories do not exist, so the file cannot be created; both calls must still
  // return.
  kor::run_settings().stats_file = dir.file("missing/dir/stats");
  kor::stats_start_line();
  kor::stats_end_lines();
  EXPECT_FALSE(kor_test::read_file(dir.file("missing/dir/stats")).size());
}

TEST_F(RunStatsTest, TwoProcessesLeaveWholeGroups) {
  b.add_object("custs", 'B', 10);
  load();
  kor::set_program(&frame);
  kor::run_settings().stats_level = 3;
  kor::stats_start_line();
  // Removes the start line just written, so that the file holds nothing but the children's groups.
  std::remove(dir.file("stats").c_str());
  frame.objects[0].reads = 1;
  pid_t kids[2];
  for (pid_t& k : kids) {
    k = fork();
    if (k == 0) {
      for (int i = 0; i < 1000; i++) kor::stats_end_lines();
      // _exit ends the child without the test program's exit handlers and without flushing its
      // copy of the stdio buffers.
      _exit(0);
    }
  }
  for (pid_t k : kids) {
    int st = 0;
    waitpid(k, &st, 0);
    EXPECT_EQ(st, 0);
  }
  // Each group: its object line, the environment lines, the end line, all
  // of one process.
  std::vector<std::string> l = lines();
  int groups = 0;
  std::string owner;
  for (const std::string& line : l) {
    std::string p = line.substr(0, line.find('|'));
    if (owner.empty()) owner = p;
    ASSERT_EQ(p, owner) << "a group was interleaved";
    if (line.find("|E|") != std::string::npos) {
      groups++;
      // The next group may come from either process; only a change of pid inside a group fails the
      // test.
      owner.clear();
    }
  }
  EXPECT_EQ(groups, 2000);
  EXPECT_TRUE(owner.empty()) << "the last group is incomplete";
}

}  // namespace
