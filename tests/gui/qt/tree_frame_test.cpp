// The menu-tree frames: closing the first while its tree is current ends
// the run with 15, closing a further current one starts its tree's jump to
// the root, closing one that is not current beeps; a further frame's
// restored resize gives the first its size and stores WindowSize.
#include "tests/gui/qt/qt_fixture.h"

#include <QMdiArea>

#include <cstdio>

#include "gui/qt/tree_frame.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/platform/key_store.h"
#include "tests/runtime/screen/scoped_env.h"
#include "tests/support/install.h"

using namespace kor;
using kor::qt::main_frame;
using kor::qt::trees;

namespace {

// Checks what closing, resizing and activating a menu-tree frame does, depending on which tree
// trees().current_tree names. The tests set that pointer, and where needed start_menu_jump, by
// hand in the shared trees() state, then act on a frame as the user would. The first frame comes
// with the main window in SetUp; a test that needs a further one opens it itself and deletes it
// before it ends.
struct TreeFrames : QtRun {
  kor_test::TempDir dir;
  std::unique_ptr<kor_test::ScopedEnv> store;
  void SetUp() override {
    QtRun::SetUp();
    store = std::make_unique<kor_test::ScopedEnv>("XDG_CONFIG_HOME", dir.path());
    qt::show_main_window();
  }
  void TearDown() override {
    // trees() outlives the test. current_tree may point into a frame that was just deleted, and
    // start_menu_jump may hold a lambda that refers to a local of the finished test, so both are
    // cleared before the base teardown.
    trees().current_tree = nullptr;
    trees().start_menu_jump = nullptr;
    QtRun::TearDown();
  }
};

TEST_F(TreeFrames, TheFirstFrameIsHiddenAtItsFirstActivationAndTitled) {
  qt::CTreeFrame *first = trees().first;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(static_cast<QMdiSubWindow *>(first), main_frame()->tree_frame());
  EXPECT_FALSE(first->isVisible());
  EXPECT_EQ(first->windowTitle().toStdString(), gui().app_title());
  EXPECT_FALSE(first->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(first->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(trees().first_activation);
}

TEST_F(TreeFrames, ClosingAFrameThatIsNotTheCurrentTreesBeeps) {
  qt::CTreeFrame *further = qt::open_tree_frame(main_frame()->area());
  trees().current_tree = trees().first->tree_view();
  int beeps = bridge->beeps;
  further->close();
  EXPECT_EQ(bridge->beeps - beeps, 1);
  EXPECT_TRUE(further->isVisible());  // it stays
  delete further;
}

TEST_F(TreeFrames, ClosingAFurtherCurrentFrameJumpsItsTreeToTheRoot) {
  qt::CTreeFrame *further = qt::open_tree_frame(main_frame()->area());
  trees().current_tree = further->tree_view();
  qt::CTreeFrame *jumped = nullptr;
  trees().start_menu_jump = [&](qt::CTreeFrame *f) { jumped = f; };
  further->close();
  EXPECT_EQ(jumped, further);
  EXPECT_TRUE(further->isVisible());
  delete further;
}

TEST_F(TreeFrames, AFurtherFramesResizeSizesTheFirstAndIsStored) {
  qt::CTreeFrame *first = trees().first;
  first->show();
  qt::CTreeFrame *further = qt::open_tree_frame(main_frame()->area());
  further->resize(230, 310);
  EXPECT_EQ(first->size(), QSize(230, 310));
  EXPECT_EQ(key_text_value(qt::kScreenSettingsKey, "WindowSize"), "230/310");
  delete further;
  first->hide();
}

TEST_F(TreeFrames, ClosingTheFirstWhileItsTreeIsCurrentEndsTheRun) {
  testing::GTEST_FLAG(death_test_style) = "threadsafe";
  // The block runs in a child process, so the exit cannot take the test program down. If close()
  // returned, the block would leave with 0 instead of 15 and the test would fail.
  EXPECT_EXIT(
      {
        set_close_request_hook(nullptr);
        set_end_program_hook(nullptr);
        trees().first->show();
        trees().current_tree = trees().first->tree_view();
        trees().first->close();
        std::fprintf(stderr, "not ended\n");
        std::exit(0);
      },
      testing::ExitedWithCode(15), "");
}

TEST_F(TreeFrames, ActivatingAnotherTreesFrameGivesTheFocusBack) {
  window(5, 30);
  qt::CTreeFrame *further = qt::open_tree_frame(main_frame()->area());
  qt::focus_current_screen();  // the screen's frame is the active one
  trees().current_tree = trees().first->tree_view();
  QApplication::setActiveWindow(main_frame());
  main_frame()->area()->setActiveSubWindow(further);  // as a click on its caption
  // The focus may come back only through the event loop after the activation, so the check waits
  // up to 1000 ms; on failure the message tells whether the further frame kept it.
  EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == view(); }, 1000))
      << "focus on the further frame " << (QApplication::focusWidget() == further);
  delete further;
}

}  // namespace
