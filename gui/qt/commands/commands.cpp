// The commands' enable rules and actions.
#include "gui/qt/commands/commands.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>

#include "gui/qt/commands/command_table.h"
#include "gui/qt/controls/screen_control.h"
#include "gui/qt/html_view.h"
#include "gui/qt/main_frame.h"
#include "gui/qt/qt_app.h"
#include "gui/qt/screen_wnd.h"
#include "runtime/base/platform/key_store.h"
#include "runtime/base/services/gui.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/services.h"

namespace kor::qt {

// Decides which commands may run now and carries them out. run_command asks command_enabled first,
// then sends a key to the focused widget, queues a code or calls an action; ids it does not list
// go to a registered dialog or else to the grid view methods. The shared command_state holds those
// dialogs and methods, the menu-bar flag and the edit being entered, so a dialog's command stays
// disabled until it is registered. update_commands applies the same rules to the frame's actions.
command_state& commands() {
  static command_state *s = new command_state;  // lives past the close at exit
  return *s;
}

// A second registration of an id replaces the first. An empty enabled function means no condition
// of its own; an empty open function counts as no dialog.
void register_command_dialog(int id, std::function<void()> open, std::function<bool()> enabled) {
  commands().dialogs[id] = {std::move(open), std::move(enabled)};
}

// The current screen window, when it has its widget.
static ScreenWnd *current_screen() {
  ScreenWnd *s = screen_of(model().current);
  return s && s->created() ? s : nullptr;
}

static bool has_grid() {
  ScreenWnd *s = current_screen();
  return s && s->holds_grid;
}

// Tests the window's help topic, and unlike has_grid does not need the window to have a widget.
static bool has_registry_name() {
  const model_window *w = model().current;
  return w && !w->help_topic.empty();
}

static bool current_flag(uint32_t flag) {
  ScreenWnd *s = current_screen();
  // With a mask of several bits, one that is set is enough.
  return s && (s->window()->flags & flag);
}

static bool browser_shown() {
  KorvelHtmlView *b = browser_view();
  return b && b->created() && !b->pane_hidden();
}

static bool dialog_enabled(int id) {
  command_state& c = commands();
  auto it = c.dialogs.find(id);
  if (it == c.dialogs.end() || !it->second.open) return false;
  return it->second.enabled ? it->second.enabled() : true;
}

// The one place for the enable rules, used both to grey the actions and to guard run_command. An
// id without a rule is disabled.
bool command_enabled(int id) {
  command_state& c = commands();
  bool bar = c.menu_bar_on;
  ScreenWnd *s = current_screen();
  switch (id) {
    case CMD_ABOUT: case CMD_REPORTS: case CMD_MANUALS: case CMD_HOT_KEY_MENU:
    case CMD_SHORTCUTS: case CMD_FAVOURITES: case CMD_CANCEL: case CMD_OK: case CMD_NEXT_ITEM:
    case CMD_PREVIOUS_ITEM: case CMD_GO_START: case CMD_GO_END: case CMD_ENTER: case CMD_HELP:
    case CMD_EXIT: case CMD_TOOLBAR: case CMD_STATUS_BAR:
      return true;
    case CMD_CALCULATOR: return dialog_enabled(id);
    case CMD_PROGRAM_INFO: return input().input_mode != 0;
    case CMD_WEB_SUPPORT: case CMD_HOME_PAGE: return bar;
    case CMD_QUICK_LINKS_ADMIN: return current_flag(WIN_CAN_QUICK_LINKS);
    case CMD_QUICK_LINKS: return current_flag(WIN_HAS_QUICK_LINKS);
    case CMD_EXPORT_COLUMNS: case CMD_GRID_REPORT: case CMD_CUSTOM_PROCESS:
      return bar && has_registry_name() && has_grid();
    case CMD_COPY: case CMD_CUT: case CMD_PASTE: case CMD_COPY_FIELD:
      // Needs only a visible screen, not an open edit; edit_action does nothing when there is
      // none.
      return s && !s->hidden();
    case CMD_UNDO: return !c.accepting_edit.isNull();
    case CMD_VIEW: return bar && has_grid();
    case CMD_VIEW_SAVE_AS: return bar && has_grid() && has_registry_name() && c.views.save_as;
    case CMD_VIEW_RESTORE: case CMD_VIEW_DELETE:
      // The order matters: has_grid() is true only with a current screen, so s is not null when
      // its view name is read.
      return bar && has_grid() && !s->view_name.empty() &&
             (id == CMD_VIEW_RESTORE ? bool(c.views.restore) : bool(c.views.delete_current));
    case CMD_VIEW_DEFAULT: return bar && has_grid() && c.views.make_default;
    case CMD_RESTORE_COLUMNS:
      // The layout callback is tested before it is called at the end, and has_grid() ensures that
      // s is not null by then.
      return has_registry_name() && has_grid() && c.views.has_column_layout &&
             c.views.restore_columns && c.views.has_column_layout(s);
    case CMD_COLOUR_DEFAULT: case CMD_COLOUR_DATA_AREA: case CMD_COLOUR_RESTORE:
    case CMD_FONT_NORMAL: case CMD_FONT_FIXED: case CMD_ENVIRONMENT: case CMD_MACROS:
    case CMD_GENERAL:
      return bar && dialog_enabled(id);
    case CMD_WEB_BACK: case CMD_WEB_FORWARD: case CMD_WEB_STOP: case CMD_WEB_REFRESH:
    case CMD_WEB_HOME:
      return browser_shown();
    case CMD_SHOW_BROWSER: return browser_view() && screens().shown > 0;
    case CMD_SHOW_APPLICATION: return browser_shown() && screens().applications_hidden;
    default:
      // Views 1 to 8 are the ids just above CMD_VIEW, 32817 to 32824; CMD_VIEW itself has its own
      // case.
      if (id > CMD_VIEW && id <= CMD_VIEW_8) return bar && c.views.restore;
      return false;  // search, terminal mode, host, slave printing, new session
  }
}

// Plays a key press and release to the widget that has the focus, so a menu command takes the same
// path as the typed key. With no input mode set it only beeps.
void send_key(int qt_key) {
  if (input().input_mode == 0) {
    beep();
    return;
  }
  // Must come before the focus is read, so that the key goes to the current screen; the screen and
  // then the frame stand in when no widget has the focus.
  focus_current_screen();
  QWidget *target = QApplication::focusWidget();
  if (!target) target = current_screen();
  if (!target) target = main_frame();
  if (!target) return;
  // Only Escape carries a text, the character 27; the other keys go out with an empty one.
  QString text = qt_key == Qt::Key_Escape ? QString(QChar(27)) : QString();
  QKeyEvent press(QEvent::KeyPress, qt_key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, qt_key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &release);
}

void queue_code(int code, unsigned bits) {
  // One shared bit between the current mode and the wanted modes is enough; otherwise the code is
  // dropped with a beep.
  if (input().input_mode & bits) put_key(code, 0);
  else beep();
}

// A code of the hot-key table: what the action leaves is queued.
static void hot_key(int code) {
  // A result of 0 means that the action has left nothing to queue.
  if (int r = hot_key_action(code)) put_key(r, 0);
}

static std::string machine_value(const char *name) { return key_text_value(kWebKey, name); }

std::string web_address(int id) {
  std::string alternative = machine_value("AlternativeTitle");
  // The alternative addresses apply only when their title matches the running application's. The
  // test for empty keeps a title that is not set from matching an application without one.
  if (!alternative.empty() && same_name(alternative, gui().app_title()))
    return machine_value(id == CMD_WEB_SUPPORT ? "AlternativeSupport" : "AlternativeHome");
  return machine_value(id == CMD_WEB_SUPPORT ? "Support" : "Home");
}

bool open_with_desktop(const std::string& address) {
  return !address.empty() && open_through_opener(address);
}

static void run_dialog(int id) {
  auto it = commands().dialogs.find(id);
  if (it != commands().dialogs.end() && it->second.open) it->second.open();
}

static void edit_action(int id) {
  // The cast gives null both for no edit and for a widget of another class.
  auto *edit = qobject_cast<QLineEdit *>(commands().accepting_edit.data());
  if (!edit) return;  // nothing being entered: nothing to act on
  switch (id) {
    case CMD_COPY: edit->copy(); break;
    case CMD_CUT: edit->cut(); break;
    case CMD_PASTE: edit->paste(); break;
    case CMD_UNDO: edit->undo(); break;
    default: break;
  }
}

static void view_action(int id) {
  command_state::view_methods& v = commands().views;
  ScreenWnd *s = current_screen();
  if (!s) return;
  if (id == CMD_VIEW_SAVE_AS && v.save_as) v.save_as(s);
  else if (id == CMD_VIEW_RESTORE && v.restore) v.restore(s, 0);
  else if (id == CMD_VIEW_DEFAULT && v.make_default) v.make_default(s);
  else if (id == CMD_VIEW_DELETE && v.delete_current) v.delete_current(s);
  else if (id == CMD_RESTORE_COLUMNS && v.restore_columns) v.restore_columns(s);
  else if (id > CMD_VIEW && id <= CMD_VIEW_8 && v.restore) v.restore(s, id - CMD_VIEW);
}

static void browser_action(int id) {
  KorvelHtmlView *b = browser_view();
  if (!b) return;
  switch (id) {
    case CMD_WEB_BACK: b->go_back(); break;
    case CMD_WEB_FORWARD: b->go_forward(); break;
    case CMD_WEB_STOP: b->stop(); break;
    case CMD_WEB_REFRESH: b->refresh(); break;
    case CMD_WEB_HOME:
      if (!browser_url().empty()) b->navigate(browser_url());
      break;
    default: break;
  }
}

static void toggle_bar(QWidget *bar) {
  // isHidden() tells the bar's own state even while the main window is not shown, which
  // isVisible() would not.
  if (bar) bar->setVisible(bar->isHidden());
}

void run_command(int id) {
  // Checked again here because an action's grey state is only as fresh as the last
  // update_commands.
  if (!command_enabled(id)) return;
  MainFrame *f = main_frame();
  switch (id) {
    case CMD_ABOUT: show_about_box(); return;
    case CMD_REPORTS: hot_key(KEY_PRINT_REPORTS); return;
    case CMD_PROGRAM_INFO: send_key(Qt::Key_F9); return;
    case CMD_MANUALS: open_help_file("korvel", 0); return;
    case CMD_WEB_SUPPORT: case CMD_HOME_PAGE: open_with_desktop(web_address(id)); return;
    case CMD_HOT_KEY_MENU:
      // Set before the key is sent: send_key delivers it at once, so a flag set afterwards would
      // come too late for the key's handler.
      screens().hot_key_menu_request = true;
      send_key(Qt::Key_F3);
      return;
    case CMD_SHORTCUTS: send_key(Qt::Key_F11); return;
    case CMD_FAVOURITES: send_key(Qt::Key_F10); return;
    case CMD_QUICK_LINKS_ADMIN: hot_key(KEY_QUICK_LINKS_ADMIN); return;
    case CMD_QUICK_LINKS: hot_key(KEY_QUICK_LINKS); return;
    case CMD_EXPORT_COLUMNS: queue_code(-38, MODE_BUTTONS); return;
    case CMD_GRID_REPORT: queue_code(-47, MODE_BUTTONS); return;
    case CMD_CUSTOM_PROCESS: queue_code(-48, MODE_BUTTONS); return;
    case CMD_CANCEL: send_key(Qt::Key_Escape); return;
    case CMD_OK: send_key(Qt::Key_F4); return;
    case CMD_NEXT_ITEM: send_key(Qt::Key_Down); return;
    case CMD_PREVIOUS_ITEM: send_key(Qt::Key_Up); return;
    case CMD_GO_START: queue_code(KEY_GO_START, MODE_BUTTONS | MODE_FIELD); return;
    case CMD_GO_END: queue_code(KEY_GO_END, MODE_BUTTONS | MODE_FIELD); return;
    // Raises only those of the two events that the current mode accepts; in another mode nothing
    // happens, not even a beep.
    case CMD_ENTER: input().input_events |= input().input_mode & (MODE_BUTTONS | MODE_FIELD); return;
    case CMD_HELP: send_key(Qt::Key_F1); return;
    case CMD_COPY: case CMD_CUT: case CMD_PASTE: case CMD_UNDO: edit_action(id); return;
    // Copies nothing yet, only switches the mode on.
    case CMD_COPY_FIELD: copy_field_mode() = true; return;
    case CMD_WEB_BACK: case CMD_WEB_FORWARD: case CMD_WEB_STOP: case CMD_WEB_REFRESH:
    case CMD_WEB_HOME:
      browser_action(id);
      return;
    case CMD_SHOW_BROWSER: hide_application_windows(); return;
    case CMD_SHOW_APPLICATION: restore_application_windows(); return;
    case CMD_EXIT: if (f) f->close(); return;
    case CMD_TOOLBAR: if (f) toggle_bar(f->tool_bar()); return;
    case CMD_STATUS_BAR: if (f) toggle_bar(f->statusBar()); return;
    default: break;
  }
  // A registered dialog goes before the view methods, even for a view's id.
  if (commands().dialogs.count(id)) run_dialog(id);
  else view_action(id);
}

void update_commands() {
  MainFrame *f = main_frame();
  if (!f) return;
  // The search goes through all descendants, so actions nested in menus are found too; those
  // without a command id are left as they are.
  for (QAction *a : f->findChildren<QAction *>()) {
    QVariant id = a->property(kCommandProperty);
    if (!id.isValid()) continue;
    int n = id.toInt();
    a->setEnabled(command_enabled(n));
    // The check marks follow the bars' real state, by the same test that toggle_bar uses.
    if (n == CMD_TOOLBAR) a->setChecked(!f->tool_bar()->isHidden());
    if (n == CMD_STATUS_BAR) a->setChecked(!f->statusBar()->isHidden());
  }
}

}  // namespace kor::qt
