// korcmpnls, the language pass: writes the NLS file of each operations
// table named, for the language in KORLANGUAGE.
#include "gui/headless/headless.h"
#include "tools/common/utility_exit.h"
#include "tools/small/language_pass/language_pass.h"

int main(int argc, char **argv) {
  kor::headless::install();
  kor::install_utility_exit();
  kor::utility_exit(kor::language_pass::run(argc, argv));
}
