// The small tools' exit routine.
#include "tools/common/utility_exit.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/data_hooks.h"
#include "runtime/screen/model.h"

namespace kor {

namespace {
utility_cleanup cleanup_hook = nullptr;
}  // namespace

void set_utility_cleanup(utility_cleanup cleanup) { cleanup_hook = cleanup; }

void utility_exit(int code) {
  // The hook is cleared before it runs, so a cleanup that itself ends in utility_exit does not
  // start a second time.
  if (utility_cleanup run = cleanup_hook) {
    cleanup_hook = nullptr;
    run();
  }
  screen_model& m = model();
  if (m.root && !m.root_missing) {
    screen().flush_message_line();
    screen().free_root_window();
  }
  std::fflush(nullptr);
  std::exit(code);
}

static void end_hook(int code) { utility_exit(code); }

void install_utility_exit() {
  set_end_program_hook(end_hook);
  // The hooks are swapped as a whole set: an empty set goes in to get the present one out, and
  // that goes back with only prog_exit changed.
  DataHooks hooks = set_data_hooks(DataHooks{});
  hooks.prog_exit = end_hook;
  set_data_hooks(hooks);
}

}  // namespace kor
