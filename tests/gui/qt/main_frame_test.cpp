// The main frame: the remembered size, the title, the background's
// decision, and the two-stage close of a running program (each close case
// runs in a process of its own, which it ends).
#include "tests/gui/qt/qt_fixture.h"

#include <QStatusBar>
#include <QToolBar>

#include <cstdio>
#include <cstdlib>

#include "runtime/base/messages/fatal.h"
#include "gui/qt/system_metric.h"
#include "runtime/base/platform/key_store.h"
#include "tests/runtime/screen/scoped_env.h"
#include "tests/support/install.h"

using namespace kor;
using kor::qt::closing;
using kor::qt::main_frame;

namespace {

// At the very end of a process (after the close at exit): how often the
// bars' state was written.
struct BarSavesAtExit {
  bool report = false;
  ~BarSavesAtExit() {
    if (report) std::fprintf(stderr, "bar state saved %d\n", closing().bar_saves);
  }
} bar_saves_at_exit;

TEST(MainWindowSize, TheRememberedSize) {
  const struct { const char *text; qt::remembered_size::kind_t kind; int width, height; } cases[] = {
      {"1024/768", qt::remembered_size::SIZE, 1024, 768},
      {"0/0", qt::remembered_size::MAXIMISED, 0, 0},
      {"50/768", qt::remembered_size::NONE, 0, 0},      // a width below 100
      {"1/1024/768", qt::remembered_size::SIZE, 1024, 768},  // the last two numbers
      {"w1024 / h768", qt::remembered_size::SIZE, 1024, 768},  // other characters skipped
      {"", qt::remembered_size::NONE, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    qt::remembered_size r = qt::parse_main_window_size(c.text);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
  }
  EXPECT_EQ(qt::parse_tree_width("250 px"), 250);
  EXPECT_EQ(qt::parse_tree_width("px 250"), 0);
  EXPECT_EQ(qt::parse_tree_width("0"), 0);
}

TEST(MainFrameTitle, FromTheDataAreaTheBetaFlagAndTheItem) {
  EXPECT_EQ(qt::compose_title("Acme", false, ""), "Acme");
  EXPECT_EQ(qt::compose_title("Acme", false, "Orders"), "Acme - Orders");
  EXPECT_EQ(qt::compose_title("Acme", true, ""), "Acme (Beta Release)");
  EXPECT_EQ(qt::compose_title("Acme", true, "Orders"), "Acme (Beta Release) - Orders");
  EXPECT_EQ(qt::compose_title("Acme", false, "Acme"), "Acme");
  EXPECT_EQ(qt::compose_title("", false, "Orders"), "Orders");
}

TEST(MainFrameBackground, WebAddressOrPicture) {
  for (const char *web : {"index.htm", "page.HTML", "www.example.com", "http://host/x.bmp",
                          "docs/", "intranet", "shop.asp", "x.jsp"})
    EXPECT_TRUE(qt::background_is_web_address(web)) << web;
  for (const char *picture : {"logo.bmp", "c:/pics/logo.bmp", "C:\\pics\\logo.BMP",
                              "pics/logo.bmp", "a.b/logo.bmp"})
    EXPECT_FALSE(qt::background_is_web_address(picture)) << picture;
}

struct MainFrameClose : QtRun {
  void SetUp() override {
    QtRun::SetUp();
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
  }
  // In the process of a close case: the program's own endings.
  void own_endings() {
    set_close_request_hook(nullptr);
    set_end_program_hook(nullptr);
    bar_saves_at_exit.report = true;
  }
};

TEST_F(MainFrameClose, TheFirstCloseInAWaitEscapesTheSecondEndsTheRun) {
  // The close case's process is this program again: it finds the key
  // store's directory through the environment.
  static kor_test::TempDir dir;
  if (!std::getenv("KOR_CLOSE_CASE_STORE")) setenv("KOR_CLOSE_CASE_STORE", dir.path().c_str(), 1);
  kor_test::ScopedEnv store("XDG_CONFIG_HOME", std::getenv("KOR_CLOSE_CASE_STORE"));
  EXPECT_EXIT(
      {
        own_endings();
        model_window *w = window(5, 30);
        soon([] { main_frame()->close(); });
        int k = get_window_key(w);
        std::fprintf(stderr, "first close %d, shown %d\n", k, main_frame()->isVisible());
        // The run winds down: each refused input lets the messages run.
        soon([] { main_frame()->close(); });
        for (int i = 0; i < 1000000; ++i) get_window_key(w);
        std::fprintf(stderr, "not ended\n");
        std::exit(0);
      },
      testing::ExitedWithCode(15), "first close -1, shown 1\nbar state saved 1\n$");
  // The bars' state is in the user's key store.
  key_store s = read_key_store(std::string(std::getenv("KOR_CLOSE_CASE_STORE")) + "/korvel/registry.ini");
  EXPECT_NE(s.find_key(qt::kToolbarKey), nullptr);
  unsetenv("KOR_CLOSE_CASE_STORE");
}

TEST_F(MainFrameClose, ACloseOutsideAWaitEndsTheRunAtOnce) {
  EXPECT_EXIT(
      {
        own_endings();
        window(5, 30);
        main_frame()->close();
        std::fprintf(stderr, "not ended\n");
        std::exit(0);
      },
      testing::ExitedWithCode(15), "^bar state saved 1\n$");
}

TEST_F(MainFrameClose, AHookAnsweringNoStopsEveryClose) {
  EXPECT_EXIT(
      {
        own_endings();
        closing().main_close_hook = [] { return 0; };
        model_window *w = window(5, 30);
        main_frame()->close();  // outside a wait
        soon([] { main_frame()->close(); });
        soon([] { put_key('k', 0); }, 20);
        int k = get_window_key(w);  // in a wait
        std::fprintf(stderr, "key %d, shown %d\n", k, main_frame()->isVisible());
        closing().main_close_hook = nullptr;
        std::exit(3);
      },
      testing::ExitedWithCode(3), "key 107, shown 1\n");
}

TEST_F(MainFrameClose, TheProgramsOwnEndClosesTheFrameOnce) {
  EXPECT_EXIT(
      {
        own_endings();
        window(5, 30);
        end_program(4);
      },
      testing::ExitedWithCode(4), "^bar state saved 1\n$");
}

// On a screen with less than 480 pixels of room the bars start hidden;
// with room they show.  (Each screen size is a process of its own.)
TEST_F(MainFrameClose, TheBarsStartHiddenOnASmallScreen) {
  static kor_test::TempDir dir;
  if (!std::getenv("KOR_SMALL_SCREEN")) {
    dir.write("screen.json", "{ \"screens\": [ { \"name\": \"small\", \"x\": 0, \"y\": 0, "
                             "\"width\": 640, \"height\": 400 } ] }\n");
    setenv("KOR_SMALL_SCREEN", dir.file("screen.json").c_str(), 1);
  }
  kor_test::ScopedEnv platform("QT_QPA_PLATFORM",
                               std::string("offscreen:configfile=") + std::getenv("KOR_SMALL_SCREEN"));
  EXPECT_EXIT(
      {
        std::fprintf(stderr, "room %d, tool bar %d, status bar %d\n",
                     qt::system_metric(qt::SM_CYFULLSCREEN) >= qt::kBarsMinHeight,
                     !main_frame()->tool_bar()->isHidden(), !main_frame()->statusBar()->isHidden());
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "room 0, tool bar 0, status bar 0\n");
  // This process's screen has the room.
  EXPECT_FALSE(main_frame()->tool_bar()->isHidden());
  EXPECT_FALSE(main_frame()->statusBar()->isHidden());
  unsetenv("KOR_SMALL_SCREEN");
}

}  // namespace
