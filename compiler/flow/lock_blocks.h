// Record-lock tracking: while a section is compiled the compiler follows,
// path by path, whether the current record of each ISAM object is held
// under a record lock, so that an UPDATE or DELETE of a record that may
// not be locked draws the information "Record may not be locked".  Every
// branch body of a conditional construct is one block; a closing block
// merges what it learnt into the enclosing one.  Nothing here emits code.
#pragma once
#include <cstdint>

namespace kor {

// Lock states of an entry (and of a block, for objects without one).
inline constexpr int kLockMaybe = -1;  // locked on some paths only
inline constexpr int kLockNone = 0;    // not locked
inline constexpr int kLockHeld = 1;    // locked (a block: ask the enclosing blocks)

// Push a new innermost block (state 1, no entries).
void open_lock_block();
// Pop the innermost block and merge it into the new innermost one.
void close_lock_block();
// The innermost block after a path end (flag 1: everything counts as
// locked, so the path adds nothing to a merge) or after a whole construct
// (flag 0: every maybe becomes not locked).
void settle_lock_states(int flag);
// Close every open block, then open a fresh outermost one: the start of
// every section of a unit and of every CONFIRM section.
void reset_lock_blocks();
// No blocks at all: the start of a program, or a body abandoned.
void clear_lock_blocks();

// An ISAM object's record is now locked (lock > 0) or not: its entry in
// the innermost block.  Returns the entry's previous state, 1 for a new
// entry, 0 for an object that is not ISAM or when no block is open.
int note_record_lock(std::uint32_t object, int lock);
// Every object counts as not locked in the innermost block (CLOSE ALL,
// UNLOCK ALL, TRANSACTION, CALL that closes the files).
void clear_lock_states();
// The information "Record may not be locked" when some path reaches here
// with the object's record not locked.  Returns whether it was given.
bool check_record_locked(std::uint32_t object);

// What the tracking knows of an object now (1 when nothing says
// otherwise), and the open block count: for tests and tools.
int lock_state_of(std::uint32_t object);
int lock_block_depth();

}  // namespace kor
