// The copy of one object's records: the source opened, every record read
// (forwards, or backwards with -r), converted and written, duplicates
// reported, progress shown, the totals written; and the removal of an
// old version's data after an update.
#pragma once

namespace kor::datautil {

// 1 when the source is open, 0 after an error (reported, a warning).
int open_source();
// 1 copied (and in place), 0 failed, -1 copy again (a full device, the
// user chose to try again).
int copy_records();
// The destination's key 1 values after "DUPLICATE:" or "PRIMARY KEY:".
void report_key(bool duplicate);
// Deletes the source's data file after a successful update (never a file
// of the installation's system tables).
void remove_old_data();

// Whether progress is due after `count` records at `now_ms`, the last
// progress shown at `last_ms` (-1: none yet): after the first record and
// every 100th, not more often than every 2 seconds.
bool progress_due(long count, long long now_ms, long long last_ms);

}  // namespace kor::datautil
