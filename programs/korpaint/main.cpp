// korpaint: the screen painter.  A desktop program when a display is there
// (the Qt front end), else headless (the screen model in memory, keys from
// KORVEL_KEYS or standard input).
#include "gui/front_end/front_end.h"
#include "tools/korpaint/run/painter.h"

int main(int argc, char **argv) {
  kor::frontend::install_front_end(argc, argv, nullptr);
  return kor::korpaint::run_guarded(argc, argv);
}
