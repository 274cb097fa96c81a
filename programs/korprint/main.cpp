// korprint: the report manager.  Runs headless (the screen model in
// memory, keys from KORVEL_KEYS or standard input) until the GUI front
// end exists.
#include "gui/headless/headless.h"
#include "tools/report_manager/manager.h"

int main(int argc, char **argv) {
  kor::headless::install();
  kor::report_manager::korprint_main(argc, argv);
}
