// korpaint, the screen painter: its files (the source, the private work
// copy ".pnt" beside it, the temporary files P1 to P5), the text of the
// screen being painted (the line store), the screen list, and the steps
// of a run: start-up, cutting one screen's text out of the work file and
// putting it back, the external editor, printing, the hand-back of the
// work file to the source and the exit path.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "runtime/base/verb_codes.h"
#include "tools/paintkit/field_def.h"
#include "tools/paintkit/scanner.h"

namespace kor::korpaint {

// What a file looked like: enough to see any rewrite, also one within
// the same second.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool operator==(const FileStamp& o) const;
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};
FileStamp stamp_of(const std::string& path);

// Kinds of screen entry.
enum class EntryKind { screen, menu, procedure, api };

// An object a screen names in its PRIMARY clause or SELECT's FROM list,
// with 1 when the first open dictionary holds it (0 elsewhere or nowhere).
struct UsedObject {
  std::string name;
  int dict_flag = 0;
};

// One screen, menu or procedure of the file, in file order.
struct ScreenEntry {
  std::string name;
  int line = 0;          // the header line (from 1)
  EntryKind kind = EntryKind::screen;
  int row_offset = 0, column_offset = 0;  // display offsets (WINDOW ... RELATIVE TO)
  bool review = false;   // a REVIEW clause: a repeated detail region
  std::vector<paint::FieldDef> local_fields{};
  std::vector<UsedObject> used_objects{};
  std::vector<std::string> select_fields{};
  int top_row = 0, bottom_row = 0;        // the WINDOW clause's corners
  int left_column = 0, right_column = 0;
  int button_width = 0;  // 1 to 80; -1 invalid; 0 none
  int review_occurs = 0, review_step = 0;
  int first_detail_row = 0;
  // 1 screen, 2 menu, 4 procedure or api, with 8 for a REVIEW clause.
  int kind_flags() const {
    int k = kind == EntryKind::screen ? 1 : kind == EntryKind::menu ? 2 : 4;
    return k | (review ? 8 : 0);
  }
};

// The temporary files.
enum class Temp { p1 = 0, p2, p3, p4, p5 };
inline constexpr int kTempCount = 5;

struct PaintFiles {
  std::string program_name;   // argv[0], for the usage lines
  std::string source_path;    // the file argument with ".spl" when it lacks it
  std::string source_dir;     // the directory holding it (the working directory when none)
  std::string base_name;      // file name without its extension
  std::string dir_name;       // last component of the source directory
  std::string work_path;      // the source path with ".pnt"
  std::string source_stem;    // the work path without its extension
  std::string editor;         // EDIT, else <install>/bin/korwp
  bool editor_from_env = false;
  std::string global_dict, local_dict;
  bool skip_includes = false;
  int scan_fd = -1;           // the scanner's descriptor on the work file
  int lock_fd = -1;           // holds the work file's lock for the run
  bool work_owned = false;    // this run made (or took over) the work file
  FileStamp baseline;         // the work file right after it was made
  bool work_written = false;  // the painter rewrote the work file since
  std::string kept_file;      // holds the new text after a failed hand-back
  std::string temp_names[kTempCount];
  bool temp_made[kTempCount] = {};
  int temp_fd[kTempCount] = {-1, -1, -1, -1, -1};
};
PaintFiles& files();

// The lines of the screen being painted, each with its newline when the
// file had one.  Edits may make a line longer; loading refuses lines over
// kLineMax characters.
inline constexpr std::size_t kLineMax = 298;
struct LineStore {
  std::vector<std::string> lines;
};
LineStore& line_store();
// Drops the line store's lines from index n on.
void free_lines_from(std::size_t n);
// Turns the letters a to z of the text into capitals, in place.
void upper_case_text(std::string& text);

// The run's screen list and the screen being painted.
struct PaintSession {
  std::vector<ScreenEntry> screens;
  int current = -1;
  bool display_only = false;   // the screen list asked only to show the screen
  bool screen_changed = false; // the painted screen's text was changed
  bool lines_moved = false;    // the header lines of later screens moved
  uint32_t sort_keyword = VERB_DISPLAY;  // the statements modes 2 and 3 order
  bool place_saved = false;    // reading the work file goes on at the next screen
  paint::FileReadPlace place;
};
PaintSession& session();

// The members that later parts of the painter supply.  Unset: the file
// pass only collects the defined names, a screen loads with no objects,
// the paint editor changes nothing, and the screen list returns at once.
struct PainterHooks {
  std::function<void()> parse_work_file;
  std::function<int(bool display_only)> load_screen_objects;  // 0 refuses the screen
  std::function<int()> edit_painting;                          // 0 .. 3
  std::function<void()> locate_screen;
  std::function<void()> free_file_tables;
};
PainterHooks& painter_hooks();

// The whole run.
int korpaint_main(int argc, char **argv);
// The run with the compiler core's end (the error limit, a fatal
// diagnostic) turned into the painter's exit with -1.
int run_guarded(int argc, char **argv);
// Joins the work-file parser and the screen loader to the run.
void install_screen_loader();

// Start-up pieces (in the order main runs them).
void set_painter_messages();
void install_exit_paths();
int read_arguments(int argc, char **argv);
// KORDICT / KORUSRDICT (one must be set) and the editor (EDIT, else korwp).
void check_environment();
void derive_names(const std::string& file_argument);
void make_work_file();
void reparse_work_file();
// reparse_work_file with "Parsing program ......" shown meanwhile.
void reparse_in_window();
void make_temp_names();
[[noreturn]] void end_of_run();

// The exit path: removes the run's files (the one that holds the new
// text after a failed hand-back stays) and ends the process.
[[noreturn]] void prog_exit(int code);
[[noreturn]] void usage();

// Messages: shown on the message line and flushed at once.
void show(const std::string& text);
std::string msg(int number);

// The work file and the hand-back.
void open_source_scan();
void rewind_scan();
bool work_file_changed();
void save_source();
// Hears each step of a hand-back: "copy" after every block (with the
// bytes written so far), "synced", "renamed".  For watching a hand-back
// from outside (tests kill it at each step).
using handback_watch = std::function<void(const char *step, off_t bytes)>;
void set_handback_watch(handback_watch watch);
void remove_work_file();
// Removes a file; a failure shows "Can't remove" with the error (quiet:
// nothing is shown).  True when the file is gone.
bool remove_file(const std::string& path, bool quiet = false);
// Takes the work file's lock again when an editor replaced the file.
void relock_work_file();

// Temporary files: created exclusively, owner-only, after removing this
// run's own earlier file of the name.  The descriptor, or -1.
int create_temp(Temp t);
void close_temp(Temp t);
void remove_temp(Temp t);
const std::string& temp_path(Temp t);

// One screen's text.
int paint_screen();
int load_screen_text();
int extract_screen_text();
void write_back_screen(int mode);
void copy_rest_of_work_file();
void replace_work_file();
// Writes to P2, every write checked; false after a failed one.
bool write_p2(const std::string& bytes);
// Marks P2 as not holding the whole new text: the write-back is dropped.
void mark_p2_failed();

// Modes 2 and 3 of the write-back: one section's statements ordered.
enum class SortMode { by_row = 2, by_column = 3 };
void write_sorted_screen(SortMode mode, uint32_t keyword);
// A sortable statement's position and its text span.
struct PlacedStatement {
  int row = 0, column = 0;
  int first_line = 0, first_column = 0;  // where its text starts
  int end_line = 0, end_column = 0;      // where the next one starts
};
bool position_after(const PlacedStatement& a, const PlacedStatement& b, SortMode mode);
void sort_positions(std::vector<PlacedStatement>& s, SortMode mode);
std::string text_span(int from_line, int from_column, int to_line, int to_column);

// The editor and printing.
int edit_in_editor(int whole_file);
// Runs the external editor on a file and waits; false when it could not
// start (after "Can't execute").
bool run_editor(const std::string& file);
// A file's bytes ("" when it cannot be read).
std::string file_bytes(const std::string& path);
int print_work_file();

}  // namespace kor::korpaint
