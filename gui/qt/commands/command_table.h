// The main window's commands as data: every command id with its menu text
// and its string (the status-bar prompt and the tool tip, split at the
// newline), the two menus, the two tool bars and the two accelerator
// tables.  The widgets are built from these tables (main_menus.cpp) and
// each QAction carries its command id.
#pragma once
#include <cstddef>
#include <span>
#include <string>

namespace kor::qt {

// The command ids.
enum command_id : int {
  CMD_REPORTS = 102,
  CMD_PROGRAM_INFO = 32771, CMD_HOT_KEY_MENU = 32772, CMD_CANCEL = 32773, CMD_OK = 32774,
  CMD_NEXT_ITEM = 32776, CMD_PREVIOUS_ITEM = 32777, CMD_ENTER = 32778, CMD_SEARCH = 32781,
  CMD_HELP = 32782, CMD_SHORTCUTS = 32789, CMD_RESTORE_COLUMNS = 32790, CMD_VIEW_SAVE_AS = 32795,
  CMD_VIEW_RESTORE = 32796, CMD_VIEW_DELETE = 32797, CMD_VIEW_DEFAULT = 32799,
  CMD_EXPORT_COLUMNS = 32808, CMD_VIEW = 32816, CMD_VIEW_1 = 32817, CMD_VIEW_8 = 32824,
  CMD_GO_START = 32825, CMD_GO_END = 32826, CMD_COLOUR_DEFAULT = 32837, CMD_FONT_NORMAL = 32839,
  CMD_FONT_FIXED = 32840, CMD_ENVIRONMENT = 32841, CMD_CALCULATOR = 32842, CMD_MACROS = 32843,
  CMD_GENERAL = 32845, CMD_COLOUR_DATA_AREA = 32846, CMD_COLOUR_RESTORE = 32848,
  CMD_FAVOURITES = 32849, CMD_MANUALS = 32850, CMD_WEB_SUPPORT = 32851, CMD_HOME_PAGE = 32852,
  CMD_COPY_FIELD = 32853, CMD_WEB_HOME = 32854, CMD_WEB_BACK = 32855, CMD_WEB_REFRESH = 32856,
  CMD_WEB_STOP = 32857, CMD_WEB_FORWARD = 32858, CMD_SHOW_BROWSER = 32859,
  CMD_SHOW_APPLICATION = 32860, CMD_QUICK_LINKS_ADMIN = 32862, CMD_QUICK_LINKS = 32864,
  CMD_NEW_SESSION = 32866, CMD_GRID_REPORT = 32870, CMD_CUSTOM_PROCESS = 32871,
  CMD_NEW = 57600, CMD_OPEN = 57601, CMD_COPY = 57634, CMD_CUT = 57635, CMD_PASTE = 57637,
  CMD_UNDO = 57643, CMD_ABOUT = 57664, CMD_EXIT = 57665, CMD_TOOLBAR = 59392,
  CMD_STATUS_BAR = 59393,
};

// A command: its menu text (null when it is in no menu) and its string
// (null when it has none).
struct command_text {
  int id;
  const char *menu;
  const char *string;
};
std::span<const command_text> command_texts();
// The entry of an id (null when there is none).
const command_text *find_command(int id);
// The string's two parts: the prompt before the newline, the tool tip after.
std::string command_prompt(int id);
std::string command_tip(int id);

// A menu as a list of entries: a popup opens a sub-menu that runs to its
// END; an item with a text of its own overrides the command's menu text.
struct menu_entry {
  enum kind_t { ITEM, POPUP, END, SEPARATOR, GREYED } kind;
  int id;
  const char *text;
};
std::span<const menu_entry> application_menu();  // menu 129
std::span<const menu_entry> main_frame_menu();    // menu 128

// Tool bars 129 (the engine's, with the menu tree) and 128: ids, 0 a separator.
std::span<const int> tool_bar(bool engine);

// An accelerator: its key (Qt's portable text) and command.
struct accelerator {
  const char *key;
  int id;
};
std::span<const accelerator> main_accelerators();      // 128
std::span<const accelerator> document_accelerators();  // 129

}  // namespace kor::qt
