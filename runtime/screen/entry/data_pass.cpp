// The data pass: a chain of screen operations run by the executor, each
// field entry it stops at shown with its current value instead of being
// entered.
#include <utility>
#include <vector>

#include "runtime/base/services/screen.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/review/review.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;

namespace {

constexpr uint32_t kFindsStepsOrPages = 0x0010 | 0x0020 | 0x0040 | 0x0080 | 0x0100;
constexpr uint32_t kFillingRows = 0x0008;
constexpr uint32_t kHighlightRows = 0x4000;
constexpr uint32_t kRowMark = 0x10000;

// The mode list and current mode put aside for the pass, and back after.
struct modes_aside {
  ScreenFrame *frame;
  std::vector<uint32_t> modes;
  uint32_t current;
  // The saved list starts empty, so the swap leaves the frame with no modes during the pass. A
  // null frame makes both constructor and destructor do nothing.
  explicit modes_aside(ScreenFrame *f) : frame(f), current(f ? f->current_mode : 0) {
    if (!f) return;
    std::swap(modes, f->modes);
    // The current mode stays in force during the pass if its flags share a bit with the mask;
    // otherwise it is cleared until the destructor runs.
    if (current &&
        !(table_rec(current, ot::mode::size).get(ot::mode::flags) & kFindsStepsOrPages))
      f->current_mode = 0;
  }
  ~modes_aside() {
    if (!frame) return;
    // The swap back also discards whatever the pass itself put in the frame's list.
    std::swap(modes, frame->modes);
    frame->current_mode = current;
  }
};

// Tells whether another field or DISPLAY follows directly, in which case the refresh is left to
// that later item.
bool shows_more(uint32_t next) {
  if (!next) return false;
  int code = table_rec(next, ot::op::min_size).bytes()[3];
  return is_field_entry(code) || code == rc::DISPLAY;
}

}  // namespace

int display_op_list(uint32_t proc, uint32_t chain) {
  if (!chain) return 0;
  ScreenFrame *f = output_frame();
  ot::Rec p = proc ? proc_rec(proc) : ot::Rec();
  uint32_t review = p ? p.get(ot::proc::review_flags) : 0;
  int result = 0;
  bool held = false, options = false;
  {
    // The inner block ends the pass's hold on the modes before the menu and the added items are
    // shown, and also when an exception leaves it.
    modes_aside aside(f);
    // The entry must lie in 0 to review_rows - 1: with 10 rows, 10 or -1 goes back to 0.
    if (f && (f->review_entry < 0 || (p && f->review_entry >= static_cast<int>(p.get(ot::proc::review_rows)))))
      f->review_entry = 0;
    if (f && (review & ot::proc::data_grid) && (f->flags & SF_OWN_LIST) &&
        (f->flags & 0x6000) == kHighlightRows) {
      // While held, fields are shown without a refresh and the closing flush is skipped.
      held = true;
      model_window *w = output_window();
      uint32_t id = p.get(ot::proc::unit_number) + 1;
      if (display_object *grid = find_display_object_at(w, OBJ_GRID, id, -1, -1, 0, 0, 0))
        mark_region_row(w, grid, f->review_entry, (f->flags & kRowMark) ? 1 : 0);
    }
    bool screen_kind = p && (p.get(ot::proc::proc_flags) & ot::proc::kind_mask) == ot::proc::SCREEN;
    for (uint32_t at = chain; at;) {
      // A positive answer is the offset of the operation the executor stopped at; zero or less
      // ends the pass.
      int32_t stop = execute(at);
      if (stop <= 0) break;
      ot::Rec op = table_rec(static_cast<uint32_t>(stop), ot::op::min_size);
      int code = op.bytes()[3];
      if (is_field_entry(code)) {
        accept_desc d;
        get_acc(op.offset(), &d, true);
        // The next operation is found first, because it decides whether this field refreshes the
        // window.
        at = after_entry(op.offset());
        display_accept_field(d, !held && !shows_more(at), kNoExtraAttributes, AV_CURRENT, false);
        continue;
      }
      if (code == rc::OPTION && screen_kind) {
        // Options are just noted here, so the menu is drawn once after the loop however many there
        // are. In a unit of another kind an OPTION ends the pass with 0.
        options = true;
        at = op.get(ot::op::next);
        continue;
      }
      if (code == rc::EXIT || code == rc::BREAK || code == rc::CONTINUE) result = code;
      break;
    }
  }
  if (options) screen_statements().display_menu_screen(p.bytes());
  if (custom_list *list = output_custom_list()) custom_display_added(list, PASS_DATA);
  // The row is marked when the chain run was the unit's own DETAIL, and not while exporting or
  // filling rows.
  if (f && p && chain == p.get(ot::proc::detail) && (review & ot::proc::review) &&
      !(f->flags & (SF_EXPORT | kFillingRows)))
    mark_current_row(*f);
  if (!held && !export_mode()) screen().flush_screen();
  return result;
}

}  // namespace kor
