// korwp as the development tools start it, from an installation and
// driven by key scripts: plain edits saved or cancelled, view-only runs,
// the size limit, the option errors, column mode with its re-flow, wrap
// and reserved characters, and saves that fail leaving the file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/runtime/screen/headless_korspl.h"
#include "tools/small/korwp/korwp.h"

namespace {

using kor_test::RunResult;
namespace wp = kor::korwp;

struct Korwp : HeadlessKorspl {
  RunResult edit(std::vector<std::string> args, const std::string& keys) {
    dir.write("keys", keys);
    args.insert(args.begin(), install().path("bin/korwp"));
    return run(args);
  }
  std::string file(const std::string& name) const { return kor_test::read_file(dir.file(name)); }
  void put(const std::string& name, const std::string& text) const { dir.write(name, text); }
  timespec mtime(const std::string& name) const {
    struct stat st {};
    stat(dir.file(name).c_str(), &st);
    return st.st_mtim;
  }
};

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

const char kTwoLinesThenHome[] = "line first\nline second\nkey home\n";

TEST_F(Korwp, PlainEditSavedOrCancelled) {
  put("notes.txt", "old one\r\nold two");
  RunResult r = edit({"notes.txt"}, std::string(kTwoLinesThenHome) + "dump\nkey enter\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(file("notes.txt"), "first\nsecond\nold one\nold two\n");
  // The window as the user sees it: the lines on its rows, the buttons.
  EXPECT_HAS(r.err, "=== window 21x81 at 0,0 flags 0x240: KORVEL Edit Window\n|first\n|second\n"
                    "|old one\n|old two\n");
  EXPECT_HAS(r.err, "|                                Save     Cancel\n");
  EXPECT_HAS(r.err, "- field 0 0 0 20 81 0x2000000 first\\nsecond\\nold one\\nold two\n");
  EXPECT_HAS(r.err, "Press the HOME key to finish (or Save/Cancel)");

  std::string before = file("notes.txt");
  r = edit({"notes.txt"}, std::string(kTwoLinesThenHome) + "key right\nkey enter\n");
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_EQ(file("notes.txt"), before);
  // A click on Cancel ends it the same way.
  r = edit({"notes.txt"}, "text x\nclick 20 42\n");
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_EQ(file("notes.txt"), before);
}

TEST_F(Korwp, CaretKeysMoveWithinTheText) {
  put("notes.txt", "abc\ndef\n");
  RunResult r = edit({"notes.txt"}, "key down\nkey right\ntext X\nkey up\nkey end\ntext Y\n"
                                    "key home\nkey enter\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(file("notes.txt"), "abc\ndXef\nY\n");
}

TEST_F(Korwp, ViewOnlyNeverWrites) {
  put("notes.txt", "keep me\n");
  timespec t = mtime("notes.txt");
  RunResult r = edit({"-n", "notes.txt"}, "dump\nkey home\n");
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_HAS(r.err, "- button 2 20 36 1 6 0x0 &Cancel\n");
  EXPECT_HAS_NOT(r.err, "&Save");
  EXPECT_EQ(edit({"-n", "notes.txt"}, "click 20 37\n").exit_code, 2);
  EXPECT_EQ(edit({"-n", "notes.txt"}, "text more\nkey tab\n").exit_code, 0);
  EXPECT_EQ(file("notes.txt"), "keep me\n");
  EXPECT_TRUE(same_time(mtime("notes.txt"), t));
}

TEST_F(Korwp, SizeLimitAndMissingFile) {
  put("big.txt", std::string(wp::kMaxFile, 'a'));
  RunResult r = edit({"big.txt"}, "key home\nkey enter\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string saved = file("big.txt");  // taken whole
  EXPECT_EQ(saved.size(), wp::kMaxFile + 1);
  EXPECT_TRUE(saved == std::string(wp::kMaxFile, 'a') + "\n");
  put("big.txt", std::string(wp::kMaxFile + 1, 'a'));
  r = edit({"big.txt"}, "");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_HAS(r.err, "File too large");
  r = edit({"x.txt"}, "");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_HAS(r.err, "Can't open file (x.txt)");
}

TEST_F(Korwp, OptionErrors) {
  put("f", "text\n");
  struct Case {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"-h", "Title", "f"}, "Box not specified! Can't draw line or heading"},
      {{"-d", "f"}, "Box not specified! Can't draw line or heading"},
      {{"-b", "10", "40", "5", "50", "f"}, "Invalid window coordinates"},
      {{"-b", "25", "30", "0", "0", "f"}, "Invalid window coordinates"},
      {{"-r", "81", "f"}, "Reserved bytes must be between 0 and 80"},
      {{"-b", "5", "12", "0", "0", "-h", "A long title", "f"}, "heading is too long!"},
      {{}, "|Usage:\n|korwp\n|    [-h] <heading>\n|    [-t tab-width]\n"},
      {{"a", "f"}, "Usage:"},
      {{"-b", "1", "2", "f"}, "Usage:"},
  };
  for (const Case& c : cases) {
    RunResult r = edit(c.args, "dump\n");
    EXPECT_EQ(r.exit_code, 1) << c.message;
    EXPECT_HAS(r.err, c.message);
  }
  RunResult r = edit({"-b", "10", "30", "5", "50", "f"}, "key home\nkey enter\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(Korwp, ColumnModeReflowsAndWraps) {
  // A paragraph typed as one long line comes out as lines of at most 20
  // characters broken at blanks, and reads back as one paragraph.
  std::string paragraph = "the quick brown fox jumps over the lazy dog again and again";
  std::string written = wp::column_output(paragraph, "", 0, 20);
  EXPECT_EQ(written, "the quick brown fox\njumps over the lazy\ndog again and again\n");
  EXPECT_EQ(wp::reflowed_text(written, 0, 20), paragraph);

  struct Case {
    const char *what, *file, *loaded;
  } loads[] = {
      {"a line of one character before a long word stays a line", "a\nunbreakableword\n",
       "a\r\nunbreakableword"},
      {"a word that did not fit was wrapped", "short\nunbreakableword more\n",
       "short unbreakableword more"},
      {"a line break of its own", "one two\nthree\n", "one two\r\nthree"},
      {"reserved characters skipped", "12345 alpha\n67890 beta\n", "alpha\r\nbeta"},
  };
  for (const Case& c : loads)
    EXPECT_EQ(wp::reflowed_text(c.file, std::string(c.what).find("reserved") == 0 ? 6 : 0, 20),
              c.loaded)
        << c.what;
  EXPECT_EQ(wp::column_output(std::string(25, 'w'), "", 0, 20),
            std::string(20, 'w') + "\n" + std::string(5, 'w') + "\n");
  EXPECT_EQ(wp::column_output("a\tb\tc", "", 0, 20), "a   b   c\n");

  // The same through the program, boxed at 10 22 2 2 (inner width 20).
  put("col.txt", "");
  RunResult r = edit({"-b", "10", "22", "2", "2", "col.txt"},
                     "text " + paragraph + "\nkey home\nkey enter\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(file("col.txt"), written);
  r = edit({"-b", "10", "22", "2", "2", "col.txt"}, "dump\nkey home\nkey right\nkey enter\n");
  EXPECT_HAS(r.err, "- field 0 0 0 10 21 0x2000000 " + paragraph + "\n");
}

TEST_F(Korwp, ReservedCharactersFollowTheirLines) {
  std::string loaded = "0001  first\n0002  second\n0003  third\n";
  // Unchanged lines keep their own, a new one gets blanks, a moved line is
  // matched from just after the last match.
  std::string edited = "first\r\nnew line\r\nthird\r\nsecond";
  EXPECT_EQ(wp::column_output(edited, loaded, 6, 20),
            "0001  first\n      new line\n0003  third\n      second\n");
  EXPECT_EQ(wp::column_output("first\r\nsecond\r\nthird", loaded, 6, 20), loaded);

  put("res.txt", loaded);
  RunResult r = edit({"-r", "6", "res.txt"}, "line added\nkey home\nkey enter\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(file("res.txt"), "      added\n0001  first\n0002  second\n0003  third\n");
}

TEST_F(Korwp, FailedSavesLeaveTheFileAsItWas) {
  put("notes.txt", "precious\n");
  // A file system that takes no more bytes.
  dir.write("keys", "text lost\nkey home\nkey enter\n");
  if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit";
  RunResult r = kor_test::run(
      {"/usr/bin/prlimit", "--fsize=0", install().path("bin/korwp"), "notes.txt"}, options());
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_HAS(r.err, "Error writing file");
  EXPECT_EQ(file("notes.txt"), "precious\n");

  // Through a link the named file is written and the link stays.
  ASSERT_EQ(symlink(dir.file("notes.txt").c_str(), dir.file("link.txt").c_str()), 0);
  r = edit({"link.txt"}, "text new \nkey home\nkey enter\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(file("notes.txt"), "new precious\n");
  struct stat st;
  ASSERT_EQ(lstat(dir.file("link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  // A directory where no new file can be made (modes bind only other users).
  if (geteuid() == 0) return;
  kor_test::TempDir locked;
  locked.write("f.txt", "kept\n");
  chmod(locked.path().c_str(), 0555);
  r = edit({locked.file("f.txt")}, "text x\nkey home\nkey enter\n");
  chmod(locked.path().c_str(), 0755);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_HAS(r.err, "Can't open/create file (errno=13)");
  EXPECT_EQ(kor_test::read_file(locked.file("f.txt")), "kept\n");
}

}  // namespace
