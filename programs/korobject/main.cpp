// korobject: creates, resets or deletes one object's data file.  Its
// window is on the Qt front end when a display is there, else headless
// (the screen model in memory, keys from KORVEL_KEYS or standard input).
#include "gui/front_end/front_end.h"
#include "tools/data_utilities/object_program.h"

int main(int argc, char **argv) {
  kor::frontend::install_front_end(argc, argv, nullptr);
  kor::datautil::korobject_main(argc, argv);
}
