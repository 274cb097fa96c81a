// korcmp, the 4GL compiler.  In window mode its message window runs on the
// front end chosen at that moment (Qt with a display, else headless); the
// hot keys pressed while the window waits get the compiler's own answers.
// In line mode (-l) no front end is made.
#include <vector>

#include "compiler/driver/driver.h"
#include "compiler/driver/options.h"
#include "compiler/driver/window.h"
#include "compiler/driver/window_keys.h"
#include "gui/front_end/front_end.h"
#include "gui/headless/headless.h"
#include "runtime/screen/hotkeys/help.h"
#include "runtime/screen/hotkeys/hot_keys.h"

static int program_argc = 0;
static char **program_argv = nullptr;

// Line mode (-l) by the compiler's own option reading, on a copy.
static bool line_mode(int argc, char **argv) {
  std::vector<char *> copy(argv, argv + argc);
  copy.push_back(nullptr);
  kor::CompilerOptions o;
  kor::parse_compiler_options(argc, copy.data(), o);
  return !o.window_mode;
}

static void install_window_services() {
  kor::frontend::install_front_end(program_argc, program_argv, line_mode);
  kor::set_window_echo(true);
  kor::set_input_ended_probe(kor::headless::input_ended);
  kor::hot_key_hooks_t& keys = kor::hot_key_hooks();
  keys.screen_customiser = kor::no_customize;
  keys.program_info = kor::show_user_info;
  keys.help = [](int) { return kor::no_more_help(kor::help_state().pending); };
}

int main(int argc, char **argv) {
  program_argc = argc;
  program_argv = argv;
  kor::set_window_services(install_window_services);
  return kor::compiler_main(argc, argv);
}
