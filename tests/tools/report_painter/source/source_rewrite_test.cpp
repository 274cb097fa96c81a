// The whole-text rewrite of the source: the new text is renamed over the
// file (a link's target, its permission bits kept), a save killed at any
// moment leaves the old or the new text whole, failures leave the source
// as it was; and the small rules of the rewrites and dialogs: header
// statements, the order of command groups, the Multi-Paint repeat, the
// Select Field toggle and the confirmation box's width.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "tests/tools/report_painter/parse_fixture.h"
#include "tools/report_painter/source/line_store.h"
#include "tools/report_painter/main_screen/main_screen.h"
#include "tools/report_painter/source/source_rewrite.h"

namespace {

using kor_test::read_file;
namespace rp = kor::rpaint;

// Runs the whole-file save on a source in a temporary directory, then judges it by what is left on
// disk. A test sets the source with use_source, or points painter().source_path elsewhere to force
// a failure, then calls install_new_text. Work files are recognised by names that begin with "R1",
// so named() shows whether a save cleaned up after itself. The rule tests further down are plain
// TESTs, since they call functions on values and need no source.
class Rewrite : public rpaint_test::ParseTest {
 protected:
  // The names in the directory that start with the prefix.
  std::vector<std::string> named(const std::string& d, const std::string& prefix) {
    std::vector<std::string> out;
    DIR *dp = opendir(d.c_str());
    // A directory that can't be opened gives the same empty list as one without a match.
    if (!dp) return out;
    while (dirent *e = readdir(dp))
      if (std::string(e->d_name).rfind(prefix, 0) == 0) out.push_back(e->d_name);
    closedir(dp);
    return out;
  }
  void TearDown() override {
    rp::remove_work_files(true);
    ParseTest::TearDown();
  }
};

TEST_F(Rewrite, TheNewTextReplacesTheSourceWithItsModeAndNoWorkFileStays) {
  use_source("a.enq", "old\n");
  // 0640 is not what a new file gets under the common umask 022 (0644), so the check below fails
  // if the mode isn't carried over.
  chmod(dir.file("a.enq").c_str(), 0640);
  ASSERT_TRUE(rp::install_new_text("new\r\nline\n"));
  EXPECT_EQ(read_file(dir.file("a.enq")), "new\r\nline\n");
  struct stat st;
  ASSERT_EQ(stat(dir.file("a.enq").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(named(dir.path(), "R1").empty());
}

TEST_F(Rewrite, ALinkedSourceHasItsTargetReplacedAndStaysALink) {
  kor_test::TempDir other;
  other.write("real.enq", "old\n");
  use_source("a.enq", "");
  // symlink() fails when the name exists, so the plain file made by use_source has to go first.
  unlink(dir.file("a.enq").c_str());
  ASSERT_EQ(symlink(other.file("real.enq").c_str(), dir.file("a.enq").c_str()), 0);
  ASSERT_TRUE(rp::install_new_text("new\n"));
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report the target's type.
  ASSERT_EQ(lstat(dir.file("a.enq").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file(other.file("real.enq")), "new\n");
  EXPECT_TRUE(named(other.path(), "R1").empty());
  EXPECT_TRUE(named(dir.path(), "R1").empty());
}

TEST_F(Rewrite, ADirectoryThatCannotTakeTheWorkFileChangesNothing) {
  use_source("a.enq", "old\n");
  // The directory gone/ doesn't exist, so creating the work file there fails with ENOENT, the
  // "error 2" of the message.
  rp::painter().source_path = dir.file("gone/a.enq");
  EXPECT_FALSE(rp::install_new_text("new\n"));
  std::vector<std::string> lines = services.screen.calls_of("message_line");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("Can't create '" + dir.file("gone/") + "' - error 2"), std::string::npos)
      << lines.back();
  EXPECT_EQ(read_file(dir.file("a.enq")), "old\n");
}

TEST_F(Rewrite, AFailedRenameKeepsTheNewTextInItsNamedWorkFile) {
  use_source("a.enq", "old\n");
  // rename() can't put a regular file over a directory, while the work file can still be made
  // beside it. The save therefore gets as far as its last step and fails there.
  ASSERT_EQ(mkdir(dir.file("d.enq").c_str(), 0755), 0);
  dir.write("d.enq/x", "x");
  rp::painter().source_path = dir.file("d.enq");
  EXPECT_FALSE(rp::install_new_text("new\n"));
  std::vector<std::string> kept = named(dir.path(), "R1");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_file(dir.file(kept[0])), "new\n");
  std::vector<std::string> lines = services.screen.calls_of("message_line");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("Can't create new file '" + dir.file(kept[0]) + "' contains new file"),
            std::string::npos)
      << lines.back();
  rp::remove_work_files(true);
  EXPECT_EQ(named(dir.path(), "R1").size(), 1u);  // the end of the run leaves it
  unlink(dir.file(kept[0]).c_str());
}

// Runs the save in a child, killed after `delay` (or left to end when
// negative); the child's run time.
std::chrono::nanoseconds save_in_child(const std::string& text, std::chrono::nanoseconds delay) {
  auto start = std::chrono::steady_clock::now();
  // Empties the stdio buffers first, so the child holds no copy of pending output that it could
  // write a second time.
  std::fflush(nullptr);
  pid_t pid = fork();
  // _exit skips destructors and exit handlers, which in the child would act on the parent's
  // temporary directories.
  if (pid == 0) _exit(rp::install_new_text(text) ? 0 : 1);
  if (delay.count() >= 0) {
    // Spins instead of sleeping, because a sleep may overshoot by more than the moment aimed at.
    // The clock started before the fork, as it does for the measured full run, so the two times
    // compare.
    while (std::chrono::steady_clock::now() - start < delay) {
    }
    kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return std::chrono::steady_clock::now() - start;
}

TEST_F(Rewrite, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewTextWhole) {
  std::string line(1990, 'x');
  std::string old_text = "select a from x format is rpt\n", new_text;
  for (int i = 0; i < 1010; ++i) old_text += "// " + line + "\n";
  // Copied before old_text gets its own ending: the texts differ only in "new" against "old" and
  // have equal length. Size alone can't tell them apart, and a text cut short equals neither.
  new_text = old_text + "header\n  print \"new\"\n";
  old_text += "header\n  print \"old\"\n";
  ASSERT_GT(old_text.size(), 2000000u);
  use_source("big.enq", old_text);
  auto whole = save_in_child(new_text, std::chrono::nanoseconds(-1));
  ASSERT_EQ(read_file(dir.file("big.enq")), new_text);
  std::mt19937 random(12345);
  for (int i = 0; i < 50; ++i) {
    dir.write("big.enq", old_text);
    // Delays run to one and a half times the full save: if that took 20 ms, kills fall between 0
    // and 30 ms, so some come after the rename.
    std::uniform_int_distribution<long> moment(0, whole.count() * 3 / 2);
    save_in_child(new_text, std::chrono::nanoseconds(moment(random)));
    std::string now = read_file(dir.file("big.enq"));
    ASSERT_TRUE(now == old_text || now == new_text) << "kill " << i << ": " << now.size() << " bytes";
    // A killed child can't remove its work file, so it is cleared here before the next round.
    for (const std::string& f : named(dir.path(), "R1")) unlink(dir.file(f).c_str());
  }
}

TEST_F(Rewrite, AFullDiskLeavesTheSourceAndNoWorkFile) {
  std::string big(200000, 'y');
  use_source("a.enq", "old\n");
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignored, it
    // lets write() fail with EFBIG, much as a full disk makes it fail. The limit is set in the
    // child, so the test itself can go on writing.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(rp::install_new_text(big) ? 0 : 7);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(read_file(dir.file("a.enq")), "old\n");
  EXPECT_TRUE(named(dir.path(), "R1").empty());
}

TEST(RewriteRules, HeaderStatementsAreLinesThatStartWithTheirWord) {
  struct Case {
    const char *line;
    int kind;
  } cases[] = {{"width 80\n", 0},
               {"  WIDTH is 132\n", 0},
               {"\tdepth 60\n", 1},
               {"Length 66\n", 2},
               {"margin 5\n", 3},
               {"default font is 2\n", 4},
               {"DEFAULT  Font 3\n", 4},
               {"// set the margin here\n", -1},
               {"define field line_length pic 999\n", -1},
               {"default date\n", -1},
               {"widths 3\n", -1},
               {"\n", -1}};
  // Case and leading blanks don't count, but the whole word does: "widths" is no width, and
  // "default" needs "font" after it.
  for (const Case& c : cases) EXPECT_EQ(rp::header_statement(c.line), c.kind) << c.line;
}

TEST(RewriteRules, CommandGroupsOrderByTheirFirstWords) {
  EXPECT_EQ(rp::section_order("report header"), 0);
  EXPECT_EQ(rp::section_order("Header"), 1);
  EXPECT_EQ(rp::section_order("before a b"), 2);
  EXPECT_EQ(rp::section_order("DETAIL"), 3);
  EXPECT_EQ(rp::section_order("after a"), 4);
  EXPECT_EQ(rp::section_order("footer"), 5);
  EXPECT_EQ(rp::section_order("report footer"), 6);
  EXPECT_EQ(rp::section_order("main"), -1);
}

TEST(RewriteRules, LinesAreSplitWholeWithTheirBytes) {
  std::string longline(5000, 'z');
  std::vector<std::string> lines = rp::split_lines("a\r\n" + longline + "\nlast");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "a\r\n");
  EXPECT_EQ(lines[1], longline + "\n");
  // A last line without a newline is given one, while an empty text has no lines at all.
  EXPECT_EQ(lines[2], "last\n");
  EXPECT_TRUE(rp::split_lines("").empty());
}

TEST(MainScreenRules, MultiPaintRepeatsNoFurtherThanTheLastSection) {
  // From section 1 of 4, counted from 0, 4 - 1 = 3 sections remain, so 9 is cut to 3. Zero,
  // negative, blank or non-numeric input gives 1.
  EXPECT_EQ(rp::multi_paint_repeat("9", 1, 4), 3);
  EXPECT_EQ(rp::multi_paint_repeat("2", 0, 4), 2);
  EXPECT_EQ(rp::multi_paint_repeat("0", 0, 4), 1);
  EXPECT_EQ(rp::multi_paint_repeat("x", 0, 4), 1);
  EXPECT_EQ(rp::multi_paint_repeat("-2", 0, 4), 1);
  EXPECT_EQ(rp::multi_paint_repeat(" ", 0, 4), 1);
}

TEST(MainScreenRules, SelectFieldSelectsUpToAFieldAndDeselectsOne) {
  std::vector<bool> selected(5, false);
  rp::toggle_field(selected, 2);
  EXPECT_EQ(selected, (std::vector<bool>{true, true, true, false, false}));
  // Field 2 is now selected, so only it is cleared. An unselected field instead selects everything
  // from the first up to itself, as 4 does next, which brings 2 back.
  rp::toggle_field(selected, 2);
  EXPECT_EQ(selected, (std::vector<bool>{true, true, false, false, false}));
  rp::toggle_field(selected, 4);
  EXPECT_EQ(selected, (std::vector<bool>{true, true, true, true, true}));
  rp::toggle_field(selected, 0);
  EXPECT_EQ(selected, (std::vector<bool>{false, true, true, true, true}));
}

TEST(MainScreenRules, TheConfirmationBoxIsAsWideAsItsTextAtLeast24) {
  // 5 characters + 4 = 9, raised to the minimum of 24; the 44-character text below gives 48.
  EXPECT_EQ(rp::confirm_width("Sure?"), 24);
  std::string text = "This command group is not empty, remove it ?";
  EXPECT_EQ(rp::confirm_width(text), static_cast<int>(text.size()) + 4);
}

}  // namespace
