// The paint editor: the command loop over the paint grid, its status and
// help rows, the save question, and the ways a change reaches the
// screen's lines (a reload after a rewrite, the statement editor, the
// one-level undo copy).
#pragma once
#include <cstdint>
#include <string>

namespace kor {
struct screen_window;
}

namespace kor::korpaint {

// What the editor keeps between commands (the drawing switches live in
// PaintState).
struct EditorState {
  int row = 0, column = 0;     // the cursor's grid position
  int status_column = 79;      // 99 in wide mode
  uint16_t kind = 0;           // the kind under the cursor
  uint16_t shown_kind = 0xffff;   // what the status row last described
  int shown_index = -1;
  char mode = 'c';
  bool pending = false;        // a command waits for its second position
  bool swap = false, box_add = false, box_corner = false;
  int block_step = 0;          // command T: 0 none, 1 first corner, 2 block
  int corner1_row = 0, corner1_column = 0, corner2_row = 0, corner2_column = 0;
  int repeat = 1;
  bool changed = false;
  bool undo_present = false;
  int undo_next_header = 0;    // the next screen's header line at the copy
  bool verbose = false;
  std::string help_text;       // the help row's prepared text
  bool picker_open = false;
  // A transfer or swap under way: the first object's code, first column
  // and row; a box corner move: the box and which corner moves.
  bool transfer = false;
  uint16_t moving = 0;
  int moving_row = 0, moving_column = 0;
  int box_index = -1;
  bool first_corner = false;
};
EditorState& editor();

// The paint editor's entry: 0 nothing to save, 1 save, 2 save ordered by
// row, 3 by column.
int edit_painting();
// One key at a time until a key ends the editor: its negative code, or 1
// for ZZ.
int paint_command_loop();
void show_key_help();
void show_cursor_position();
// The object's line on the status row.
void show_expression_status(int index);
void show_field_status(int index);
// The help hook: pages <install>/bin/korpaint.hlp.
int show_help();
void paint_message(const std::string& text);
void cursor_up();
void cursor_down();
void cursor_left();
void cursor_right();
void cursor_next_line();
int cursor_to_click();
void next_object(int direction);
void next_translatable_object(int direction);
int read_repeat_count(int first_digit);
void block_transfer();
void show_source_lines();
void paint_options();
void toggle_wide_mode();
void toggle_verbose_rows();

// The screen's lines written out and read back, then its objects loaded
// again; flag 0 first hands the statement under the cursor (or the whole
// text on a blank position) to the external editor.  1 done, 0 failed.
int update_work_file(int flag);
int save_undo_copy();
int undo_last_change();
// The objects of the screen loaded again from the line store.
void reload_screen_objects();

// The answer checks and message box the dialogs share.
int check_yes_no(std::string& answer);
// "Enter X, Y or Z only" in the painter's words, from a format such as
// "%s Y %s N %s".
std::string only_these(const char *format);
// The field and expression commands: e, f and dd on them.
void add_expression(bool prefill);
int modify_expression();
void delete_expression();
int modify_field();
// f on a blank cell: the pickers, then the field placed.
void pick_and_add_field();
// The field the pickers chose, placed as an input field at the cursor.
void add_input_field();
const std::string& picked_field();
int16_t picked_subscript();
void delete_field();
void show_message(const std::string& text);
// The help keys of the boxes' answers; 0 keeps the cursor on the answer.
int show_attribute_help();
int show_section_help();
// "Actual picture is" and the picture a value of the type shows.
int show_picture_help(uint16_t type, char letter);

// The inputs on the status rows.  Change mode: an existing object is
// being changed (End and PgDn give -3, Down and Right -8).  Taking
// defaults: after End or PgDn the inputs that follow take their defaults.
struct InlineInput {
  bool change_mode = false;
  bool taking_defaults = false;
  bool no_redraw = false;   // the next input leaves its default undrawn
  std::string buffer;       // the last answer
};
InlineInput& inline_input_state();
// One answer at a place of the window (width 0: to column 78) with a
// default; its length, or the key that ended it.
int inline_input(screen_window *w, int row, int column, int width, const std::string& given);
// Attribute letters with the current ones as default, asked again until
// valid; the flags they give (0 for an empty answer).  The answer's
// length or the key that ended it.
int enter_attributes(screen_window *w, int row, int column, const std::string& letters,
                     uint16_t& flags);
// Writes a line on the help row (on the message line while the verbose
// rows are off).
void show_help_row(const std::string& text);

// Boxes: b twice adds one, t on a box and t again moves a corner, dd on
// a box deletes it.
void start_box();
void finish_box();
void pick_box(bool remove);
void move_box_corner();
// Transfer (t), swap (s), rows (O, o, R) and a display text's
// attributes (a).
void start_transfer();
void finish_transfer();
void start_swap();
void finish_swap();
void open_rows(int key);
void delete_rows();
void change_text_attributes();
// The first column of the object under the cursor.
int object_start_column();
// The top code of the grid under the cursor.
uint16_t code_under_cursor();
// The screen's objects loaded again from its lines after a change (done:
// the painting is marked changed); the grid and status row redrawn.
void settle_change(bool done);
// Any statement removal of the row deletion.
int remove_option_statement(int index);

// Display texts: i, I, c, r on a blank cell (modify 0) or on a text
// (modify 1), x on a text; -1 when nothing changed.  dd on a text or a
// menu option: the columns it covered (0 when its statement was missing).
int edit_display_text(int modify);
int delete_text_or_option();
// The cells from the cursor (or the first cell of the object under it)
// to the right that are blank or that object's.
int free_width_at(int row, int column);

// Menu options: m on a blank cell of a menu, m on an option.
void add_option();
int modify_option();
void show_option_status(int index);

// Translation mode (v): the texts, options and confirm prompt shown in
// the other language (on) or in the default language again (off); the
// cursor column, or -1 (mode off) when the language file cannot be
// opened.  y translates the text under the cursor, u a field's or menu
// option's help line; -1 when cancelled or nothing to translate.
int switch_translation_display();
// Turns translation mode off, the default texts back.
void leave_translation_mode();
// In translation mode, the translations shown again on objects that were
// loaded afresh.
void reapply_translations();
int translate_object_text();
int translate_field_help();
int translate_option_help();
// The help line a field's dictionary documentation gives ("" for none).
std::string dict_help_text(const std::string& field);

// The CONFIRM statement.
void reset_confirm();
void parse_confirm();
void parse_confirm_default();
void install_confirm_parser();
// What the confirm object shows: its prompt, a blank and its default.
std::string confirm_text();
// The screen's CONFIRM statement (1, its place) or, when it has none, the
// end of its detail section (0, the line); -1 when the store is full.
int find_confirm_statement(int& line, int& column);
// Command C: -1 when the box was cancelled.
int confirm_dialog();
void insert_confirm(int at);
int rewrite_confirm(int line, int column);
// The answer checks of rows and columns: 0, or -1 after the message.
int check_row(const std::string& answer);
int check_column(const std::string& answer);

// Joins the paint editor to the run.
void install_paint_editor();

}  // namespace kor::korpaint
