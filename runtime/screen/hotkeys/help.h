// The help keys and the program-information window: the help state that
// field entry and the mode loop keep up, the three stages of help (the
// help line, the field's documentation in the data dictionary, the
// manual), the window that tells who runs what, and the parameter list
// that the window and the fatal reports show.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/screen/model.h"

namespace kor {

// The field whose help is asked for, as field entry decodes it.
struct help_field {
  std::string name;
  int dict_index = -1;  // 0, 1, 2: the dictionary it came from; < 0 none
  int dict_id = 0;      // its id there
  std::string manual;   // a manual file the program gave the field ("" none)
  int topic = 0;
};

// What the help works on.  The program's parts are read from the current
// program when help starts (help_program_of_current); tests set them.
struct help_program {
  bool present = false;                // a program runs
  std::string dict_paths[3];           // the compile-time dictionary paths
  std::string manual;                  // the program's own manual ("" none)
  int topic = 0;
};

struct help_state_t {
  std::string pending;        // the help line of the focused object
  std::string last;           // the last one shown
  bool shown = false;
  bool new_context = false;   // set each time a wait starts
  bool has_field = false;
  help_field field;           // the current field
  bool has_saved = false;
  help_field saved;
  const void *frame = nullptr;  // the screen frame the help belongs to
  bool field_own_help = false;  // the field being entered gives help itself
  bool window_open = false;     // the field help's window waits
};
help_state_t& help_state();
// Forget everything (start of a run, tests).
void reset_help_state();

// The current program's help parts; a test may replace the source.
using help_program_source = help_program (*)();
help_program_source set_help_program_source(help_program_source source);
help_program current_help_program();

// The entry points of the help keys: -5, -30 and -15.
int help_on_help_key();
int help_on_ctrl_f1();
int help_on_f1();
int run_help_key(int key);
int show_field_help();
int open_program_manual();
void restore_help_context();
// The dictionary path to use for a compile-time one: KORDICT, then
// KORUSRDICT, when its last component is the same; else that component.
std::string dict_env_name(const char *path);

// The program-information window.
struct program_info {
  bool program = false;               // a program runs
  bool screen = false;                // a screen is active
  std::string user, cwd, program_path, screen_name, primary, file, field, version;
  std::vector<std::string> params;    // the run's parameters, from the first
  bool customised = false, custom_filter = false, user_sort = false;
  std::string custom_file;            // the customisation file applied
  int security_level = 0;
  long long now = 0;                  // local time, seconds
};
// Gathers what the window shows from the run.
program_info current_program_info();
void show_program_info();
void show_program_info_of(const program_info& info);
// The version text from the first VERSION-NUMBER text (null: none), the
// dictionaries' version texts and the header's flags word.
std::string program_version_text(const char *version, const char *dict_versions[3],
                                 uint16_t header_flags);
// The parameters as " 1) a  2) b", within size characters.
std::string format_param_list(const std::vector<std::string>& params, int size);
void print_param_list(model_window *w, const std::vector<std::string>& params);

// The product banner shown on the window's first row.
inline constexpr const char kProductBanner[] = "@(#)KORVEL-4GL Business Application Platform";

}  // namespace kor
