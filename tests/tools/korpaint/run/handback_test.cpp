// The hand-back of the work file to the source: the source gets exactly
// the work file's bytes and keeps its permissions; a write that fails
// half-way, or a painter killed at any step, leaves the source whole.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/os/signals.h"
#include "tests/tools/korpaint/painter_fixture.h"

namespace {

using kor_test::read_file;
using kor_test::write_file;
using painter_test::in_child;
using painter_test::names_in;
using painter_test::PainterTest;
namespace kp = kor::korpaint;

using HandBack = PainterTest;

TEST_F(HandBack, TheSourceGetsTheWorkFilesBytesAndKeepsItsPermissions) {
  dir.write("prog.spl", "screen s1\n");
  chmod(dir.file("prog.spl").c_str(), 0640);
  begin({});
  EXPECT_EQ(work(), "screen s1\n");
  // The length 43 is given because the text holds a NUL byte, at which a plain C string would end.
  // It is 11 bytes for the first line, 22 for the display line and 10 for end_screen. The missing
  // last line end must survive the hand-back too.
  std::string changed("screen s1\r\n  display \"\0x\" @ 1,1\r\nend_screen", 43);
  write_file(dir.file("prog.pnt"), changed);
  EXPECT_TRUE(kp::work_file_changed());
  kp::save_source();
  EXPECT_EQ(source(), changed);
  struct stat st;
  ASSERT_EQ(stat(dir.file("prog.spl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"prog.spl"});
}

TEST_F(HandBack, ASourceNamedThroughALinkIsReplacedWhereTheLinkLeads) {
  dir.write("real/prog.spl", "old\n");
  // The link and its target lie in different directories, so a hand-back that renamed over the
  // given name would turn the link into a plain file. lstat below looks at the link itself, where
  // stat would follow it.
  ASSERT_EQ(symlink(dir.file("real/prog.spl").c_str(), dir.file("prog.spl").c_str()), 0);
  begin({});
  write_file(dir.file("prog.pnt"), "new\n");
  kp::save_source();
  struct stat st;
  ASSERT_EQ(lstat(dir.file("prog.spl").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file(dir.file("real/prog.spl")), "new\n");
  EXPECT_EQ(names_in(dir.file("real")), std::vector<std::string>{"prog.spl"});
}

// The new text is 1 MiB and the file size limit 256 KiB, so the copy breaks off after a quarter of
// it. The source must still hold its 4096 old bytes, and the work file stays because it is then
// the one place with the new text.
TEST_F(HandBack, AWriteThatFailsHalfWayKeepsTheSourceAndTheWorkFile) {
  std::string old_text(4096, 'o'), new_text(1 << 20, 'n');
  dir.write("prog.spl", old_text);
  auto r = in_child([&] {
    begin({});
    write_file(dir.file("prog.pnt"), new_text);
    // Going over the limit raises SIGXFSZ, which by default kills the process. Ignored, it lets
    // the write fail with an error that save_source can report. The limit comes after the work
    // file is written, since that file is itself larger than 256 KiB.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {256 * 1024, 256 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    kp::save_source();
  });
  EXPECT_EQ(r.code, 255);
  EXPECT_NE(r.err.find("Can't create new file - '" + dir.file("prog.pnt") + "' contains new file"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(source(), old_text);
  EXPECT_EQ(work(), new_text);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"prog.pnt", "prog.spl"}));
}

// One moment at which the painter is killed. The step is compared with the name the hand-back
// passes to its watch.
struct KillPoint {
  const char *step;
  off_t bytes;      // for "copy": killed once this many bytes are written
  bool new_source;  // what the source holds afterwards
};

class KilledHandBack : public PainterTest, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KilledHandBack, LeavesTheOldOrTheNewSource) {
  const KillPoint& k = GetParam();
  // The new text is seven bytes longer than the old, so the two differ in size as well as in
  // content, and the copy does not end on a round block size. The last "copy" kill point, (4 <<
  // 20) + 7, is the whole of it.
  std::string old_text(4 << 20, 'o'), new_text((4 << 20) + 7, 'n');
  for (std::size_t i = 0; i < old_text.size(); i += 4096) old_text[i] = '\n';
  dir.write("prog.spl", old_text);
  auto r = in_child([&] {
    begin({});
    write_file(dir.file("prog.pnt"), new_text);
    kp::set_handback_watch([&](const char *step, off_t bytes) {
      // SIGKILL cannot be caught, so no exit path tidies up and the disk stays as the step left
      // it. The test is >= because the copy may report past the wanted count: 64 * 1024 + 1 kills
      // at the first report beyond 64 KiB.
      if (std::string(step) == k.step && bytes >= k.bytes) raise(SIGKILL);
    });
    kp::save_source();
  });
  EXPECT_EQ(r.signal, SIGKILL);
  std::string now = source();
  // The first check rules out a mixture of the two texts, the second says which of them must be
  // there. The source turns new only with "renamed"; at "synced" it is still the old one.
  EXPECT_TRUE(now == old_text || now == new_text);
  EXPECT_EQ(now == new_text, k.new_source);
}

INSTANTIATE_TEST_SUITE_P(Steps, KilledHandBack,
                         ::testing::Values(KillPoint{"copy", 1, false},
                                           KillPoint{"copy", 64 * 1024 + 1, false},
                                           KillPoint{"copy", 1 << 20, false},
                                           KillPoint{"copy", 2 << 20, false},
                                           KillPoint{"copy", 3 << 20, false},
                                           KillPoint{"copy", (4 << 20) + 7, false},
                                           KillPoint{"synced", 0, false},
                                           KillPoint{"renamed", 0, true}));

TEST_F(HandBack, AnUnchangedWorkFileIsNoChange) {
  start("screen s1\n");
  EXPECT_FALSE(kp::work_file_changed());
  // Rewritten within the same second: a change.
  write_file(dir.file("prog.pnt"), "screen s22\n");
  EXPECT_TRUE(kp::work_file_changed());
}

}  // namespace

namespace {

using kor_test::write_file;
using painter_test::in_child;
using painter_test::names_in;
using painter_test::PainterTest;
namespace kp = kor::korpaint;

using ExitPath = PainterTest;

TEST_F(ExitPath, AnInterruptDuringTheHandBackWaitsForItsEnd) {
  std::string new_text(1 << 20, 'n');
  dir.write("prog.spl", "old\n");
  auto r = in_child([&] {
    kp::install_exit_paths();
    begin({});
    write_file(dir.file("prog.pnt"), new_text);
    // The interrupt is raised again at each "copy" report, so it may come several times within one
    // hand-back. Exit code 2 together with the whole new text shows that it was kept until the
    // source was complete.
    kp::set_handback_watch([](const char *step, off_t) {
      if (std::string(step) == "copy") raise(SIGINT);
    });
    kp::save_source();
    _exit(77);  // not reached: the interrupt is acted on when the hand-back ends
  });
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(source(), new_text);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"prog.spl"});
}

// One way for a run to end, with the exit code the parent must see. The name appears only in
// failure messages.
struct Ending {
  const char *name;
  std::function<void()> end;
  int code;
};

class EndsOfTheRun : public PainterTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndsOfTheRun, GoThroughTheExitPath) {
  dir.write("prog.spl", "screen s1\n");
  auto r = in_child([&] {
    kp::install_exit_paths();
    begin({{"s1", 1}});
    kp::session().current = 0;
    // The temporary files must exist before the run ends, otherwise the check for an empty
    // temporary directory would prove nothing. The screen is made current first, as its text is
    // what gets extracted.
    kp::extract_screen_text();  // P1 and P2 exist now
    GetParam().end();
  });
  EXPECT_EQ(r.code, GetParam().code) << GetParam().name;
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"prog.spl"});
  EXPECT_TRUE(names_in(tmp.path()).empty());
  EXPECT_EQ(source(), "screen s1\n");
}

// A fatal end with -1 is seen as 255, because the parent gets only the low eight bits of an exit
// status.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndsOfTheRun,
    ::testing::Values(Ending{"close request", [] { kor::request_close(15); }, 15},
                      Ending{"fatal end", [] { kor::end_program(-1); }, 255},
                      Ending{"interrupt", [] { raise(SIGINT); kor::dispatch_signals(); }, 2}));

}  // namespace
