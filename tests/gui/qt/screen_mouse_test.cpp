// The mouse in a real screen window: clicks, double clicks and the middle
// button as the codes the waiting program receives, the wheel over a grid,
// a scroll region or nothing, the tooltips of help lines, the context menu
// and the button menu with their commands.
#include "tests/gui/qt/qt_fixture.h"

#include <QClipboard>
#include <QDir>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>
#include <QWheelEvent>

#include <functional>

#include "gui/qt/menus/owner_draw_menu.h"
#include "gui/qt/screen_fonts.h"
#include "gui/qt/screen_paint.h"
#include "gui/qt/screen_wnd.h"
#include "tests/support/install.h"

using namespace kor;
using namespace kor::qt;

namespace {

// Drives one real screen window with made-up mouse events and checks what the input layer gets
// from them. A test calls open first, since w and s are null until then, places objects by cell
// and aims events at cell centres. It then either sets input_mode by hand and reads the codes with
// queued(), or posts the action with soon and enters a real wait such as get_window_key, whose
// result it checks. Menu tests go through with_menu, which returns the labels and lets a callback
// act on the open menu. Buttons adds a fixed layout of thirty buttons on top of this.
struct Mouse : QtRun {
  model_window *w = nullptr;
  ScreenWnd *s = nullptr;
  // The default row 2 and column 3 place the window away from the screen's corner, so a test can
  // tell a screen cell from a window cell. The function returns void because ASSERT_TRUE cannot be
  // used in one that returns a value.
  void open(int height = 12, int width = 60, int row = 2, int column = 3,
            const char *title = "Test") {
    w = new_window(nullptr, 0, height, width, row, column);
    show_window(w, title);
    pump_pending();
    s = screen_of(w);
    ASSERT_TRUE(s);
    settle();
  }
  // Handling one event can post others, so a single pass is not enough. The count is fixed, so
  // this never hangs on a window that keeps posting.
  static void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  // Takes row and column before width and height, while new_display_object wants height and width
  // first; the swap happens here. Grids and regions pass a null text.
  display_object *object(uint8_t type, const char *text, int row, int column, int width,
                         int height = 1, uint32_t id = 0, uint32_t flags = 0) {
    display_object *o = new_display_object(type, w, id, flags, height, width, row, column);
    set_display_text(o, text, 0);
    settle();
    return o;
  }
  QPoint centre(const display_object *o) { return object_rect(o).center(); }
  // The delta goes into the y of the angle, where Qt counts 120 for one notch of a common wheel.
  // sendEvent delivers at once, so the codes can be read as soon as this returns.
  void wheel(const QPoint& at, int delta) {
    QWheelEvent e(at, s->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s, &e);
  }
  // Sends the double click event alone, without the press and release that come before it from a
  // real mouse, so any code queued comes from the double click itself.
  void double_click(const QPoint& at) {
    QMouseEvent e(QEvent::MouseButtonDblClick, at, s->mapToGlobal(at), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s, &e);
  }
  // Runs act; a menu it opens is handed to inspect, which must close it.
  // The labels of the menu's entries ("-" for a separator) come back;
  // none when no menu opened.
  std::vector<std::string> with_menu(const std::function<void()>& act,
                                     const std::function<void(QMenu *)>& inspect = {}) {
    std::vector<std::string> labels = menu_opened_by(act, inspect);
    settle();
    return labels;
  }
  // Matches the whole label exactly and gives null when no entry has it.
  static QAction *entry(QMenu *menu, const char *label) {
    for (QAction *a : menu->actions())
      if (a->text() == label) return a;
    return nullptr;
  }
  static void choose(QMenu *menu, const char *label) { choose_entry(menu, label); }
  // A right click straight into the view (not wherever another frame lies
  // over it).
  void right_click(const QPoint& at, ScreenWnd *view = nullptr) {
    if (!view) view = s;
    // Qt's buttons() holds the state after the event: the right button is in it for the press and
    // gone from it for the release below.
    QMouseEvent down(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::RightButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::RightButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &up);
  }
};

// --- the wheel

TEST_F(Mouse, TheWheelScrollsAGridOrRegionByItsSteps) {
  open();
  display_object *grid = object(OBJ_GRID, nullptr, 1, 2, 20, 4, 41);
  display_object *region = object(OBJ_REGION, nullptr, 6, 2, 20, 3, 42);
  input().input_mode = kModeKeyRead;
  // The number of codes is the delta divided by 120, rounded up and held to 4. So 360 gives 3, 60
  // gives 1, -130 gives 2, while -600 would be 5 and 1200 would be 10, and both stop at 4. The
  // sign picks up or down, and 0 queues nothing.
  struct row {
    int delta;
    std::vector<int> codes;
  } rows[] = {
      {360, {KEY_UP, KEY_UP, KEY_UP}},
      {-600, {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN}},
      {60, {KEY_UP}},
      {-130, {KEY_DOWN, KEY_DOWN}},  // a remainder counts as one more
      {1200, {KEY_UP, KEY_UP, KEY_UP, KEY_UP}},
      {0, {}},
  };
  for (const display_object *o : {grid, region})
    for (const row& r : rows) {
      wheel(centre(o), r.delta);
      // Each comparison expects only the codes of the latest turn, so it relies on queued()
      // emptying the queue as it reads it.
      EXPECT_EQ(queued(), r.codes) << o->type << " " << r.delta;
    }
}

TEST_F(Mouse, ATwoPaneWindowNamesTheObjectAndTheAction) {
  open();
  display_object *grid = object(OBJ_GRID, nullptr, 1, 2, 20, 4, 41);
  // With this flag the same turn over the grid queues KEY_SCROLL instead of arrow keys. The
  // direction moves to scroll_action, 1 for up and 2 for down, and click_id names the object. The
  // step count stays as before: 240 gives two codes and -120 gives one.
  w->flags |= WIN_TWO_PANE;
  input().input_mode = kModeKeyRead;
  wheel(centre(grid), 240);
  EXPECT_EQ(queued(), (std::vector<int>{KEY_SCROLL, KEY_SCROLL}));
  EXPECT_EQ(input().click_id, 41u);
  EXPECT_EQ(input().scroll_action, 1);
  wheel(centre(grid), -120);
  EXPECT_EQ(queued(), std::vector<int>{KEY_SCROLL});
  EXPECT_EQ(input().scroll_action, 2);
}

TEST_F(Mouse, TheWheelOverNothingMovesOnlyAButtonChoice) {
  open();
  object(OBJ_GRID, nullptr, 1, 2, 20, 4, 41);
  // The grid takes rows 1 to 4 and columns 2 to 21, so this cell has no object under it.
  QPoint empty = s->cell_centre(9, 40);
  // In a button wait the wheel stands for left and right, one code a notch: 120 gives one KEY_LEFT
  // and -240 gives two KEY_RIGHT. The same turn in a key read, further down, queues nothing.
  input().input_mode = kModeButtonWait;
  wheel(empty, 120);
  EXPECT_EQ(queued(), std::vector<int>{KEY_LEFT});
  wheel(empty, -240);
  EXPECT_EQ(queued(), (std::vector<int>{KEY_RIGHT, KEY_RIGHT}));
  input().input_mode = kModeKeyRead;
  wheel(empty, 120);
  EXPECT_TRUE(queued().empty());
}

TEST_F(Mouse, TheWheelDoesNothingDuringAFieldEntry) {
  open();
  display_object *grid = object(OBJ_GRID, nullptr, 1, 2, 20, 4, 41);
  // Posted before input_at because that call does not return until the entry ends. The queue is
  // checked inside the wait, before the Return that ends it; afterwards the entry could already
  // have consumed a stray code.
  soon([&] {
    wheel(centre(grid), 360);
    EXPECT_EQ(keys_waiting(), 0);
    QTest::keyClick(view(), Qt::Key_Return);
  });
  char buf[8] = "";
  EXPECT_EQ(input_at(w, 0, 10, 2, buf, 5), 0);
}

// --- buttons of the mouse

TEST_F(Mouse, ALeftClickInAKeyReadGivesTheCell) {
  open(12, 60, 2, 3);
  soon([this] { QTest::mouseClick(s, Qt::LeftButton, {}, s->cell_centre(3, 12)); });
  EXPECT_EQ(get_window_key(w), KEY_CLICK);
  // The click is reported in screen cells: the window's origin plus the cell inside it, here row 2
  // + 3 = 5 and column 3 + 12 = 15. click_id is 0 because no object lies there.
  EXPECT_EQ(input().click_row, 2 + 3);
  EXPECT_EQ(input().click_column, 3 + 12);
  EXPECT_EQ(input().click_id, 0u);
  // Outside a wait a click gives nothing.
  input().input_mode = 0;
  QTest::mouseClick(s, Qt::LeftButton, {}, s->cell_centre(3, 12));
  EXPECT_TRUE(queued().empty());
}

TEST_F(Mouse, ADoubleClickOnAPromptIsMinus23) {
  open(12, 60, 2, 3);
  display_object *p = object(OBJ_TEXT, "Customer", 4, 5, 10);
  input().input_mode = kModeKeyRead;
  double_click(centre(p));
  EXPECT_EQ(queued(), std::vector<int>{KEY_DOUBLE_CLICK});
  EXPECT_EQ(input().click_row, 2 + 4);
  // The prompt's centre is in pixels within the view, so it is divided by the cell width before
  // the window's column 3 is added.
  EXPECT_EQ(input().click_column, 3 + centre(p).x() / cell_width_in(w));
  double_click(s->cell_centre(9, 40));  // no prompt there
  EXPECT_TRUE(queued().empty());
}

TEST_F(Mouse, TheMiddleButtonInAWaitIsEnter) {
  open();
  soon([this] { QTest::mouseClick(s, Qt::MiddleButton, {}, s->cell_centre(5, 5)); });
  EXPECT_EQ(get_window_key(w), KEY_ENTER);
  // Setting the mode by hand gives the state of a key read without blocking, so a click that must
  // queue nothing can be checked without a wait that would never end.
  input().input_mode = kModeKeyRead;
  QTest::mouseClick(s, Qt::MiddleButton, Qt::ShiftModifier, s->cell_centre(5, 5));
  EXPECT_TRUE(queued().empty());  // not with a modifier held
  input().input_mode = 0;
  QTest::mouseClick(s, Qt::MiddleButton, {}, s->cell_centre(5, 5));
  EXPECT_TRUE(queued().empty());
}

TEST_F(Mouse, DraggingOffAPressedButtonReleasesIt) {
  open();
  display_object *b = object(OBJ_BUTTON, "Save", 3, 3, 6, 1, 7);
  // Focus and flags are set by hand to put the button in its pressed state without a real press.
  w->focus = b;
  b->flags |= DF_BUTTON_STATE | DF_CHECKED;
  int hot_resets = 0;
  // The hook captures a local by reference, so it has to be removed before the test returns; the
  // last line does that.
  screens().clear_hot_button = [&] { ++hot_resets; };
  QTest::mouseMove(s, s->cell_centre(8, 30));
  EXPECT_GT(hot_resets, 0);
  EXPECT_TRUE(b->flags & DF_CHECKED);  // no button held
  // A move event carries no button of its own; the held one appears only in the set of buttons.
  // That set is what separates this drag from the plain move above, which left the button checked.
  QMouseEvent drag(QEvent::MouseMove, QPointF(s->cell_centre(8, 31)),
                   QPointF(s->mapToGlobal(s->cell_centre(8, 31))), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(s, &drag);
  // Only the checked bit goes. DF_BUTTON_STATE stays, so the button is shown as up but keeps its
  // state flag.
  EXPECT_FALSE(b->flags & DF_CHECKED);
  EXPECT_TRUE(b->flags & DF_BUTTON_STATE);
  screens().clear_hot_button = nullptr;
}

TEST_F(Mouse, WhileAChildProgramRunsRightAndDoubleClicksOnlyRaiseIt) {
  open();
  display_object *p = object(OBJ_TEXT, "Customer", 2, 2, 10);
  // A window that is not current shows no menu in any case, so without this line the empty menu
  // below would prove nothing about the child program.
  set_current_window(w, 0);
  input().input_mode = kModeKeyRead;
  child_programs().waited_thread = 1;
  EXPECT_TRUE(with_menu([&] { right_click(centre(p)); }).empty());
  double_click(centre(p));
  EXPECT_TRUE(queued().empty());
  // The same double click now gets through, which shows that the silence before came from
  // waited_thread and not from the position or the mode.
  child_programs().waited_thread = 0;
  double_click(centre(p));
  EXPECT_EQ(queued(), std::vector<int>{KEY_DOUBLE_CLICK});
}

// --- tooltips

TEST_F(Mouse, AFieldsHelpLineIsItsTooltip) {
  open();
  display_object *p = object(OBJ_TEXT, "Name", 2, 2, 8);
  p->help_line = "A prompt's help";
  display_object *f = object(OBJ_FIELD, "", 2, 12, 20);
  // A hundred letters, longer than a tooltip may be: the text shown is cut to the first 79
  // characters.
  std::string help;
  for (int i = 0; i < 100; ++i) help += static_cast<char>('a' + i % 26);
  f->help_line = help;
  auto ask = [this](const QPoint& at) {
    QHelpEvent e(QEvent::ToolTip, at, s->mapToGlobal(at));
    QApplication::sendEvent(s, &e);
  };
  // The prompt is asked first, while no tooltip is up; after the field's turn a visible one could
  // be left over from there.
  ask(centre(p));
  EXPECT_FALSE(QToolTip::isVisible());
  ask(centre(f));
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text().toStdString(), help.substr(0, 79));
  // The tooltip belongs to the whole application, so it is hidden here rather than left for the
  // next test.
  QToolTip::hideText();
}

// --- the context menu

TEST_F(Mouse, AWindowThatIsNotCurrentShowsNoMenu) {
  open();
  model_window *other = window(4, 20, 16, 3);
  set_current_window(other, 0);
  ASSERT_NE(model().current, w);
  input().input_mode = kModeKeyRead;
  EXPECT_TRUE(with_menu([&] { right_click(s->cell_centre(2, 2)); }).empty());
  // The same gesture on the current window does open a menu, so the empty result above is due to
  // the window not being current. The view is passed because right_click otherwise aims at s.
  ScreenWnd *current = screen_of(other);
  EXPECT_FALSE(with_menu([&] { right_click(current->cell_centre(1, 1), current); }).empty());
}

TEST_F(Mouse, TheContextMenuEndsByTheWait) {
  open();
  display_object *p = object(OBJ_TEXT, "Customer", 2, 2, 10);
  set_current_window(w, 0);
  // The mode decides the closing entries: a field entry offers OK/Finish and Cancel, a key read
  // only Close. Copy and its separator appear for the click on the prompt and are absent for the
  // one on an empty cell.
  input().input_mode = kModeFieldEntry;
  EXPECT_EQ(with_menu([&] { right_click(centre(p)); }),
            (std::vector<std::string>{"Copy", "-", "OK/Finish", "Cancel"}));
  input().input_mode = kModeKeyRead;
  EXPECT_EQ(with_menu([&] { right_click(s->cell_centre(9, 40)); }),
            std::vector<std::string>{"Close"});
}

TEST_F(Mouse, CancelAndOkEndTheFieldEntry) {
  open();
  w->flags |= WIN_END_PASSES;  // a data-entry screen: End is the program's
  display_object *p = object(OBJ_TEXT, "Customer", 2, 2, 10);
  set_current_window(w, 0);
  struct row {
    const char *label;
    int code;
  } rows[] = {{"Cancel", KEY_ESCAPE}, {"OK/Finish", KEY_END}};
  for (const row& r : rows) {
    // The menu opens and closes inside the wait of input_at, which then returns the code of the
    // chosen entry. Capturing r by reference works because the wait ends within the same round of
    // the loop.
    soon([&] { with_menu([&] { right_click(centre(p)); }, [&](QMenu *m) { choose(m, r.label); }); });
    char buf[8] = "";
    EXPECT_EQ(input_at(w, 0, 4, 12, buf, 5), r.code) << r.label;
  }
}

TEST_F(Mouse, CloseInterruptsTheInputAsTheCloseBoxDoes) {
  open();
  set_current_window(w, 0);
  soon([&] {
    with_menu([&] { right_click(s->cell_centre(9, 40)); }, [](QMenu *m) { choose(m, "Close"); });
  });
  EXPECT_EQ(get_window_key(w), KEY_INTERRUPTED);
  // Outside a wait the command does nothing.
  reset_input();
  // Cleared first, so that the check below shows whether the command itself sets the flag.
  w->flags &= ~WIN_ENDS_ESCAPE;
  s->menu_command(61216);
  EXPECT_FALSE(input().input_interrupted);
  EXPECT_FALSE(w->flags & WIN_ENDS_ESCAPE);
  EXPECT_EQ(bridge->beeps, 0);
}

TEST_F(Mouse, CopyTakesThePromptsText) {
  open();
  display_object *p = object(OBJ_TEXT, "Customer number", 2, 2, 16);
  set_current_window(w, 0);
  input().input_mode = kModeKeyRead;
  // Emptied first, so that the text found afterwards can only come from this Copy.
  QApplication::clipboard()->clear();
  with_menu([&] { right_click(centre(p)); }, [](QMenu *m) { choose(m, "Copy"); });
  EXPECT_EQ(QApplication::clipboard()->text(), "Customer number");
  EXPECT_EQ(copy_highlighted(), nullptr);  // not highlighted
}

// Thirty buttons in three columns of ten, newest column leftmost.
struct Buttons : Mouse {
  // In order of creation, so buttons[7] is B07 with id 107.
  std::vector<display_object *> buttons;
  // Button i stands at row i % 10 and column (2 - i / 10) * 10: B00 to B09 at column 20, B10 to
  // B19 at column 10, B20 to B29 at column 0. Order of creation and order on the screen thus
  // differ, which lets the tests tell them apart. Pass an index as disabled to grey that button
  // out.
  void make(int disabled = -1, const char *title = "Test") {
    open(14, 60, 2, 3, title);
    for (int i = 0; i < 30; ++i) {
      char caption[8];
      std::snprintf(caption, sizeof caption, "B%02d", i);
      uint32_t flags = i == disabled ? uint32_t{DF_DISABLED} : 0u;
      buttons.push_back(
          object(OBJ_BUTTON, caption, i % 10, (2 - i / 10) * 10, 5, 1, 100 + i, flags));
    }
    set_current_window(w, 0);
    input().input_mode = kModeButtonWait;
  }
  static std::vector<std::string> captions(const std::vector<int>& order) {
    std::vector<std::string> out;
    for (int i : order) {
      char caption[8];
      std::snprintf(caption, sizeof caption, "B%02d", i);
      out.push_back(caption);
    }
    return out;
  }
};

TEST_F(Buttons, TheContextMenuListsTheFirst25InListOrder) {
  make();
  // The buttons end at row 9 and column 24, so this click hits none of them. The menu stops after
  // B24, and B25 to B29 are left out.
  std::vector<std::string> labels = with_menu([&] { right_click(s->cell_centre(12, 50)); });
  std::vector<int> order;
  for (int i = 0; i < 25; ++i) order.push_back(i);
  std::vector<std::string> want = captions(order);
  want.push_back("-");
  want.push_back("Close");
  EXPECT_EQ(labels, want);
}

TEST_F(Buttons, TheButtonMenuSortsByColumnThenRow) {
  make();
  s->create("Choose", 0);
  std::vector<std::string> labels = with_menu([&] { s->ShowButtonMenu(); });
  // The first 25 are picked in list order and only then sorted by position. Column 0 therefore
  // shows just B20 to B24, although B25 to B29 stand there too.
  std::vector<int> order;
  for (int i = 20; i < 25; ++i) order.push_back(i);  // column 0
  for (int i = 10; i < 20; ++i) order.push_back(i);  // column 10
  for (int i = 0; i < 10; ++i) order.push_back(i);   // column 20
  std::vector<std::string> want{"Choose", "-"};
  for (const std::string& c : captions(order)) want.push_back(c);
  want.push_back("-");
  want.push_back("Back");
  EXPECT_EQ(labels, want);
}

TEST_F(Buttons, AButtonEntryPressesTheButton) {
  make();
  with_menu([&] { right_click(s->cell_centre(12, 50)); }, [](QMenu *m) { choose(m, "B03"); });
  EXPECT_EQ(queued(), std::vector<int>{KEY_BUTTON});
  EXPECT_EQ(input().click_id, 103u);
}

TEST_F(Buttons, ADisabledButtonIsGreyAndItsEntryDoesNothing) {
  make(4);
  // Starts as true, so the test fails if the menu never opens and the callback does not run.
  bool enabled = true;
  with_menu([&] { right_click(s->cell_centre(12, 50)); },
            [&](QMenu *m) {
              enabled = entry(m, "B04")->isEnabled();
              choose(m, "B04");
            });
  EXPECT_FALSE(enabled);
  EXPECT_TRUE(queued().empty());
  // Sent directly, past the menu, so the command itself has to refuse a disabled button and cannot
  // count on the grey entry. The offset is the button's place in the list, 4 for B04.
  s->menu_command(kFirstButtonCommand + 4);
  EXPECT_TRUE(queued().empty());
  EXPECT_FALSE(s->command_enabled(kFirstButtonCommand + 4));
  with_menu([&] { s->ShowButtonMenu(); },
            [&](QMenu *m) { enabled = entry(m, "B04")->isEnabled(); });
  EXPECT_FALSE(enabled);
}

TEST_F(Buttons, DismissingTheButtonMenuIsEscape) {
  make();
  // Takes back the mode that make set, so get_window_key below starts its own wait.
  input().input_mode = 0;
  soon([&] {
    with_menu([&] { s->ShowButtonMenu(); },
              [](QMenu *m) { QTest::keyClick(m, Qt::Key_Escape); });
  });
  EXPECT_EQ(get_window_key(w), KEY_ESCAPE);
}

TEST_F(Buttons, TheRememberedButtonTitlesTheMenuOfAWindowWithoutOne) {
  make(-1, "");
  remember_clicked_button(buttons[7]);
  // Its window is shown: no title.
  std::vector<std::string> labels = with_menu([&] { s->ShowButtonMenu(); });
  ASSERT_FALSE(labels.empty());
  // The first label is a button and not a title: B20, at column 0 and row 0, sorts to the front.
  EXPECT_EQ(labels.front(), "B20");
  // From a hidden window the caption titles the menu and the window.
  s->hide_screen(0);
  remember_clicked_button(buttons[7]);
  labels = with_menu([&] { s->ShowButtonMenu(); });
  ASSERT_GE(labels.size(), 2u);
  EXPECT_EQ(labels[0], "B07");
  EXPECT_EQ(labels[1], "-");
  EXPECT_EQ(s->title(), "B07");
}

TEST_F(Buttons, APictureOfTheButtonMenu) {
  make(12);
  s->create("Choose a task", 0);
  std::string dir = kor_test::build_bin() + "/../screens";
  // Saving an image does not create directories, so the path has to exist first.
  QDir().mkpath(QString::fromStdString(dir));
  bool saved = false;
  with_menu([&] { s->ShowButtonMenu(); },
            [&](QMenu *m) { saved = m->grab().save(QString::fromStdString(dir + "/button-menu.png")); });
  EXPECT_TRUE(saved);
}

// --- a picture to look at

TEST_F(Mouse, TheContextMenuOfADataEntryScreen) {
  open(8, 50);
  object(OBJ_TEXT, "Customer :", 1, 2, 12);
  display_object *f = object(OBJ_FIELD, "K100", 1, 15, 10);
  object(OBJ_TEXT, "Name     :", 2, 2, 12);
  object(OBJ_FIELD, "Kelvin Shipping", 2, 15, 24);
  object(OBJ_BUTTON, "OK", 5, 15, 8, 1, kOkButtonId);
  object(OBJ_BUTTON, "Cancel", 5, 26, 8, 1, kCancelButtonId);
  set_current_window(w, 0);
  input().input_mode = kModeFieldEntry;
  std::string dir = kor_test::build_bin() + "/../screens";
  QDir().mkpath(QString::fromStdString(dir));
  bool saved = false;
  QTest::mouseMove(s, centre(f));
  with_menu([&] { right_click(centre(f)); },
            [&](QMenu *m) {
              // Puts the pointer on Copy and lets the events run, so the picture shows the entry
              // under the mouse.
              QTest::mouseMove(m, m->actionGeometry(entry(m, "Copy")).center());
              settle();
              // The qualified call asks Qt for the top-level widget, whatever ScreenWnd itself may
              // call window.
              QWidget *top = s->QWidget::window();
              // The menu is a top-level widget of its own and is missing from this grab. It is
              // therefore grabbed separately and drawn in at its global position, mapped to the
              // window.
              QPixmap shot = top->grab();
              QPainter p(&shot);
              p.drawPixmap(top->mapFromGlobal(m->pos()), m->grab());
              // The painter has to let go of the pixmap before it is saved.
              p.end();
              saved = shot.save(QString::fromStdString(dir + "/context-menu.png"));
            });
  EXPECT_TRUE(saved);
}

}  // namespace
