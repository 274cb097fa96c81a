// The painter's work-file parser and screen loader joined to its run:
// the file pass at every (re)parse, the screen pass before a screen is
// painted (errors shown, or not for a display-only load), and the paint
// editor with its help key.
#include "compiler/driver/recovery.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/source/objects.h"
#include "tools/korpaint/commands/paint_editor.h"
#include "tools/korpaint/commands/pick_list.h"

namespace kor::korpaint {

void install_screen_loader() {
  install_paint_errors();
  PainterHooks& h = painter_hooks();
  h.parse_work_file = [] { parse_work_file(); };
  h.free_file_tables = free_file_tables;
  h.load_screen_objects = [](bool display_only) {
    pass().mode = display_only ? LoadMode::quiet : LoadMode::paint;
    paint_state().display_mode = display_only;
    // A screen chosen for painting starts with an empty display map.
    if (!display_only) display_codes() = DisplayCodeMap{};
    int painted = load_screen_objects();
    pass().mode = LoadMode::paint;
    return painted;
  };
  h.locate_screen = [] { locate_screen(); };
  install_paint_editor();
  install_confirm_parser();
}

int run_guarded(int argc, char **argv) {
  try {
    return korpaint_main(argc, argv);
  } catch (const CompilerExit&) {
    // The error limit of a pass, or a fatal diagnostic: the run ends and
    // nothing is saved.
    prog_exit(-1);
  }
}

}  // namespace kor::korpaint
