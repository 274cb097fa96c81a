// The run of korpaint: options and environment, the work file, the parse
// of the file, the painting of its one screen or the screen list, and
// the end of the run with its "Save changes?".
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/dictionary/dictionary.h"
#include "runtime/screen/dialogs.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/run/painter.h"
#include "tools/paintkit/directives.h"
#include "tools/paintkit/kit_hooks.h"
#include "tools/paintkit/scanner.h"

namespace kor::korpaint {

namespace {

// Takes the painter from its command line to its exit. korpaint_main reads the arguments, checks
// the environment, derives the file names, then makes and parses the work file; the steps pass
// their results on through files() and session(), so their order matters. A file with exactly one
// screen is painted and handed back at once, any other goes through the screen list and
// end_of_run. A failed check ends in prog_exit or usage, which do not return, so later steps need
// not test for it.
std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

// The painter's parse errors, until the loader reports them its own way:
// the work file, the line reached and the text, on the message line.
void report_parse_error(int number, const std::string& text, const std::string& arg) {
  std::string what = text.empty() ? "error " + paint::int_to_text(number) : text;
  const paint::ScanState& scan = paint::scan_state();
  const PaintSession& ps = session();
  int line = scan.file_lines;
  if (scan.source == paint::ScanSource::store && ps.current >= 0 &&
      static_cast<std::size_t>(ps.current) < ps.screens.size())
    line = ps.screens[static_cast<std::size_t>(ps.current)].line + scan.store_index;
  show("'" + files().work_path + "' line " + paint::int_to_text(line) + ": ERROR " + what +
       (arg.empty() ? "" : " " + arg));
}

// The line store as the scanner reads it.
void connect_scanner() {
  paint::ScanSettings& s = paint::scan_settings();
  s.store.count = [] { return static_cast<int>(line_store().lines.size()); };
  // Looks the store up at each call, so newly loaded lines are seen without connecting again. The
  // index is not checked here; the reference holds only until the store's lines change.
  s.store.line = [](int i) -> const std::string& {
    return line_store().lines[static_cast<std::size_t>(i)];
  };
  s.source_stem = files().source_stem;
  s.skip_includes = files().skip_includes;
  s.include_error_message = M_CANT_OPEN_INCLUDE;
  // This runs before each parse, so a reporter already set must not be replaced.
  if (!paint::kit_hooks().error) paint::kit_hooks().error = report_parse_error;
}

// Without the work-file parser, a file pass still collects the names of
// define lines and follows the include lines.
void scan_whole_file() {
  open_source_scan();
  while (paint::scan_paint_token() != paint::TOK_END) paint::clear_token_flags();
}

// Trailing slashes are ignored: "/srv/forms/" gives "forms". A path of slashes alone, or an empty
// one, gives "".
std::string last_component(const std::string& dir) {
  std::size_t end = dir.find_last_not_of('/');
  if (end == std::string::npos) return "";
  std::size_t slash = dir.rfind('/', end);
  return dir.substr(slash == std::string::npos ? 0 : slash + 1,
                    end - (slash == std::string::npos ? 0 : slash + 1) + 1);
}

void check_source() {
  const PaintFiles& f = files();
  if (access(f.source_path.c_str(), F_OK) != 0) {
    show(msg(M_NO_FILE));
    prog_exit(-1);
  }
  // Write permission is asked for although edits go to the work file: the hand-back renames a new
  // file over the source, and a rename does not itself stop at a read-only file.
  if (access(f.source_path.c_str(), R_OK | W_OK) != 0) {
    show(msg(M_NO_PERMISSION));
    prog_exit(-1);
  }
}

}  // namespace

void check_environment() {
  PaintFiles& f = files();
  f.global_dict = env("KORDICT");
  f.local_dict = env("KORUSRDICT");
  // Either dictionary alone is enough. env() returns "" for an unset variable, so unset and empty
  // count the same.
  if (f.global_dict.empty() && f.local_dict.empty()) {
    show(msg(M_NO_KORDICT));
    prog_exit(-1);
  }
  std::string edit = env("EDIT");
  f.editor_from_env = !edit.empty();
  f.editor = f.editor_from_env ? edit : with_slash(install_dirs().root) + "bin/korwp";
}

// Returns the index in argv of the file argument: 1 without an option, 2 behind one.
int read_arguments(int argc, char **argv) {
  PaintFiles& f = files();
  f.program_name = argc > 0 ? argv[0] : "korpaint";
  if (argc == 2) {
    int answer = yes_no_box(msg(M_YES_NO_TITLE).c_str(), 0, msg(M_SKIP_QUESTION).c_str());
    // Only the answer 1 keeps the includes; a negative answer skips them just as 0 does.
    f.skip_includes = answer != 1;
    return 1;
  }
  if (argc == 3) {
    // Only the second character is looked at, so "-S" and "-Sx" mean the same; an argument of one
    // character yields 0 and ends in usage().
    char option = std::strlen(argv[1]) > 1 ? argv[1][1] : 0;
    if (option == 'S') f.skip_includes = true;
    else if (option == 'I') f.skip_includes = false;
    else usage();
    return 2;
  }
  usage();
}

// "forms/order" gives the source "forms/order.spl", directory "forms", base name "order", work
// file "forms/order.pnt" and stem "forms/order".
void derive_names(const std::string& file_argument) {
  PaintFiles& f = files();
  std::string path = file_argument;
  // The comparison is case-sensitive. From here on the path ends in ".spl", which the subtractions
  // of 4 below rely on.
  if (path.size() < 4 || path.compare(path.size() - 4, 4, ".spl") != 0) path += ".spl";
  f.source_path = path;
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    char cwd[4096];
    f.source_dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
  } else {
    f.source_dir = slash == 0 ? "/" : path.substr(0, slash);
  }
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  f.base_name = file.substr(0, file.size() - 4);
  f.dir_name = last_component(f.source_dir);
  f.work_path = path.substr(0, path.size() - 4) + ".pnt";
  f.source_stem = path.substr(0, path.size() - 4);
}

void reparse_work_file() {
  if (painter_hooks().free_file_tables) painter_hooks().free_file_tables();
  paint::clear_directive_lists();
  connect_scanner();
  if (painter_hooks().parse_work_file) {
    painter_hooks().parse_work_file();
  } else {
    session().screens.clear();
    scan_whole_file();
  }
  // Opens the work file afresh, so the next reader starts at its beginning wherever the parse
  // stopped.
  open_source_scan();
}

void reparse_in_window() {
  ScreenServices& s = screen();
  screen_window *w = s.new_window(nullptr, 0, 4, 30, -1, -1);
  // The window is only a notice; the parse runs even when it could not be made.
  if (w) {
    s.show_window(w, "");
    s.print_at(w, 0, 1, 1, msg(M_PARSING).c_str());
  }
  reparse_work_file();
  if (w) s.free_window(w);
}

void end_of_run() {
  PainterHooks& h = painter_hooks();
  for (;;) {
    // Tested again on every round, because a return to the screen list may have changed the file.
    if (!work_file_changed()) {
      remove_work_file();
      prog_exit(0);
    }
    int answer = yes_no_box(msg(M_YES_NO_TITLE).c_str(), 0, msg(M_SAVE_CHANGES).c_str());
    if (answer < 0) {
      if (h.locate_screen) h.locate_screen();
      continue;
    }
    // save_source removes the work file itself and does not return after a failure, so the exit
    // with 0 below follows only a completed save.
    if (answer == 0)
      save_source();
    else
      remove_work_file();
    prog_exit(0);
  }
}

int korpaint_main(int argc, char **argv) {
  set_painter_messages();
  install_exit_paths();
  ScreenServices& s = screen();
  s.init_root_window();
  screen_window *painter = s.new_window(nullptr, 0, s.state().screen_rows,
                                        s.state().screen_columns, 0, 0);
  if (painter) {
    s.show_window(painter, msg(M_PAINTER_TITLE).c_str());
    s.clear_window(painter);
  }
  paint_state().window = painter;
  install_screen_loader();
  int file_arg = read_arguments(argc, argv);
  load_user_profile(s.batch_mode());
  check_environment();
  derive_names(argv[file_arg]);
  // Needs the path with its extension from derive_names, and must come before make_work_file
  // creates anything beside the source.
  check_source();
  make_work_file();
  open_dictionary(nullptr, true);
  reparse_in_window();
  make_temp_names();
  PaintSession& ps = session();
  // A file with no screens also takes the path through the screen list.
  if (ps.screens.size() == 1) {
    ps.current = 0;
    paint_screen();
    // One screen is handed back without a question; an unchanged one is
    // not written at all.
    if (work_file_changed())
      save_source();
    else
      remove_work_file();
    prog_exit(0);
  }
  if (painter_hooks().locate_screen) painter_hooks().locate_screen();
  end_of_run();
}

}  // namespace kor::korpaint
