// lp-standin: a print spooler for tests.  Each run records, in the
// directory named by LP_STANDIN_LOG, N.args (its arguments) and N.data (a
// copy of the file it was given: its last argument).  It ends with
// LP_STANDIN_EXIT (default 0).
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/standins/standin_log.h"

int main(int argc, char **argv) {
  const char *dir = std::getenv("LP_STANDIN_LOG");
  if (dir && *dir) {
    std::string base = standin::log_args(dir, argc, argv);
    if (base.empty()) return 70;
    if (argc > 1) {
      std::ifstream in(argv[argc - 1], std::ios::binary);
      std::ostringstream data;
      data << in.rdbuf();
      if (!in || !standin::write_new(base + ".data", data.str())) return 70;
    }
  }
  const char *code = std::getenv("LP_STANDIN_EXIT");
  return code && *code ? std::atoi(code) : 0;
}
