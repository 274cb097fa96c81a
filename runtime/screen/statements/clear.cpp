// CLEAR: the DETAIL's data blanked (or, in the review area's layout pass,
// the columns its items take marked), and rows or rectangles cleared.
#include <algorithm>
#include <utility>

#include "runtime/base/services/screen.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;
namespace E = rc::display_element;

namespace {

// A proc of 0 counts as a screen without a review area, so callers need not test for a missing
// frame first.
bool multi_line(uint32_t proc) {
  return proc && (proc_rec(proc).get(ot::proc::review_flags) & ot::proc::review);
}

// The place and width of a DISPLAY element of the DETAIL, without
// showing it; false when it is not data (suppressed or background).
bool display_item(uint32_t proc, uint32_t element, int *row, int *column, int *width) {
  unsigned char buffer[kElementBuffer];
  custom_node *node = nullptr;
  // The customised element is used, so an item that a node has moved is blanked at the place where
  // it is really shown.
  const unsigned char *e = custom_display_def(element, buffer, false, &node);
  uint32_t word = ot::get_raw(e, E::flags);
  if (node && (node->flags & cf_suppress)) return false;
  if ((word & E::DIM) || (node && (node->attributes & E::DIM))) return false;
  *width = static_cast<int>(ot::get_raw(e, E::width));
  // An element without a fixed width is measured by running display_field in its measuring mode,
  // which evaluates the value. The subscript setting is changed for that call only and put back
  // after it.
  if (!*width) {
    bool& quiet = screen().state().subscript_check_off;
    bool saved = quiet;
    quiet = true;
    *width = display_field(proc, element, false, true);
    quiet = saved;
  }
  // review_row gives -1 for an entry that is not shown now; blank_item drops such a negative row.
  if (multi_line(proc) && (word & E::IN_BODY))
    *row = review_row(proc, ot::get_raw(e, E::row));
  else
    *row = static_cast<int>(operand_coord(ot::get_raw(e, E::row))) + row_origin();
  *column = static_cast<int>(operand_coord(ot::get_raw(e, E::column))) + column_origin();
  return true;
}

// Blanks one item of the DETAIL, or marks its columns in the layout pass.
void blank_item(uint32_t proc, int row, int column, int width, bool layout) {
  if (width <= 0 || row < 0) return;
  // This test needs the absolute row, so it comes before the row is made window-relative. In a
  // window at row 0, absolute row 5 becomes row 4.
  bool in_area = in_review_area(row);
  model_window *w = output_window();
  row -= w->row + 1;
  column -= w->column + 1;
  bool grid = in_area && (proc_rec(proc).get(ot::proc::review_flags) & ot::proc::data_grid);
  if (layout) {
    if (in_area) mark_columns(column, width);
    return;
  }
  // In a data grid the value is a cell of a column object, not a text object of its own, so the
  // cell is emptied through the column. Grid rows count from 1: review_entry 0 is row 1.
  if (grid) {
    uint32_t owner = proc_rec(proc).get(ot::proc::unit_number) + 1;
    ScreenFrame *f = output_frame();
    if (display_object *c = find_grid_column(w, owner, column))
      change_display_object_d(c, 0, 0, (f ? f->review_entry : 0) + 1, -1, 0, 0, "");
    return;
  }
  if (display_object *o = find_display_object_at(w, OBJ_TEXT, 0, row, column, 1, width, 0))
    change_display_object(o, 4, 0, -1, -1, "");
}

// A field entry emptied (kept, not deleted), or its columns marked.
void clear_entry(uint32_t op, bool layout) {
  accept_desc d;
  get_acc(op, &d, !layout);
  if (!layout) {
    display_accept_field(d, false, kNoExtraAttributes, AV_NONE, false);
    return;
  }
  if (d.flags & rc::accept_record::SUPPRESS) return;
  // Only entries inside the review area count for its column stops.
  if (!in_review_area(static_cast<int>(d.row))) return;
  model_window *w = output_window();
  mark_columns(static_cast<int>(d.column) - w->column - 1, d.width);
}

}  // namespace

void clear_screen_data(uint32_t proc, int mode) {
  if (export_mode() || !proc) return;
  ScreenFrame *f = output_frame();
  bool layout = mode < 0;
  uint32_t saved = f ? f->flags : 0;
  // The flag stays set during the whole walk, added items included. clear_statement reads it to
  // treat a one-row CLEAR without prompt or data bits as clearing data.
  if (f) f->flags |= SF_OWN_LIST;
  const ot::Table& t = current_program()->table;
  // The table's length bounds the number of steps, so a chain that loops back on itself still
  // ends.
  uint64_t limit = t.ops_length();
  for (uint32_t op = proc_rec(proc).get(ot::proc::detail); op && limit--;) {
    ot::Rec r = table_rec(op, ot::op::min_size);
    int code = r.bytes()[3];
    if (code == rc::DISPLAY) {
      uint32_t element = table_rec(op, 7).get(rc::op_display::element);
      int row = 0, column = 0, width = 0;
      if (display_item(proc, element, &row, &column, &width)) blank_item(proc, row, column, width, layout);
    } else if (code == rc::CLEAR && layout) {
      // A CLEAR inside the DETAIL matters only to the layout pass, where its rectangle marks
      // columns. Line clears, whose start column is 0, mark nothing and are passed over.
      ot::Rec c = table_rec(op, 12);
      uint32_t start = c.get(rc::op_clear::start);
      if (start && table_rec(start, rc::coord_pair::size).get(rc::coord_pair::column))
        clear_statement(start, c.get(rc::op_clear::end), c.get(rc::op_clear::flags) & 3,
                        c.get(rc::op_clear::flags) & rc::op_clear::ABSOLUTE, -1);
    }
    if (code == rc::ACCEPT || code == rc::CHECK_BOX || code == rc::RADIO_BUTTON) clear_entry(op, layout);
    op = r.get(ot::op::next);
  }
  custom_display_added(output_custom_list(), layout ? PASS_LAYOUT : PASS_BLANK);
  // Only this one bit goes back to its earlier value; other flags changed during the walk are
  // kept.
  if (f) f->flags = (f->flags & ~SF_OWN_LIST) | (saved & SF_OWN_LIST);
  if (mode > 0) screen().refresh_window(output_window());
}

namespace {

int coord(uint32_t record, ot::Field f, int origin) {
  // A missing record gives 0 without the origin added, which is why clear_statement can treat an
  // absent end as having no column.
  if (!record) return 0;
  return static_cast<int>(operand_coord(table_rec(record, rc::coord_pair::size).get(f))) + origin;
}

void clear_lines(uint32_t start, uint32_t end, bool absolute, bool layout) {
  int first = coord(start, rc::coord_pair::row, row_origin());
  int last = end ? coord(end, rc::coord_pair::row, row_origin()) : first;
  if (first > last) std::swap(first, last);
  if (layout) return;
  model_window *w = output_window();
  // A last line of 0 or less means the whole window. Its review area has to be created again after
  // that, or later entries would have none to go to.
  if (last <= 0) {
    clear_window_area(w, 0, 0, 0, 0, 1);
    ScreenFrame *f = output_frame();
    if (f && multi_line(f->proc))
      screen_statements().create_review_area(table_rec(f->proc, ot::proc::size).bytes());
    return;
  }
  first = std::max(first - w->row - 1, 0);
  last = std::max(last - w->row - 1, 0);
  if (absolute && last >= 1 && last > first) --last;
  clear_window_area(w, first, 0, last - first + 1, std::max(w->width, 1), 1);
}

}  // namespace

void clear_statement(uint32_t start, uint32_t end, uint32_t data_prompt, bool absolute,
                     int refresh) {
  if (export_mode()) return;
  bool layout = refresh < 0;
  // The origin is passed as 0 so that the test sees the columns as written in the statement; an
  // added origin would hide a column of 0.
  bool lines = coord(start, rc::coord_pair::column, 0) == 0 && coord(end, rc::coord_pair::column, 0) == 0;
  if (!start || lines) {
    clear_lines(start, end, absolute, layout);
    return;
  }
  ScreenFrame *f = output_frame();
  uint32_t proc = f ? f->proc : 0;
  int r1, r2;
  if (multi_line(proc)) {
    namespace C = rc::coord_pair;
    r1 = review_row(proc, table_rec(start, C::size).get(C::row));
    r2 = end ? review_row(proc, table_rec(end, C::size).get(C::row)) : r1;
    // Either end on an entry that is not shown now leaves no rectangle to clear.
    if (r1 < 0 || r2 < 0) return;
  } else {
    r1 = coord(start, rc::coord_pair::row, row_origin());
    r2 = end ? coord(end, rc::coord_pair::row, row_origin()) : r1;
  }
  int c1 = coord(start, rc::coord_pair::column, column_origin());
  int c2 = end ? coord(end, rc::coord_pair::column, column_origin()) : c1;
  if (r1 > r2) std::swap(r1, r2);
  if (c1 > c2) std::swap(c1, c2);
  // The end row and column are left out here, but a single row or column keeps its one place: rows
  // 5 to 7 and columns 10 to 20 become 5 to 6 and 10 to 19.
  if (absolute) {
    if (r2 > r1) --r2;
    if (c2 > c1) --c2;
  }
  if (layout) {
    ot::Rec p = proc_rec(proc);
    int area = static_cast<int>(p.get(ot::proc::review_start_row)) + row_origin();
    // This is the first row after the area: a start at row 5 with 2 lines for each of 10 rows
    // gives 25, so rows 5 to 24 belong to it. A rectangle only partly inside marks nothing.
    int area_end = area + static_cast<int>(p.get(ot::proc::review_lines) * p.get(ot::proc::review_rows));
    model_window *w = output_window();
    if (r1 >= area && r2 < area_end) mark_columns(c1 - w->column - 1, c2 - c1 + 1);
    return;
  }
  // The prompt and data bits count only for a single row; a taller rectangle is cleared with mode
  // -1 whatever its bits.
  uint32_t bits = data_prompt & 3;
  if (r2 > r1) bits = 0;
  else if (bits == 0 && f && (f->flags & SF_OWN_LIST)) bits = rc::op_clear::DATA;
  int mode = bits == rc::op_clear::DATA ? 1 : -1;
  model_window *w = output_window();
  clear_window_area(w, r1 - w->row - 1, c1 - w->column - 1, r2 - r1 + 1, c2 - c1 + 1, mode);
  if (refresh > 0) screen().refresh_window(w);
}

}  // namespace kor
