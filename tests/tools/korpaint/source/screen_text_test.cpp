// Cutting one screen's text out of the work file and putting it back:
// every byte of the lines around it stays, and a screen line too long for
// the painter refuses the screen.
#include <signal.h>
#include <sys/resource.h>

#include "tests/tools/korpaint/painter_fixture.h"

namespace {

using painter_test::names_in;
using painter_test::PainterTest;
namespace kp = kor::korpaint;

using ScreenText = PainterTest;

// CR LF lines, a 700-character line before and after the screen, no
// newline at the end.
std::string fixture() {
  return "procedure first\r\n" + std::string(700, 'x') + "\r\n" +
         "screen s1\r\n"
         "  display \"A\" @ 1,1\r\n"
         "end_screen\r\n"
         "procedure last\r\n" +
         std::string(700, 'y');
}

std::vector<kp::ScreenEntry> fixture_entries() {
  return {{"first", 1, kp::EntryKind::procedure},
          {"s1", 3, kp::EntryKind::screen},
          {"last", 6, kp::EntryKind::procedure}};
}

TEST_F(ScreenText, WriteBackUnchangedGivesTheWorkFileBackByteForByte) {
  start(fixture(), fixture_entries());
  // The first argument picks the entry by its index, counted from 0, so 1 is s1. The second is the
  // painter's answer, where 1 asks for the text to be written back.
  EXPECT_EQ(paint(1, 1), 1);
  // Each stored line keeps its own line end, which is how CR LF survives the round trip.
  EXPECT_EQ(kp::line_store().lines,
            (std::vector<std::string>{"screen s1\r\n", "  display \"A\" @ 1,1\r\n", "end_screen\r\n"}));
  EXPECT_EQ(work(), fixture());
  EXPECT_EQ(source(), fixture());
  EXPECT_TRUE(names_in(tmp.path()).empty());  // P2 merged back and removed
  EXPECT_TRUE(kp::work_file_changed());       // the painter wrote it
}

TEST_F(ScreenText, AnEditedLineLandsBetweenTheUntouchedOnes) {
  start(fixture(), fixture_entries());
  kp::painter_hooks().edit_painting = [] {
    // The new line is longer than the old one, so everything after it has to move. An overwrite in
    // place would damage the procedure that follows.
    kp::line_store().lines[1] = "  display \"A longer text than before\" @ 1,1\r\n";
    return 1;
  };
  kp::session().current = 1;
  EXPECT_EQ(kp::paint_screen(), 1);
  std::string want = fixture();
  std::string old_line = "  display \"A\" @ 1,1\r\n";
  // The expected text is taken from the line store after paint_screen() has returned, so the store
  // must still hold the edited lines then.
  want.replace(want.find(old_line), old_line.size(), kp::line_store().lines[1]);
  EXPECT_EQ(work(), want);
}

TEST_F(ScreenText, TheLastScreenRunsToTheEndOfTheFile) {
  // Entry b has no entry after it to mark its end, and the file's last line has no newline.
  // Neither may lose text or gain a line end.
  start("screen a\n  display 'x'\nscreen b\n  display 'y'", {{"a", 1}, {"b", 3}});
  EXPECT_EQ(paint(1, 1), 1);
  EXPECT_EQ(kp::line_store().lines, (std::vector<std::string>{"screen b\n", "  display 'y'"}));
  EXPECT_EQ(work(), "screen a\n  display 'x'\nscreen b\n  display 'y'");
}

TEST_F(ScreenText, NothingToSaveLeavesTheWorkFileAlone) {
  start(fixture(), fixture_entries());
  // An answer of 0 skips the write-back altogether. That is why the changed flag stays false here,
  // while an unchanged text that is written back sets it.
  EXPECT_EQ(paint(1, 0), 1);
  EXPECT_EQ(work(), fixture());
  EXPECT_FALSE(kp::work_file_changed());
  EXPECT_TRUE(names_in(tmp.path()).empty());
}

TEST_F(ScreenText, AWriteBackThatCannotBeWrittenWholeLeavesTheWorkFile) {
  std::string rest;
  // Each of these lines is 5 + 290 + 1 = 296 bytes, so 400 of them make 118,400 bytes, far over
  // the 32,768 that the child may write to one file.
  for (int i = 0; i < 400; ++i) rest += "  // " + std::string(290, 'r') + "\n";
  std::string text = "screen s1\n  display 'a' @ 1,1\nprocedure p\n" + rest;
  dir.write("prog.spl", text);
  // The lowered limit and the ignored signal belong to the whole process, and a lowered hard limit
  // can't be raised again without privilege, so they are confined to a child.
  auto r = painter_test::in_child([&] {
    begin({{"s1", 1}, {"p", 3}});
    kp::painter_hooks().edit_painting = [] {
      // By default SIGXFSZ kills the process. With it ignored, the write beyond the limit fails
      // with an error that the code can handle. The limit is set inside the hook, when the screen
      // has already been cut out, so that only the write-back meets it.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {32 * 1024, 32 * 1024};
      setrlimit(RLIMIT_FSIZE, &limit);
      return 1;
    };
    kp::session().current = 0;
    // paint_screen() still answers 1 when the write-back fails. The failure shows only in the
    // message on stderr and in the work file being left as it was.
    _exit(kp::paint_screen() == 1 ? 0 : 1);
  });
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("Can't create temporary file"), std::string::npos) << r.err;
  EXPECT_EQ(work(), text);
  EXPECT_EQ(source(), text);
  EXPECT_TRUE(names_in(tmp.path()).empty());
}

struct LineLength {
  // Characters before the line end; the bytes of the line end itself are not counted.
  std::size_t length;
  const char *end;
  bool loads;
};

class LongLine : public PainterTest, public ::testing::WithParamInterface<LineLength> {};

TEST_P(LongLine, OverTheLimitGivesLineIsTooLong) {
  const LineLength& c = GetParam();
  // The long line lies inside the screen. The 700-character lines of fixture() lie outside it and
  // are copied without meeting the limit.
  start("screen s1\n" + std::string(c.length, 'z') + c.end + "end_screen\n", {{"s1", 1}});
  testing::internal::CaptureStderr();
  int answer = paint(0, 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, c.loads ? 1 : -1);
  EXPECT_EQ(err.find("Line is too long") != std::string::npos, !c.loads) << err;
  EXPECT_TRUE(names_in(tmp.path()).empty());  // P2 removed
  EXPECT_EQ(work(), source());
}

// The limit is on the text without its line end: 298 characters with CR LF are 300 bytes and load,
// while 299 with LF are also 300 bytes and are refused.
INSTANTIATE_TEST_SUITE_P(Lengths, LongLine,
                         ::testing::Values(LineLength{298, "\n", true},
                                           LineLength{298, "\r\n", true},
                                           LineLength{299, "\n", false},
                                           LineLength{299, "\r\n", false},
                                           LineLength{700, "\n", false}));

TEST_F(ScreenText, AWorkFileShorterThanTheHeaderLineIsAWarning) {
  start("screen s1\n", {{"s1", 5}});
  testing::internal::CaptureStderr();
  EXPECT_EQ(paint(0, 1), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Warning: error loading text"),
            std::string::npos);
  EXPECT_TRUE(names_in(tmp.path()).empty());
}

TEST_F(ScreenText, TemporaryNamesKeepTheirPrefixes) {
  start("screen s1\n");
  auto base = [](kp::Temp t) {
    const std::string& p = kp::temp_path(t);
    return p.substr(p.rfind('/') + 1);
  };
  EXPECT_EQ(base(kp::Temp::p1).substr(0, 2), "P1");
  EXPECT_EQ(base(kp::Temp::p2).substr(0, 2), "P2");
  EXPECT_EQ(base(kp::Temp::p5).substr(0, 2), "P5");
  // P3 and P4 repeat what follows the prefix in P1's name, so the three names belong together. For
  // P2 and P5 only the prefix is checked.
  EXPECT_EQ(base(kp::Temp::p3), "P3" + base(kp::Temp::p1).substr(2));
  EXPECT_EQ(base(kp::Temp::p4), "P4" + base(kp::Temp::p1).substr(2));
  EXPECT_EQ(kp::temp_path(kp::Temp::p1).substr(0, tmp.path().size()), tmp.path());
  // Made as names only: no file is there before a screen is cut out.
  EXPECT_TRUE(names_in(tmp.path()).empty());
}

TEST_F(ScreenText, ATemporaryFileIsNeverOpenedThroughALink) {
  start("screen s1\n", {{"s1", 1}});
  std::string target = dir.file("elsewhere");
  // The name is known before the file exists, so a link can be put in its place first. The link
  // points to a file that isn't there, and an open that followed it would create that file.
  ASSERT_EQ(symlink(target.c_str(), kp::temp_path(kp::Temp::p2).c_str()), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(paint(0, 1), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Can't create temporary file"),
            std::string::npos);
  EXPECT_EQ(access(target.c_str(), F_OK), -1);
}

}  // namespace
