// Screen modes at run time: which modes a screen offers and its mode list
// (mode_list.cpp), the mode line and its button states (mode_line.cpp),
// choosing the current mode by flags, keys, letters and clicks
// (mode_select.cpp), the screen run and the mode loop (screen_run.cpp,
// mode_loop.cpp, run_mode.cpp), stepping one record and the messages at
// the ends of the list (stepping.cpp), and the built-in find by key
// (find.cpp).  Every routine works on the screen top; proc is the
// screen's proc_record offset in the current program's table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/base/services/screen_statements.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/optab/writer_layout.h"
#include "runtime/screen/model.h"
#include "runtime/screen/review/review.h"

namespace kor {

// Mode flags words are optab::mode_flag's.
namespace mf = optab::mode_flag;
namespace pf = optab::proc_flag;

// Screen frame flags the mode routines set and test (beside those of
// screen_frame.h and review.h).
enum : uint32_t {
  SF_ENTERS = 0x0010,          // the screen offers a mode that enters values
  SF_OWN_BUTTONS = 0x0080,     // the screen shows its own OK and Cancel during entry
  SF_HAS_FIND = 0x0400,        // the screen has a find mode
  SF_MODE_LINE_LOST = 0x80000, // a screen that ended in this window took the mode line with it
};

// The most entries a mode list holds.
inline constexpr size_t kMaxScreenModes = 100;

// --- The mode list (mode_list.cpp) ------------------------------------------

// 1 offered, 0 not offered, -1 offered but disabled (its WHEN is false).
int mode_offered(uint32_t proc, uint32_t mode);
// Builds the screen top's mode list and current mode (call flags 0x1000 no
// modes, 0x800 inherit the caller's current mode); modes is the DO
// statement's mode_list_entry chain, 0 the screen's own.
void build_screen_modes(uint32_t proc, uint32_t flags, uint32_t modes);
// Makes entry i of the screen top's list current (-1: none).
void set_current_mode(ScreenFrame& f, int i);

// --- The mode line (mode_line.cpp) ------------------------------------------


// Columns a label takes: "&x" takes none, "&&" one.
int mode_label_width(const char *text);
// The label shown: the customised label, else the evaluated prompt text.
std::string mode_label(const mode_entry& e);
// The help line: the customised one, else the evaluated help text.
std::string mode_help(const mode_entry& e);
// Not shown, without a button, or its button disabled.
bool mode_disabled(const mode_entry& e);
// The mode's button on the window, or null.
display_object *mode_button(const mode_entry& e);
// kind 0 each by its state, 1 all disabled, -1 all inactive.
void set_mode_states(int kind);
// Lays the mode line out and draws it (show_all: the second pass).
void layout_mode_line(uint32_t proc, bool show_all);
// Draws the current mode's button selected (or unselected).
void draw_mode_button(const mode_entry& e, bool selected);
// A screen ending in its caller's window deletes its mode buttons (they
// were drawn over the caller's), and the caller's mode loop lays its own
// mode line out again (SF_MODE_LINE_LOST) when it next waits on it.
void remove_mode_line(ScreenFrame& f);

// --- Choosing the current mode (mode_select.cpp) ----------------------------

// The first entry holding every bit becomes current: 0, or -1 (a beep
// unless quiet) when there is none.
int select_mode_by_flags(uint32_t bits, bool quiet);
void next_mode();
void previous_mode();
// 1 when the single matching mode is to run, else 0.
int select_mode_by_letter(int character);
// A click (key 0) or a function key: the clicked mode becomes current, or
// an option runs (option_ran set); 61 or 20 when that option ended the
// screen, else 0.
int select_mode_by_click(int key, bool *option_ran);
// Whether a mode entry may be chosen (shown and not disabled).
bool mode_usable(const mode_entry& e);

// --- The screen run and the mode loop (screen_run.cpp, mode_loop.cpp,
// run_mode.cpp) ----------------------------------------------------------------

// given_mode: the mode_record the DO statement names, 0 none.
int run_screen(uint32_t proc, uint32_t flags, uint32_t given_mode);
// Runs one entry of the list alone (flags 0x2000: once).
int run_given_mode(uint32_t proc, int entry, uint32_t flags);
// 0 after Escape, else 61 or 20.
int mode_loop(uint32_t proc, bool skip_fill);
// The review area's first page from the frame's query, as the mode loop
// fills it at its start (by REVIEW-FROM-START, REVIEW-FROM-END and the
// like), with its scroll position.
void fill_first_page(uint32_t proc, ScreenFrame& f);
// A REVIEW screen shown without modes (DO SHOW, or a sub-screen reached
// while its caller only shows a record) that reads its rows through a
// query: the query opened and its first page filled, so that the area
// holds the screen's own rows rather than whatever the record buffers
// hold.  false when the screen has no such rows (a record screen, a data
// grid, no SELECT or PRIMARY): the caller shows the buffers.  The query
// stays with the frame, which closes it.
bool show_rows_only(uint32_t proc);
// Runs one mode; 61 or 20 when it ended the screen, else 0.  start_field
// is the field-entry operation to begin at (0 the first).
int run_mode(uint32_t proc, const mode_entry& mode, bool once, uint32_t start_field,
             bool from_do);
// The record the last mode run took alone: the PRIMARY's record image
// when that run entered (or, after a find for each record, worked on)
// exactly one record and ended well; empty otherwise.
const std::vector<unsigned char>& single_entered_record();
// Clicks in the review area: 61 or 20 from the display, else 0; a double
// click answers -1 when it is not to run the current mode.
int review_row_click(uint32_t proc);
int review_double_click(uint32_t proc);

// --- The data grid's requests (grid_keys.cpp) --------------------------------

// The grid command keys of the mode loop.
inline constexpr int kColumnSort = -34, kColumnFilter = -35, kAggregates = -43;
// After the query is opened (opened: for the first time): the grid's
// pending sort, the customisation's filter and pending filters applied.
void apply_pending_grid(ScreenFrame& f, bool grid, bool opened);
// kColumnSort, kColumnFilter or kAggregates carried out.
void grid_command(int key);

// --- Stepping (stepping.cpp) -------------------------------------------------

// 1 when the query ends up on a row, else 0 (0 without a query).
int review_next(uint32_t proc);
int review_previous(uint32_t proc);
// review_next without the end-of-list handling (the first row).
int review_first(uint32_t proc);
void show_at_start(uint32_t proc);
void show_at_end(uint32_t proc);
// The review area's scroll position (1 top, 50 middle, 100 bottom).
void set_review_scroll(uint32_t proc, int percent);
// Whether the last review_next or review_previous fetched a new row.
bool review_moved();
// The end-of-list text for a file status (plain: the catalogue text).
std::string end_of_list_text(int status, const char *plain);

// --- Find by key (find.cpp) --------------------------------------------------

// Set while the user is choosing a mode (waiting on the mode line, or
// entering a find's key).
bool& choosing_mode();
// 1 positioned, 0 not found, -1 abandoned.
int find_by_key(uint32_t proc);
// Help on a key field during a find: -1 enter the field again, 0 help given.
int key_field_help(uint32_t proc, const accept_desc& d, std::vector<mode_entry>& saved);
// 1 ascending, -1 descending, 0 not an order field of the query.
int sort_direction_of(uint32_t proc, const accept_desc& d);

}  // namespace kor
