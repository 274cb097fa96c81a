// Field entry in a data grid: a DETAIL field inside the grid's area is
// entered in its column's cell on the current review row.
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/optab/layout.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/io.h"
#include "runtime/screen/model.h"
#include "runtime/screen/review/review.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace A = oprec::accept_record;

display_object *grid_cell_column(const accept_desc& d) {
  ScreenFrame *f = output_frame();
  if (!f || !f->proc || !(d.flags & A::DETAIL)) return nullptr;
  ot::Rec p = proc_rec(f->proc);
  if (!(p.get(ot::proc::review_flags) & ot::proc::data_grid)) return nullptr;
  if (!in_review_area(static_cast<int>(d.row))) return nullptr;
  model_window *w = output_window();
  uint32_t owner = p.get(ot::proc::unit_number) + 1;
  return find_grid_column(w, owner, static_cast<int>(d.column) - w->column - 1);
}

int enter_grid_cell(display_object *column, int modes, char *buffer, int length) {
  ScreenFrame *f = output_frame();
  int row = f ? f->review_entry + 1 : 1;
  return input_grid_cell(column, modes, row, buffer, length);
}

}  // namespace kor
