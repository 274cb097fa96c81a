// korcopy: the data copy utility.  Runs headless (the screen model in
// memory, keys from KORVEL_KEYS or standard input) until the GUI front
// end exists.
#include "gui/headless/headless.h"
#include "tools/data_utilities/copy_program.h"

int main(int argc, char **argv) {
  kor::headless::install();
  kor::datautil::korcopy_main(argc, argv);
}
