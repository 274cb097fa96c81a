// What the hot keys start outside the running program: the hot-key menu
// of the installation's commands (F3) with its prompt, the shortcut and
// favourites menus of a second runtime engine (F11, F10), the report
// manager (F5), the F6 tool and operating-system commands
// (runtime/screen/hotkeys/hot_key_menu.cpp, launch.cpp).  The menu and its
// prompts are character windows of the screen runtime, so they work the
// same with and without a display.
#pragma once
#include <string>
#include <vector>

namespace kor {

// One line of the command file.
struct hot_key_entry {
  std::string name;
  std::string command;
  char level = '0';  // a digit
  std::string directory;
  char mode = 0;     // the mode field's first non-blank character, 0 none
  std::string description;
};
using hot_key_list = std::vector<hot_key_entry>;

// The longest line of the command file; the rest of a longer line is
// skipped.
inline constexpr size_t kHotKeyLineMax = 511;
// The hot-key prompt takes at most this many characters, and a command
// line gives at most this many words.
inline constexpr int kHotKeyTyped = 19;
inline constexpr size_t kCommandWords = 19;

// The command file: KORCMND when set and not empty (*from_env true), else
// korcmnd in the installation's lib/.
std::string hot_key_file(bool *from_env = nullptr);
// Reads the command file into the list (after "Error %d opening '%s'"
// when no file opens, nothing).
void load_hot_keys(hot_key_list& list);
// Parses the rest of a line after its name; false when the entry's level
// is above the user's (not added).
bool add_hot_key(hot_key_list& list, const std::string& name, const std::string& rest,
                 char separator);

// The menu's layout: each entry's row, column and padded label; entries
// that do not fit are dropped.
struct hot_key_place {
  int row = 0, column = 0;
  std::string label;
};
struct hot_key_layout {
  std::vector<hot_key_place> places;
  int column_width = 15;
  int rows = 0;
  int width = 0;  // the last column's start plus the column width
};
hot_key_layout lay_out_hot_keys(const hot_key_list& list);

// The F3 menu: 1 when an entry was chosen (and run), else 0.
int hot_key_menu();
// The prompt: an entry's index, the entry count (nothing to run) or -1
// (show the whole menu).
int ask_hot_key(const hot_key_list& list);
void run_hot_key(const hot_key_list& list, int index);
// Runs one command: the user's shell alone for an empty command line.
// Modes C and W wait; X and Y run in a terminal window when the front end
// has a display; others run without waiting.
void run_os_command(const std::string& command, const std::string& directory, char mode);
// The words of a command line, at most kCommandWords.
std::vector<std::string> command_words(const std::string& command);
// $SHELL, else /bin/sh.
std::string command_interpreter();

// The other hot keys' programs.
int run_shortcuts();
int run_favourites();
int mail_desk_not_available();
int run_f6_utility();
int run_report_manager();

}  // namespace kor
