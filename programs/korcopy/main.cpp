// korcopy: the data copy utility.  Its dialog is on the Qt front end when
// a display is there, else headless (the screen model in memory, keys from
// KORVEL_KEYS or standard input); -b and the child run (-f) are headless.
#include <vector>

#include "gui/front_end/front_end.h"
#include "tools/data_utilities/copy_program.h"
#include "tools/data_utilities/copy_settings.h"

// -b or -f by the utility's own option reading, on a copy of the arguments.
static bool batch_option(int argc, char **argv) {
  std::vector<char *> copy(argv, argv + argc);
  copy.push_back(nullptr);
  kor::datautil::CopySettings s;
  return kor::datautil::parse_options(argc, copy.data(), s) && (s.batch || s.child());
}

int main(int argc, char **argv) {
  kor::frontend::install_front_end(argc, argv, batch_option);
  kor::datautil::korcopy_main(argc, argv);
}
