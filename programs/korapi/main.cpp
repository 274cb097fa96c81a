// korapi: the integration server, the runtime engine in service mode.
// It shows no screen: always headless, it takes no keys and runs on the
// real clock.
#include <stdlib.h>

#include "gui/headless/headless.h"
#include "runtime/base/print/printer.h"
#include "runtime/base/report/report.h"
#include "runtime/interp/debug/debugger.h"
#include "runtime/interp/report/report_statements.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/stats/run_stats.h"
#include "runtime/interp/run/runtime_main.h"
#include "runtime/interp/select/select_services.h"
#include "runtime/screen/custom/program_hook.h"
#include "runtime/screen/statements/screen_runtime.h"
#include "servers/integration/api_service.h"

int main(int argc, char **argv) {
  unsetenv("KORVEL_KEYS");
  kor::headless::install();
  kor::set_report_direct_printing(true);
  kor::install_report_printing();
  kor::install_select_services();  // installs the data services beneath it
  kor::install_report_statements();
  kor::install_run_statistics();
  kor::install_screen_custom([](const char *text) { kor::misc_error("%s", text); });
  kor::install_screen_statements();
  kor::install_debugger();
  return kor::api_runtime_main(argc, argv);
}
