// korr_pnt, the report painter: the program's state (the source and its
// kind, the installation and temporary directories, the editor), its
// work files, the start-up and its checks, and the one way out.
#pragma once
#include <cstdint>
#include <string>

namespace kor::rpaint {

enum class SourceKind { none, enquiry, program };

struct PainterState {
  std::string source_path;     // the file argument as given
  std::string source_base;     // without its extension
  std::string program_path;    // argv[0], for the usage text
  SourceKind kind = SourceKind::none;
  std::string base_dir;        // the installation directory, ending in '/'
  std::string work_temp_dir;   // the temporary directory, ending in '/'
  std::string editor_command;  // EDIT, else <install>/bin/korwp
  bool editor_from_env = false;
  bool screen_set_up = false;
  bool whole_report = false;
  int section_index = 0, section_count = 0, paint_repeat = 1;
  long session_mark = -1;
  bool main_screen_redraw = false;
};
PainterState& painter();

// The work files, each made (exclusively, owner-only) when first needed:
// the new source beside the source (the rewrite renames it over it), the
// editor's files in the temporary directory.
enum class WorkFile { new_source = 0, edit, editor_in, editor_out };
inline constexpr int kWorkFileCount = 4;
struct WorkFileState {
  std::string path;
  int fd = -1;
};
WorkFileState& work_file(WorkFile which);
// Creates the file under a new unique name (a file of the run still open
// under this role is removed first); its descriptor, or -1.
int open_work_file(WorkFile which);
// The file a rewrite replaces: the one a symbolic link names, else the
// source itself.  The new source is made in its directory.
std::string rewrite_target();
// Closes and removes every work file there is; a failure to remove is
// shown ("Can't remove '<path>' - error <n>") unless quiet.
void remove_work_files(bool quiet);

// The whole run; ends through painter_exit.
[[noreturn]] void painter_main(int argc, char **argv);
// Start-up pieces, in the order painter_main runs them.
void start_painter();
void check_arguments(int argc, char **argv);
void check_environment();
void check_source_access();
void choose_source_kind();
void set_up_paths();
// The main screen, or the one section of a file painted at once.
void run_painter();

// Ends the run with the code: the dictionaries closed, the work files
// removed, the allocation list freed, the screen put away (a message
// still waiting shown first).  Also the interrupt (2, acted on at the
// next wait), the close request (15) and the fatal roads of the runtime
// library and the data layer.
[[noreturn]] void painter_exit(int code);
// Installs painter_exit on every road out but the interrupt, and the
// interrupt's action (its handler only marks it).
void install_painter_exit();
void install_interrupt();

// Shows a text on the message line, at once.
void show(const std::string& text);
[[noreturn]] void usage();

// Runs a command of the user's through the shell ($SHELL when set and not
// empty, else /bin/sh): {shell, "-c", command}, or the shell alone for an
// empty command; interrupts held meanwhile.  The exit status, or -1.
int run_shell(const std::string& command);

}  // namespace kor::rpaint
