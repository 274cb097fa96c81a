// Running one mode: entering records, the built-in find, stepping and
// paging, and the modes that work on the current record (with the find
// that asks for each record on a FIND-FOR-CURRENCY screen).
#include <vector>

#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/select/screen_query.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/modes/modes.h"
#include "runtime/screen/record/record_entry.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace pr = optab::proc;

namespace {

constexpr uint32_t kKindMask = 0x01F6;

std::vector<unsigned char>& entered_record() {
  static std::vector<unsigned char> record;
  return record;
}

// The single-entered-record value: the PRIMARY's record as it was
// entered when one record alone was taken, else nothing.
void keep_entered_record(uint32_t proc, bool one) {
  std::vector<unsigned char>& record = entered_record();
  record.clear();
  uint32_t primary = proc_rec(proc).get(pr::primary);
  int length = primary ? record_length(primary) : 0;
  if (!one || length <= 0) return;
  const unsigned char *image = record_area(primary);
  record.assign(image, image + length);
}

bool ends_screen(int r) { return r == 61 || r == 20; }

int show_detail(uint32_t proc) { return display_op_list(proc, proc_rec(proc).get(pr::detail)); }

bool review_screen(uint32_t proc) { return proc_rec(proc).get(pr::review_flags) & pr::review; }

// The accept_record a mode body starts at, from a field-entry operation.
uint32_t start_record(uint32_t start_field) {
  if (!start_field) return 0;
  accept_desc d;
  get_acc(start_field, &d, false);
  return d.op_offset;
}

// Records entered one after the other.
int run_entry(uint32_t proc, const mode_entry& mode, bool once, uint32_t start, bool from_do) {
  ScreenFrame *f = screen_top();
  if (f && f->window) set_window_flags(as_model(f->window), 2, WIN_CAN_QUICK_LINKS | WIN_HAS_QUICK_LINKS);
  bool one = (mode.flags & mf::once) || once;
  int entered = 0, r = 0;
  for (;;) {
    r = run_entry_mode(proc, mode.flags, start);
    start = 0;
    if (r == 72) continue;  // CONTINUE-ENTRY
    if (r != 0) break;
    ++entered;
    if (one) break;
  }
  if (entered > 0) keep_entered_record(proc, entered == 1 && r == 0);
  bool ends = (one && from_do) || review_screen(proc) || (f && f->modes.size() > 1);
  if (entered > 0 && ends) end_entry_mode(proc, 0, mode.flags, false, false);
  return r;
}

// One step and its display; a display that refuses the record steps back.
void step_and_show(uint32_t proc, bool forward) {
  (forward ? review_next : review_previous)(proc);
  if (!review_moved()) return;
  if (show_detail(proc) == 0) return;
  (forward ? review_previous : review_next)(proc);
  show_detail(proc);
}

// After a find that positioned: the rows or the fields shown again.
void show_found(uint32_t proc) {
  if (review_screen(proc)) {
    bool bottom_up = proc_rec(proc).get(pr::review_flags) & pr::bottom_to_top;
    ScreenFrame& f = *screen_top();
    bottom_up ? page_backward(f, true, true) : page_forward(f, true, true);
    return;
  }
  show_detail(proc);
}

bool correct_mode(const ot::Rec& p, const mode_entry& mode) {
  return (p.get(pr::proc_flags) & pf::stay_in_correct) &&
         (mode.flags & (mf::correct | mf::currency)) == (mf::correct | mf::currency);
}

// The next records corrected in turn while the body takes them.
int stay_in_correct(uint32_t proc, const mode_entry& mode, int r) {
  while (r == 0 && review_next(proc) && review_moved()) {
    show_detail(proc);
    r = run_entry_mode(proc, mode.flags, 0);
  }
  return r;
}

// A mode on the current record, each record asked for by a find.
int find_each_record(uint32_t proc, const mode_entry& mode, bool stay) {
  int r = 0, bodies = 0;
  for (;;) {
    int found = find_by_key(proc);
    if (found < 0) break;
    if (found == 0) continue;
    show_detail(proc);
    r = run_entry_mode(proc, mode.flags, 0);
    ++bodies;
    if (r != 0 || stay) break;
  }
  if (bodies > 0) keep_entered_record(proc, bodies == 1 && r == 0);
  return r;
}

int run_on_record(uint32_t proc, const mode_entry& mode, uint32_t start) {
  entered_record().clear();
  ot::Rec p = proc_rec(proc);
  bool stay = correct_mode(p, mode);
  int r;
  if ((p.get(pr::proc_flags) & pf::find_for_currency) && p.get(pr::primary) &&
      (mode.flags & mf::currency))
    r = find_each_record(proc, mode, stay);
  else
    r = run_entry_mode(proc, mode.flags, start);
  return stay ? stay_in_correct(proc, mode, r) : r;
}

}  // namespace

const std::vector<unsigned char>& single_entered_record() { return entered_record(); }

int run_mode(uint32_t proc, const mode_entry& mode, bool once, uint32_t start_field,
             bool from_do) {
  ScreenFrame *f = screen_top();
  uint32_t kind = mode.flags & kKindMask;
  uint32_t start = start_record(start_field);
  int r = 0;
  if (kind == mf::entry) {
    r = run_entry(proc, mode, once, start, from_do);
  } else if (kind & mf::find) {
    if (find_by_key(proc) == 1) show_found(proc);
    if (f) f->flags &= ~RV_FIND_ASKED;
  } else if (kind & (mf::next | mf::prev)) {
    step_and_show(proc, kind & mf::next);
  } else if (kind & (mf::next_scr | mf::prev_scr)) {
    if (f) r = (kind & mf::next_scr) ? page_forward(*f, false, false) : page_backward(*f, false, false);
  } else {
    r = run_on_record(proc, mode, start);
  }
  if (ends_screen(r)) return r;
  if (!once && f && (f->flags & SF_INSERTED_RECORD)) screen_redisplay_rows();
  return 0;
}

}  // namespace kor
