// The engine's minimal behaviour behind each hook.
#include "runtime/interp/run/run_hooks.h"

#include "runtime/base/messages/fatal.h"
#include "runtime/base/services/gui.h"
#include "runtime/interp/frames/procedure.h"
#include "runtime/interp/run/termination.h"

namespace kor {

namespace {

void nothing() {}
void no_debugger(const char *) {}
int no_server_state() { return 0; }
std::string no_reason() { return ""; }
void window_sleep(int seconds) { gui().gui_sleep(seconds); }

// debug_fatal_entry and service_reply are left null here, so whoever calls those two must test
// them first; the other entries can be called as they stand.
RunHooks make_defaults() {
  RunHooks h;
  h.do_procedure = run_initial_unit;
  h.debug_help_window = nothing;
  h.debug_command_loop = no_debugger;
  h.install_signals = install_signals;
  h.stats_start_line = nothing;
  h.connect_server = nothing;
  h.server_db_state = no_server_state;
  h.server_db_reason = no_reason;
  h.sleep = window_sleep;
  return h;
}

}  // namespace

// The defaults are filled in once, on the first call. Callers share one table by reference, so a
// replaced entry holds for later calls too.
RunHooks& run_hooks() {
  static RunHooks hooks = make_defaults();
  return hooks;
}

}  // namespace kor
