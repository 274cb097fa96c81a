// korwp, the text editor: one text file in a window, Save or Cancel.
#include "gui/headless/headless.h"
#include "tools/common/utility_exit.h"
#include "tools/small/korwp/korwp.h"

int main(int argc, char **argv) {
  kor::headless::install();
  kor::install_utility_exit();
  kor::utility_exit(kor::korwp::run(argc, argv));
}
