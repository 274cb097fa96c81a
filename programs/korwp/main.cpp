// korwp, the text editor: one text file in a window, Save or Cancel, on
// the Qt front end when a display is there, else headless.
#include "gui/front_end/front_end.h"
#include "tools/common/utility_exit.h"
#include "tools/small/korwp/korwp.h"

int main(int argc, char **argv) {
  kor::frontend::install_front_end(argc, argv, nullptr);
  kor::install_utility_exit();
  kor::utility_exit(kor::korwp::run(argc, argv));
}
