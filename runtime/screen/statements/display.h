// DISPLAY and the other screen output statements as the screen runtime
// runs them: the effective element under the screen's customisation, the
// attribute mapping every item that is shown shares, the review area's
// rows, and CLEAR, REFRESH, BOX, MESSAGE, ACKNOWLEDGE and DISPLAY BITMAP.
// Records of the operations table come as pointers into the current
// program's table; coordinates read from them are absolute screen
// coordinates plus the frame's origin, made window-relative and 0-based
// before they reach the model.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/base/edit/picture.h"
#include "runtime/base/services/screen_statements.h"
#include "runtime/optab/layout.h"
#include "runtime/optab/op_layout.h"
#include "runtime/screen/custom/custom.h"
#include "runtime/screen/model.h"

namespace kor {

struct ScreenFrame;

// --- The frame the statements work on ---------------------------------------

// The top screen frame (nullptr when none) and its pieces: the window
// (the default window when the frame has none), the row and column
// origin, the customisation list, and the proc_record.
ScreenFrame *output_frame();
model_window *output_window();
int row_origin();
int column_origin();
custom_list *output_custom_list();
// The proc_record at offset proc (an empty Rec for 0).
optab::Rec proc_rec(uint32_t proc);
// The offset in the current program's table of bytes p (0 for nullptr);
// outside the table the run ends with the operations-table error.
uint32_t table_offset(op_bytes p);
// A record of the current table; a bad offset ends the run the same way.
optab::Rec table_rec(uint32_t offset, std::size_t size);
// Whether screen output is off (the data grid is being exported).
bool export_mode();

// --- Values -----------------------------------------------------------------

// A value taken off the evaluation stack (texts copied, at most 1025
// characters).
struct shown_value {
  bool numeric = false;
  double number = 0;
  std::string text;
  type_word type = 0;
  char letter = 0;
};
// Evaluates the chain with the zero-divide hook replaced; the stack is emptied.
shown_value evaluate_shown(uint32_t chain);
// The text of an expression: at most limit characters, trailing blanks
// cut, lower-cased when asked (picture texts).
std::string expression_text(uint32_t chain, std::size_t limit, bool lower);
// A picture text cut to 199 characters without its trailing blanks.
std::string picture_text_of(const std::string& text);
// The value formatted by type and letter, through mask when one is given;
// at most 1024 characters.
std::string format_shown(const shown_value& v, type_word type, char letter, const Picture *mask);
// The text of a single literal text chain (LITERAL or TEXT); false when
// the chain is anything else.  length receives the compiled length.
bool literal_text_of(uint32_t chain, std::string *text, int *length);

// --- DISPLAY ----------------------------------------------------------------

// The element to use for the DISPLAY element at offset element: the
// element itself or a working copy in buffer (38 bytes, 48 in the long
// report form) with the customisation node applied.  node receives the
// node (nullptr when none, or when node is nullptr itself no lookup is made).
inline constexpr std::size_t kElementBuffer = oprec::display_element::print_long;
const unsigned char *custom_display_def(uint32_t element, unsigned char *buffer, bool long_form,
                                        custom_node **node);

// display_flags of a flags word (or an accept's or node's attribute word)
// with the screen's multi-line flags, the field mode (0 DISPLAY, prompts
// and added items, 1 accepted fields) and whether the row is in the
// review area.
uint32_t map_display_attributes(uint32_t flags_word, uint32_t screen_flags, int field_mode,
                                bool in_area);

// Executes one DISPLAY element: the width it takes (0 when suppressed).
// measure: nothing is shown and the follow-on position is left alone.
int display_field(uint32_t proc, uint32_t element, bool refresh, bool measure);

// The follow-on position of DISPLAY elements without coordinates.
struct follow_on {
  int last_row = 0;
  int next_column = 0;
};
follow_on& display_follow_on();

// The absolute row of a DETAIL item of the current entry (-1: not shown now).
int review_row(uint32_t proc, uint32_t row_operand);
// Whether an absolute row lies in the current screen's review area.
bool in_review_area(int row);
// Forgets the review-area cache (a new frame at a reused place; tests).
void reset_review_cache();
// Whether a window-relative place can be shown in the window.
bool place_visible(const model_window *w, int row, int column);
// The colours of an active column filter on the element's column; the
// column filters of the data grid are not built yet, so the colours stay.
void filter_colours(uint32_t element, uint16_t *foreground, uint16_t *background);

// --- Other output statements ------------------------------------------------

// CLEAR without coordinates; mode 0 or 1 (the refresh flag) blanks the
// DETAIL's data, -1 is the review area's layout pass (column stops).
void clear_screen_data(uint32_t proc, int mode);
// CLEAR with coordinates or lines: start and end coord_pair records,
// data_prompt (op_clear PROMPT / DATA bits), absolute, refresh (> 0:
// refresh_window; < 0: layout mode, columns marked, nothing cleared).
void clear_statement(uint32_t start, uint32_t end, uint32_t data_prompt, bool absolute,
                     int refresh);

// BOX: coordinates are absolute (origin already added).
void box_statement(model_window *w, const char *title_text, uint32_t title_expression,
                   int first_row, int last_row, int first_column, int last_column,
                   uint32_t box_flags, uint16_t foreground, uint16_t background,
                   bool ignore_suppression);

// The text of a message_item chain: at most size - 1 characters.
void eval_text_list(uint32_t items, char *buffer, int size);
// MESSAGE: mode 0 plain and 2 NO-BELL PAUSE a message box, 1 NO-BELL the
// message line.
void message_statement(uint32_t items, int mode);
// ACKNOWLEDGE (and the ones that follow it): the offset of the last one shown, 0 when none.
uint32_t acknowledge_statement(uint32_t op);
// DISPLAY BITMAP: coord_pair records (end 0: none), the picture
// expression and the op flags.
void display_picture(uint32_t start, uint32_t end, uint32_t picture, uint32_t flags);

}  // namespace kor
