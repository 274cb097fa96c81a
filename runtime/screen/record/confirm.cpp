// CONFIRM at run time: the question in its box or prompt form, the
// record written on yes, the CONFIRMED, NOT-CONFIRMED and AFTER blocks,
// and "Really cancel entry?".
#include "runtime/screen/record/record_entry.h"

namespace kor {

int32_t run_confirm(uint32_t, uint32_t, int32_t, uint32_t, uint32_t, bool *) { return -1; }
int confirm_prompt(uint32_t, int32_t) { return 0; }
int confirm_cancel_entry() { return 1; }

}  // namespace kor
