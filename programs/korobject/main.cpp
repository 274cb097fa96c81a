// korobject: creates, resets or deletes one object's data file.  Runs
// headless (the screen model in memory, keys from KORVEL_KEYS or standard
// input) until the GUI front end exists.
#include "gui/headless/headless.h"
#include "tools/data_utilities/object_program.h"

int main(int argc, char **argv) {
  kor::headless::install();
  kor::datautil::korobject_main(argc, argv);
}
