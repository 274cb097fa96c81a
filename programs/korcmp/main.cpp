// korcmp, the 4GL compiler.  In window mode its message window runs on
// the headless front end until a GUI front end exists; the hot keys
// pressed while the window waits get the compiler's own answers.
#include "compiler/driver/driver.h"
#include "compiler/driver/window.h"
#include "compiler/driver/window_keys.h"
#include "gui/headless/headless.h"
#include "runtime/screen/hotkeys/help.h"
#include "runtime/screen/hotkeys/hot_keys.h"

static void install_window_services() {
  kor::headless::install();
  kor::set_window_echo(true);
  kor::set_input_ended_probe(kor::headless::input_ended);
  kor::hot_key_hooks_t& keys = kor::hot_key_hooks();
  keys.screen_customiser = kor::no_customize;
  keys.program_info = kor::show_user_info;
  keys.help = [](int) { return kor::no_more_help(kor::help_state().pending); };
}

int main(int argc, char **argv) {
  kor::set_window_services(install_window_services);
  return kor::compiler_main(argc, argv);
}
