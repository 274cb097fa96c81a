// The start of korr_pnt: the screen, its one argument, the environment,
// the source's access and kind, the dictionaries, the first parse and the
// work paths, then the main screen (or, for a file of one section, a
// painting session at once).
#include <unistd.h>

#include <cstdlib>
#include <new>

#include "compiler/driver/recovery.h"
#include "runtime/base/install/install.h"
#include "runtime/base/install/tempfile.h"
#include "runtime/base/install/user.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/dictionary/dictionary.h"
#include "runtime/screen/hotkeys/hot_keys.h"
#include "tools/report_painter/section_editor/section_editor.h"
#include "tools/report_painter/run/alloc_list.h"
#include "tools/report_painter/main_screen/main_screen.h"
#include "tools/report_painter/run/messages.h"
#include "tools/report_painter/run/painter.h"
#include "tools/report_painter/source/report_model.h"
#include "tools/report_painter/source/source_parser.h"
#include "tools/report_painter/source/statement_parser.h"

namespace kor::rpaint {

namespace {

// Takes the painter from its command line to the main screen and out again. painter_main runs the
// steps in a fixed order, and they pass results on through the shared PainterState. The exit
// routine is installed before the screen is opened, so a failing check can show its message and
// leave through painter_exit. The source kind must be known before the parse, and base_dir before
// the editor path is built from it.
std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

bool ends_with(const std::string& text, const char *end) {
  std::string e = end;
  return text.size() >= e.size() && text.compare(text.size() - e.size(), e.size(), e) == 0;
}

}  // namespace

PainterState& painter() {
  static PainterState p;
  return p;
}

void start_painter() {
  set_painter_messages();
  install_painter_exit();
  ScreenServices& s = screen();
  s.init_root_window();
  // Set after the root window exists, because painter_exit clears the default window on the
  // strength of this flag.
  painter().screen_set_up = true;
  s.clear_default_window();
}

void check_arguments(int argc, char **argv) {
  PainterState& p = painter();
  p.program_path = argc > 0 ? argv[0] : "korr_pnt";
  // usage does not return, so argv[1] is certain to exist below.
  if (argc != 2) usage();
  p.source_path = argv[1];
}

void check_environment() {
  load_user_profile(screen().batch_mode());
  // An unset variable and an empty one count alike; one non-empty value of the two is enough.
  if (env("KORDICT").empty() && env("KORUSRDICT").empty()) {
    show(msg(M_NO_KORDICT));
    painter_exit(-1);
  }
}

void check_source_access() {
  PainterState& p = painter();
  p.base_dir = with_slash(install_dirs().root);
  if (access(p.source_path.c_str(), R_OK | W_OK) != 0) {
    show(msg(M_NO_PERMISSION));
    painter_exit(-1);
  }
}

void choose_source_kind() {
  PainterState& p = painter();
  if (ends_with(p.source_path, ".enq"))
    p.kind = SourceKind::enquiry;
  else if (ends_with(p.source_path, ".spl"))
    p.kind = SourceKind::program;
  else
    usage();
  // Both accepted extensions are four characters long: "sales.enq" (9) keeps its first 5, "sales".
  p.source_base = p.source_path.substr(0, p.source_path.size() - 4);
  connect_parser(p.kind);
}

void set_up_paths() {
  PainterState& p = painter();
  p.work_temp_dir = with_slash(temp_dir());
  std::string edit = env("EDIT");
  p.editor_from_env = !edit.empty();
  p.editor_command = p.editor_from_env ? edit : p.base_dir + "bin/korwp";
}

void run_painter() {
  PainterState& p = painter();
  p.whole_report = false;
  // A source of one section skips the main screen; when its session returns, painter_main ends the
  // run with 0, whatever paint_section gave back.
  if (report_model().sections.size() == 1) {
    p.section_index = 0;
    p.section_count = 1;
    paint_section(3);
    return;
  }
  report_main_screen();
}

void painter_main(int argc, char **argv) {
  try {
    start_painter();
    check_arguments(argc, argv);
    check_environment();
    check_source_access();
    choose_source_kind();
    install_interrupt();
    open_dictionary(nullptr, true);
    reparse_source();
    set_up_paths();
    hot_key_hooks().help = show_help;
    run_painter();
    painter_exit(0);
  } catch (const CompilerExit& e) {
    // The compiler's reporter past its error limit: its last line
    // ("Error limit exceeded - aborting") stays in sight as the run ends.
    show(last_reported_line());
    painter_exit(e.code);
  } catch (const std::bad_alloc&) {
    // Ends through end_program, whose hook start_painter has pointed at painter_exit.
    out_of_memory();
  }
}

}  // namespace kor::rpaint
