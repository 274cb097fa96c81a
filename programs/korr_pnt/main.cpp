// korr_pnt, the report painter.  Runs headless (the screen model in
// memory, keys from KORVEL_KEYS or standard input) until the GUI front
// end exists; the hot-key menu's shell entries run the user's command.
#include "gui/headless/headless.h"
#include "runtime/screen/hotkeys/hot_keys.h"
#include "tools/report_painter/painter.h"

static int shell_hook(const char *command) { return kor::rpaint::run_shell(command ? command : ""); }

static void install_window_services() {
  kor::headless::install();
  kor::hot_key_hooks().shell = shell_hook;
}

int main(int argc, char **argv) {
  install_window_services();
  kor::rpaint::painter_main(argc, argv);
}
