// The review area of a multi-line screen: a scroll region with a column
// stop at each DETAIL item, or a data grid hidden until its columns are
// made; and the opening and closing of an entry in it.
#include "runtime/base/services/screen.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;

namespace {

// Places the review area in the output window and opens or closes room for one entry in it.
// create_review_area makes the display object, a region or a hidden grid, under an id of the unit
// number plus 1, and area_object finds the grid again by that same type and id when shift_entry
// scrolls it. A plain region is scrolled as window lines instead, without its object. Both paths
// take the start row from the same sum, so a change to it in one place must be made in the other.
constexpr uint16_t kNoRowSeparators = 0x0020, kNoColumnSeparators = 0x0040;
constexpr uint32_t kSunken = 2;

display_object *area_object(uint32_t proc) {
  model_window *w = output_window();
  uint32_t id = proc_rec(proc).get(ot::proc::unit_number) + 1;
  uint8_t type = (proc_rec(proc).get(ot::proc::review_flags) & ot::proc::data_grid) ? OBJ_GRID : OBJ_REGION;
  return find_display_object_at(w, type, id, -1, -1, 0, 0, 0);
}

}  // namespace

display_object *create_review_area(uint32_t proc) {
  if (!proc) return nullptr;
  ot::Rec p = proc_rec(proc);
  uint32_t review = p.get(ot::proc::review_flags);
  bool grid = review & ot::proc::data_grid;
  int rows = static_cast<int>(p.get(ot::proc::review_rows));
  int lines = static_cast<int>(p.get(ot::proc::review_lines));
  uint32_t flags = grid ? DF_HIDDEN : kSunken;
  if (review & kNoRowSeparators) flags |= DF_NO_FRAME;
  model_window *w = output_window();
  // The stored row counts from 1 and the window's own row is taken off: a start row of 5 with
  // row_origin() 0 and w->row 2 gives 5 + 0 - 2 - 1 = 2.
  int row = static_cast<int>(p.get(ot::proc::review_start_row)) + row_origin() - w->row - 1;
  uint16_t fg = static_cast<uint16_t>(operand_int(p.get(ot::proc::review_foreground), -1));
  uint16_t bg = static_cast<uint16_t>(operand_int(p.get(ot::proc::review_background), -1));
  // A region is as high as all its entries together, so 4 entries of 3 lines make 12 rows; a grid
  // counts entries, plus one row.
  display_object *o = new_display_object_full(grid ? OBJ_GRID : OBJ_REGION, w,
                                              p.get(ot::proc::unit_number) + 1, flags,
                                              grid ? rows + 1 : lines * rows, w->width, row, 0,
                                              0, fg, bg);
  if (!o) return nullptr;
  if (!grid && !(review & kNoColumnSeparators)) {
    clear_column_map();
    clear_screen_data(proc, -1);
    save_column_stops(o);
  }
  set_display_text(o, "", 0);
  return o;
}

namespace {

// Opens (insert) or closes an entry of the review area.
void shift_entry(uint32_t proc, bool insert, bool at_current) {
  if (!proc) return;
  ot::Rec p = proc_rec(proc);
  ScreenFrame *f = output_frame();
  int entry = f ? f->review_entry : 0;
  int rows = static_cast<int>(p.get(ot::proc::review_rows));
  model_window *w = output_window();
  if (p.get(ot::proc::review_flags) & ot::proc::data_grid) {
    // Grid rows count from 1 here, so entry 2 shifts rows 3 and on.
    scroll_region_rows(w, area_object(proc), at_current ? entry + 1 : 1, rows, insert ? 0 : 1);
    return;
  }
  int lines = static_cast<int>(p.get(ot::proc::review_lines));
  int start = static_cast<int>(p.get(ot::proc::review_start_row)) + row_origin() - w->row - 1;
  // With 2 lines an entry, 5 entries and a start of 4, entry 3 begins at 4 + 2 * 3 = 10 and the
  // area ends at 4 + 2 * 5 - 1 = 13.
  int first = start + (at_current ? lines * entry : 0), last = start + lines * rows - 1;
  screen().flush_message_line();
  for (int i = 0; i < lines; ++i) scroll_window_lines(w, first, last, insert ? 0 : 1);
  screen().refresh_window(w);
}

}  // namespace

void review_insert_entry(uint32_t proc, bool at_current) { shift_entry(proc, true, at_current); }

void review_delete_entry(uint32_t proc) { shift_entry(proc, false, true); }

}  // namespace kor
