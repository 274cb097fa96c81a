// The main window's menus, tool bar and accelerators, made from the
// command tables: menu 128 until a menu-tree frame is activated, menu 129
// after; the engine's tool bar 129 or tool bar 128; each QAction carries
// its command id and runs run_command.  gui_enable_menu_bar (0) puts an
// empty menu bar in place of the menu and (1) brings it back.
#pragma once

class QIcon;
class QToolBar;
class QMenuBar;

namespace kor::qt {

class MainFrame;

// Fills the frame's menu bar, tool bar and accelerators (engine: tool bar 129).
void build_commands(MainFrame *frame, bool engine);
// The buttons of tool bar 129 (engine) or 128.
void fill_tool_bar(QToolBar *bar, bool engine);
// A document (menu-tree) frame was activated: the application menu.
void show_document_menu();
// Switches the menu bar off (an empty one) or back on.
void enable_menu_bar(bool on);
// The menu bar the main frame shows (null before it has one).
QMenuBar *shown_menu_bar();
// The tool-bar picture of a command.
QIcon command_icon(int id);
// The application's own icon (the About box and the main window).
QIcon application_icon();

}  // namespace kor::qt
