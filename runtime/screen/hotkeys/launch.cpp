// The programs the hot keys start: an operating-system command as an
// argument vector (never through a shell), the second runtime engine's
// shortcut and favourites menus, the report manager with the last spool
// file and the F6 tool; all from the installation's bin/.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "runtime/base/install/install.h"
#include "runtime/base/os/process.h"
#include "runtime/base/report/report.h"
#include "runtime/base/services/gui.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/bridge.h"
#include "runtime/screen/hotkeys/launch.h"

namespace kor {

namespace {

constexpr const char *kTerminal = "x-terminal-emulator";

std::string current_directory() {
  std::string dir(4096, '\0');
  if (!getcwd(dir.data(), dir.size())) return "";
  dir.resize(dir.find('\0'));
  return dir;
}

void tell(const char *format, const std::string& what) {
  screen().display_message_fmt(format, what.c_str());
  screen().flush_message_line();
}

// In a terminal window of its own where the front end has a display and
// the desktop a terminal emulator; else as without one.
int run_nowait_in_terminal(const arg_vector& argv) {
  std::string terminal;
  const char *path = std::getenv("PATH");
  if (!bridge().terminal_windows() || !find_on_path(kTerminal, path ? path : "", terminal))
    return run_nowait(argv);
  arg_vector in_terminal = {terminal, "-e"};
  in_terminal.insert(in_terminal.end(), argv.begin(), argv.end());
  return run_nowait(in_terminal);
}

// bin/korspl with the menu's name, and the module and function codes
// when a module code is set.
int run_menu_program(const char *menu) {
  arg_vector argv = {install_dirs().bin + "korspl", menu};
  std::string module = gui().module_code();
  if (!module.empty() && module[0] != ' ') {
    argv.push_back(module);
    argv.push_back(gui().function_code());
  }
  return run_nowait(argv);
}

}  // namespace

std::string command_interpreter() {
  const char *shell = std::getenv("SHELL");
  return shell && *shell ? shell : "/bin/sh";
}

std::vector<std::string> command_words(const std::string& command) {
  std::vector<std::string> words;
  size_t at = 0;
  while (words.size() < kCommandWords) {
    at = command.find_first_not_of(" \t", at);
    if (at == std::string::npos) break;
    size_t end = command.find_first_of(" \t", at);
    if (end == std::string::npos) end = command.size();
    words.push_back(command.substr(at, end - at));
    at = end;
  }
  return words;
}

void run_os_command(const std::string& command, const std::string& directory, char mode) {
  std::string back;
  if (!directory.empty()) {
    back = current_directory();
    if (chdir(directory.c_str()) != 0) {
      tell("Can't change directory to '%s'", directory);
      return;
    }
  }
  arg_vector argv = command_words(command);
  if (argv.empty()) argv = {command_interpreter()};
  switch (mode) {
    case 'C': case 'c': case 'W': case 'w': execute_command(argv); break;
    case 'X': case 'x': case 'Y': case 'y': run_nowait_in_terminal(argv); break;
    default: run_nowait(argv); break;
  }
  if (!directory.empty() && chdir(back.c_str()) != 0)
    tell("Can't change directory back to '%s'", back);
}

int run_shortcuts() { return run_menu_program("shortcut"); }
int run_favourites() { return run_menu_program("favourites"); }

int mail_desk_not_available() {
  screen().display_message_fmt("Sorry, KORVEL mail/desk is not available for Windows");
  return screen().flush_message_line();
}

int run_f6_utility() {
  std::string program = install_dirs().bin + "f6";
  arg_vector argv = {program, std::to_string(bridge().main_window_id())};
  if (spawn_program(program, argv) < 0) tell("Could not invoke %s", program);
  return 0;
}

int run_report_manager() {
  arg_vector argv = {install_dirs().bin + "korprint"};
  const std::string& spool = report_globals().last_spool;
  if (!spool.empty()) argv.push_back(spool);
  return run_wait(argv);
}

}  // namespace kor
