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
bool screen_uses_field(uint32_t proc, uint32_t field);

// --- The review area (review_area.cpp) ---------------------------------------

display_object *create_review_area(uint32_t proc);
void review_insert_entry(uint32_t proc, bool at_current);
void review_delete_entry(uint32_t proc);

// --- Members of later parts, with their present answers ----------------------

// The field's before_accept action: no action runs, text stays.
void run_before_accept(const accept_desc& d, char *text, int size);
// The current row of a review area marked (nothing yet).
void mark_current_row(uint32_t proc);
// The export's column writer (export mode is never set yet).
void write_export_column(const char *text, char letter, bool right, const char *name);

}  // namespace kor
