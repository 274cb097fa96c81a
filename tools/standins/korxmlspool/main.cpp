// korxmlspool-standin: the XML spool program for tests.  Each run records
// its arguments as N.args in the directory named by
// KORXMLSPOOL_STANDIN_LOG and ends with KORXMLSPOOL_STANDIN_EXIT
// (default 0).
#include <cstdlib>

#include "tools/standins/standin_log.h"

int main(int argc, char **argv) {
  const char *dir = std::getenv("KORXMLSPOOL_STANDIN_LOG");
  if (dir && *dir && standin::log_args(dir, argc, argv).empty()) return 70;
  const char *code = std::getenv("KORXMLSPOOL_STANDIN_EXIT");
  return code && *code ? std::atoi(code) : 0;
}
