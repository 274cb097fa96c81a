// korapi's version of the runtime engine's main: the engine's options
// and -a, the usage text with its -a line, batch operation and service
// mode, and api_server_main in place of running the program.
#include "runtime/interp/run/run_options.h"
#include "runtime/interp/run/runtime_main.h"
#include "servers/integration/api_service.h"

namespace kor {

namespace {

void before_options(RunSettings& s) { s.service_options = true; }

// Without a screen, also for the usage text.
void after_options(RunSettings& s) {
  s.batch = true;
  s.service_mode = true;
}

}  // namespace

int api_runtime_main(int argc, char **argv) {
  StartVariant v;
  v.usage_extra = "       [-a dataset] - Run as NAX server daemon\n";
  v.before_options = before_options;
  v.after_options = after_options;
  v.serve = api_server_main;
  return runtime_start(argc, argv, v);
}

}  // namespace kor
