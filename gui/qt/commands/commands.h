// What the main window's commands do and when each may act.  Most give
// the waiting program a key: the focus goes back to the current screen
// and the key is sent to the widget that has it, so it takes the
// keyboard's road (send_key); others queue a code by the input mode, open
// a dialog, drive the browser pane or call a screen window's operation.
// The enable rules run from the wait pump's idle step and when a menu is
// about to show (update_commands).  A command whose dialog is built
// elsewhere stays disabled until that dialog is registered.
#pragma once
#include <QPointer>

#include <functional>
#include <map>
#include <string>

class QMenu;
class QWidget;

namespace kor::qt {

class ScreenWnd;

// The property of a QAction that holds its command id.
inline constexpr const char *kCommandProperty = "kor_command";

// What the commands act through, beside the screen windows.
struct command_state {
  bool menu_bar_on = true;
  // The dialogs other parts of the front end register, by command id,
  // with their own enable rule (none: enabled while the menu bar is on).
  struct dialog {
    std::function<void()> open;
    std::function<bool()> enabled;
  };
  std::map<int, dialog> dialogs;
  // The edit of the field being entered (null when none).
  QPointer<QWidget> accepting_edit;
  // The view methods of the screen window holding a grid.
  struct view_methods {
    std::function<void(QMenu *, ScreenWnd *)> build_menu;
    std::function<void(ScreenWnd *)> save_as, make_default, delete_current;
    std::function<void(ScreenWnd *, int)> restore;
    std::function<void(ScreenWnd *)> restore_columns;
    std::function<bool(ScreenWnd *)> has_column_layout;
  } views;
};
command_state& commands();

void register_command_dialog(int id, std::function<void()> open,
                             std::function<bool()> enabled = nullptr);

// The enable rule of a command.
bool command_enabled(int id);
// Runs a command (as its menu item, button or accelerator does).
void run_command(int id);
// Refreshes the enabled and checked state of every command's actions.
void update_commands();

// Sends the waiting program a key as if typed: Qt's key (with text for
// Escape); outside a wait the beep.
void send_key(int qt_key);
// Queues code when the input mode has one of bits; otherwise the beep.
void queue_code(int code, unsigned bits);

// The web addresses of the Web Support and Home Page commands (machine key
// Software\KORVEL\Web; the second pair when the application title is the
// alternative one); empty when not set.
inline constexpr const char *kWebKey = "HKEY_LOCAL_MACHINE\\Software\\KORVEL\\Web";
std::string web_address(int id);
// Opens an address or file with the desktop's opener; nothing waits.
bool open_with_desktop(const std::string& address);

// The About box (modal).
void show_about_box();

}  // namespace kor::qt
