// korspl: the runtime engine.  A desktop program when a display is there
// (the Qt front end), else headless (the screen model in memory, keys from
// KORVEL_KEYS or standard input); -b is batch mode, always headless.
#include <vector>

#include "gui/front_end/front_end.h"
#include "runtime/base/print/printer.h"
#include "runtime/base/report/report.h"
#include "runtime/interp/debug/debugger.h"
#include "runtime/interp/report/report_statements.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/run/run_options.h"
#include "runtime/interp/stats/run_stats.h"
#include "runtime/interp/run/runtime_main.h"
#include "runtime/interp/select/select_services.h"
#include "runtime/screen/custom/program_hook.h"
#include "runtime/screen/record/record_entry.h"
#include "runtime/screen/statements/screen_runtime.h"

// -b by the engine's own option reading, on a copy of the arguments.
static bool batch_option(int argc, char **argv) {
  std::vector<char *> copy(argv, argv + argc);
  copy.push_back(nullptr);
  kor::RunSettings s;
  return kor::parse_run_options(argc, copy.data(), s) >= 0 && s.batch;
}

int main(int argc, char **argv) {
  kor::set_gui_mode();
  kor::frontend::install_front_end(argc, argv, batch_option);
  kor::set_report_direct_printing(true);
  kor::install_report_printing();
  kor::install_select_services();  // installs the data services beneath it
  kor::install_report_statements();
  kor::install_run_statistics();
  kor::install_screen_custom([](const char *text) { kor::misc_error("%s", text); });
  kor::install_screen_statements();
  kor::install_debugger();
  return kor::runtime_main(argc, argv);
}
