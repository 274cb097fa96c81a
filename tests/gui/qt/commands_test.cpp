// The main window's commands: the menus, tool bars and accelerators as
// the user finds them, and what the commands give the waiting program
// (keys on the keyboard's road, queued codes, the Enter events), their
// beeps outside a wait, and their enabled state.
#include "tests/gui/qt/qt_fixture.h"

#include <QAction>
#include <QDialog>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "gui/qt/commands/command_table.h"
#include "gui/qt/commands/commands.h"
#include "gui/qt/commands/main_menus.h"
#include "gui/qt/controls/screen_control.h"
#include "runtime/base/platform/key_store.h"
#include "tests/runtime/screen/scoped_env.h"
#include "tests/support/install.h"

using namespace kor;
using kor::qt::main_frame;

namespace {

// Finds the main frame's actions by the command number kept in kCommandProperty, clicks their
// buttons or triggers them, and checks the outcome. Where a command must reach a waiting program,
// the test schedules the click with soon() and then enters the blocking call (input_at,
// get_window_key or gui_accept_button), whose return value shows what the command gave. Elsewhere
// the queue, the beep counter or the enabled state is read directly. State behind qt::commands()
// outlives a test, so a test that sets a dialog, an edit or view methods there removes it again,
// and TearDown turns the menu bar back on.
struct Commands : QtRun {
  void TearDown() override {
    qt::enable_menu_bar(true);
    QtRun::TearDown();
  }
  // A tool-bar button clicked as the user clicks it.
  void click_tool(int id) {
    // The button must have its current enabled state before the click, because a disabled Qt
    // widget ignores the mouse.
    qt::update_commands();
    // Separators carry no command number; their property reads as 0 and so matches no real id.
    for (QAction *a : main_frame()->tool_bar()->actions())
      if (a->property(qt::kCommandProperty).toInt() == id) {
        QWidget *b = main_frame()->tool_bar()->widgetForAction(a);
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on after the failure is recorded.
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        return;
      }
    FAIL() << "no button " << id;
  }
  // Searches all descendants of the frame, so items inside popups are found as well as tool-bar
  // actions. The first match wins and an unknown id gives null, which the callers do not check
  // before using the result.
  static QAction *action(int id) {
    for (QAction *a : main_frame()->findChildren<QAction *>())
      if (a->property(qt::kCommandProperty).toInt() == id) return a;
    return nullptr;
  }
};

// A menu as lines: its items with their ids, popups indented.
void menu_lines(const QList<QAction *>& actions, const std::string& indent,
                std::vector<std::string>& out) {
  for (QAction *a : actions) {
    if (a->isSeparator()) {
      out.push_back(indent + "---");
      continue;
    }
    // The text is taken raw, with its ampersand and its tab before the key, so the New item
    // becomes "&New\tCtrl+N [57600]".
    std::string line = indent + a->text().toStdString();
    // Validity is tested rather than the number, as an action without the property would also read
    // as 0. "(greyed)" is added only to a disabled item with neither an id nor a popup, such as
    // "Recent File"; a popup title such as "&Font" stays plain.
    QVariant id = a->property(qt::kCommandProperty);
    if (id.isValid()) line += " [" + std::to_string(id.toInt()) + "]";
    else if (!a->menu() && !a->isEnabled()) line += " (greyed)";
    out.push_back(line);
    if (a->menu()) menu_lines(a->menu()->actions(), indent + "  ", out);
  }
}

// Reads the actions without opening a menu, so whatever is built only when a menu opens does not
// appear in these lines.
std::vector<std::string> shown_menu() {
  std::vector<std::string> out;
  menu_lines(main_frame()->menuBar()->actions(), "", out);
  return out;
}

std::vector<std::string> tool_bar_ids(QToolBar *bar) {
  std::vector<std::string> out;
  // Separators become "|", which lets the expected bar be written as one string of numbers and
  // passed through split().
  for (QAction *a : bar->actions())
    out.push_back(a->isSeparator() ? "|" : std::to_string(a->property(qt::kCommandProperty).toInt()));
  return out;
}

// Splits at any white space, newlines included, and gives an empty list for empty text. The web
// test relies on this to read one address per line.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

TEST_F(Commands, TheMenusToolBarsAndAcceleratorsInTheirOrder) {
  // Until a menu-tree frame is activated the main frame's own menu shows.
  EXPECT_EQ(shown_menu(), (std::vector<std::string>{
      "&File", "  &New\tCtrl+N [57600]", "  &Open...\tCtrl+O [57601]", "  Recent File (greyed)",
      "  E&xit [57665]", "&View", "  &Toolbar [59392]", "  &Status Bar [59393]", "Tools",
      "  Report Utility [102]", "&Help", "  &About KORVEL-4GL Runtime [57664]"}));
  // From here on the document's menu is on the bar. Its tools popup is titled "&Tools", while the
  // first menu has a plain "Tools", so the search by title further down needs this call.
  qt::show_document_menu();
  EXPECT_EQ(shown_menu(), (std::vector<std::string>{
      "&File", "  &Print Reports\t(F5) [102]", "  &Settings", "    &Color",
      "      &Default [32837]", "      &Current Data Area (Company) [32846]",
      "      &Restore Data Area Colors to Default [32848]", "    &Font",
      "      &Variable Width (Normal) [32839]", "      &Fixed Width [32840]",
      "    &Keyboard Macros [32843]", "    &General [32845]", "    &Environment [32841]",
      "    &Status Bar [59393]", "    &Toolbar [59392]", "  ---", "  E&xit [57665]",
      "&Edit", "  &Undo\tCtrl+Z [57643]", "  ---", "  Cu&t\tCtrl+X [57635]",
      "  &Copy\tCtrl+C [57634]", "  Copy &Field [32853]", "  &Paste\tCtrl+V [57637]",
      "&View [32816]", "&Tools", "  &Hot Key Menu\t(F3) [32772]", "  &Shortcut Menu\t(F11) [32789]",
      "  &Favourites Menu\t(F10) [32849]", "  &Calculator\t(Alt+C) [32842]", "  &Data Grid",
      "    &Export Columns [32808]", "    Data Grid &Report [32870]", "    &Custom Process [32871]",
      "  Quick Links &Administration [32862]", "  &Quick Links [32864]", "&Help",
      "  &About KORVEL-4GL Runtime [57664]", "  &Program/Session Information\t(F9) [32771]",
      "  Reference &Manuals [32850]", "  Web &Support [32851]", "  &Home Page [32852]"}));
  // This program's tool bar is 128: Quick Links before its administration,
  // no browser group.
  EXPECT_EQ(tool_bar_ids(main_frame()->tool_bar()),
            split("57635 57634 57637 | 32782 32842 | 32808 32870 102 | 32772 32789 32849 | "
                  "32825 32777 32776 32826 | 32778 | 32774 32773 | 32864 32862"));
  // A separate bar filled with the flag set shows what the flag changes: 32862 now stands before
  // 32864, and one more group of seven buttons follows.
  QToolBar engine;
  qt::fill_tool_bar(&engine, true);
  EXPECT_EQ(tool_bar_ids(&engine),
            split("57635 57634 57637 | 32782 32842 | 32808 32870 102 | 32772 32789 32849 | "
                  "32825 32777 32776 32826 | 32778 | 32774 32773 | 32862 32864 | "
                  "32855 32858 32857 32856 32854 32859 32860"));
  // Each button's tool tip and status-bar prompt: the string split at its newline.
  const struct { int id; const char *tip, *prompt; } texts[] = {
      {32772, "Hot Key Menu", "Hot key application menu (F3)"},
      {32773, "Cancel", "Cancel/Exit current operation (ESC)"},
      {32774, "OK/Finish", "Finish current operation (F4/End)"},
      {32825, "Go To Start", "Go To Start"},
      {32870, "Data Grid Report", "Create report containing the data grid columns"},
      {32864, "Quick Links", "Invoke Quick Links"},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.id);
    QAction *a = nullptr;
    for (QAction *b : main_frame()->tool_bar()->actions())
      if (b->property(qt::kCommandProperty).toInt() == t.id) a = b;
    // Stops here when the button is missing, since the next lines read its texts.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->toolTip().toStdString(), t.tip);
    EXPECT_EQ(a->statusTip().toStdString(), t.prompt);
  }
  // The accelerators are actions attached to the frame itself and told apart by their object name.
  // Each becomes a string such as "Alt+C=32842"; toString() gives the portable key names, so the
  // list does not change with the desktop's language. Their order counts in the comparison.
  std::vector<std::string> keys;
  for (QAction *a : main_frame()->actions())
    if (a->objectName() == QLatin1String("accelerator"))
      keys.push_back(a->shortcut().toString().toStdString() + "=" +
                     std::to_string(a->property(qt::kCommandProperty).toInt()));
  EXPECT_EQ(keys, (std::vector<std::string>{
      "Alt+C=32842", "Alt+R=32856", "Alt+S=32857", "Alt+Backspace=57643", "Shift+Del=57635",
      "Alt+Home=32854", "Ctrl+Ins=57634", "Shift+Ins=57637", "Alt+Left=32855", "Alt+Right=32858"}));
  // The Tools menu as it opens: texts with their keys at the right.
  for (QAction *a : main_frame()->menuBar()->actions())
    if (a->text() == QLatin1String("&Tools")) {
      // popup() returns at once, unlike exec(), so the open menu can be drawn to a picture and
      // closed in the same step. The picture is saved to be looked at; nothing compares it.
      a->menu()->popup(QPoint(0, 0));
      a->menu()->grab().save(QString::fromStdString(kor_test::screen_picture("tools-menu.png")));
      a->menu()->close();
    }
  // The size is asserted first, so that reading entry 0 is valid. The one entry is the calculator,
  // the same command as Alt+C above.
  ASSERT_EQ(qt::document_accelerators().size(), 1u);
  EXPECT_EQ(qt::document_accelerators()[0].id, 32842);
}

TEST_F(Commands, KeyCommandsOutsideAWaitBeepAndQueueNothing) {
  window(5, 30);
  // Mode 0 stands for a program that is not waiting for input.
  input().input_mode = 0;
  for (int id : {qt::CMD_HELP, qt::CMD_HOT_KEY_MENU, qt::CMD_OK, qt::CMD_CANCEL}) {
    SCOPED_TRACE(id);
    // The counter keeps running across the loop, so each command is measured by the difference
    // from its own start.
    int beeps = bridge->beeps;
    click_tool(id);
    EXPECT_EQ(bridge->beeps - beeps, 1);
    EXPECT_TRUE(queued().empty());
  }
}

// In a wait a key command gives what the key itself gives.
TEST_F(Commands, KeyCommandsInAWaitGiveWhatTheKeyGives) {
  window(5, 30);
  // Only the mode is set and no blocking read is entered, so the queued codes can be inspected
  // right after each key or click.
  input().input_mode = kModeKeyRead;
  const struct { int id; Qt::Key key; } cases[] = {
      {qt::CMD_HELP, Qt::Key_F1},       {qt::CMD_OK, Qt::Key_F4},
      {qt::CMD_CANCEL, Qt::Key_Escape}, {qt::CMD_NEXT_ITEM, Qt::Key_Down},
      {qt::CMD_PREVIOUS_ITEM, Qt::Key_Up}, {qt::CMD_HOT_KEY_MENU, Qt::Key_F3},
  };
  // F3's hot-key prompt (over an empty command file) is left with Escape.
  kor_test::TempDir dir;
  dir.write("korcmnd", "");
  // Declared after the directory, so it is destroyed first and the variable does not outlast the
  // file it names.
  kor_test::ScopedEnv commands_file("KORCMND", dir.file("korcmnd"));
  int prompts = 0;
  // Must be called before the key or the click: the prompt waits for input itself, so the Escape
  // that ends it has to be scheduled already. For keys other than F3 it does nothing.
  auto leave_prompt = [this, &prompts](Qt::Key key) {
    if (key != Qt::Key_F3) return;
    soon([this, &prompts] {
      char title[20] = "";
      get_window_title(model().current, title, sizeof title);
      // The comparison adds 1 only when the current window is the hot-key prompt. The title starts
      // empty, so a title that is not filled in counts as 0.
      prompts += std::string(title) == "Hot key:";
      QTest::keyClick(view(), Qt::Key_Escape);
    }, 20);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    leave_prompt(c.key);
    QTest::keyClick(view(), c.key);
    // The comparison below needs queued() to hand over only what came since its last call;
    // otherwise the second list would hold the key's codes as well as the command's.
    std::vector<int> typed = queued();
    // Without this check two empty lists would pass as equal. F1 and F3 are left out because they
    // may queue nothing.
    if (c.key != Qt::Key_F1 && c.key != Qt::Key_F3) {  // hot keys act at once
      ASSERT_FALSE(typed.empty());
    }
    leave_prompt(c.key);
    click_tool(c.id);
    EXPECT_EQ(queued(), typed);
  }
  // The key and the command both opened the hot-key prompt (its window
  // took the command's request).
  EXPECT_EQ(prompts, 2);
  EXPECT_FALSE(qt::screens().hot_key_menu_request);
}

TEST_F(Commands, GoToStartQueuesInAFieldEntryAndBeepsInAKeyRead) {
  model_window *w = window(5, 30);
  // Scheduled before input_at because that call does not return until something ends the entry.
  soon([this] { click_tool(qt::CMD_GO_START); });
  char buf[8] = "";
  EXPECT_EQ(input_at(w, 0, 1, 1, buf, 5), KEY_GO_START);
  int beeps = bridge->beeps;
  soon([this] {
    click_tool(qt::CMD_GO_START);
    click_tool(qt::CMD_GO_END);
    // Neither command ends the key read, so a plain key is put in to finish it. Getting 'q' back
    // also shows that nothing was queued ahead of it, and the two beeps are one for each command.
    put_key('q', 0);
  });
  EXPECT_EQ(get_window_key(w), 'q');
  EXPECT_EQ(bridge->beeps - beeps, 2);
}

TEST_F(Commands, EnterEndsAButtonWaitAndNothingInAKeyRead) {
  model_window *w = window(5, 30);
  // The 7 given here is the number that gui_accept_button waits on below.
  set_display_text(new_display_object(OBJ_BUTTON, w, 7, 0, 1, 6, 3, 10), "Save", 0);
  qt::pump_pending();
  soon([this] { click_tool(qt::CMD_ENTER); });
  EXPECT_EQ(bridge->gui_accept_button(w, 7), KEY_ENTER);
  soon([this] {
    click_tool(qt::CMD_ENTER);
    // Had the Enter command queued a code, get_window_key would have returned that code instead of
    // this 'q'.
    put_key('q', 0);
  });
  EXPECT_EQ(get_window_key(w), 'q');
  // In a field entry it ends the field with its text, as Enter does.
  soon([this] {
    QTest::keyClick(view(), 'x');
    click_tool(qt::CMD_ENTER);
  });
  char buf[8] = "";
  EXPECT_EQ(input_at(w, 0, 1, 1, buf, 5), 1);
  EXPECT_EQ(buf[0], 'x');
}

TEST_F(Commands, WithTheMenuBarOffSettingsViewAndWebAreDisabled) {
  // An empty dialog is enough to enable the command. Without one it would be disabled from the
  // start, and the check with the menu bar off would prove nothing.
  qt::register_command_dialog(qt::CMD_GENERAL, [] {});
  EXPECT_TRUE(qt::command_enabled(qt::CMD_GENERAL));
  EXPECT_TRUE(qt::command_enabled(qt::CMD_WEB_SUPPORT));
  bridge->gui_enable_menu_bar(0);
  EXPECT_TRUE(main_frame()->menuBar()->actions().isEmpty());  // the empty menu
  for (int id : {qt::CMD_GENERAL, qt::CMD_WEB_SUPPORT, qt::CMD_HOME_PAGE, qt::CMD_VIEW,
                 qt::CMD_EXPORT_COLUMNS}) {
    EXPECT_FALSE(qt::command_enabled(id)) << id;
    // command_enabled works out the answer when asked, while the QAction keeps the state it was
    // last given, so the actions are refreshed before they are read.
    qt::update_commands();
    EXPECT_FALSE(action(id)->isEnabled()) << id;
  }
  // These commands do not depend on the menu bar and must stay usable while it is off.
  for (int id : {qt::CMD_HELP, qt::CMD_OK, qt::CMD_CANCEL, qt::CMD_GO_START, qt::CMD_ENTER,
                 qt::CMD_HOT_KEY_MENU, qt::CMD_CALCULATOR})
    EXPECT_TRUE(action(id)->isEnabled()) << id;
  bridge->gui_enable_menu_bar(1);
  EXPECT_FALSE(main_frame()->menuBar()->actions().isEmpty());
  EXPECT_TRUE(qt::command_enabled(qt::CMD_GENERAL));
  qt::commands().dialogs.erase(qt::CMD_GENERAL);
}

TEST_F(Commands, ACommandWhoseDialogIsNotRegisteredIsDisabled) {
  // The actions must first be brought up to date, as isEnabled() below reports only their stored
  // state.
  qt::update_commands();
  for (int id : {qt::CMD_FONT_NORMAL, qt::CMD_FONT_FIXED, qt::CMD_ENVIRONMENT,
                 qt::CMD_COLOUR_DEFAULT, qt::CMD_COLOUR_DATA_AREA, qt::CMD_COLOUR_RESTORE}) {
    EXPECT_FALSE(action(id)->isEnabled()) << id;
    action(id)->trigger();  // nothing, no crash
  }
  EXPECT_TRUE(action(qt::CMD_CALCULATOR)->isEnabled());  // the calculator is there
  EXPECT_TRUE(action(qt::CMD_MACROS)->isEnabled());      // and the keyboard macros
  // Targets that are missing: no edit being entered, no screen, no grid.
  for (int id : {qt::CMD_UNDO, qt::CMD_COPY, qt::CMD_EXPORT_COLUMNS, qt::CMD_VIEW,
                 qt::CMD_WEB_BACK, qt::CMD_SHOW_BROWSER, qt::CMD_QUICK_LINKS})
    EXPECT_FALSE(qt::command_enabled(id)) << id;
}

TEST_F(Commands, QuickLinksAndTheGridCommandsFollowTheCurrentScreen) {
  model_window *w = window(5, 30);
  // The flag enables the administration command alone; Quick Links itself stays disabled.
  w->flags |= WIN_CAN_QUICK_LINKS;
  EXPECT_TRUE(qt::command_enabled(qt::CMD_QUICK_LINKS_ADMIN));
  EXPECT_FALSE(qt::command_enabled(qt::CMD_QUICK_LINKS));
  EXPECT_TRUE(qt::command_enabled(qt::CMD_COPY));  // a screen shown
  qt::ScreenWnd *s = qt::screen_of(w);
  // Set by hand in place of a real grid, and put back at the end of the test.
  s->holds_grid = true;
  EXPECT_FALSE(qt::command_enabled(qt::CMD_EXPORT_COLUMNS));  // no registry name
  // Exporting needs both the grid and this name: with the grid alone the command was still
  // disabled one line earlier.
  w->help_topic = "orders/list";
  EXPECT_TRUE(qt::command_enabled(qt::CMD_EXPORT_COLUMNS));
  // Export Columns queues -38 in a button wait.
  set_display_text(new_display_object(OBJ_BUTTON, w, 7, 0, 1, 6, 3, 10), "Save", 0);
  soon([this] { click_tool(qt::CMD_EXPORT_COLUMNS); });
  EXPECT_EQ(bridge->gui_accept_button(w, 7), -38);
  s->holds_grid = false;
}

TEST_F(Commands, TheAboutBox) {
  std::string caption, name, notice;
  // The box is modal, so trigger() below returns only when it closes. Everything read from it must
  // therefore happen in this scheduled step, and the Return key at its end lets the test go on.
  soon([&] {
    auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    // Leaves only the lambda. The strings then stay empty and the comparisons after trigger() fail
    // too.
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle().toStdString();
    name = box->findChild<QLabel *>(QStringLiteral("name"))->text().toStdString();
    notice = box->findChild<QLabel *>(QStringLiteral("notice"))->text().toStdString();
    box->adjustSize();
    box->grab().save(QString::fromStdString(kor_test::screen_picture("about-box.png")));
    QTest::keyClick(box, Qt::Key_Return);  // OK
  }, 50);
  action(qt::CMD_ABOUT)->trigger();
  EXPECT_EQ(caption, "About KORVEL-Ru Runtime");
  EXPECT_EQ(name, "KORVEL-4GL Runtime");
  EXPECT_FALSE(notice.empty());
}

// Web Support and Home Page open the installation's addresses with the
// desktop's opener, the alternative pair under the alternative title;
// without an address nothing opens.
TEST_F(Commands, WebSupportAndHomePageOpenTheInstallationsAddresses) {
  kor_test::TempDir dir;
  dir.write("lib/registry.ini", "");
  std::string opened = dir.file("opened");
  dir.write("bin/xdg-open", "#!/bin/sh\necho \"$1\" >> " + opened + "\n");
  // A shell script must be executable to be found and run through PATH.
  chmod(dir.file("bin/xdg-open").c_str(), 0755);
  kor_test::ScopedEnv root("KORVEL", dir.path() + "/");
  // The test's directory comes first, so its xdg-open is found before an installed one.
  kor_test::ScopedEnv path("PATH", dir.file("bin") + ":/usr/bin:/bin");
  action(qt::CMD_WEB_SUPPORT)->trigger();  // no address
  ASSERT_TRUE(set_key_values(qt::kWebKey, {{"Support", "https://support.example.org/"},
                                           {"Home", "https://www.example.org/"},
                                           {"AlternativeTitle", "Brand-X"},
                                           {"AlternativeSupport", "https://brand-x.example/help"},
                                           {"AlternativeHome", "https://brand-x.example/"}}));
  action(qt::CMD_WEB_SUPPORT)->trigger();
  action(qt::CMD_HOME_PAGE)->trigger();
  // Copied to a string before the title changes, so the old title can be put back afterwards.
  std::string was = gui().app_title();
  // Equal to AlternativeTitle, which makes the next Home Page command use AlternativeHome instead
  // of Home.
  gui().set_app_title("Brand-X");
  action(qt::CMD_HOME_PAGE)->trigger();
  gui().set_app_title(was.c_str());
  // The openers run on their own: in any order.
  auto lines = [&] {
    std::vector<std::string> v = split(kor_test::read_file(opened));
    std::sort(v.begin(), v.end());
    return v;
  };
  // Waits up to five seconds for three lines. The test is for at least three, so a further address
  // also ends the wait and then fails the exact comparison.
  EXPECT_TRUE(QTest::qWaitFor([&] { return lines().size() >= 3; }, 5000));
  EXPECT_EQ(lines(), (std::vector<std::string>{"https://brand-x.example/",
                                               "https://support.example.org/",
                                               "https://www.example.org/"}));
}

TEST_F(Commands, TheEditCommandsActOnTheEditBeingEntered) {
  window(5, 30);
  QLineEdit edit;
  edit.setText(QStringLiteral("1234"));
  // QLineEdit copies only its selection, so without this the clipboard would not receive "1234".
  edit.selectAll();
  // Points at a local edit, as if the user were typing in it. It has to be reset before the edit
  // goes out of scope.
  qt::commands().accepting_edit = &edit;
  // Without this the actions would still be disabled, and trigger() does nothing on a disabled
  // action.
  qt::update_commands();
  EXPECT_TRUE(action(qt::CMD_UNDO)->isEnabled());
  action(qt::CMD_COPY)->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "1234");
  edit.clear();
  action(qt::CMD_PASTE)->trigger();
  EXPECT_EQ(edit.text().toStdString(), "1234");
  // Takes back the paste alone, leaving the edit empty as it was after clear().
  action(qt::CMD_UNDO)->trigger();
  EXPECT_EQ(edit.text().toStdString(), "");
  qt::commands().accepting_edit = nullptr;
  EXPECT_FALSE(qt::command_enabled(qt::CMD_UNDO));
  action(qt::CMD_COPY_FIELD)->trigger();  // the next click copies a field
  EXPECT_TRUE(qt::copy_field_mode());
  // The function returns a reference to the mode, so assigning to the call switches it off for
  // later tests.
  qt::copy_field_mode() = false;
}

TEST_F(Commands, TheViewMenuIsMadeByTheScreenWhenTheMenusOpen) {
  model_window *w = window(5, 30);
  qt::screen_of(w)->holds_grid = true;
  qt::show_document_menu();
  int built = 0, restored = -1;
  qt::command_state::view_methods& v = qt::commands().views;
  v.build_menu = [&](QMenu *m, qt::ScreenWnd *) {
    ++built;
    m->addAction(action(qt::CMD_VIEW)->text());
  };
  v.restore = [&](qt::ScreenWnd *, int n) { restored = n; };
  QMenu *tools = nullptr;
  for (QAction *a : main_frame()->menuBar()->actions())
    if (a->text() == QLatin1String("&Tools")) tools = a->menu();
  ASSERT_NE(tools, nullptr);
  // Opening Tools, not View, is enough to have the View popup built, and one opening builds it
  // once.
  tools->popup(QPoint(0, 0));
  tools->close();
  EXPECT_EQ(built, 1);
  QAction *view_item = action(qt::CMD_VIEW);
  ASSERT_NE(view_item->menu(), nullptr);
  EXPECT_EQ(view_item->menu()->actions().size(), 1);
  EXPECT_TRUE(view_item->isEnabled());  // menu bar on and a grid
  // The command offset starts at 0 and the view number at 1, so CMD_VIEW_1 + 2 restores view 3.
  qt::run_command(qt::CMD_VIEW_1 + 2);   // View 3
  EXPECT_EQ(restored, 3);
  // Both functions refer to local variables of this test and must be gone before it returns.
  v = {};
  qt::screen_of(w)->holds_grid = false;
}
}  // namespace
