// Menus and options: the buttons of a MENU's choices and of the OPTION
// statements in a SCREEN, the menu loop that picks and runs them, the
// options run from inside a field, and the installation's menu log.
// Operations and records are offsets into the current program's table.
#pragma once
#include <cstdint>
#include <string>

namespace kor {

struct custom_node;

// --- Buttons (buttons.cpp) ---------------------------------------------------

// Button states of display_option and display_button.
inline constexpr int kOptionNormal = 0;
inline constexpr int kOptionDisabled = 99;

// Draws every option of the unit's DETAIL (nothing in export mode); a
// MENU's window gets its menu flags and the function-key mask of the
// options' hot keys.  Always 0.
int display_menu_screen(uint32_t proc);
// One option: state 0 normal, 1 current, -1 pressed, 99 disabled; style
// 0 or -1 (no padding); help the button's help line (nullptr none).
void display_option(uint32_t option, int state, int style, const char *help);
// A text button (places are window-relative and 0-based; a second corner
// of -1 means none: one row, the label's width).  style_flags are the option's style flags.
void display_button(int row, int column, int second_row, int second_column, const char *label,
                    int state, int style, uint32_t id, int scale, int text_position, int icon,
                    uint16_t foreground, uint16_t background, const char *help,
                    uint16_t style_flags);
// A button made of picture files: pictures are the five picture
// expressions (normal, pushed, focus, greyed, hover; 0 none).
void display_picture_button(int row, int column, int second_row, int second_column,
                            const uint32_t pictures[5], int state, uint32_t id, const char *help,
                            const char *label, int text_position, int scale, uint16_t foreground,
                            uint16_t style_flags);
// The picture file an expression names, found along KORPATH, else its
// value as it stands (at most 259 characters, trailing blanks cut).
std::string picture_file(uint32_t expression);

// --- Labels (labels.cpp) -----------------------------------------------

inline constexpr int kOptionLabelMax = 199;
// An option's label: the customised text, else its label operand, padded
// to the frame's label width unless unpadded.  node nullptr: looked up.
const char *option_label(uint32_t option, custom_node *node, bool unpadded);
// The mnemonic of a label: the character after its first '&' marker,
// else its first non-blank (0 for a blank label).
int label_mnemonic(const char *label);

// --- The menu loop (menu_loop.cpp) ----------------------------------------------

// Runs a MENU until an option ends it or the user leaves (-1); then its
// AFTER section, starting again on BACK-TO-DETAIL.  The opcode that ended
// it (EXIT 61, BREAK 20), or -1.
int run_menu_screen(uint32_t proc);
// The first eligible, shown option with a true DEFAULT-BUTTON; 0 none.
uint32_t default_option(uint32_t chain);
// The option a typed key picks, starting after current (or at the chain's
// start for 0).  *run is 1 when it is to run at once (2 for a hidden
// option), else 0.  None: a beep and current, or 0 from a field.
uint32_t option_by_key(uint32_t proc, uint32_t current, int key, int *run, bool from_field);
// Runs a menu option's statements: those before the menu's first OPTION,
// then the option's own from after, the operation after it.  What the
// blocks handed back: 0 at their end, -1 escape, or an operation.
int32_t run_option_body(uint32_t proc, uint32_t option, uint32_t after);
// From a field: runs the SCREEN's option with hot key key (0x8000 | n),
// or with key 0 the clicked option; as_entry runs it as in the ENTRY mode.
// What its body handed back (0 when none ran); *moved is set when an
// option was found.
int32_t run_option_at(int key, bool as_entry, bool *moved);
// Clears the frame's option-run flags and every pressed option button.
void clear_option_highlight();

// --- The menu log (menu_log.cpp) ------------------------------------------------

// Appends the option's line to lib/menu.log under the installation: the
// program, the LOG text (else the label), the login, "0", and the start
// and end dates and times: start is the local seconds (now_local) the
// option started at, the end is now.  A failure shows its message; the
// line is lost.
void log_menu_option(uint32_t option, int64_t start);
// The line log_menu_option writes, ended by "|\n".
std::string menu_log_line(const std::string& program_path, const std::string& text,
                          const std::string& login, int64_t start, int64_t end);

}  // namespace kor
