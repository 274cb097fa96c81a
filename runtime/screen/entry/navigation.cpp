// Moving between fields, or between a menu's options, by where they stand
// on the screen: right and left in reading order with wrap-around, up and
// down by rows with the nearest column, the item under a click, and a
// menu's first option.
#include <cmath>

#include "runtime/base/install/user.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;
namespace A = rc::accept_record;
namespace O = rc::option_record;

namespace {

// What a move or a click can land on. op is the value handed back to the caller, and id is what a
// click's id is compared with: op_offset for a field, the record for an option. width stays 0 for
// options, and placed is cleared for items that only an id may find.
struct candidate {
  uint32_t op = 0;
  double row = 0, column = 0;
  int width = 0;
  uint32_t id = 0;
  bool placed = true;
};

bool eligible_field(uint32_t op, candidate *c) {
  accept_desc d;
  get_acc(op, &d, false);
  if (d.flags & (A::SUPPRESS | A::READ_ONLY | A::NESTED | A::DISPLAY_ONLY)) return false;
  if (!condition_true(desc_get(d, A::when))) return false;
  c->op = op;
  c->row = d.row;
  c->column = d.column;
  c->width = d.width;
  c->id = d.op_offset;
  return true;
}

// c is written only after the last test. place_of ignores the result, so a current option that
// fails a test is searched from row 0, column 0.
bool eligible_option(uint32_t op, candidate *c) {
  uint32_t record = table_rec(op, 12).get(rc::op_option::record);
  ot::Rec r = table_rec(record, O::size);
  if (static_cast<int>(r.get(O::security)) > user_profile().security_level) return false;
  if (!condition_true(r.get(O::when))) return false;
  if ((r.get(O::look) & O::LOOK_STYLE) && (r.get(O::style) & O::HIDDEN)) return false;
  custom_node *node = find_custom_option(output_custom_list(), op);
  if (node && (node->flags & cf_suppress)) return false;
  c->op = op;
  // A custom row or column replaces the record's only when above 0, each independently of the
  // other; the origin is added in both cases.
  c->row = (node && node->row > 0 ? node->row : operand_coord(r.get(O::row))) + row_origin();
  c->column = (node && node->column > 0 ? node->column : operand_coord(r.get(O::column))) + column_origin();
  c->id = record;
  return true;
}

// Calls fn for each eligible candidate of the kind (25 fields, 35 options)
// other than the current operation.
template <class F>
void each_candidate(uint32_t chain, uint32_t current, int kind, F fn) {
  // The operation table's length bounds the walk, so a chain whose links form a loop still ends.
  uint64_t limit = current_program()->table.ops_length();
  for (uint32_t op = chain; op && limit--;) {
    ot::Rec r = table_rec(op, ot::op::min_size);
    int code = r.bytes()[3];
    candidate c;
    if (op != current) {
      if (kind == rc::OPTION ? code == rc::OPTION && eligible_option(op, &c)
                             : is_field_entry(code) && eligible_field(op, &c))
        fn(c);
    }
    op = r.get(ot::op::next);
  }
}

candidate place_of(uint32_t op, int kind) {
  candidate c;
  if (kind == rc::OPTION) eligible_option(op, &c);
  else {
    accept_desc d;
    get_acc(op, &d, false);
    c.row = d.row;
    c.column = d.column;
  }
  c.op = op;
  return c;
}

}  // namespace

// One pass keeps f, the nearest item after the current one in reading order, and w, the first item
// to wrap to. An item further right on the same row displaces one found on a later row. From row
// 5, column 10, with items at (7,2), (5,30) and (3,4), f goes from (7,2) to (5,30) and w is (3,4),
// used only when nothing lies ahead.
uint32_t move_right(uint32_t chain, uint32_t current, int kind) {
  candidate me = place_of(current, kind);
  double r = me.row, c = me.column;
  candidate f{0, 9999, 9999}, w{0, 9999, 9999};
  each_candidate(chain, current, kind, [&](const candidate& x) {
    double R = x.row, C = x.column;
    if ((R > r && R < f.row) || (R == r && f.row != r && C > c) || (R == r && C > c && C < f.column) ||
        (R != r && R == f.row && C < f.column))
      f = x;
    else if ((R <= r && R < w.row) || (R == w.row && C < w.column))
      w = x;
  });
  return f.op ? f.op : w.op ? w.op : current;
}

// The mirror of move_right: f is the nearest item before the current one and w the last on the
// screen. The starts of -1 lie below real places, as 9999 lies above them there.
uint32_t move_left(uint32_t chain, uint32_t current, int kind) {
  candidate me = place_of(current, kind);
  double r = me.row, c = me.column;
  candidate f{0, -1, -1}, w{0, -1, -1};
  each_candidate(chain, current, kind, [&](const candidate& x) {
    double R = x.row, C = x.column;
    if ((R < r && R > f.row) || (R == r && f.row != r && C < c) || (R == r && C < c && C > f.column) ||
        (R != r && R == f.row && C > f.column))
      f = x;
    else if ((R >= r && R > w.row) || (R == w.row && C > w.column))
      w = x;
  });
  return f.op ? f.op : w.op ? w.op : current;
}

namespace {

// The nearest row wins first and the column distance only decides within it. Down from (5,20) with
// fields at (6,40), (6,10) and (8,20) gives (6,10), although (8,20) is straight below. With
// nothing ahead, w_op holds the choice from the far end of the screen. On equal distance the
// earlier item in the chain stays.
uint32_t move_vertical(uint32_t chain, uint32_t current, int kind, bool up) {
  candidate me = place_of(current, kind);
  double r = me.row, c = me.column;
  double start = up ? -1 : 9999;
  uint32_t a_op = 0, w_op = 0;
  double a_row = start, a_dist = 9999, w_row = start, w_dist = 9999;
  auto nearer = [&](double R, double than) { return up ? R > than : R < than; };
  each_candidate(chain, current, kind, [&](const candidate& x) {
    double R = x.row, D = std::fabs(x.column - c);
    bool ahead = up ? R < r : R > r;
    if (kind == rc::OPTION) {
      // Options move only within exactly the same column; one a column off is passed over, even if
      // no other is left.
      if (D != 0) return;
      if (ahead && nearer(R, a_row)) a_op = x.op, a_row = R;
      else if (!ahead && nearer(R, w_row)) w_op = x.op, w_row = R;
      return;
    }
    if (ahead && (nearer(R, a_row) || (R == a_row && D < a_dist)))
      a_op = x.op, a_row = R, a_dist = D;
    else if (!ahead && (nearer(R, w_row) || (R == w_row && D < w_dist)))
      w_op = x.op, w_row = R, w_dist = D;
  });
  return a_op ? a_op : w_op ? w_op : current;
}

}  // namespace

uint32_t move_up(uint32_t chain, uint32_t current, int kind) {
  return move_vertical(chain, current, kind, true);
}

uint32_t move_down(uint32_t chain, uint32_t current, int kind) {
  return move_vertical(chain, current, kind, false);
}

// The click's row and column are one lower than the item's. Column 10 with width 5 takes
// click_column 9 to 13, and a width of 0 takes no click.
bool click_inside(double row, double column, int width) {
  const input_state& in = input();
  return row == in.click_row + 1 && in.click_column + 1 >= column && in.click_column + 1 < column + width;
}

// The first match in the chain wins. Options are tested whatever the kind, but fields only when
// the kind is not OPTION.
uint32_t field_at_click(uint32_t proc, uint32_t chain, uint32_t fallback, int kind) {
  const input_state& in = input();
  bool grid = proc && (proc_rec(proc).get(ot::proc::review_flags) & ot::proc::data_grid);
  uint32_t found = 0;
  uint64_t limit = current_program()->table.ops_length();
  for (uint32_t op = chain; op && limit-- && !found;) {
    ot::Rec r = table_rec(op, ot::op::min_size);
    int code = r.bytes()[3];
    candidate c;
    bool ok = false;
    if (code == rc::OPTION) {
      ok = eligible_option(op, &c);
      c.placed = false;
    } else if (is_field_entry(code) && kind != rc::OPTION) {
      ok = eligible_field(op, &c);
      // Inside a data grid's review area the field's own row and column do not decide a hit, so
      // only the click's id can find it.
      if (ok && grid && in_review_area(static_cast<int>(c.row))) c.placed = false;
    }
    if (ok) {
      bool by_id = in.click_id && c.id == in.click_id;
      bool by_place = c.placed && click_inside(c.row, c.column, c.width);
      if (by_id || by_place) found = op;
    }
    op = r.get(ot::op::next);
  }
  return found ? found : fallback;
}

uint32_t first_option(uint32_t chain) {
  uint32_t best = 0;
  double row = 0, column = 0;
  // A current operation of 0 matches nothing in the chain, so no option is left out. Options at
  // the same place leave the earlier one chosen, and 0 comes back when none is eligible.
  each_candidate(chain, 0, rc::OPTION, [&](const candidate& x) {
    if (!best || x.row < row || (x.row == row && x.column < column)) {
      best = x.op;
      row = x.row;
      column = x.column;
    }
  });
  return best;
}

}  // namespace kor
