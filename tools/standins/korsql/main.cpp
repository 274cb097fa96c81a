// korsql-standin: the enquiry runner as the runtime engine starts it for
// QUERY.  It reads its command line as the enquiry runner does (option
// words first, each "-" and one or more letters, f, h and H taking the
// next word; then the enquiry name and its arguments), records it in the
// directory KORSQL_STANDIN_LOG names (N.args: the arguments one a line;
// N.parsed: "program <argv[0]>", "options <letters>", "enquiry <name>"
// and one "arg <word>" line per argument) and ends as KORSQL_STANDIN_EXIT says: "N" exits
// with N, "signal N" ends by signal N (default: exit 0).  Without an
// enquiry name it prints its usage and exits with 255.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/standins/standin_log.h"

int main(int argc, char **argv) {
  std::string letters;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    for (const char *p = argv[i] + 1; *p; ++p) {
      letters += *p;
      if (std::strchr("fhH", *p) && i + 1 < argc) ++i;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr, "Usage: %s [-elsrdcb] file.enq [args]\n", argv[0]);
    return 255;
  }
  if (const char *dir = std::getenv("KORSQL_STANDIN_LOG")) {
    std::string base = standin::log_args(dir, argc, argv);
    std::string parsed = std::string("program ") + argv[0] + "\noptions " + letters + "\nenquiry " + argv[i] + "\n";
    for (int j = i + 1; j < argc; ++j) parsed += std::string("arg ") + argv[j] + "\n";
    if (!base.empty()) standin::write_new(base + ".parsed", parsed);
  }
  const char *how = std::getenv("KORSQL_STANDIN_EXIT");
  if (how && std::strncmp(how, "signal ", 7) == 0) {
    kill(getpid(), std::atoi(how + 7));
    pause();
  }
  return how ? std::atoi(how) : 0;
}
