// korcmp, the 4GL compiler.  In window mode its message window runs on
// the headless front end until a GUI front end exists.
#include "compiler/driver/driver.h"
#include "compiler/driver/window.h"
#include "gui/headless/headless.h"

static void install_window_services() {
  kor::headless::install();
  kor::set_window_echo(true);
  kor::set_input_ended_probe(kor::headless::input_ended);
}

int main(int argc, char **argv) {
  kor::set_window_services(install_window_services);
  return kor::compiler_main(argc, argv);
}
