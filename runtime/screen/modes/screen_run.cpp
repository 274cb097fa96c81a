// A screen's run once its modes are built: its query opened (with the
// data grid's pending sort and filters), the mode the DO names, the mode
// loop or the single mode, and the AFTER block with BACK-TO-DETAIL.
#include <algorithm>

#include "runtime/base/services/screen.h"
#include "runtime/data/objects/objects.h"
#include "runtime/interp/frames/procedure.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/select/screen_query.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/hotkeys/quick_links.h"
#include "runtime/screen/modes/modes.h"
#include "runtime/screen/review/review.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace pr = optab::proc;
namespace A = oprec::accept_record;

namespace {

// Compared with the opcode where the AFTER block stopped. A match sends run_screen_modes back into
// the modes instead of ending the run.
constexpr int kBackToDetail = 71;
// Travels in the run's flags. It makes run_modes and run_given_mode ask run_mode for a single pass
// even in a pure entry mode.
constexpr uint32_t kEntryOnce = 0x2000;

SelQuery *query_of(const ScreenFrame& f) { return static_cast<SelQuery *>(f.query); }

// Two bits taken together: clearing drops both, and finding either one set counts as a change.
constexpr uint32_t kChangedRecord = 0x1800;

// The changed-record bits of the query's tables: cleared, or asked for.
void clear_changed_records(const SelQuery *q) {
  // Without a query the walk starts at null, so callers need no check of their own for screens
  // that have no SELECT.
  for (const FromNode *n = q ? q->from : nullptr; n; n = n->next)
    object_info(n->object).obj_flags &= ~kChangedRecord;
}
bool records_changed(const SelQuery *q) {
  for (const FromNode *n = q ? q->from : nullptr; n; n = n->next)
    if (object_info(n->object).obj_flags & kChangedRecord) return true;
  return false;
}

// Both bits under 0x0006 are compared, not just tested, so a mode that carries another of them
// beside entry is not pure entry.
bool pure_entry(uint32_t flags) { return (flags & 0x0006) == mf::entry; }

// The sort marks of a data grid's order columns.
void mark_sorted_columns(uint32_t proc, ScreenFrame& f) {
  ot::Rec p = proc_rec(proc);
  model_window *w = as_model(f.window);
  uint32_t grid_id = p.get(pr::unit_number) + 1;
  // With start row 3, no offset, 10 rows and 1 line per row, first is 3 and last is 13, and fields
  // on either bound still pass the test below. A line count of 0 is taken as 1.
  int first = static_cast<int>(p.get(pr::review_start_row)) + f.row_offset;
  int last = first + static_cast<int>(p.get(pr::review_rows) * std::max<uint32_t>(1, p.get(pr::review_lines)));
  bool bottom_up = p.get(pr::review_flags) & pr::bottom_to_top;
  // Caps the number of steps, so a detail chain that closes on itself still ends.
  uint64_t limit = current_program()->table.ops_length();
  for (uint32_t op = p.get(pr::detail); op && limit--;) {
    ot::Rec r = table_rec(op, ot::op::min_size);
    uint32_t next = r.get(ot::op::next);
    if (is_field_entry(r.bytes()[3])) {
      accept_desc d;
      get_acc(op, &d, true);
      // A suppressed field, or a read-only one with a default value, gets direction 0 and so no
      // mark.
      bool fixed = (d.flags & A::SUPPRESS) ||
                   ((d.flags & A::READ_ONLY) && (desc_get(d, A::default_value) || !d.custom->default_value.empty()));
      int row = static_cast<int>(d.row);
      int direction = fixed || row < first || row > last ? 0 : sort_direction_of(proc, d);
      // Grid columns are looked up relative to the window: a field at column 12 in a window at
      // column 2 is sought at 9.
      if (direction != 0)
        if (display_object *c = find_grid_column(w, grid_id, static_cast<int>(d.column) - w->column - 1))
          set_column_sort_mark(c, bottom_up ? -direction : direction);
    }
    op = next;
  }
}

// Step 3: the query of a SELECT screen, with what the data grid left pending.
void open_query(uint32_t proc, ScreenFrame& f) {
  ot::Rec p = proc_rec(proc);
  uint32_t select = p.get(pr::select);
  if (!select) return;
  bool grid = p.get(pr::review_flags) & pr::data_grid;
  // True only when this call opens the query. One left by an earlier call, as show_rows_only may
  // do, is kept, and apply_pending_grid is told which case it is.
  bool opened = !f.query;
  if (opened) f.query = sel_open(select, nullptr, false);
  if (!f.query) return;
  apply_pending_grid(f, grid, opened);
  if (grid && (f.flags & SF_HAS_FIND)) mark_sorted_columns(proc, f);
}

// Step 4: whether the screen shows its own OK and Cancel during entry.
bool own_buttons(const ot::Rec& p, const ScreenFrame& f) {
  uint32_t review = p.get(pr::review_flags);
  if ((review & (pr::review | pr::data_grid)) || (p.get(pr::entry_flags) & 0x0001)) return false;
  const model_window *w = as_model(f.window);
  if (!w || w->height <= 3) return false;
  // A window not shared with the previous screen needs no further look. In a shared one, only an
  // OK button that stands there hidden turns the own buttons off; a missing or visible one leaves
  // them on.
  if (f.own_window || !f.previous || f.previous->window != f.window) return true;
  display_object *ok = find_display_object(as_model(f.window), OBJ_BUTTON, kOkButtonId, -1, -1);
  return !ok || ok->id != kOkButtonId || !(ok->flags & DF_HIDDEN);
}

// The first record, the choice of starting flags and run_modes all ask this same question, so they
// agree on whether a loop or a single mode follows.
bool loop_runs(const ScreenFrame& f, uint32_t flags) {
  return f.modes.size() > 1 && !(flags & DP_CALLER_MODE);
}

int show_detail(uint32_t proc) { return display_op_list(proc, proc_rec(proc).get(pr::detail)); }

// Step 7: the first record shown before the loop or the first mode.
void show_first_record(uint32_t proc, ScreenFrame& f, uint32_t flags) {
  ot::Rec p = proc_rec(proc);
  if (p.get(pr::review_flags) & pr::review) return;
  // A single pure entry mode starts without a record, so nothing is fetched or shown for it.
  if (!loop_runs(f, flags) && pure_entry(f.modes.front().flags)) return;
  SelQuery *q = query_of(f);
  // Status 0 means the query already stands on a row. Otherwise one is fetched forward, and if
  // there is none the detail is not displayed. Without a query the detail is displayed as it is.
  if (q && sel_status(q) != 0 && !review_first(proc)) return;
  show_detail(proc);
}

// Step 9: the loop, or the screen's single mode.
int run_modes(uint32_t proc, ScreenFrame& f, uint32_t flags, bool skip_fill) {
  if (loop_runs(f, flags)) return mode_loop(proc, skip_fill);
  const mode_entry first = f.modes.front();
  // Only a pure entry mode may repeat, and kEntryOnce takes that away too.
  bool once = !pure_entry(first.flags) || (flags & kEntryOnce);
  return run_mode(proc, first, once, 0, false);
}

}  // namespace

namespace {

int run_screen_modes(uint32_t proc, ScreenFrame& f, uint32_t flags, uint32_t given_mode) {
  ot::Rec p = proc_rec(proc);
  uint32_t review = p.get(pr::review_flags);
  // Set while the modes run, dropped before the AFTER block and on the way out, and set again when
  // BACK-TO-DETAIL resumes the modes.
  f.flags |= SF_OWN_LIST;
  int r = 0;
  bool skip_fill = false;
  if (f.modes.empty()) {
    show_detail(proc);
  } else {
    if (review & pr::review) clear_review_rows(f, 0, static_cast<int>(p.get(pr::review_rows)) - 1);
    open_query(proc, f);
    if (own_buttons(p, f)) f.flags |= SF_OWN_BUTTONS;
    int given = -1;
    // A given_mode of 0 skips the search. If several entries carry the same mode, the last one is
    // taken.
    for (size_t i = 0; given_mode && i < f.modes.size(); ++i)
      if (f.modes[i].mode == given_mode) given = static_cast<int>(i);
    uint32_t first_flags = given >= 0 ? f.modes[static_cast<size_t>(given)].flags
                           : loop_runs(f, flags) ? mf::currency
                                                 : f.modes.front().flags;
    // A requested position wins over starting on the current record; the second applies only when
    // the first flags include currency, which a coming loop always counts as having.
    if (f.query && (flags & DP_AT_POSITION))
      start_at_position(f);
    else if (f.query && (p.get(pr::proc_flags) & pr::start_on_current) && (first_flags & mf::currency))
      sel_restart_at_current(query_of(f), false, 1, true);
    if (given >= 0) {
      // The given mode runs ahead of the others. A nonzero result skips them and goes straight to
      // the AFTER block; with 0 they follow with skip_fill set.
      r = run_given_mode(proc, given, flags);
      skip_fill = true;
    } else {
      show_first_record(proc, f, flags);
    }
    if (r == 0) {
      if (f.query) quick_links_lookup(f.query, 1, 0);
      r = run_modes(proc, f, flags, skip_fill);
    }
  }
  for (;;) {
    f.flags &= ~SF_OWN_LIST;
    // The AFTER block runs with the review entry at 0. The saved row is put back only if the modes
    // are resumed.
    int16_t row = f.review_entry;
    f.review_entry = 0;
    // This result leaves at once, without running the AFTER block.
    if (r == 61) return r;
    int32_t after = run_screen_block(proc, p.get(pr::after), 0);
    // Going back needs modes to return to. Otherwise the run ends with the opcode that stopped the
    // block, or with 0 when the block gave no positive op.
    if (after <= 0 || opcode_at(static_cast<uint32_t>(after)) != kBackToDetail || f.modes.empty())
      return after > 0 ? opcode_at(static_cast<uint32_t>(after)) : 0;
    f.flags |= SF_OWN_LIST;
    f.review_entry = row;
    if (screen_state().forced_escape < 0) screen().end_forced_escape();
    r = run_modes(proc, f, flags, true);
  }
}

}  // namespace

int run_screen(uint32_t proc, uint32_t flags, uint32_t given_mode) {
  ScreenFrame *f = screen_top();
  if (!f) return 0;
  int r = run_screen_modes(proc, *f, flags, given_mode);
  remove_mode_line(*f);
  return r;
}

bool show_rows_only(uint32_t proc) {
  ScreenFrame *f = screen_top();
  ot::Rec p = proc_rec(proc);
  uint32_t review = p.get(pr::review_flags);
  // Applies only to a plain review area of the screen on top, not to a data grid.
  if (!f || f->proc != proc || !(review & pr::review) || (review & pr::data_grid)) return false;
  open_query(proc, *f);
  if (!f->query) return false;
  // The flag must cover just this fill, so it is taken off again before returning.
  f->flags |= RV_SHOWN_ONLY;
  fill_first_page(proc, *f);
  f->flags &= ~RV_SHOWN_ONLY;
  return true;
}

int run_given_mode(uint32_t proc, int entry, uint32_t flags) {
  ScreenFrame *f = screen_top();
  if (!f || entry < 0 || static_cast<size_t>(entry) >= f->modes.size()) return 0;
  const mode_entry mode = f->modes[static_cast<size_t>(entry)];
  if (mode_offered(proc, mode.mode) != 1) return 0;
  bool find = mode.flags & mf::find;
  SelQuery *q = query_of(*f);
  if (!find) clear_changed_records(q);
  // During the run the frame holds this one mode only. The full list, the current mode and the
  // current entry are put back afterwards, whatever run_mode returns.
  std::vector<mode_entry> list{mode};
  std::swap(list, f->modes);
  uint32_t current_mode = f->current_mode;
  int current_entry = f->current_entry;
  set_current_mode(*f, 0);
  int r = run_mode(proc, mode, flags & kEntryOnce, 0, true);
  std::swap(list, f->modes);
  f->current_mode = current_mode;
  f->current_entry = current_entry;
  // The bits were cleared before the run, so any found now were set during it, and the query is
  // restarted at the current record to take in the change. A find mode does neither.
  if (!find && records_changed(q)) sel_restart_at_current(q, false, 1, true);
  return r;
}

}  // namespace kor
