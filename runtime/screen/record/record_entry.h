// The data-entry engine: a mode that enters, corrects or removes the
// screen's PRIMARY record run over the screen's body (run_entry_mode and
// end_entry_mode), the record written, unlocked and restored, the screen
// brought up to date after a mode, the enabled state of fields, and the
// CONFIRM statement with its question.  Offsets are into the current
// program's operations table; proc is a proc_record.
#pragma once
#include <cstdint>

namespace kor {

// Mode flags are those of optab::mode_flag (runtime/optab/writer_layout.h).

// The mode flags run_confirm takes for a menu's CONFIRM guarding an option.
inline constexpr int32_t kMenuConfirm = -1;

// --- Modes (entry_mode.cpp) ---------------------------------------------------

// Runs one data-entry mode over the screen's body; start_record, when not
// 0, is the accept_record of the field entry begins at.  -1 refused,
// failed, abandoned or ended before any field or CONFIRM; 0 ended after
// fields or the CONFIRM; else the opcode handed back (BREAK 20,
// CONTINUE 21, EXIT 61, CONTINUE-ENTRY 72).
int run_entry_mode(uint32_t proc, uint32_t mode_flags, uint32_t start_record);
// Ends a mode (abandon: the record given up and NOT-CONFIRMED run); the
// operation to continue at (0 none).
int32_t end_entry_mode(uint32_t proc, int result, uint32_t mode_flags, bool abandon,
                       bool changed);

// --- The PRIMARY record (primary_record.cpp) -----------------------------------

// Inserts, updates or deletes the PRIMARY record by the mode; 1 when
// nothing failed (a failure shown and flushed).
int write_primary(uint32_t proc, uint32_t mode_flags);
// Gives up the record the mode holds (re-read without lock for CORRECT,
// lock released for LOCK and REMOVE); redisplay shows the fields again.
void unlock_primary(uint32_t proc, uint32_t mode_flags, bool redisplay);
// A blank record for ENTRY keeping the current key (object: object_desc).
void init_primary_record(uint32_t object);
// The last record read put back; 1 when it still belongs to the screen.
int restore_current(uint32_t proc, uint32_t object);
// A review screen brought up to date after a mode by what changed.
void refresh_after_mode(uint32_t proc, uint32_t mode_flags);

// --- FORM-ENTRY and field states (form_entry.cpp) ------------------------------

// Every enterable field given its default, stored silently.
void apply_form_defaults(uint32_t proc);
// The first field-entry operation whose value does not pass (0 none).
uint32_t restart_form_entry(uint32_t proc);
// Fields and options with a WHEN enabled or disabled by it.
void update_field_states(uint32_t proc);

// --- CONFIRM (confirm.cpp) ----------------------------------------------------

// Runs the CONFIRM at operation confirm (op 60).  mode_flags: the running
// mode's flags (2 on a record screen), or kMenuConfirm with option and
// after_option naming the menu's option.  The operation to go on at, 0
// when the entry is complete, -1 to abandon the mode, -2 to end the entry
// without a record.  moved is set when the buttons moved to a field.
int32_t run_confirm(uint32_t confirm, uint32_t proc, int32_t mode_flags, uint32_t option,
                    uint32_t after_option, bool *moved);
// Asks: 1 yes, 0 no, -1 back to the last field.
int confirm_prompt(uint32_t confirm, int32_t mode_flags);
// "Really cancel entry?": 1 yes, 0 no.
int confirm_cancel_entry();

// --- Switches -----------------------------------------------------------------

// The GUI front end's switches (the menu-tree pane in use and two of its
// own behaviours), all set to 1.
void set_gui_mode();
bool gui_menu_tree();
// The escape flag's saved copy, read by the mode loop.
int16_t& saved_escape_flag();
// Set while the engine writes the PRIMARY record.
bool& in_screen_write();

}  // namespace kor
