// Compile on demand: when a table is missing, unreadable, of a wrong
// version or older than its source, the user is asked whether to compile
// it, and korcmp is run with -s and the source on Yes.
#include <unistd.h>

#include <cstring>
#include <string>

extern char **environ;

#include "runtime/base/messages/fatal.h"
#include "runtime/base/install/install.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/os/process.h"
#include "runtime/base/services/screen.h"
#include "runtime/interp/load/loader.h"
#include "runtime/interp/load/loader_internal.h"

namespace kor {

using namespace loader;

// The environment of the compiler: the caller's without its key script,
// which belongs to the caller alone.
static arg_vector compiler_environment() {
  arg_vector env;
  for (char **e = environ; e && *e; ++e)
    if (std::strncmp(*e, "KORVEL_KEYS=", 12) != 0) env.push_back(*e);
  return env;
}

static std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The headline of the question for each mode.
static int headline(int mode) {
  if (mode == 1) return 10063;
  if (mode == -1) return 10064;
  return 10065;
}

// Ask; true on Yes.  Where no answer can come (batch mode, or input
// refused while the run winds down) every wait would be refused with
// Escape, which a Yes/No box takes as no answer and asks again: the wait
// ends at once with No.
static bool ask_to_compile(const std::string& source, int mode) {
  ScreenServices& s = screen();
  if (s.state().batch_mode || s.state().forced_escape != 0) return false;
  screen_window *w = s.new_window(nullptr, 0, 23, 80, 0, 0);
  if (w) s.show_window(w, "");
  s.print_at(w, 0x80, 0, 0, get_msg(headline(mode)));
  s.print_at(w, 0x10, 4, 0, ("PROGRAM : " + source).c_str());
  int answer = s.confirm_box(source.c_str(), 0, get_msg(10066), false, false);
  if (w) s.free_window(w);
  return answer == 1;
}

int compile_on_demand(const std::string& path, int mode) {
  std::string source = with_extension(path, ".spl");
  std::string checked = path;
  if (mode == 0) {
    std::string found;
    if (find_in_path(found, source, 0) < 0) return 0;
    source = found;
    checked = directory_of(found);
  }
  if (access(checked.c_str(), R_OK | W_OK) != 0 || access(source.c_str(), R_OK) != 0) return 0;
  screen_refresh() = -1;
  if (!ask_to_compile(source, mode)) return 0;
  screen().suspend_screen();
  std::string korcmp = install_dirs().bin + "korcmp";
  arg_vector env = compiler_environment();
  int status = run_and_wait_no_input(korcmp, {korcmp, "-s", source}, &env);
  if (status == -1) {
    show("Can't execute KORVEL-4GL compiler");
    return 0;
  }
  if (status & 0xFF) {
    show("Compiler terminated with signal %d", status & 0xFF);
    end_program(-1);
  }
  return status == 0 ? 1 : 0;
}

}  // namespace kor
