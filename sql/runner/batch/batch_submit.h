// Handing a parsed enquiry to the batch queue: the user picks the queue
// (0 to 3) and an optional start time in a small window, and korbatch
// is started with the enquiry (or its batch copy with the INPUT values
// written in).  korsql then ends with 0.
#pragma once

namespace kor::sql {

// The dialog and the start of korbatch; ends the program with 0 (-1
// when the batch copy cannot be written).
[[noreturn]] void submit_to_batch();

// The batch copy removed unless korbatch took it (called by the end).
void remove_batch_copy();

}  // namespace kor::sql
