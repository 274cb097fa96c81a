// The review area's members of the screen runtime's statement services.
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/screen/review/review.h"
#include "runtime/screen/statements/screen_runtime.h"

namespace kor {

int ScreenRuntime::row_passes_filters() { return kor::row_passes_filters(); }

int ScreenRuntime::reselect_review(op_bytes, int rebuild) {
  ScreenFrame *s = screen_top();
  return s ? kor::reselect_review(*s, rebuild) : 0;
}

}  // namespace kor
