// The interactive report manager: the selection screen where the user
// names a report or a pattern and the print values, the single-report
// screen and its command row, the report list with tagging, the screen
// shown when nothing matches, the detail window and the Xtra menu.
#pragma once
#include <functional>
#include <string>

#include "runtime/screen/dialogs.h"
#include "runtime/screen/model.h"

namespace kor::report_manager {

// The print values and flags the screens share.
struct selection_state {
  bool running = false;
  bool keep = false;           // the selection form is entered again with its values
  bool scan_at_once = false;   // the name pattern came from the command line
  bool list_mode = false;      // the report list screen runs
  bool detail_mode = false;    // the detail window runs
  // The form's buffers.
  char name[11] = {};
  char form[31] = {};
  char printer[17] = {};
  char from_page[11] = {}, to_page[11] = {}, copies[11] = {}, page_length[11] = {};
  int page_length_enable = 0;
};
selection_state& selection();

// The interactive report manager: 0 at its end, -1 when already running.
int report_list_loop(int argc, char **argv);
// Opens the current entry's report and fills the print values: 1, or 0.
int select_current_entry(bool show_errors);
int single_report_screen(int rows, int columns, model_window *w);
// 1 when All toggled the filter of unprinted reports, else 0.
int empty_list_screen(int rows, int columns, model_window *w);
void report_list_screen();
void show_detail();
void extra_menu(model_window *w);
void draw_dir_title(model_window *w);
void draw_report_details(model_window *w);

// Draws the selection prompts (the name row only when with_name).
void draw_selection_prompts(model_window *w, bool with_name);
// Inside the report manager the Print Reports key only beeps.
void take_list_hot_keys();
// "This option is currently not available".
void not_available_yet();
// "All": every report listed, or only the unprinted ones.
void toggle_list_filter();
// A button of a command row (label text, or a message when null).
menu_item command_button(const char *label, uint32_t label_message, uint32_t help, int16_t key);
// A field of width characters (value holds width + 1 bytes).
dialog_field entry_field(int row, int column, char *value, int width, int help,
                         std::function<int(char *)> check);
// The Accept and Correct buttons of a dialog, on a row.
void accept_correct_buttons(menu_item *buttons, int row);
// Lays a button row out on one row from column 1.
void place_row(menu_item *items, int count, int row);
// Is the Print button first?
bool print_first();

}  // namespace kor::report_manager
