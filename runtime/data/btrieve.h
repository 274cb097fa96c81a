// The driver of file type I: keyed ISAM files of the record manager
// (".btr"), in 100 slots, with records converted between the program's
// byte order and the file's, files created from the object's key list,
// statuses mapped to the file layer's codes, and network files refused
// unless a network installation is in force.
#pragma once
#include <cstdint>

#include "runtime/data/file_driver.h"
#include "runtime/data/table_base.h"

namespace kor {

int btrieve_driver(int op, uint32_t flags, int handle, void *buffer, int length,
                   const key_desc *keys, int key_no, const unsigned char *object,
                   uint32_t fields);

// btrieve_driver(op_read, ...) for a caller that has chosen this driver,
// within the table base given: a local read goes from here straight to
// the slot, selecting the base only when the read needs more of it than
// the slot keeps; anything else (a file server, the first call) takes
// the whole frame.
int btrieve_read(const TableBase& base, uint32_t flags, int handle, void *buffer, int length,
                 const key_desc *keys, int key_no, const unsigned char *object, uint32_t fields);

// The record manager the driver calls: recman_call unless a test puts a
// double in its place (nullptr: back to recman_call); returns the previous.
using record_manager = int (*)(uint16_t op, void *pos_block, void *data, uint16_t *data_len,
                               void *key, int16_t key_no);
record_manager set_record_manager(record_manager rm);

// Slot states.
inline constexpr uint16_t slot_free = 0x8000;
inline constexpr uint16_t slot_on_record = 0;
inline constexpr uint16_t slot_started = 0x1000;       // found by op_start, not returned yet
inline constexpr uint16_t slot_after_last = 0x2000;    // on the last record, not returned yet
inline constexpr uint16_t slot_before_first = 0x4000;  // on the first record, not returned yet

// The state of a slot (slot_free for a handle that is not open).
uint16_t btrieve_slot_state(int handle);

// Whether a file system type (statfs f_type) is a network one.
bool network_file_system(long type);

// Forgets every slot, the record manager's use, the call counter and the
// network guard, as in a new process (tests; open files are not closed).
void btrieve_forget_state();

}  // namespace kor
