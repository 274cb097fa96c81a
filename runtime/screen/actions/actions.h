// Customisation actions: the triggers of a screen customisation that run
// another 4GL program, a command or a document's opener at points in a
// screen's life, the screen customiser started by F7, and the data grid's
// export of its rows as XML to the export module or a report program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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
// run_custom_action for the OPTION operation at option_op: by its label's
// field name or literal text.
int run_option_trigger(custom_list *list, uint32_t option_op, uint32_t point);

// --- The screen customiser (customiser.cpp) ---------------------------------------

// F7: starts the screen customiser on the current program and screen.
// 0 when done (also when it could not be found, after the message).
int launch_screen_customiser();

// --- The data-grid export (export.cpp) ---------------------------------------------

// Exports the current data grid's rows: key -38 Export Columns, -47 Data
// Grid Report, -48 Custom Process (args: a customisation action's
// arguments, or none).  0 after a completed export, -1 when refused or
// when the export could not be made.
int export_columns(int key, const std::vector<std::string> *args = nullptr);

}  // namespace kor
