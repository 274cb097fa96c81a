// korr_pnt, the report painter: on the Qt front end when a display is
// there, else headless (the screen model in memory, keys from KORVEL_KEYS
// or standard input); the hot-key menu's shell entries run the user's
// command.
#include "gui/front_end/front_end.h"
#include "runtime/screen/hotkeys/hot_keys.h"
#include "tools/report_painter/run/painter.h"

static int shell_hook(const char *command) { return kor::rpaint::run_shell(command ? command : ""); }

static void install_window_services(int argc, char **argv) {
  kor::frontend::install_front_end(argc, argv, nullptr);
  kor::hot_key_hooks().shell = shell_hook;
}

int main(int argc, char **argv) {
  install_window_services(argc, argv);
  kor::rpaint::painter_main(argc, argv);
}
