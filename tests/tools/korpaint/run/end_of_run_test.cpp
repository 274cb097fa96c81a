// The end of a run: "Save changes?" after the screen list, and a file of
// one screen painted at once and handed back without a question.  Each
// run is a child process with the headless front end and a key script.
#include <sys/stat.h>

#include "gui/headless/headless.h"
#include "tests/tools/korpaint/painter_fixture.h"

namespace {

using kor_test::read_file;
using kor_test::write_file;
using painter_test::in_child;
using painter_test::names_in;
using painter_test::PainterTest;
namespace kp = kor::korpaint;

class EndOfRun : public PainterTest {
 protected:
  // Starts the headless front end with the script's keys.
  void keys(const std::string& script) {
    write_file(tmp.file("keys"), script);
    setenv("KORVEL_HEADLESS", "1", 1);
    setenv("KORVEL_KEYS", tmp.file("keys").c_str(), 1);
    kor::headless::install();
    kp::install_exit_paths();
  }
  // Counts the returns to the screen list in a file the parent reads.
  void count_lists() {
    kp::painter_hooks().locate_screen = [this] {
      write_file(tmp.file("lists"), read_file(tmp.file("lists")) + "list\n");
    };
  }
  int lists() {
    std::string t = read_file(tmp.file("lists"));
    return static_cast<int>(std::count(t.begin(), t.end(), '\n'));
  }
};

struct Answer {
  const char *script;
  bool saved;
  int lists;  // returns to the screen list after the first
};

class SaveChanges : public EndOfRun, public ::testing::WithParamInterface<Answer> {};

TEST_P(SaveChanges, AfterTheScreenList) {
  const Answer& a = GetParam();
  dir.write("prog.spl", "screen s1\n");
  auto r = in_child([&] {
    keys(a.script);
    begin({});
    count_lists();
    write_file(dir.file("prog.pnt"), "screen s1 changed\n");
    kp::end_of_run();
  });
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("Save changes?"), std::string::npos) << r.err;
  EXPECT_EQ(source(), a.saved ? "screen s1 changed\n" : "screen s1\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"prog.spl"});
  EXPECT_EQ(lists(), a.lists);
}

INSTANTIATE_TEST_SUITE_P(Answers, SaveChanges,
                         ::testing::Values(Answer{"dump\ntext y\n", true, 0},
                                           Answer{"dump\ntext n\n", false, 0},
                                           Answer{"dump\nkey esc\ndump\ntext y\n", true, 1}));

TEST_F(EndOfRun, AnUnchangedRunAsksNothing) {
  dir.write("prog.spl", "screen s1\n");
  auto r = in_child([&] {
    keys("dump\n");
    begin({});
    kp::end_of_run();
  });
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err.find("Save changes?"), std::string::npos) << r.err;
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"prog.spl"});
}

// The whole run on a file of one screen: painted at once, handed back.
TEST_F(EndOfRun, OneScreenIsPaintedAtOnceAndHandedBack) {
  std::string path = dir.file("prog.spl");
  dir.write("prog.spl", "screen s1\r\n  display 'a' @ 1,1\r\nend_screen");
  auto r = in_child([&] {
    keys("");
    kp::painter_hooks().parse_work_file = [] { kp::session().screens = {{"s1", 1}}; };
    kp::painter_hooks().load_screen_objects = [](bool) { return 1; };
    kp::painter_hooks().edit_painting = [] {
      kp::line_store().lines[1] = "  display 'b' @ 2,2\r\n";
      return 1;
    };
    kp::painter_hooks().locate_screen = [] { _exit(70); };
    char a0[] = "korpaint", a1[] = "-S";
    char *argv[] = {a0, a1, path.data(), nullptr};
    kp::korpaint_main(3, argv);
  });
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("Save changes?"), std::string::npos) << r.err;
  EXPECT_EQ(source(), "screen s1\r\n  display 'b' @ 2,2\r\nend_screen");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"prog.spl"});
  EXPECT_TRUE(names_in(tmp.path()) == std::vector<std::string>{"keys"});
}

TEST_F(EndOfRun, OneScreenLeftAsItWasIsNotWritten) {
  std::string path = dir.file("prog.spl");
  dir.write("prog.spl", "screen s1\n");
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  auto r = in_child([&] {
    keys("");
    kp::painter_hooks().parse_work_file = [] { kp::session().screens = {{"s1", 1}}; };
    char a0[] = "korpaint", a1[] = "-S";
    char *argv[] = {a0, a1, path.data(), nullptr};
    kp::korpaint_main(3, argv);
  });
  EXPECT_EQ(r.code, 0) << r.err;
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"prog.spl"});
}

}  // namespace
