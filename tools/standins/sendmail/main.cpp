// sendmail-standin: a mail transfer agent for tests.  Each run takes its
// message on standard input and records, in the directory named by
// SENDMAIL_STANDIN_LOG, N.args (one argument a line, the program's own
// name left out) and N.msg (the input as it came), N counting runs from 1.
// It ends with SENDMAIL_STANDIN_EXIT (default 0).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/standins/standin_log.h"

int main(int argc, char **argv) {
  std::string input;
  char buf[4096];
  ssize_t n;
  while ((n = read(0, buf, sizeof buf)) > 0) input.append(buf, static_cast<size_t>(n));
  const char *dir = std::getenv("SENDMAIL_STANDIN_LOG");
  if (dir && *dir) {
    std::string base = standin::log_args(dir, argc, argv);
    if (!base.empty() && !standin::write_new(base + ".msg", input)) return 70;
  }
  const char *code = std::getenv("SENDMAIL_STANDIN_EXIT");
  return code && *code ? std::atoi(code) : 0;
}
