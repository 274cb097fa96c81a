// The one layout of the run.
#include "sql/reports/lst/lst_layout.h"

namespace kor::reports {

LstLayout &lst_layout() {
  static LstLayout layout;
  return layout;
}

}  // namespace kor::reports
