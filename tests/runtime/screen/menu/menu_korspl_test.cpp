// Menus end to end: programs compiled with korcmp and run by headless
// korspl with a key script; what the user sees is read from the screen
// dump, what ran from the texts the options display, and what was logged
// from the installation's lib/menu.log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/runtime/screen/headless_korspl.h"

namespace {

using kor_test::RunResult;

struct KorsplMenus : ::testing::Test {
  kor_test::TestInstall install;  // each test its own menu log
  kor_test::TempDir dir;

  // The user at a security level (the compiler asks for 9).
  void user_level(int level) {
    install.write("lib/koruser", login() + ":" + std::to_string(level) + "::Test User:::a:::\n");
  }

  static std::string login() {
    RunResult r = kor_test::run({"/usr/bin/id", "-un"});
    std::string name = r.out;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
  }
  // Runs headless with this test's own installation.
  kor_test::RunOptions options(const std::string& keys_file = "keys") const {
    kor_test::RunOptions o = kor_test::headless_options(install.root(), dir, keys_file);
    o.env.push_back({"TZ", "UTC"});
    return o;
  }
  RunResult run(const std::vector<std::string>& argv, const std::string& keys_file = "keys") const {
    return kor_test::run(argv, options(keys_file));
  }
  void compile(const std::string& name, const std::string& source) {
    dir.write(name + ".spl", source);
    user_level(9);
    RunResult r = run({"korcmp", "-l", "-n", name + ".spl"});
    user_level(5);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  // Runs the program with the key script; the dumps it asked for.
  std::string play(const std::string& program, const std::string& keys, RunResult *result = nullptr) {
    dir.write("keys", keys);
    RunResult r = run({"korspl", program});
    if (result) *result = r;
    return kor_test::read_file(dir.file("out"));
  }
  std::string menu_log() const { return kor_test::read_file(install.path("lib/menu.log")); }
  // The nth dump (0-based) of the run's dumps, "" when there are fewer.
  static std::string nth_dump(const std::string& out, int n) {
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) {
      at = out.find("\n===\n", at);
      if (at == std::string::npos) return "";
      at += 5;
    }
    std::size_t end = out.find("\n===\n", at);
    return end == std::string::npos ? "" : out.substr(at, end + 1 - at);
  }
};

const char *const kMenu =
    "MENU so_menu ALWAYS-SHOW\n"
    "OPTION 'quit' @ 5,10\n"
    "EXIT\n"
    "OPTION 'Save' @ 6,10 LOG 'Sales'\n"
    "DISPLAY 'save ran' @ 20,1\n"
    "OPTION 'Stock list' @ 7,10\n"
    "DISPLAY 'stock ran' @ 20,1\n"
    "OPTION 'Reports' @ 8,10 SECURITY 7\n"
    "DISPLAY 'reports ran' @ 20,1\n"
    "OPTION ' ' @ 9,10 SECURITY 7\n"
    "DISPLAY 'blank ran' @ 20,1\n"
    "OPTION 'Hidden' HIDDEN HOT-KEY 5\n"
    "DISPLAY 'hidden ran' @ 20,1\n"
    "OPTION 'Print' @ 10,10\n"
    "DISPLAY 'print ran' @ 20,1\n"
    "END-MENU\n";

TEST_F(KorsplMenus, ButtonsTakeTheWidestLabelAndAMarker) {
  compile("so_menu", kMenu);
  std::string out = play("so_menu", "dump out\nkey esc\n");
  // Every button is as wide as "Stock list"; "quit" shows as Quit with its
  // marker before the Q; a menu's labels are padded, never stripped.
  EXPECT_HAS(out, "|         Quit\n|         Save\n|         Stock list\n|         Reports\n");
  EXPECT_HAS(out, " 4 9 1 10 0x1000 &Quit      \n");
  EXPECT_HAS(out, " 5 9 1 10 0x0 &Save      \n");
  EXPECT_HAS(out, " 6 9 1 10 0x0 &Stock list\n");
  // Above the user's level (5): disabled; with a blank label: not drawn.
  EXPECT_HAS(out, " 7 9 1 10 0x1000000 &Reports   \n");
  EXPECT_HAS_NOT(out, " 8 9 ");
  // The hidden option has no button; the menu window has its flags and
  // the function-key mask.
  EXPECT_HAS_NOT(out, "Hidden");
  EXPECT_HAS(out, "=== window 23x80 at 0,0 flags 0x46");
}

TEST_F(KorsplMenus, AMnemonicSharedByTwoOptionsMovesWithoutRunning) {
  compile("so_menu", kMenu);
  std::string out = play("so_menu", "text s\ndump out\ntext s\ndump out\ntext S\ndump out\nkey esc\n");
  EXPECT_HAS(nth_dump(out, 0), " 5 9 1 10 0x1000 &Save");
  EXPECT_HAS(nth_dump(out, 1), " 6 9 1 10 0x1000 &Stock list");
  EXPECT_HAS(nth_dump(out, 1), " 5 9 1 10 0x0 &Save");
  EXPECT_HAS(nth_dump(out, 2), " 5 9 1 10 0x1000 &Save");  // round again
  EXPECT_HAS_NOT(out, "ran");
  EXPECT_EQ(menu_log(), "");
}

TEST_F(KorsplMenus, ASingleMatchAndAHotKeyRunAtOnce) {
  compile("so_menu", kMenu);
  // p is Print's alone; F5 runs the hidden option; r is the disabled
  // option's and beeps.
  std::string out = play("so_menu", "text p\ndump out\nkey f5\ndump out\ntext r\ndump out\nkey esc\n");
  EXPECT_HAS(nth_dump(out, 0), "|print ran\n");
  EXPECT_HAS(nth_dump(out, 0), " 9 9 1 10 0x1000 &Print     \n");
  EXPECT_HAS(nth_dump(out, 1), "|hidden ran\n");
  // After a hidden option the menu stays on the last shown one.
  EXPECT_HAS(nth_dump(out, 1), " 9 9 1 10 0x1000 &Print     \n");
  EXPECT_HAS(nth_dump(out, 2), " 9 9 1 10 0x1000 &Print     \n");
}

TEST_F(KorsplMenus, EnterRunsTheOptionAndExitEndsTheMenu) {
  compile("so_menu", kMenu);
  RunResult r;
  std::string out = play("so_menu", "key down\nkey enter\ndump out\nkey up\nkey enter\ndump out\n", &r);
  EXPECT_HAS(nth_dump(out, 0), "|save ran\n");
  // Quit's EXIT ends the menu, and with it the run, before the script's end.
  EXPECT_EQ(nth_dump(out, 1), "");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

TEST_F(KorsplMenus, ALoggedOptionAddsOneLine) {
  compile("so_menu", kMenu);
  play("so_menu", "key down\nkey enter\nkey esc\n");
  std::string log = menu_log();
  // so_menu|Sales|<login>|0|DD-MMM-YYYY|HH:MM:SS|DD-MMM-YYYY|HH:MM:SS|
  std::string head = "so_menu|Sales|" + login() + "|0|";
  ASSERT_EQ(log.compare(0, head.size(), head), 0) << log;
  std::string times = log.substr(head.size());
  ASSERT_EQ(times.size(), 43u) << log;
  EXPECT_EQ(times[2], '-');
  EXPECT_EQ(times[11], '|');
  EXPECT_EQ(times.substr(times.size() - 2), "|\n");
}

TEST_F(KorsplMenus, AnUnwritableLogIsReportedAndTheMenuGoesOn) {
  compile("so_menu", kMenu);
  ASSERT_EQ(mkdir(install.path("lib/menu.log").c_str(), 0755), 0);
  RunResult r;
  std::string out = play(
      "so_menu", "key down\nkey enter\ndump out\nkey enter\nkey down\nkey enter\ndump out\nkey esc\n", &r);
  // The message waits in its box; the option had run.
  EXPECT_HAS(r.err, "Can't open menu logging file (Is a directory)");
  EXPECT_HAS(nth_dump(out, 0), "|save ran\n");
  EXPECT_HAS(nth_dump(out, 0), "| Can't open menu logging file (Is a directory)\n");
  EXPECT_HAS(nth_dump(out, 1), "|stock ran\n");
}

TEST_F(KorsplMenus, TwoRunsLoggingAtOnceLeaveWholeLines) {
  compile("so_menu", kMenu);
  std::string keys = "key down\n";
  for (int i = 0; i < 100; ++i) keys += "key enter\n";
  keys += "key esc\n";
  dir.write("keys", keys);
  RunResult second;
  kor_test::RunOptions o;
  RunResult first = [&] {
    kor_test::RunOptions opts = options();
    opts.on_start = [&](int) { second = run({"korspl", "so_menu"}); };
    return kor_test::run({"korspl", "so_menu"}, opts);
  }();
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(second.exit_code, 0) << second.err;
  std::string log = menu_log();
  std::string head = "so_menu|Sales|" + login() + "|0|";
  int lines = 0;
  for (std::size_t at = 0; at < log.size(); ++lines) {
    std::size_t end = log.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "a line without its end";
    std::string line = log.substr(at, end - at);
    EXPECT_EQ(line.size(), head.size() + 42) << line;
    EXPECT_EQ(line.compare(0, head.size(), head), 0) << line;
    at = end + 1;
  }
  EXPECT_EQ(lines, 200);
}

TEST_F(KorsplMenus, AFalseDefaultButtonStartsNearestTheTopLeft) {
  compile("pick",
          "MENU pick ALWAYS-SHOW\n"
          "DEFINE flag PIC 9\n"
          "OPTION 'Right' @ 5,30\nDISPLAY 'right ran' @ 20,1\n"
          "OPTION 'Second' @ 6,10 DEFAULT-BUTTON flag\nDISPLAY 'second ran' @ 20,1\n"
          "OPTION 'Left' @ 5,10\nDISPLAY 'left ran' @ 20,1\n"
          "END-MENU\n");
  std::string out = play("pick", "dump out\nkey enter\ndump out\nkey esc\n");
  EXPECT_HAS(nth_dump(out, 0), " 4 9 1 6 0x1000 &Left  \n");
  EXPECT_HAS(nth_dump(out, 1), "|left ran\n");
}

TEST_F(KorsplMenus, BackToDetailFromAfterStartsTheMenuAgain) {
  compile("again",
          "MENU again ALWAYS-SHOW\n"
          "DEFINE rounds PIC 9\n"
          "OPTION 'One' @ 5,10\nDISPLAY 'one ran' @ 20,1\n"
          "AFTER\n"
          "SET rounds = rounds + 1\n"
          "DISPLAY rounds @ 21,1\n"
          "IF rounds < 2\nBACK-TO-DETAIL\nEND-IF\n"
          "END-MENU\n");
  RunResult r;
  std::string out = play("again", "key esc\ndump out\nkey enter\ndump out\nkey esc\n", &r);
  EXPECT_HAS(nth_dump(out, 0), "|1\n");
  EXPECT_HAS(nth_dump(out, 0), " 4 9 1 3 0x1000 &One\n");
  EXPECT_HAS(nth_dump(out, 1), "|one ran\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

TEST_F(KorsplMenus, AMenusConfirmAsksBeforeTheOptionRuns) {
  compile("ask",
          "MENU ask ALWAYS-SHOW\n"
          "OPTION 'Go' @ 5,10\nDISPLAY 'go ran' @ 20,1\n"
          "CONFIRM\nEND-CONFIRM\n"
          "END-MENU\n");
  RunResult r;
  std::string out = play("ask", "key enter\ndump out\ntext n\ndump out\nkey enter\ntext y\ndump out\nkey esc\n", &r);
  EXPECT_HAS(nth_dump(out, 0), "Confirm?");
  EXPECT_HAS_NOT(nth_dump(out, 0), "go ran");
  EXPECT_HAS_NOT(nth_dump(out, 1), "go ran");  // N runs nothing
  EXPECT_HAS_NOT(nth_dump(out, 1), "Confirm?");
  EXPECT_HAS(nth_dump(out, 2), "|go ran\n");
  EXPECT_HAS(r.err, "Confirmation: Confirm?");
}

TEST_F(KorsplMenus, AMenuInABatchRunEndsIt) {
  compile("so_menu", kMenu);
  dir.write("keys", "");
  RunResult r = run({"korspl", "-b", "so_menu"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_HAS(r.out + r.err, "Menu OPTION in batched program");
}

}  // namespace
