// The screen's PRIMARY record: written by the mode, unlocked, blanked for
// entry, restored from the last read, and the review area brought up to
// date after a mode.
#include "runtime/screen/record/record_entry.h"

namespace kor {

int write_primary(uint32_t, uint32_t) { return 0; }
void unlock_primary(uint32_t, uint32_t, bool) {}
void init_primary_record(uint32_t) {}
int restore_current(uint32_t, uint32_t) { return 0; }
void refresh_after_mode(uint32_t, uint32_t) {}

}  // namespace kor
