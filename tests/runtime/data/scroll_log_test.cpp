// The scroll log: entries in memory up to 119, the spill file from the
// 120th on (its size, order and mode, its removal), stepping past either
// end, reversed logs, finding a position, and reopening the spill file by
// its path after its descriptor was taken back, also when the file was
// replaced meanwhile or cannot be made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "runtime/data/file_driver.h"
#include "runtime/data/scroll_log.h"
#include "tests/support/recording_services.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a scroll log list, a recorder for the messages shown and a temporary directory
// of its own. TMPDIR points there, so spill_files() sees only what the test's own logs created.
// Entries carry their number in the first four bytes, which lets a test tell from any entry read
// back where in the log it came from; numbers start at 1 and positions at 0.
class ScrollLog : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/korslXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  void TearDown() override {
    // Gives the owner full access again, without which the directory could not be emptied.
    chmod(dir.c_str(), 0700);
    fs::remove_all(dir);
    unsetenv("TMPDIR");
  }
  // Entry n: its number in the first four bytes.
  static std::vector<unsigned char> entry(int n, int size = 18) {
    // The size must be at least four, since the number is copied into the front of the entry.
    std::vector<unsigned char> e(size_t(size), 0);
    std::memcpy(e.data(), &n, sizeof n);
    return e;
  }
  static int number(const unsigned char *e) {
    int n;
    std::memcpy(&n, e, sizeof n);
    return n;
  }
  std::vector<fs::path> spill_files() {
    std::vector<fs::path> out;
    for (const auto& f : fs::directory_iterator(dir))
      if (f.path().filename().string().rfind("SL", 0) == 0) out.push_back(f.path());
    return out;
  }
  void fill(kor::scroll_log *log, int n, int size = 18) {
    // Numbering starts at 1 on each call, whatever the log already holds. A failed ASSERT ends
    // only fill(), and the test goes on.
    for (int i = 1; i <= n; i++) ASSERT_EQ(kor::append_scroll_log(log, entry(i, size).data(), false), 0) << i;
  }
  std::vector<std::string> messages() { return services.screen.calls_of("message_line"); }

  // Declared before the list, so it is destroyed after it and the recorder outlives the list.
  kor_test::RecordingServices services;
  kor::ScrollLogList list;
  std::string dir;
};

TEST_F(ScrollLog, TheHundredAndTwentiethEntrySpillsAllToAnOwnerOnlyFileThatGoesWithTheLog) {
  kor::scroll_log *log = kor::new_scroll_log(list, 18);
  fill(log, 119);
  EXPECT_TRUE(spill_files().empty());
  ASSERT_EQ(kor::append_scroll_log(log, entry(120).data(), false), 0);
  ASSERT_EQ(spill_files().size(), 1u);
  fs::path file = spill_files()[0];
  // All 120 entries of 18 bytes are in the file, 2160 bytes, not just the one that caused the
  // spill.
  EXPECT_EQ(fs::file_size(file), 2160u);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string bytes(2160, '\0');
  FILE *f = fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  fclose(f);
  // Entry i starts at byte i * 18, so the entries that had been in memory come first, in their old
  // order.
  for (int i = 0; i < 120; i++) ASSERT_EQ(number(reinterpret_cast<unsigned char *>(&bytes[size_t(i) * 18])), i + 1);
  kor::free_scroll_log(log);
  EXPECT_TRUE(spill_files().empty());
  EXPECT_EQ(list.head, nullptr);
}

TEST_F(ScrollLog, SteppingPastEitherEndAndReversedLogs) {
  // The same steps must give the same results in both forms of storage: five entries stay in
  // memory, 130 are past the limit.
  for (bool spilled : {false, true}) {
    SCOPED_TRACE(spilled ? "in the file" : "in memory");
    kor::scroll_log *log = kor::new_scroll_log(list, 18);
    fill(log, spilled ? 130 : 5);
    int last = spilled ? 130 : 5;
    unsigned char e[18];
    // A step past the last entry returns 1 and leaves the position one beyond it, at count. That
    // is why the step back that follows reads the last entry and not the one before it.
    EXPECT_EQ(kor::read_scroll_log(log, e, 1), 1);
    EXPECT_EQ(log->cur, log->count);
    ASSERT_EQ(kor::read_scroll_log(log, e, -1), 0);
    EXPECT_EQ(number(e), last);
    ASSERT_EQ(kor::read_scroll_log(log, e, 0), 0);
    EXPECT_EQ(number(e), last);
    log->cur = 0;
    // Stepping before the first entry is an error with iserrno 10004, unlike running off the far
    // end, which sets a position and returns 1.
    EXPECT_EQ(kor::read_scroll_log(log, e, -1), -1);
    EXPECT_EQ(kor::iserrno, 10004);
    kor::reset_scroll_log(log, 1, true);
    // The reset emptied the log, so there is no entry to read even without a step, and iserrno
    // tells this case from the one above.
    EXPECT_EQ(kor::read_scroll_log(log, e, 0), -1);
    EXPECT_EQ(kor::iserrno, 112);
    fill(log, 3);
    // Position 2 holds entry 3 of the three just added, and the step goes to position 1, which
    // holds entry 2.
    log->cur = 2;
    ASSERT_EQ(kor::read_scroll_log(log, e, 1), 0);  // reversed: +1 steps back
    EXPECT_EQ(number(e), 2);
    kor::free_scroll_log(log);
  }
}

TEST_F(ScrollLog, LongEntriesGoToTheFileFromTheFirst) {
  kor::scroll_log *log = kor::new_scroll_log(list, 20);
  // At 20 bytes an entry the log never collects in memory, while the 18-byte entries of the other
  // tests do.
  fill(log, 1, 20);
  ASSERT_EQ(spill_files().size(), 1u);
  EXPECT_EQ(fs::file_size(spill_files()[0]), 20u);
}

TEST_F(ScrollLog, FindingAPositionCutsTheLogAfterItOrEmptiesIt) {
  kor::scroll_log *log = kor::new_scroll_log(list, 18);
  fill(log, 10);
  // Entry 4 is at position 3, which becomes the current one, and entries 5 to 10 are dropped.
  // Entry 9 is thus gone when it is looked for next, and a search that fails empties the whole log
  // and sets the position to -1.
  EXPECT_EQ(kor::find_in_scroll_log(log, entry(4).data()), 0);
  EXPECT_EQ(log->count, 4);
  EXPECT_EQ(log->cur, 3);
  EXPECT_EQ(kor::find_in_scroll_log(log, entry(9).data()), -1);
  EXPECT_EQ(log->count, 0);
  EXPECT_EQ(log->cur, -1);
}

TEST_F(ScrollLog, ATakenBackSpillFileReopensOnlyWhenItIsStillTheSameFile) {
  kor::scroll_log *log = kor::new_scroll_log(list, 18);
  fill(log, 125);
  // Closing takes away the descriptor but leaves the file and the log's entries, so the next read
  // has to open the file again by its path. Position 120 then holds entry 121.
  kor::close_scroll_log_file(log);
  EXPECT_EQ(log->fd, -1);
  unsigned char e[18];
  log->cur = 120;
  ASSERT_EQ(kor::read_scroll_log(log, e, 0), 0);
  EXPECT_EQ(number(e), 121);
  log->cur = 50;
  ASSERT_EQ(kor::read_scroll_log(log, e, 0), 0);
  EXPECT_EQ(number(e), 51);

  kor::close_scroll_log_file(log);
  fs::path file = spill_files()[0];
  fs::path elsewhere = fs::path(dir) / "elsewhere";
  fs::rename(file, elsewhere);
  // The link leads to the very file the log wrote, and is still refused: the last part of the path
  // may not be a symbolic link.
  fs::create_symlink(elsewhere, file);
  EXPECT_EQ(kor::read_scroll_log(log, e, 0), -1);
  EXPECT_EQ(messages().back(), "message_line|Can't re-open scroll log (errno=" + std::to_string(ELOOP) + ")");
  fs::remove(file);
  // The original still exists under its other name, so the copy cannot be given the same inode
  // number and is sure to look like a different file.
  fs::copy_file(elsewhere, file);  // the same bytes, another file
  EXPECT_EQ(kor::read_scroll_log(log, e, 0), -1);
  EXPECT_EQ(messages().back(), "message_line|Can't re-open scroll log (errno=" + std::to_string(ESTALE) + ")");
  fs::remove(file);
  EXPECT_EQ(kor::read_scroll_log(log, e, 0), -1);
  EXPECT_EQ(messages().back(), "message_line|Can't re-open scroll log (errno=" + std::to_string(ENOENT) + ")");
  fs::remove(elsewhere);
  // The log is freed when neither its file nor the renamed original exists any more.
  kor::free_scroll_log(log);
}

TEST_F(ScrollLog, AnUnusableTemporaryDirectoryFailsTheHundredAndTwentiethAppend) {
  kor::scroll_log *log = kor::new_scroll_log(list, 18);
  fill(log, 119);
  // Set only now because the first 119 entries need no file; the next append is the first to use
  // the directory.
  setenv("TMPDIR", (dir + "/missing").c_str(), 1);  // unwritable also for root
  EXPECT_EQ(kor::append_scroll_log(log, entry(120).data(), false), -1);
  EXPECT_EQ(messages().back(), "message_line|Can't open scroll log (errno=" + std::to_string(ENOENT) + ")");
  // The failed append adds nothing and loses nothing: the entries are still in memory, and
  // position 118 reads entry 119.
  EXPECT_EQ(log->count, 119);
  unsigned char e[18];
  log->cur = 118;
  ASSERT_EQ(kor::read_scroll_log(log, e, 0), 0);
  EXPECT_EQ(number(e), 119);
}

}  // namespace
