// The external sort that korsql, korlst and korrpt share.  It sorts record
// numbers, not records: the caller numbers its records from 0, hands over
// a fetch that copies record n's key into a buffer and a compare of two
// keys, and then takes the numbers back one by one in sorted order.  A
// small input is sorted in memory; a larger one in batches merged into
// two work files of 32-bit record numbers (native order, no header) in
// the temporary directory.  One sort is active at a time.
//
// Every failure shows its "sort: ..." text through the program's message
// line and ends the program with -1 (runner_end.h); nothing is returned.
// SIGINT and SIGTERM are trapped while a sort is active: the handler only
// notes the signal, and the sort cleans up and ends the program with -1
// where it next looks (each key fetched, each record merged or read back).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace kor::sql {

inline constexpr int kSortMaxSlot = 512;        // bytes of one key slot, at most
inline constexpr int kSortBatchBytes = 30000;   // key bytes held in memory

// fetch(n, key): the key bytes copied for record n; the input ends at the
// first record for which it gives anything but the key size.
using sort_fetch_fn = std::function<int(int32_t n, unsigned char *key)>;
// compare(a, b): negative, 0 or positive.
using sort_compare_fn = std::function<int(const unsigned char *a, const unsigned char *b)>;

// Sorts the records; expected (0: unknown) bounds the first batch.
// Records with equal keys keep their numbering order.
void sort_records(int key_size, int32_t expected, sort_fetch_fn fetch, sort_compare_fn compare);

// The next record number in sorted order, -1 at the end (with work files
// the end also cleans up).
int32_t sort_read_next();

// Closes and deletes the work files, frees the buffers and restores the
// signal handlers; idempotent.
void sort_cleanup();

// What the last sort_records chose: the batch capacity and the work
// files' names (empty when it sorted in memory).
int sort_batch_capacity();
const std::string& sort_work_name(int which);  // 0: w1, 1: w2

}  // namespace kor::sql
