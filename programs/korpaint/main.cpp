// korpaint: the screen painter.  Runs headless (the screen model in
// memory, keys from KORVEL_KEYS or standard input) until the GUI front
// end exists.
#include "gui/headless/headless.h"
#include "tools/korpaint/painter.h"

int main(int argc, char **argv) {
  kor::headless::install();
  return kor::korpaint::run_guarded(argc, argv);
}
