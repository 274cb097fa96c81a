// korprint: the report manager.  Its windows (the report list, the review)
// are on the Qt front end when a display is there, else headless (the
// screen model in memory, keys from KORVEL_KEYS or standard input); its
// batch actions always run headless.
#include <cstring>

#include "gui/front_end/front_end.h"
#include "tools/report_manager/manager.h"

static bool option_is(const char *arg, const char *option) {
  return std::strncmp(arg, option, 2) == 0;
}

static bool is_option(const char *arg) {
  return arg[0] == '-' && std::strchr("vrdpbts?h", arg[1]) && arg[1];
}

// Batch unless the command line opens a window: no option (the report
// list), a report alone (also after -r, or -s and two more), -v or -r -v
// (the review), -s with one more argument, -h.
static bool batch_action(int argc, char **argv) {
  if (argc < 2) return false;
  const char *a = argv[1];
  if (option_is(a, "-v") || option_is(a, "-h")) return false;
  if (option_is(a, "-r"))
    return !(argc == 3 || (argc > 2 && option_is(argv[2], "-v")));
  if (option_is(a, "-s")) return argc != 3 && argc != 4;
  if (is_option(a)) return true;
  return argc != 2;
}

int main(int argc, char **argv) {
  kor::frontend::install_front_end(argc, argv, batch_action);
  kor::report_manager::korprint_main(argc, argv);
}
