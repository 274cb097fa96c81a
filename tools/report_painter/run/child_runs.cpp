// The painter's children: the editor, and the check and test runs of the
// main screen (korsql for an enquiry, korcmp and korspl for a program),
// each started by absolute path with an argument vector, the screen
// handed over, and an environment without the painter's key script.
#include <cstring>

#include "runtime/base/os/process.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/services/screen.h"
#include "tools/report_painter/main_screen/main_screen.h"
#include "tools/report_painter/run/painter.h"
#include "tools/report_painter/source/source_rewrite.h"

extern char **environ;

namespace kor::rpaint {

std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  for (char **e = environ; e && *e; ++e)
    if (std::strncmp(*e, "KORVEL_KEYS=", 12) != 0) env.push_back(*e);
  return env;
}

int run_child(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  bool accepted = intr_accepted();
  ignore_intr();
  ScreenServices& s = screen();
  bool screen_up = s.state().screen_up;
  if (screen_up) s.suspend_screen();
  std::vector<std::string> env = child_environment();
  int status = run_and_wait(argv[0], argv, &env);
  if (screen_up) s.resume_screen(1);
  if (accepted) release_signals();
  if (status == -1) {
    s.display_message_fmt("Can't execute '%s'", argv[0].c_str());
    s.flush_message_line();
  }
  return status;
}

namespace {

void run_tool(const char *enquiry_tool, const char *enquiry_option, const char *program_tool,
              const char *program_option) {
  PainterState& p = painter();
  bool enquiry = p.kind == SourceKind::enquiry;
  std::vector<std::string> argv = {p.base_dir + "bin/" + (enquiry ? enquiry_tool : program_tool)};
  const char *option = enquiry ? enquiry_option : program_option;
  if (*option) argv.push_back(option);
  argv.push_back(p.source_path);
  run_child(argv);
  p.main_screen_redraw = true;
}

}  // namespace

void check_report_syntax() { run_tool("korsql", "-c", "korcmp", "-s"); }
void test_report() { run_tool("korsql", "-dn", "korspl", ""); }

}  // namespace kor::rpaint
