// The choice of front end: the environment and the program's batch probe;
// the Qt front end is a module loaded only when it is chosen (it probes
// the display before Qt would abort on it).
#include "gui/front_end/front_end.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/headless/headless.h"
#include "runtime/base/platform/settings.h"
#include "runtime/screen/record/record_entry.h"

#ifdef KOR_WITH_QT
#include <dlfcn.h>

#include "gui/qt/module_entry.h"
#include "runtime/base/install/install.h"
#endif

namespace kor::frontend {

// A variable set to the empty string counts as unset, so an empty DISPLAY does not lead to Qt.
[[maybe_unused]] static const char *env(const char *name) {
  const char *v = std::getenv(name);
  return v && *v ? v : nullptr;
}

front_end_kind choose_front_end(int argc, char **argv, batch_probe batch) {
#ifndef KOR_WITH_QT
  (void)argc, (void)argv, (void)batch;
  return front_end_kind::headless;
#else
  const char *headless = env("KORVEL_HEADLESS");
  // Only the exact value 1 forces headless; 0 or yes has no effect here.
  if (headless && std::strcmp(headless, "1") == 0) return front_end_kind::headless;
  if (!env("DISPLAY") && !env("WAYLAND_DISPLAY") && !env("QT_QPA_PLATFORM"))
    return front_end_kind::headless;
  // The probe is optional: a null batch means the arguments are not asked about batch mode.
  if (batch && batch(argc, argv)) return front_end_kind::headless;
  return front_end_kind::qt;
#endif
}

#ifdef KOR_WITH_QT
// Same three variables as the test in choose_front_end, so once Qt has been chosen there is a name
// to print.
static const char *display_name() {
  if (env("DISPLAY")) return env("DISPLAY");
  if (env("WAYLAND_DISPLAY")) return env("WAYLAND_DISPLAY");
  return env("QT_QPA_PLATFORM");
}
#endif

#ifdef KOR_WITH_QT
// The Qt module beside the program: <bin>/../lib/kor_gui_qt.so.
static kor_qt_entry load_qt(std::string& error) {
  // Two path parts are cut off: /opt/x/bin/prog gives /opt/x/bin, then /opt/x, to which /lib/ and
  // the module name are added.
  std::string exe = program_file();
  std::string dir = exe.substr(0, exe.rfind('/'));
  std::string path = dir.substr(0, dir.rfind('/')) + "/lib/" + KOR_QT_MODULE;
  // RTLD_NOW resolves the module's symbols at load time, so a missing function shows up here as an
  // error text and not later in the middle of a run.
  void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char *e = dlerror();
    error = e ? e : path;
    return nullptr;
  }
  return reinterpret_cast<kor_qt_entry>(dlsym(module, KOR_QT_ENTRY));
}
#endif

front_end_kind install_front_end(int argc, char **argv, batch_probe batch) {
  load_workstation_settings();
  front_end_kind kind = choose_front_end(argc, argv, batch);
#ifdef KOR_WITH_QT
  if (kind == front_end_kind::qt) {
    std::string error;
    kor_qt_entry start = load_qt(error);
    // These are static because they must outlive this call. Qt sees just the program name, not the
    // program's own arguments.
    static int qt_argc = 1;  // Qt keeps its own view of the arguments
    static char *qt_argv[] = {argc > 0 ? argv[0] : const_cast<char *>("korvel"), nullptr};
    // Success returns here, so the headless services are not installed over the Qt ones.
    if (start && start(&qt_argc, qt_argv, gui_menu_tree() ? 1 : 0)) return kind;
    const char *program = argc > 0 ? argv[0] : "korvel";
    const char *slash = std::strrchr(program, '/');
    // A non-null start at this point has run and returned false, which is reported as a display
    // failure; a null one means the module or its entry was not obtained.
    if (start)
      std::fprintf(stderr, "%s: cannot open the display %s; running without it\n",
                   slash ? slash + 1 : program, display_name());
    else
      std::fprintf(stderr, "%s: cannot load the Qt front end (%s); running without it\n",
                   slash ? slash + 1 : program, error.c_str());
    std::fflush(stderr);
    // The caller must learn which front end really runs, not which was first chosen.
    kind = front_end_kind::headless;
  }
#endif
  headless::install();
  return kind;
}

}  // namespace kor::frontend
