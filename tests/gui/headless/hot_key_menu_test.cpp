// The hot-key menu and the programs the hot keys start, on the headless
// front end with key scripts: a test installation whose bin/korspl,
// bin/korprint and bin/f6 are the recording stand-in, and command files
// naming the stand-in, so each started program's argument vector is seen.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "runtime/base/os/process.h"
#include "runtime/base/report/report.h"
#include "runtime/base/services/gui.h"
#include "runtime/screen/hotkeys/hot_keys.h"
#include "tests/gui/headless/headless_fixture.h"
#include "tests/runtime/screen/actions/recorder_log.h"
#include "tests/support/install.h"

using namespace kor;

namespace {

using Strings = std::vector<std::string>;
using kor_test::recorder;

struct HotKeyMenu : HeadlessRun {
  static kor_test::TestInstall& installation() {
    static kor_test::TestInstall shared;
    return shared;
  }
  kor_test::TempDir dir;
  std::string rec = recorder();

  void SetUp() override {
    HeadlessRun::SetUp();
    for (const char *p : {"bin/korspl", "bin/korprint", "bin/f6"}) {
      std::filesystem::remove(installation().path(p));
      std::filesystem::create_symlink(rec, installation().path(p));
    }
    setenv("KORVEL", installation().root().c_str(), 1);
    unsetenv("NETKORVEL");
    reset_install_dirs();
    setenv("RECORDER_LOG", dir.file("log").c_str(), 1);
    setenv("KORCMND", dir.file("korcmnd").c_str(), 1);
    user_profile().security_level = 9;
    reset_hot_keys();
  }
  void TearDown() override {
    for (const char *v : {"KORVEL", "RECORDER_LOG", "KORCMND", "SHELL"}) unsetenv(v);
    reset_install_dirs();
    user_profile().security_level = 0;
    gui().set_module_code("");
    gui().set_function_code("");
    report_globals().last_spool.clear();
    HeadlessRun::TearDown();
  }
  std::string bin(const char *name) const { return installation().path("bin/") + name; }
  void commands(const std::string& text) { dir.write("korcmnd", text); }
  // Runs the script over a window waiting for a key, until a key other
  // than the "another wait ran" code comes; what standard error got.
  std::string keys(const std::string& text) {
    script(text);
    model_window *w = window(5, 30);
    testing::internal::CaptureStderr();
    int k = KEY_INTERRUPTED;
    for (int n = 0; n < 10 && k == KEY_INTERRUPTED; ++n) k = get_window_key(w);
    last_key = k;
    return testing::internal::GetCapturedStderr();
  }
  std::vector<Strings> runs() const { return kor_test::recorded_runs(dir.file("log")); }
  // The dump of the menu window: from its header to the end of the dump.
  static std::string menu_dump(const std::string& err) {
    size_t at = err.find(": Hot Key Menu\n");
    if (at == std::string::npos) return "";
    at = err.rfind("=== window", at);
    return err.substr(at, err.find("\n===\n", at) - at);
  }
  // The menu's entries: the column of each button, in order.
  static std::vector<int> button_columns(const std::string& dump) {
    std::vector<int> out;
    for (size_t at = dump.find("- button "); at != std::string::npos;
         at = dump.find("- button ", at + 1)) {
      int id = 0, row = 0, column = 0;
      std::sscanf(dump.c_str() + at, "- button %d %d %d", &id, &row, &column);
      out.push_back(column);
    }
    return out;
  }
  int last_key = 0;
};

// A name of 20 characters.
std::string name20(int i) {
  std::string n = "entry" + std::to_string(i);
  return n + std::string(20 - n.size(), 'x');
}

TEST_F(HotKeyMenu, LevelsAboveTheUsersAreHiddenAndANonDigitLevelCountsAsNought) {
  user_profile().security_level = 5;
  commands("nine|" + rec + "|9||c|Level nine\nfive|" + rec + "|5||c|Level five\n" +
           "bad|" + rec + "|x||c|No level\n");
  std::string dump = menu_dump(keys("key f3\nkey f2\ndump\nkey esc\nkey enter\n"));
  EXPECT_EQ(last_key, KEY_ENTER);
  EXPECT_EQ(dump.rfind("=== window 5x15 at 1,0: Hot Key Menu\n|Five\n|Bad\n|Shell\n|Command\n", 0), 0u)
      << dump;
  EXPECT_NE(dump.find("- button 2 1 0 1 14 0x0 &Bad           \n"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("nine"), std::string::npos) << dump;
  // Typing the hidden entry's letter finds nothing.
  keys("key f3\ntext n\nkey esc\nkey enter\n");
  EXPECT_EQ(bridge->beeps, 1);
  EXPECT_TRUE(runs().empty());
}

TEST_F(HotKeyMenu, ATildeLineUsesTheTildeForAllItsFields) {
  commands("tilde~" + rec + " a|b ~ 0 ~~ c ~Tilde entry\n");
  keys("key f3\ntext t\nkey enter\n");
  EXPECT_EQ(runs(), (std::vector<Strings>{{rec, "a|b"}}));
}

// Line ends of CR LF are taken; a line longer than 511 characters is cut
// there (its fields beyond are lost) and the next line is read as usual.
TEST_F(HotKeyMenu, CarriageReturnsAndOverlongLines) {
  std::string head = "long|" + rec + " ";
  commands(head + std::string(600, 'q') + "|0||c|\r\nmore|" + rec + " m|0||c|\r\n");
  keys("key f3\ntext l\nkey enter\n");
  wait_last_child(nullptr);
  keys("key f3\ntext m\nkey enter\n");
  EXPECT_EQ(runs(), (std::vector<Strings>{{rec, std::string(511 - head.size(), 'q')}, {rec, "m"}}));
}

TEST_F(HotKeyMenu, ColumnsOfTwentyRowsAndEntriesBeyondTheScreenDropped) {
  const struct {
    int file_entries;
    std::vector<int> per_column;  // buttons at 0, 21, 42
    const char *header;
  } cases[] = {
      {61, {20, 20, 20}, "=== window 21x63 at 1,0: Hot Key Menu"},
      {43, {20, 20, 5}, "=== window 21x63 at 1,0: Hot Key Menu"},
  };
  for (const auto& c : cases) {
    std::string file;
    for (int i = 0; i < c.file_entries; ++i) file += name20(i) + "|" + rec + "|0||c|\n";
    commands(file);
    std::string dump = menu_dump(keys("key f3\nkey f2\ndump\nkey esc\nkey enter\n"));
    EXPECT_EQ(dump.rfind(c.header, 0), 0u) << dump;
    std::vector<int> columns = button_columns(dump);
    std::vector<int> counts(3, 0);
    for (int col : columns) {
      ASSERT_TRUE(col == 0 || col == 21 || col == 42) << col;
      ++counts[col / 21];
    }
    EXPECT_EQ(counts, c.per_column) << c.file_entries;
    EXPECT_EQ(dump.find(name20(60)), std::string::npos);  // the 61st
  }
}

TEST_F(HotKeyMenu, TypingTheFirstLettersOfOneEntryRunsItAtOnce) {
  commands("alpha|" + rec + " one|0||c|\nalps|" + rec + " two|0||c|\n");
  // "z" matches nothing: a beep, and it stays typed until rubbed out.
  keys("key f3\ntext z\ntext a\nkey backspace\nkey backspace\ntext alph\nkey enter\n");
  EXPECT_EQ(bridge->beeps, 2);
  EXPECT_EQ(runs(), (std::vector<Strings>{{rec, "one"}}));
  EXPECT_EQ(last_key, KEY_ENTER);
}

TEST_F(HotKeyMenu, TheHelpKeyShowsTheWholeMenuAndEnterChoosesFromIt) {
  commands("alpha|" + rec + " one|0||c|First\nbeta|" + rec + " two|0||c|Second\n");
  std::string err = keys("key f3\nkey f2\nkey down\nkey enter\nkey enter\n");
  // Each entry's description is its help line while it is the current one.
  EXPECT_NE(err.find("First\nSecond\n"), std::string::npos) << err;
  EXPECT_EQ(runs(), (std::vector<Strings>{{rec, "two"}}));
}

TEST_F(HotKeyMenu, ACommandLineIsAnArgumentVectorNeverAShellLine) {
  dir.write("y", "kept");
  commands("a|" + rec + " x;rm y|0||c|\n");
  keys("key f3\ntext a\nkey enter\n");
  // Waited for: the stand-in has written its log when the menu returns.
  EXPECT_EQ(runs(), (std::vector<Strings>{{rec, "x;rm", "y"}}));
  EXPECT_TRUE(std::filesystem::exists(dir.file("y")));
}

TEST_F(HotKeyMenu, WithoutACommandFileTheErrorAndTheTwoBuiltInEntries) {
  std::string path = dir.file("korcmnd");
  std::string err = keys("key f3\nkey enter\nkey f2\ndump\nkey esc\nkey enter\n");
  EXPECT_NE(err.find("Error 2 opening '" + path + "'"), std::string::npos) << err;
  std::string dump = menu_dump(err);
  EXPECT_EQ(button_columns(dump), (std::vector<int>{0, 0})) << dump;
  EXPECT_NE(dump.find("|Shell\n|Command\n"), std::string::npos) << dump;
}

TEST_F(HotKeyMenu, TheShellAndTheTypedCommand) {
  commands("");
  setenv("SHELL", rec.c_str(), 1);
  keys("key f3\ntext s\nkey enter\n");
  wait_last_child(nullptr);
  EXPECT_EQ(runs(), (std::vector<Strings>{{rec}}));
  // The prompt takes 49 characters: the recorder by a short path, so
  // the line fits wherever the build tree lies.
  std::string typed = dir.file("r");
  std::filesystem::create_symlink(rec, typed);
  std::string err = keys("key f3\ntext c\ndump\nline  " + typed + " p;q  r \nkey enter\n");
  wait_last_child(nullptr);
  EXPECT_NE(err.find("=== window 3x60 at 18,9: Command\n|\n|Command:\n"), std::string::npos)
      << err;
  EXPECT_EQ(runs(), (std::vector<Strings>{{rec}, {typed, "p;q", "r"}}));
}

TEST_F(HotKeyMenu, AnEntrysDirectoryIsChangedToAndBack) {
  std::string before = std::filesystem::current_path().string();
  commands("in|" + rec + " here|0|" + dir.path() + "|c|\nout|" + rec + "|0|" + dir.file("none") +
           "|c|\n");
  keys("key f3\ntext i\nkey enter\n");
  EXPECT_EQ(runs(), (std::vector<Strings>{{rec, "here"}}));
  EXPECT_EQ(std::filesystem::current_path().string(), before);
  std::string err = keys("key f3\ntext o\nkey enter\nkey enter\n");
  EXPECT_NE(err.find("Can't change directory to '" + dir.file("none") + "'"), std::string::npos)
      << err;
  EXPECT_EQ(runs().size(), 1u);
}

TEST_F(HotKeyMenu, ShortcutsAndFavouritesPassTheCodesOnlyWhenAModuleCodeIsSet) {
  const struct {
    const char *key, *module, *function;
    Strings args;
  } cases[] = {
      {"f11", "", "10", {"shortcut"}},
      {"f11", "AR", "10", {"shortcut", "AR", "10"}},
      {"f10", " AR", "10", {"favourites"}},
      {"f10", "GL", "", {"favourites", "GL", ""}},
  };
  std::vector<Strings> want;
  for (const auto& c : cases) {
    gui().set_module_code(c.module);
    gui().set_function_code(c.function);
    keys(std::string("key ") + c.key + "\nkey enter\n");
    EXPECT_EQ(last_key, KEY_ENTER);
    wait_last_child(nullptr);
    Strings args{bin("korspl")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    want.push_back(args);
  }
  EXPECT_EQ(runs(), want);
}

TEST_F(HotKeyMenu, F6GivesTheToolTheWindowIdAndHeldDownStartsOne) {
  script("key enter\n");
  bridge->named_key(static_cast<key_name>(KN_F1 + 5), false, false, 0);
  bridge->named_key(static_cast<key_name>(KN_F1 + 5), false, false, 1);
  bridge->named_key(static_cast<key_name>(KN_F1 + 5), false, false, 1);
  wait_last_child(nullptr);
  EXPECT_EQ(keys_waiting(), 0);  // no code for the program
  EXPECT_EQ(runs(), (std::vector<Strings>{{bin("f6"), "0"}}));
  std::filesystem::remove(installation().path("bin/f6"));
  std::string err = keys("key f6\nkey enter\nkey enter\n");
  EXPECT_NE(err.find("Could not invoke " + bin("f6")), std::string::npos) << err;
}

TEST_F(HotKeyMenu, TheReportManagerGetsTheLastSpoolFileAndIsWaitedFor) {
  keys("key f5\nkey enter\n");
  report_globals().last_spool = dir.file("P00001");
  keys("key f5\nkey enter\n");
  EXPECT_EQ(runs(), (std::vector<Strings>{{bin("korprint")}, {bin("korprint"), dir.file("P00001")}}));
}

}  // namespace
