// What the record files share beside their interface: the lock rules,
// the direction bits and the call that waits for a locked record.
#pragma once
#include <cstdint>

#include "runtime/data/objects/key_assembly.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"

namespace kor {

inline bool locked_status(int status) { return status == 107 || status == 144; }

// Whether a record lock of the object may be given up now: not while it
// belongs to a transaction that keeps its locks.
inline bool may_drop_lock(const ObjectInfo& info) {
  return transaction_state().free_locks || !(info.obj_flags & of_in_transaction);
}

// Gives up a record lock held from an earlier read, under that rule.
void drop_earlier_lock(uint32_t object);

// The direction bits after a successful operation: its own bit, or both
// read bits once anything was recorded since the screen last looked.
inline void mark_direction(ObjectInfo& info, uint32_t own) {
  info.obj_flags |= (info.obj_flags & 0x1F00) ? (of_read_back | of_read_fwd) : own;
}

// The screen statistics a GET's own count went to, handed on to its read
// so that the read need not find them again.
struct ReadStats {
  ScreenStats *stats = nullptr;
};
// get_next_prev of an open object whose entry is at hand; stats: those the
// statement's get was counted in, or none to find them.
int next_prev(uint32_t object, ObjectInfo& info, uint32_t mode, unsigned char *buffer,
              uint32_t fields, const ReadStats *stats);

// A GET that is only its read (step_record, read_frame.h):
// GET NEXT or PREVIOUS, LOCK or not, with no field list and no key values
// (the primary index's mark changes nothing of a read): what the
// descriptor itself lets be a plain step.
inline bool plain_access(const Access& s) {
  uint32_t m = s.mode & ~uint32_t(optab::access_desc::LOCK | optab::access_desc::PRIMARY_INDEX);
  return (m == optab::access_desc::NEXT || m == optab::access_desc::PREVIOUS) && !s.fields &&
         !s.key_values;
}
// On the current index (index 0 or the object's), of an open
// record-manager object with no record inserted, no field list in force,
// no scroll log and not held by a file server.
inline bool plain_object(int index, const ObjectInfo& info) {
  return (!index || index == info.cur_index) && info.handle >= 0 && info.driver_letter == 'I' &&
         !(info.obj_flags & (of_inserted | of_server_held)) && info.field_ids.empty() &&
         !info.scroll_log;
}
// Both: a GET that is only its read.
inline bool plain_step(const Access& s, const ObjectInfo& info) {
  return plain_access(s) && plain_object(s.index, info);
}

// A driver call repeated while the record is locked and the user wants
// to wait; the "WAITING FOR" message is cleared afterwards.
int call_waiting(uint32_t object, int op, uint32_t flags, int handle, void *buffer, int length,
                 int key_no, uint32_t fields);

}  // namespace kor
