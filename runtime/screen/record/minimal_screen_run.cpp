// The SCREEN slot of do_procedure until the mode loop runs screens: the
// screen's query opened, the first row fetched and shown when the current
// mode works on the current record, and that one mode run.
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/select/select.h"
#include "runtime/optab/writer_layout.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/record/record_entry.h"
#include "runtime/screen/statements/display.h"
#include "runtime/screen/statements/screen_runtime.h"

namespace kor {

namespace ot = optab;

int ScreenRuntime::run_review_screen(op_bytes proc_bytes, uint32_t, int) {
  ScreenFrame *f = output_frame();
  uint32_t proc = table_offset(proc_bytes);
  if (!f || !proc || !f->current_mode) return 0;
  ot::Rec p = proc_rec(proc);
  if (uint32_t select = p.get(ot::proc::select); select && !f->query)
    f->query = sel_open(select, nullptr, false);
  uint32_t flags = table_rec(f->current_mode, ot::mode::size).get(ot::mode::flags);
  if (auto *q = static_cast<SelQuery *>(f->query); q && (flags & (ot::mode_flag::currency | ot::mode_flag::lock))) {
    if (sel_get(q, sel_next) == 0) {
      sel_unload_row(q);
      kor::display_op_list(proc, p.get(ot::proc::detail));
    }
  }
  int r = run_entry_mode(proc, flags, 0);
  end_entry_mode(proc, r, flags, false, false);
  return r < 0 ? -1 : 0;
}

}  // namespace kor
