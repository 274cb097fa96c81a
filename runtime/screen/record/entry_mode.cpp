// A data-entry mode: the PRIMARY record checked and locked, the body run
// with its fields entered, the CONFIRM asked or the record written, and
// the mode ended or abandoned.
#include "runtime/screen/record/record_entry.h"

namespace kor {

int run_entry_mode(uint32_t, uint32_t, uint32_t) { return -1; }

int32_t end_entry_mode(uint32_t, int, uint32_t, bool, bool) { return 0; }

}  // namespace kor
