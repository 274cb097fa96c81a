// The screen windows as the user meets them: frames that refuse to take
// the focus from the current screen, a close that escapes the running
// input, the size the user drags kept in WindowSize, the root and the
// main window growing and maximising with the windows, minimising that
// hides every screen, Alt+F4 as the program's F4, and the text caret.
#include "tests/gui/qt/qt_fixture.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "gui/qt/mdi_frame.h"
#include "gui/qt/screen_fonts.h"
#include "gui/qt/screen_wnd.h"
#include "gui/qt/system_metric.h"
#include "runtime/base/os/alarm.h"
#include "runtime/base/platform/key_store.h"
#include "runtime/base/services/screen.h"
#include "tests/runtime/screen/scoped_env.h"
#include "tests/support/install.h"

using namespace kor;
using kor::qt::main_frame;
using kor::qt::screen_of;
using kor::qt::ScreenWnd;

namespace {

// Drives real Qt windows through the screen model and checks both sides: what the user would see
// in the frames, and what the model, the shared qt::screens() state and the settings store hold
// afterwards. A test usually makes a window with shown(), which gives the model window a ScreenWnd
// and, unless it is frameless, an MDI frame around it. It then acts as the user on the frame, or
// as the program through bridge and the window calls. Part of the effect arrives through Qt's
// event queue, so settle() or pump_pending() has to run before such results are read.
const char *kTopic = "orders/cust/main";

struct ScreenWindows : QtRun {
  kor_test::TempDir store_dir;
  std::unique_ptr<kor_test::ScopedEnv> store;
  void SetUp() override {
    QtRun::SetUp();
    store = std::make_unique<kor_test::ScopedEnv>("XDG_CONFIG_HOME", store_dir.file("config"));
    // qt::screens() outlives a single test; a fresh value makes the counts, the caret owner and
    // the main window state start from nothing.
    qt::screens() = qt::screen_windows{};
    main_frame()->showNormal();
  }
  void TearDown() override {
    // A close leaves escape forced and an alarm running; ending both here, before the base
    // teardown, keeps them from reaching the next test.
    end_forced_escape();
    QtRun::TearDown();
    store.reset();
  }
  // A window with flags, a help topic, shown.
  model_window *shown(int height, int width, int row, int column, uint32_t flags = 0,
                      const char *topic = nullptr) {
    init_root_window();
    model_window *w = new_window(model().root, flags, height, width, row, column);
    // The topic is part of the settings key, so it must be in place before show_window makes the
    // frame and looks up a stored size.
    if (topic) w->help_topic = topic;
    show_window(w, "Screen");
    qt::pump_pending();
    return w;
  }
  // Reads the store back from its file and not from the window, so it sees what was really
  // written. A missing key and a key without WindowSize both give "(none)", so a caller cannot
  // tell the two apart.
  std::string stored(const std::string& view = "") {
    std::string key = qt::window_settings_key(kTopic, view);
    key_store s = read_key_store(store_file_for(key));
    const store_key *k = s.find_key(key);
    if (!k) return "(none)";
    for (const store_value& v : k->values)
      if (same_name(v.name, "WindowSize")) return v.data;
    return "(none)";
  }
  void settle() {
    // Handling one event can post another, such as a focus change after an activation, so a single
    // pass may stop halfway.
    for (int i = 0; i < 3; ++i) qt::pump_pending();
  }
};

TEST_F(ScreenWindows, EachScreenHasItsFrameSizedFromTheCell) {
  model_window *w = shown(10, 40, 2, 3);
  ScreenWnd *s = screen_of(w);
  ASSERT_TRUE(s && s->frame());
  const qt::screen_metrics& m = qt::fonts().metrics;
  const qt::frame_metrics& f = qt::screens().frame;
  // Both directions add four frame widths to the cells: 40 columns give 40 * W + 4 * cx_frame, and
  // the height also adds the caption.
  EXPECT_EQ(w->pixel_width, 40 * m.W + 4 * f.cx_frame);
  EXPECT_EQ(w->pixel_height, 10 * m.H + 4 * f.cy_frame + f.caption);
  EXPECT_EQ(s->frame()->size(), QSize(w->pixel_width, w->pixel_height));
  EXPECT_EQ(s->frame()->windowTitle(), "Screen");
  EXPECT_TRUE(s->frame()->isVisible());
  // It cannot be dragged smaller than that.
  EXPECT_EQ(s->frame()->minimumSize(), QSize(w->pixel_width, w->pixel_height));
  // Qt holds a resize to the minimum size, so asking for 50 by 50 leaves the frame at its computed
  // size.
  s->frame()->resize(50, 50);
  EXPECT_EQ(s->frame()->size(), QSize(w->pixel_width, w->pixel_height));
  // A frameless window lies straight on the work area.
  model_window *bare = shown(3, 10, 15, 5, WIN_NO_FRAME);
  EXPECT_EQ(screen_of(bare)->frame(), nullptr);
  EXPECT_TRUE(screen_of(bare)->isVisible());
  main_frame()->resize(900, 700);
  settle();
  EXPECT_TRUE(main_frame()->grab().save(QString::fromStdString(kor_test::screen_picture("screen-windows.png"))));
}

TEST_F(ScreenWindows, ClickingABackgroundFrameLeavesFocusAndCaretInTheCurrentOne) {
  model_window *back = shown(5, 30, 1, 1);
  bridge->gui_show_caret(back);
  model_window *front = shown(5, 30, 8, 20);
  bridge->gui_show_caret(front);
  bridge->gui_set_caret_pos(front, 2, 3);
  ASSERT_EQ(model().current, front);
  // The main window is the active one, as it is for a user at work in it.
  main_frame()->raise();
  QApplication::setActiveWindow(main_frame());
  screen_of(front)->setFocus();
  settle();
  ASSERT_EQ(QApplication::focusWidget(), screen_of(front));
  QMdiSubWindow *back_frame = screen_of(back)->frame();
  // Six pixels down in the middle of the frame is meant to hit the caption; the next click goes to
  // the cells inside. Either would normally make Qt activate the subwindow.
  QTest::mouseClick(back_frame, Qt::LeftButton, {}, QPoint(back_frame->width() / 2, 6));
  QTest::mouseClick(screen_of(back), Qt::LeftButton, {}, QPoint(5, 5));
  settle();
  EXPECT_EQ(model().current, front);
  EXPECT_EQ(main_frame()->area()->activeSubWindow(), screen_of(front)->frame());
  EXPECT_EQ(QApplication::focusWidget(), screen_of(front));
  EXPECT_EQ(qt::screens().caret_owner, screen_of(front));
  EXPECT_EQ(screen_of(front)->caret_row(), 2);
  EXPECT_EQ(screen_of(front)->caret_column(), 3);
  EXPECT_TRUE(screen_of(back)->caret_wanted());  // it still wants one when it is current again
}

TEST_F(ScreenWindows, ClosingTheCurrentFrameEscapesTheRunningInput) {
  model_window *back = shown(5, 30, 1, 1);
  model_window *w = shown(5, 30, 8, 20);
  // Closing a frame that is not the current screen only beeps.
  int beeps = bridge->beeps;
  screen_of(back)->frame()->close();
  EXPECT_EQ(bridge->beeps, beeps + 1);
  EXPECT_EQ(screen_state().forced_escape, 0);
  EXPECT_TRUE(screen_of(back)->frame()->isVisible());

  QMdiSubWindow *frame = screen_of(w)->frame();
  // get_window_key blocks, so the close is queued first and arrives while the input is waiting.
  soon([frame] { frame->close(); });
  EXPECT_EQ(get_window_key(w), KEY_INTERRUPTED);
  EXPECT_TRUE(w->flags & WIN_ENDS_ESCAPE);
  EXPECT_TRUE(frame->isVisible());  // the frame never closes itself
  EXPECT_EQ(screen_state().forced_escape, -1);
  // A real key is waiting, yet the next read still gives KEY_ESCAPE: forced escape comes before
  // the key queue.
  put_key('x', 0);
  EXPECT_EQ(get_window_key(w), KEY_ESCAPE);  // every input now
  char buffer[10] = "";
  EXPECT_EQ(input_at(w, 0, 1, 1, buffer, 5), KEY_ESCAPE);
  EXPECT_TRUE(alarm_pending());
  // The bounds leave a second for the time the calls above take; an exact 5000 would fail on a
  // slow machine.
  EXPECT_GT(alarm_due_in_ms(), 4000);
  EXPECT_LE(alarm_due_in_ms(), 5000);  // the alarm ends it 5 seconds on
  end_forced_escape();
  EXPECT_EQ(screen_state().forced_escape, 0);
  EXPECT_FALSE(alarm_pending());
}

TEST_F(ScreenWindows, TheDraggedSizeIsKeptAndTheComputedOneDeletesIt) {
  model_window *w = shown(5, 30, 1, 1, WIN_SIZE_KEPT, kTopic);
  QMdiSubWindow *frame = screen_of(w)->frame();
  int pw = w->pixel_width, ph = w->pixel_height;
  frame->resize(pw + 40, ph + 30);
  // The value is the frame's width and height in pixels: for a computed size of 300 by 120 it
  // would read "340/150".
  EXPECT_EQ(stored(), std::to_string(pw + 40) + "/" + std::to_string(ph + 30));
  // The next time the window is made it takes that size.
  free_window(w);
  w = shown(5, 30, 1, 1, WIN_SIZE_KEPT, kTopic);
  EXPECT_EQ(screen_of(w)->frame()->size(), QSize(pw + 40, ph + 30));
  EXPECT_EQ(w->pixel_width, pw);  // the computed size stays the window's own
  // Back at the computed size there is nothing to remember, so the value is removed and not stored
  // as the same numbers.
  screen_of(w)->frame()->resize(pw, ph);
  EXPECT_EQ(stored(), "(none)");
  // A window without the flag keeps nothing.
  free_window(w);
  w = shown(5, 30, 1, 1, 0, kTopic);
  screen_of(w)->frame()->resize(pw + 10, ph + 10);
  EXPECT_EQ(stored(), "(none)");
}

TEST_F(ScreenWindows, WithKordefdatagridNothingIsStoredAndOnlyANamedViewsSizeIsUsed) {
  kor_test::ScopedEnv grid("KORDEFDATAGRID", "1");
  // A size for the standard view, whose view name is empty, is put in the store first, so the test
  // can see that it is neither used nor overwritten.
  ASSERT_TRUE(set_key_values(qt::window_settings_key(kTopic, ""), {{"WindowSize", "900/500"}}));
  model_window *w = shown(5, 30, 1, 1, WIN_SIZE_KEPT, kTopic);
  ScreenWnd *s = screen_of(w);
  int pw = w->pixel_width, ph = w->pixel_height;
  EXPECT_EQ(s->frame()->size(), QSize(pw, ph));  // the standard view: not used
  s->frame()->resize(pw + 20, ph + 20);
  EXPECT_EQ(stored(), "900/500");  // nothing written
  ASSERT_TRUE(set_key_values(qt::window_settings_key(kTopic, "Mine"),
                             {{"WindowSize", std::to_string(pw + 60) + "/" + std::to_string(ph + 40)}}));
  // The view name is part of the settings key and is set after the window was made, so create has
  // to run again before the named view's size can apply.
  s->view_name = "Mine";
  s->create("", 1);
  EXPECT_EQ(s->frame()->size(), QSize(pw + 60, ph + 40));
}

TEST_F(ScreenWindows, AWindowBeyondTheRootGrowsItAndRefitsTheMainWindow) {
  shown(5, 30, 1, 1);
  main_frame()->resize(300, 300);
  int width = main_frame()->width();
  int columns = model().root->width;
  model_window *wide = shown(5, 120, 2, 10);
  // Column 10 plus 120 columns puts the right edge at 130, and the root is widened to just that.
  EXPECT_EQ(model().root->width, 130);
  EXPECT_GT(model().root->width, columns);
  EXPECT_GT(main_frame()->width(), width);
  EXPECT_EQ(bridge->gui_screen_metric(5), 130 * qt::fonts().metrics.W);
  EXPECT_TRUE(screen_of(wide)->frame()->isVisible());
}

TEST_F(ScreenWindows, TheScreenMetricsComeFromTheCellAndTheRoot) {
  shown(5, 30, 1, 1);
  const qt::screen_metrics& m = qt::fonts().metrics;
  model_window *root = model().root;
  EXPECT_EQ(bridge->gui_screen_metric(1), m.W);
  EXPECT_EQ(bridge->gui_screen_metric(2), m.H);
  EXPECT_EQ(bridge->gui_screen_metric(3), qt::system_metric(qt::SM_CXSCREEN));
  EXPECT_EQ(bridge->gui_screen_metric(4), qt::system_metric(qt::SM_CYSCREEN));
  EXPECT_EQ(bridge->gui_screen_metric(5), root->width * m.W);
  EXPECT_EQ(bridge->gui_screen_metric(6), root->height * m.H);
  EXPECT_EQ(bridge->gui_screen_metric(7), 0);
  // A window with a scroll bar gives the root one: the screen is wider by it.
  model_window *bar = shown(5, 30, 1, 1, WIN_SCROLL_BAR);
  // The flag moves up to the root, and from then on metric 5 adds one scroll bar's width to the
  // root's cells.
  EXPECT_TRUE(root->flags & WIN_SCROLL_BAR);
  EXPECT_EQ(bridge->gui_screen_metric(5),
            root->width * m.W + qt::system_metric(qt::SM_CXVSCROLL));
  EXPECT_EQ(bar->pixel_width, 30 * m.W + qt::system_metric(qt::SM_CXVSCROLL) +
                                  4 * qt::system_metric(qt::SM_CXFRAME));
}

TEST_F(ScreenWindows, HidingAndShowingByTheWindowsFlag) {
  model_window *back = shown(5, 30, 1, 1);
  model_window *w = shown(5, 30, 8, 20);
  EXPECT_EQ(qt::screens().shown, 2);
  // Mode 0 sets the flag and mode 2 clears it, as the checks after each call show; the frame
  // follows the flag without a direct call to Qt here.
  set_window_flags(w, 0, WIN_HIDDEN);
  qt::pump_pending();
  EXPECT_FALSE(screen_of(w)->frame()->isVisible());
  EXPECT_TRUE(screen_of(w)->hidden());
  EXPECT_EQ(qt::screens().shown, 1);
  set_window_flags(w, 2, WIN_HIDDEN);
  qt::pump_pending();
  EXPECT_TRUE(screen_of(w)->frame()->isVisible());
  EXPECT_FALSE(w->flags & WIN_HIDDEN);
  EXPECT_EQ(qt::screens().shown, 2);
  EXPECT_TRUE(screen_of(back)->frame()->isVisible());
  // The window going takes its frame along.
  free_window(w);
  EXPECT_EQ(qt::screens().shown, 1);
  EXPECT_EQ(main_frame()->area()->subWindowList().count(screen_of(back)->frame()), 1);
}

TEST_F(ScreenWindows, AFullScreenWindowBeforeTheMainWindowShowsItMaximised) {
  main_frame()->hide();
  qt::set_main_hidden(true);
  model_window *w = shown(23, 80, 0, 0, WIN_FULL);
  settle();
  EXPECT_TRUE(main_frame()->isVisible());
  EXPECT_TRUE(main_frame()->isMaximized());
  EXPECT_EQ(qt::screens().main_state, -1);
  free_window(w);
  settle();
  EXPECT_FALSE(main_frame()->isMaximized());
  EXPECT_EQ(qt::screens().main_state, 0);
}

TEST_F(ScreenWindows, FullScreenWindowsKeepTheMainWindowMaximisedUntilTheLastGoes) {
  model_window *a = shown(23, 80, 0, 0, WIN_FULL);
  model_window *b = shown(23, 80, 0, 0, WIN_FULL);
  settle();
  EXPECT_TRUE(main_frame()->isMaximized());
  // Full-screen windows are counted: freeing one takes 2 to 1 and keeps the main window maximised;
  // at 0 it is restored.
  EXPECT_EQ(qt::screens().full_screen, 2);
  EXPECT_TRUE(screen_of(b)->frame()->isMaximized());  // the active one covers the area
  free_window(a);
  settle();
  EXPECT_TRUE(main_frame()->isMaximized());
  free_window(b);
  settle();
  EXPECT_FALSE(main_frame()->isMaximized());
  EXPECT_EQ(qt::screens().full_screen, 0);
}

TEST_F(ScreenWindows, MinimisingTheCurrentFrameHidesEveryScreenAndRestoringBringsThemBack) {
  init_root_window();
  // This window is made but hidden by its own flag. Restoring must tell it from the screens that
  // the minimising hid, and leave it hidden.
  model_window *hidden = new_window(model().root, WIN_HIDDEN, 3, 10, 12, 40);
  show_window(hidden, "Hidden");
  model_window *back = shown(5, 30, 1, 1);
  model_window *front = shown(5, 30, 8, 20);
  ASSERT_TRUE(screen_of(hidden) && screen_of(hidden)->created());
  EXPECT_FALSE(screen_of(hidden)->frame()->isVisible());
  EXPECT_EQ(qt::screens().shown, 2);
  screen_of(front)->frame()->showMinimized();
  settle();
  EXPECT_TRUE(qt::screens().applications_hidden);
  // The minimised frame does not count as shown either, so the count falls from 2 to 0 and not to
  // 1.
  EXPECT_EQ(qt::screens().shown, 0);
  EXPECT_FALSE(screen_of(back)->frame()->isVisible());
  EXPECT_TRUE(screen_of(front)->frame()->isMinimized());
  screen_of(front)->frame()->showNormal();
  settle();
  EXPECT_FALSE(qt::screens().applications_hidden);
  EXPECT_EQ(qt::screens().shown, 2);
  EXPECT_TRUE(screen_of(back)->frame()->isVisible());
  EXPECT_TRUE(screen_of(front)->frame()->isVisible());
  EXPECT_FALSE(screen_of(front)->frame()->isMinimized());
  EXPECT_FALSE(screen_of(hidden)->frame()->isVisible());  // as it was
  EXPECT_EQ(model().current, front);
}

TEST_F(ScreenWindows, AltF4OnAFrameIsTheProgramsF4AndClosesNothing) {
  model_window *w = shown(5, 30, 1, 1);
  QMdiSubWindow *frame = screen_of(w)->frame();
  // The key is sent once to the screen and once to its frame, as either may have the focus; each
  // must give one KEY_END, and neither may reach Qt's own close.
  QTest::keyClick(screen_of(w), Qt::Key_F4, Qt::AltModifier);
  QTest::keyClick(frame, Qt::Key_F4, Qt::AltModifier);
  settle();
  // queued() has to empty the queue as it reads it, or the check for no keys after Alt+F would
  // still find these two.
  EXPECT_EQ(queued(), (std::vector<int>{KEY_END, KEY_END}));
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(screen_state().forced_escape, 0);
  // Alt with a letter is Qt's: nothing reaches the program.
  QTest::keyClick(screen_of(w), Qt::Key_F, Qt::AltModifier);
  EXPECT_TRUE(queued().empty());
}

TEST_F(ScreenWindows, TheCaretMovesCellByCellAndRepaintsTheCellItLeaves) {
  model_window *w = shown(10, 80, 1, 1);
  ScreenWnd *s = screen_of(w);
  const qt::screen_metrics& m = qt::fonts().metrics;
  bridge->gui_show_caret(w);
  EXPECT_EQ(qt::screens().caret_owner, s);
  EXPECT_EQ(s->caret_row(), 0);
  EXPECT_EQ(s->caret_column(), 0);
  bridge->gui_set_caret_pos(w, 2, 5);
  EXPECT_TRUE(s->last_invalidated().isNull());  // from row 0: nothing repainted
  bridge->gui_set_caret_pos(w, 3, 4);
  bridge->gui_set_caret_pos(w, 5, 200);  // the column is outside: only the row moves
  EXPECT_EQ(s->caret_row(), 5);
  EXPECT_EQ(s->caret_column(), 4);
  // The last move went from row 3, column 4 to row 5, so the repainted cell starts at x = 4 * W
  // and y = 3 * H and is one cell large.
  EXPECT_EQ(s->last_invalidated(), QRect(4 * m.W, 3 * m.H, m.W, m.H));
  // A window that does not own the caret takes it at the cell asked.
  model_window *other = shown(5, 30, 14, 20);
  bridge->gui_set_caret_pos(other, 1, 6);
  EXPECT_EQ(qt::screens().caret_owner, screen_of(other));
  EXPECT_EQ(screen_of(other)->caret_row(), 1);
  EXPECT_EQ(screen_of(other)->caret_column(), 6);
  // Losing the caret to another window is not the same as hiding it: w keeps its wish, while
  // gui_hide_caret takes the wish away from other.
  EXPECT_TRUE(s->caret_wanted());
  bridge->gui_hide_caret(other);
  EXPECT_EQ(qt::screens().caret_owner, nullptr);
  EXPECT_FALSE(screen_of(other)->caret_wanted());
  // The caret is an inverted cell of the window.
  print_at(w, 0, 2, 2, "Name");
  bridge->refresh_views();
  // "Name" fills columns 2 to 5 of row 2, so column 6 is blank. Column 8 is blank as well, so a
  // difference between the two cells' colours comes from the caret.
  bridge->gui_set_caret_pos(w, 2, 6);
  QImage face = s->grab().toImage();
  face.save(QString::fromStdString(kor_test::screen_picture("screen-caret.png")));
  QColor inside = face.pixelColor(6 * m.W + m.W / 2, 2 * m.H + m.H / 2);
  QColor beside = face.pixelColor(8 * m.W + m.W / 2, 2 * m.H + m.H / 2);
  EXPECT_NE(inside, beside);
}

}  // namespace
