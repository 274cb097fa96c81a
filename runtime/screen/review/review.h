// REVIEW and DATA-GRID screens: the rows of the review area kept in step
// with the screen's query (filling and paging, stepping a page's worth of
// rows, marking the current row, clearing rows), the reposition menu at
// the beginning of a list reached after a find, restarting the list, and
// the filtered fetch that skips rows failing the column filters.
#pragma once
#include <cstdint>
#include <list>

namespace kor {

struct ScreenFrame;
struct ColumnFilter;
struct accept_desc;
struct display_object;

// Screen frame flags of the review area and its filters.
inline constexpr uint32_t RV_FILLING = 0x0008;          // rows are being filled
inline constexpr uint32_t RV_FIND_ASKED = 0x0020;       // the reposition menu asked for a find
inline constexpr uint32_t SF_FILTERS_DROPPED = 0x1000;  // the user's filters were cancelled
inline constexpr uint32_t SF_ROW_MARKED = 0x10000;      // the row in the buffers is marked
inline constexpr uint32_t RV_SHOWN_ONLY = 0x40000;      // rows of a screen without modes: no end-of-list message

// The query flags read here are select.h's: qf_for_update (the current
// row is re-read from the first table), qf_log_restarted (positioned by a
// find: earlier rows may exist) and qf_restart_at_end (a restart at the
// start was asked for).

// The next row of the current screen's query in the direction (sel_next
// or sel_previous), copied into the record buffers; rows failing the
// column filters are skipped.  0 with a row, -1 with none (end of data,
// filters dropped, or the user cancelled a slow filter).
int fetch_row(int direction);

// 0 when the row in the record buffers passes the current screen's
// filters, -1 when it is to be skipped; sets or clears SF_ROW_MARKED.
int row_passes_filters();
// -1 when an entry of the list fails, else 0.
int filter_list_passes(std::list<ColumnFilter>& list);
// The truth of one filter for the row in the record buffers.  An entry
// that cannot filter (no comparison, LIKE or CONTAINS on a number, a value
// that does not fit the field) is switched off and passes the row.
bool filter_passes(ColumnFilter& f);
// The filter's value at index on the evaluation stack, converted to the
// field's type (its message once per entry when it does not fit).
void push_filter_value(ColumnFilter& f, int index);

// Fill the review area with a page.  from_current: begin with the query's
// current row when it is on one; around: keep the current record current
// (the page begins with it going forward, ends with it going backward).
// 61, 20 or 21 when showing a row ended the screen run, -1 without a
// query, else 0.
int page_forward(ScreenFrame& s, bool from_current, bool around);
int page_backward(ScreenFrame& s, bool from_current, bool around);
// Fill n rows forward (from the bottom n rows) or backward (from the top n
// rows); the same results as the paging.
int fill_forward(ScreenFrame& s, bool from_current, int n);
int fill_backward(ScreenFrame& s, bool from_current, int n);
// Steps the query up to a page of rows in the direction (sel_next or
// sel_previous; swapped on a bottom-to-top screen), one less with adjust
// when the query is on a row.  How many rows the following fill takes.
int step_rows(ScreenFrame& s, int direction, bool adjust);

// The current review row made the marked row of the area, or no row.
void mark_current_row(ScreenFrame& s);
void unmark_current_row(ScreenFrame& s);
// Review rows first..last (0-based) cleared.
void clear_review_rows(ScreenFrame& s, int first, int last);

// Entry on a review screen: the area scrolled up by one entry, so that
// a blank line opens at its end; that line becomes the current one.
void open_entry_row(ScreenFrame& s);
// The review rows shown again after an entry mode: the query put on the
// record the program holds and the page that ends with it filled (that
// begins with it on a bottom-to-top screen); without such a record the
// rows are cleared and the list shown again from its start.
int refill_after_entry(ScreenFrame& s);

// The query put on the record the screen's PRIMARY object was positioned
// on: that record (the first at or after the position) read into the
// record buffers and the query restarted at it.  false, the query as it
// was, when no record stands there.
bool start_at_position(ScreenFrame& s);

// The grid column a DETAIL field of a data grid is entered in (none for
// other fields), and the entry in its cell on the current review row:
// the input's result as for a field.
display_object *grid_cell_column(const accept_desc& d);
int enter_grid_cell(display_object *column, int modes, char *buffer, int length);

// The reposition menu's choices.
enum class Reposition { find, go_to_start, cancel };
// Offered at the beginning of a list reached after a find: find again,
// restart the list from its start, or leave it.  Sets the frame's find
// request or the query's restart flag as chosen.
Reposition reposition_menu(ScreenFrame& s);

// Restarts the screen's query (kind as for sel_restart) and refills the
// review area, or steps once on another screen.  0 without a query, else
// the result of the refill or step.
int reselect_review(ScreenFrame& s, int kind);

}  // namespace kor
