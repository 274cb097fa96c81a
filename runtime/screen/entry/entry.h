// Field entries on the screen outside their input: the decoded form of an
// ACCEPT, CHECK-BOX or RADIO-BUTTON operation (get_acc), labels, the small
// pieces of field entry that display needs (WHEN, input options, FILL,
// customised defaults), the display of accepted fields, and the walks
// that put a screen on its window (prompt pass, data pass, items a
// customisation adds, the review area).  Offsets are into the current
// program's operations table; places are absolute screen rows and
// columns with the frame's origin added, made window-relative before
// they reach the model.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/base/services/screen_statements.h"
#include "runtime/base/values/type_word.h"
#include "runtime/optab/layout.h"
#include "runtime/screen/custom/custom.h"
#include "runtime/screen/model.h"

namespace kor {

// --- Descriptors (descriptors.cpp) ------------------------------------------

// Decodes the field-entry operation at op into d.  with_text also takes
// the help line and a run-time picture.  Any opcode other than 25, 83 and
// 84 ends the run with "Internal error in get_acc".
void get_acc(uint32_t op, accept_desc *d, bool with_text);
void get_cb_acc(uint32_t op, accept_desc *d, bool with_text);
// A button that cannot be placed ends the run with "Internal error in get_rb_acc".
void get_rb_acc(uint32_t op, accept_desc *d, bool with_text);
// A field of the descriptor's (assembled) accept_record.
uint32_t desc_get(const accept_desc& d, optab::Field f);
// The node that stands for "no customisation".
custom_node *empty_custom_node();
// Whether an opcode is a field entry (ACCEPT, CHECK-BOX, RADIO-BUTTON).
bool is_field_entry(int code);
// The operation after a field entry and its ON ERROR statements.
uint32_t after_entry(uint32_t op);

// --- Labels (labels.cpp) ----------------------------------------------------

inline constexpr int kLabelMax = 511;
// The text of a label operand (a text item, a literal or an expression):
// in a static buffer, at most 511 characters; with width > 0 padded with
// blanks to that many columns (an '&' before a non-blank takes none).
const char *eval_label(uint32_t chain, int width);
// The columns a label takes.
int label_width(const char *text);

// --- Field entry's pieces (field_entry.cpp) ----------------------------------

// 1 when the operand is 0 or its expression is true (stack emptied).
bool condition_true(uint32_t operand);
// The same with the current program put back after the evaluation.
bool condition_true_saved(uint32_t operand);
// The display flags an input of the field takes.
uint32_t input_options(const accept_desc& d);
// Fills text (of length characters, room for size) to the field's length
// with its FILL character; the new length.
int fill_value(const accept_desc& d, char *text, int length, int size);
// The text of a customised default into buffer: its length, or -1 for an
// unknown field name (after the message).
int custom_default(const custom_node& node, char *buffer, int size, const accept_desc& d);
// The screen's current date value: the day a partly typed date is
// completed from (0 none).
int32_t& screen_reference_date();

// Enters one field: 1 stored, 0 nothing stored (kind 0), 2 time-out or a
// value refused under ON ERROR, -1 the screen ends, or the key that ended it.
int enter_field(const accept_desc& d, int mode, bool has_on_error, bool no_hint, bool clicked);
int enter_check_box(const accept_desc& d, int mode, bool clicked);
int enter_radio_group(const accept_desc& d, int mode, bool clicked);
// Parses, validates and stores a typed text: 1 stored, 0 refused with a
// message, -1 refused silently.
int store_entered_value(const accept_desc& d, char *text, int length, bool silent);
// The field's default text into buffer: its length.
int default_value(const accept_desc& d, char *buffer, int size);
// The status-line hint (a 100-byte buffer of its own).
const char *field_hint(const accept_desc& d);
// 1 when the value passes the field's lists; value is a double for a
// numeric field, else length characters.
int validate_value(const accept_desc& d, const char *value, int length, bool show);
// Set when a refused LOOK-UP leaves its object positioned for the
// field's help screen; field entry answers -5 then and leaves it set for
// the help screen to start there (each entry starts with it clear).
bool& lookup_help_request();
// Records a navigation key as pending (1), -1 for Escape and Cancel, else the key.
int navigation_key(int key);

// --- Accepted fields (accepted_display.cpp) ---------------------------------

// Value kinds of display_accept_field.
enum : int {
  AV_NONE = -1,     // nothing
  AV_CURRENT = 0,   // the field's current value
  AV_DEFAULT = 1,   // the default for entry
  AV_BEFORE = 2,    // the default, then the before_accept action
  AV_ONE_SHOT = 3,  // a customisation action's one-shot value, else the current value
};
inline constexpr int kNoExtraAttributes = -1;

void display_accept_field(const accept_desc& d, bool refresh, int extra_attributes, int kind,
                          bool force_text);
void display_accept_default(const accept_desc& d);
void display_accept_value(const accept_desc& d, bool refresh, int extra_attributes);
// The field's current value formatted: its length.
int format_accept_value(const accept_desc& d, char *buffer, int size);
void display_check_box(const accept_desc& d, bool refresh, int kind, const char *label);
void display_radio_button(const accept_desc& d, bool refresh, int kind, const char *label);
void display_radio_group(const accept_desc& d);

// --- The screen's walks (prompts.cpp, data_pass.cpp, custom_added.cpp) -------

// Pass codes of custom_display_added.
enum : int { PASS_PROMPT = 1, PASS_DATA = 0, PASS_BLANK = -1, PASS_LAYOUT = -2 };

void display_prompts(uint32_t proc);
void display_prompt_list(uint32_t proc, uint32_t chain);
// The data pass over a chain: 61, 20 or 21 when it ended on EXIT, BREAK
// or CONTINUE, else 0.
int display_op_list(uint32_t proc, uint32_t chain);
void custom_display_added(custom_list *list, int pass);
void show_custom_box(const custom_node& node);
// A data grid's column: made, or its title replaced when it exists.
display_object *set_grid_column(const char *title, uint32_t column_id, uint32_t proc,
                                int column, char letter, uint32_t flags, type_word type,
                                int width, const char *help);
// Whether the screen's query selects the field.
bool query_selects_field(uint32_t proc, uint32_t field);

// --- The review area (review_area.cpp) ---------------------------------------

display_object *create_review_area(uint32_t proc);
void review_insert_entry(uint32_t proc, bool at_current);
void review_delete_entry(uint32_t proc);

// --- Moving by screen position (navigation.cpp) ------------------------------

// Each search takes the chain's first operation, the current operation
// and the kind of candidates (25 fields, 35 options); with nothing to go
// to it answers the current operation.
uint32_t move_right(uint32_t chain, uint32_t current, int kind);
uint32_t move_left(uint32_t chain, uint32_t current, int kind);
uint32_t move_up(uint32_t chain, uint32_t current, int kind);
uint32_t move_down(uint32_t chain, uint32_t current, int kind);
// Whether the last click's cell lies in the cells at (1-based screen)
// row and column, width columns wide.
bool click_inside(double row, double column, int width);
// The field or option under the last click, else fallback.
uint32_t field_at_click(uint32_t proc, uint32_t chain, uint32_t fallback, int kind);
// The option nearest the top, then the left; 0 when none.
uint32_t first_option(uint32_t chain);

// --- The accept loop and blocks (accept_loop.cpp) -------------------------------

// The opcode of the operation at op, and the operation its link names.
int entry_opcode(uint32_t op);
uint32_t entry_next(uint32_t op);
// The chain a unit's fields stand in: its DETAIL, else its AFTER.
uint32_t screen_body(uint32_t proc);
// The CONFIRM the chain leads to from op (0 at its end).
uint32_t confirm_from(uint32_t op);

// From the field-entry operation op (entry kind 0, 2 or 4): the operation
// to go on at (0 at the chain's end), or -1 when the user left.
int32_t accept_loop(uint32_t proc, uint32_t op, int kind, bool *changed, bool going_back,
                    bool clicked);
bool has_on_key(const accept_desc& d, int key);
// The field's ON-key block for the key, 0 none.
uint32_t on_key_block(const accept_desc& d, int key);
// The pending key word turned into the field-entry operation to go to
// from the frame's current field (0 none); moved is set for a click.
uint32_t pending_navigation(bool *moved);
// A block with the fields it holds entered (or shown): the operation it
// handed back, 0 at its end, -1 on escape.
int32_t run_screen_block(uint32_t proc, uint32_t block, uint32_t mode_flags);
// The OK and Cancel buttons: how 0 makes them when missing, > 0 disables
// them (1 when it did), < 0 enables them.
int show_ok_cancel(int how);
// Waits on the buttons: 0 OK, -1 Cancel, or the field-entry operation to
// go to (moved set for a click on a field).
int32_t wait_ok_cancel(uint32_t proc, bool start_on_ok, bool *moved);
// A PROCEDURE or API unit's body with field entry: -1 escaped, 0 ran to
// its end, else the opcode handed back.
int run_record_screen(uint32_t proc);

// --- Members of later parts, with their present answers ----------------------

// The field's before_accept action (runtime/screen/actions/): text, of
// size bytes, is passed along and may be replaced, cut to the field's width.
void run_before_accept(const accept_desc& d, char *text, int size);

}  // namespace kor
