// The browser pane beside the menu tree: one navigation per address, the
// pane kept hidden while a screen shows, hidden by an empty address and
// deleted by a picture, the click that hides the screens, the focus given
// back to the screen, and a web address shown as a page with its link.
#include "tests/gui/qt/qt_fixture.h"

#include <QMdiArea>
#include <filesystem>
#include <QMdiSubWindow>

#include "gui/qt/commands/command_table.h"
#include "gui/qt/commands/commands.h"
#include "gui/qt/html_view.h"
#include "gui/qt/tree_frame.h"
#include "tests/runtime/screen/scoped_env.h"
#include "tests/support/install.h"

using namespace kor;
using kor::qt::browser_view;
using kor::qt::main_frame;

namespace {

// The browser needs the engine's background and a shown menu tree: this
// program's main frame is the engine's.
struct Browser : QtRun {
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "qt_test";
    static char *argv[] = {name, nullptr};
    ASSERT_TRUE(kor::qt::start_application(argc, argv, true));
  }
  kor_test::TempDir dir;
  void SetUp() override {
    QtRun::SetUp();
    qt::show_main_window();
    main_frame()->tree_frame()->show();
    dir.write("page.html", "<html><body><h1>Order status</h1><p>All orders shipped.</p></body></html>");
    dir.write("other.html", "<html><body><p>Other page</p></body></html>");
  }
  void TearDown() override {
    main_frame()->set_background("");
    qt::destroy_browser_view();
    QtRun::TearDown();
  }
  std::string page() { return dir.file("page.html"); }
};

TEST_F(Browser, OneAddressTwiceNavigatesOnce) {
  main_frame()->set_background(page());
  qt::KorvelHtmlView *b = browser_view();
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->pane_hidden());
  main_frame()->set_background(page());
  EXPECT_EQ(b->navigations(), 1);
  EXPECT_NE(b->toPlainText().toStdString().find("All orders shipped."), std::string::npos);
  // Beside the menu tree, 2 pixels right of it.
  EXPECT_EQ(b->geometry().left(), main_frame()->tree_frame()->geometry().right() + 3);
  EXPECT_GT(b->width(), 100);
  b->grab().save(QString::fromStdString(kor_test::screen_picture("browser-pane.png")));
  main_frame()->grab().save(QString::fromStdString(kor_test::screen_picture("browser.png")));
}

TEST_F(Browser, WhileAScreenShowsThePaneWaitsForTheLastToHide) {
  model_window *w = window(5, 30);
  main_frame()->set_background(page());
  qt::KorvelHtmlView *b = browser_view();
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->pane_hidden());
  // A screen made while the pane has its page can be minimised to it.
  EXPECT_FALSE(qt::screen_of(w)->outer()->windowFlags() & Qt::WindowMinimizeButtonHint);
  model_window *more = window(3, 20, 8, 1);
  EXPECT_TRUE(qt::screen_of(more)->outer()->windowFlags() & Qt::WindowMinimizeButtonHint);
  free_window(more);
  qt::screen_of(w)->hide_screen(0);  // the last screen hides
  EXPECT_FALSE(b->pane_hidden());
  EXPECT_TRUE(b->isVisible());
  qt::screen_of(w)->show_screen(1);
  EXPECT_TRUE(b->pane_hidden());
}

TEST_F(Browser, AnEmptyAddressHidesThePaneAPictureDeletesIt) {
  main_frame()->set_background(page());
  qt::KorvelHtmlView *b = browser_view();
  ASSERT_NE(b, nullptr);
  main_frame()->set_background("");
  EXPECT_EQ(browser_view(), b);
  EXPECT_TRUE(b->pane_hidden());
  main_frame()->set_background(page());
  EXPECT_FALSE(b->pane_hidden());
  EXPECT_EQ(b->navigations(), 1);  // the page it had
  main_frame()->set_background("logo.bmp");
  EXPECT_EQ(browser_view(), nullptr);
  EXPECT_TRUE(qt::browser_url().empty());
}

TEST_F(Browser, AClickIntoThePaneHidesTheScreensAndTheFocusComesBack) {
  main_frame()->set_background(page());
  qt::KorvelHtmlView *b = browser_view();
  ASSERT_NE(b, nullptr);
  // The pane gives the focus back to the current screen after navigating.
  model_window *w = window(5, 30);
  qt::ScreenWnd *s = qt::screen_of(w);
  ASSERT_FALSE(s->hidden());
  // Show the pane by the user's switch, then click into it.
  qt::hide_application_windows();
  EXPECT_FALSE(b->pane_hidden());
  qt::restore_application_windows();
  EXPECT_FALSE(s->hidden());
  EXPECT_TRUE(b->pane_hidden());
  // With the screen shown a click into the pane (as the user reaches it)
  // hides the screens.
  b->show();
  QTest::mouseClick(b->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_TRUE(s->hidden());
  EXPECT_TRUE(qt::screens().applications_hidden);
  qt::restore_application_windows();
  EXPECT_FALSE(s->hidden());
  // A navigation: the focus is back on the screen within 6 ticks.
  b->setFocus();
  main_frame()->set_background(dir.file("other.html"));
  EXPECT_TRUE(b->focus_timer_running());
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == s; }, 3000));
}

TEST_F(Browser, AWebAddressShowsAPageWithItsLinkAndOpensNothing) {
  std::string opened = dir.file("opened");
  dir.write("bin/xdg-open", "#!/bin/sh\necho \"$1\" >> " + opened + "\n");
  chmod(dir.file("bin/xdg-open").c_str(), 0755);
  kor_test::ScopedEnv path("PATH", dir.file("bin") + ":/usr/bin:/bin");
  main_frame()->set_background("https://www.example.org/orders?a=1&b=2");
  qt::KorvelHtmlView *b = browser_view();
  ASSERT_NE(b, nullptr);
  std::string text = b->toPlainText().toStdString();
  EXPECT_NE(text.find("https://www.example.org/orders?a=1&b=2"), std::string::npos) << text;
  EXPECT_NE(b->toHtml().indexOf(QStringLiteral("href=\"https://www.example.org/orders?a=1&amp;b=2\"")), -1);
  QApplication::processEvents();
  EXPECT_FALSE(std::filesystem::exists(opened));
  // The link goes to the desktop's browser.
  Q_EMIT b->anchorClicked(QUrl(QStringLiteral("https://www.example.org/orders?a=1&b=2")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(opened); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return kor_test::read_file(opened) == "https://www.example.org/orders?a=1&b=2\n";
  }, 5000));
}

TEST_F(Browser, BackForwardAndHomeWithThePaneShown) {
  main_frame()->set_background(page());
  qt::KorvelHtmlView *b = browser_view();
  ASSERT_NE(b, nullptr);
  b->setSource(QUrl::fromLocalFile(QString::fromStdString(dir.file("other.html"))));
  EXPECT_NE(b->toPlainText().indexOf(QStringLiteral("Other page")), -1);
  b->go_back();
  EXPECT_NE(b->toPlainText().indexOf(QStringLiteral("All orders shipped.")), -1);
  b->go_forward();
  EXPECT_NE(b->toPlainText().indexOf(QStringLiteral("Other page")), -1);
}

TEST_F(Browser, ThePaneFollowsTheMenuTreeAndTheShowCommands) {
  main_frame()->set_background(page());
  qt::KorvelHtmlView *b = browser_view();
  ASSERT_NE(b, nullptr);
  QMdiSubWindow *tree = main_frame()->tree_frame();
  tree->resize(tree->width() + 40, tree->height());
  EXPECT_EQ(b->geometry().left(), tree->geometry().right() + 3);
  tree->move(tree->x() + 10, tree->y());
  EXPECT_EQ(b->geometry().left(), tree->geometry().right() + 3);
  EXPECT_EQ(b->geometry().right(), main_frame()->area()->viewport()->width() - 3);
  // With a screen shown: Show Browser Window hides it, Show Application
  // Windows brings it back.
  model_window *w = window(5, 30);
  qt::ScreenWnd *s = qt::screen_of(w);
  EXPECT_TRUE(qt::command_enabled(qt::CMD_SHOW_BROWSER));
  EXPECT_FALSE(qt::command_enabled(qt::CMD_SHOW_APPLICATION));
  qt::run_command(qt::CMD_SHOW_BROWSER);
  EXPECT_TRUE(s->hidden());
  EXPECT_FALSE(b->pane_hidden());
  EXPECT_TRUE(qt::command_enabled(qt::CMD_WEB_BACK));
  EXPECT_TRUE(qt::command_enabled(qt::CMD_SHOW_APPLICATION));
  qt::run_command(qt::CMD_SHOW_APPLICATION);
  EXPECT_FALSE(s->hidden());
  EXPECT_TRUE(b->pane_hidden());
  EXPECT_FALSE(qt::command_enabled(qt::CMD_WEB_BACK));
}

}  // namespace
