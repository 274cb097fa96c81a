// Customisation actions: the triggers of a screen customisation that run
// another 4GL program, a command or a document's opener at points in a
// screen's life, the screen customiser started by F7, and the data grid's
// export of its rows as XML to the export module or a report program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/base/os/process.h"
#include "runtime/base/services/screen_statements.h"
#include "runtime/screen/custom/custom.h"

namespace kor {

// --- Triggers (triggers.cpp) --------------------------------------------------

// Runs the trigger of list for point (one of the tp_ bits) and the field,
// option, mode or screen named by name, orig_text and tag.  0 when there
// is no trigger, when it succeeded or when its status is ignored; -1 when
// it failed.  With value_size > 0 a 4GL program's answer may come back in
// value (value_size bytes, padded with blanks) and in the field's accept
// node as its default (before_accept) or one-shot value.
int run_custom_action(custom_list *list, uint32_t point, const char *name,
                      const char *orig_text, unsigned tag, char *value = nullptr,
                      int value_size = 0);
// The trigger node for a field entry: by its customisation name and TAG.
custom_node *trigger_for_field(custom_list *list, const accept_desc& d, uint32_t point);
// run_custom_action for a field entry (0 when the field has no name).
int run_field_trigger(custom_list *list, const accept_desc& d, uint32_t point, char *value,
                      int value_size);
// The field actions field entry runs, on the current screen's
// customisation: whether the field has an on_help action; that action run
// (false when there is none; *left set when it left a value to show on
// the field's next entry); the after_accept action (-1 when it failed).
bool field_has_help_action(const accept_desc& d);
bool run_field_help(const accept_desc& d, bool *left);
int run_after_accept(const accept_desc& d);
// The text an added display item bound to a display trigger shows: the
// 4GL program's answer, at most width characters ("" when none).
std::string run_display_trigger(unsigned tag, int width);
// run_custom_action for the OPTION operation at option_op: by its label's
// field name or literal text.
int run_option_trigger(custom_list *list, uint32_t option_op, uint32_t point);

// --- Argument vectors (action_argv.cpp) --------------------------------------------

// An action's argument vector holds at most this many entries (the closing
// null of the table it stands for included) and this many bytes of text,
// each entry with its terminating zero; a registered open command's words
// take at most kOpenCommandMax bytes more.
inline constexpr int kActionArgsMax = 100;
inline constexpr int kActionTextMax = 5000;
inline constexpr int kOpenCommandMax = 500;

// One word of a run text: its text without quotes; quoted when any part
// of it stood in quotes (then it is never a field reference).
struct run_word {
  std::string text;
  bool quoted = false;
};
// Cuts a text into words at blanks and tabs; a part in double or single
// quotes keeps its blanks (an unclosed quote runs to the end).
std::vector<run_word> split_run_words(const std::string& text);

// A field named in a run text: "name", "object.name", "name[n]" or
// "object.name[n]".
struct field_ref {
  uint32_t field = 0;      // field_desc offset, 0 none
  uint32_t object = 0;     // object_desc offset, 0 the program's own field
  int subscript = 0;       // 1-based, 0 none
};
// Resolves a field reference in the current program: by the object's
// record fields, else the current screen's own fields, then the program's.
// False when the text names no such field.
bool resolve_field_ref(const std::string& text, field_ref *out);

// Builds the argument vector of a trigger's run text with its type bits:
// for a 4GL program korspl of the installation first (with -b in batch
// mode, and -p with a new return file when value_size > 0), the first word
// as it stands, every later unquoted word a field's value, then the
// value text and, for a 4GL program, the program's own parameters.
// 0, or -1 after the message (any return file made is deleted).
int build_action_argv(arg_vector& argv, const std::string& run, const char *value, int value_size,
                      uint32_t type, std::string *return_file);

// --- Documents' open commands (open_command.cpp) ---------------------------------

// The open command the key store registers for an extension (".bat"):
// "HKEY_CLASSES_ROOT/<ext>" names the type, "<type>/Shell/Open/Command"
// holds the command.  Cached for the process; null after the message when
// the extension is unknown.
const std::string *registered_open_command(const std::string& extension);
// Replaces argv by the words of the extension's open command, "%1" the
// document (argv's first entry) and "%*" the rest of argv.  0, or -1.
int expand_open_command(const std::string& extension, arg_vector& argv);
// Forgets the cache (tests).
void reset_open_commands();

// --- The screen customiser (customiser.cpp) ---------------------------------------

// F7: starts the screen customiser on the current program and screen.
// 0 when done (also when it could not be found, after the message).
int launch_screen_customiser();
// Installs the customiser as F7's action.
void install_screen_actions();

// --- The data-grid export (export.cpp) ---------------------------------------------

// Exports the current data grid's rows: key -38 Export Columns, -47 Data
// Grid Report, -48 Custom Process (args: a customisation action's
// arguments, or none).  0 after a completed export, -1 when refused or
// when the export could not be made.
int export_columns(int key, const std::vector<std::string> *args = nullptr);

// The export's column writer, called by the display code while the frame
// exports: a heading (letter: the field's type letter; name: the field's,
// none for a heading a customisation adds) or, with letter 0, a value of
// the current row.  column is the grid column's place on the window.
void write_export_column(int column, const char *text, char letter, bool right,
                         const char *name);
// Escapes a text for the export file: at most size - 1 characters, an
// entity that would not fit whole left out.  The length written.
int xml_escape(const char *text, char *buffer, int size);

}  // namespace kor
