// The review area's fill, page and step, row marks, the reposition menu
// and reselecting.
#include "runtime/screen/review/review.h"

#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/select/select.h"

namespace kor {

int page_forward(ScreenFrame&, bool, bool) { return -1; }
int page_backward(ScreenFrame&, bool, bool) { return -1; }
int fill_forward(ScreenFrame&, bool, int) { return -1; }
int fill_backward(ScreenFrame&, bool, int) { return -1; }
int step_rows(ScreenFrame&, int, bool) { return 0; }

void mark_current_row(ScreenFrame&) {}
void unmark_current_row(ScreenFrame&) {}
void clear_review_rows(ScreenFrame&, int, int) {}

Reposition reposition_menu(ScreenFrame&) { return Reposition::cancel; }
int reselect_review(ScreenFrame&, int) { return 0; }

}  // namespace kor
