// The record-lock tracking blocks: a stack of blocks, each with its
// entries per ISAM object.  Closed blocks stay in the vector and are used
// again by the next open, so a deep program allocates only once per depth.
#include "compiler/flow/lock_blocks.h"

#include <vector>

#include "compiler/driver/diagnostics.h"
#include "compiler/output/ops_area.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace {

namespace L = optab;

struct LockEntry {
  std::uint32_t object;
  int state;
};

struct LockBlock {
  std::vector<LockEntry> entries;
  int state = kLockHeld;
};

struct LockStack {
  std::vector<LockBlock> blocks;  // [0, depth) are open; the last open one is innermost
  std::size_t depth = 0;
};

LockStack locks;

LockBlock *innermost() { return locks.depth ? &locks.blocks[locks.depth - 1] : nullptr; }

LockEntry *entry_of(LockBlock& b, std::uint32_t object) {
  for (LockEntry& e : b.entries)
    if (e.object == object) return &e;
  return nullptr;
}

// Only objects of file type I (ISAM) are tracked.
bool is_isam(std::uint32_t object) {
  if (object < L::header::size || object + L::object::size > op_break()) return false;
  return L::get_raw(op_at(object), L::object::file_type) == 'I';
}

// Merge a closing block into the enclosing one.
void merge(const LockBlock& closing, LockBlock& outer) {
  for (const LockEntry& e : closing.entries) {
    if (e.state == kLockHeld) continue;  // a lock taken in a branch is not kept
    if (LockEntry *o = entry_of(outer, e.object)) {
      if (o->state == kLockHeld) o->state = kLockMaybe;
    } else {
      outer.entries.push_back({e.object, kLockMaybe});
    }
  }
  if (closing.state != kLockHeld && outer.state == kLockHeld) outer.state = kLockMaybe;
}

}  // namespace

void open_lock_block() {
  if (locks.depth == locks.blocks.size()) locks.blocks.emplace_back();
  LockBlock& b = locks.blocks[locks.depth++];
  b.entries.clear();
  b.state = kLockHeld;
}

void close_lock_block() {
  if (locks.depth == 0) return;
  LockBlock& closing = locks.blocks[--locks.depth];
  if (LockBlock *outer = innermost()) merge(closing, *outer);
  closing.entries.clear();
}

void settle_lock_states(int flag) {
  LockBlock *b = innermost();
  if (!b) return;
  if (flag) {
    for (LockEntry& e : b->entries) e.state = kLockHeld;
    b->state = kLockHeld;
    return;
  }
  for (LockEntry& e : b->entries)
    if (e.state == kLockMaybe) e.state = kLockNone;
  if (b->state == kLockMaybe) b->state = kLockNone;
}

void reset_lock_blocks() {
  while (locks.depth) close_lock_block();
  open_lock_block();
}

void clear_lock_blocks() {
  for (std::size_t i = 0; i < locks.depth; ++i) locks.blocks[i].entries.clear();
  locks.depth = 0;
}

int note_record_lock(std::uint32_t object, int lock) {
  LockBlock *b = innermost();
  if (!b || !is_isam(object)) return 0;
  int state = lock > 0 ? kLockHeld : kLockNone;
  if (LockEntry *e = entry_of(*b, object)) {
    int previous = e->state;
    e->state = state;
    return previous;
  }
  b->entries.push_back({object, state});
  return kLockHeld;
}

void clear_lock_states() {
  LockBlock *b = innermost();
  if (!b) return;
  b->state = kLockNone;
  for (LockEntry& e : b->entries) e.state = kLockNone;
}

int lock_state_of(std::uint32_t object) {
  for (std::size_t i = locks.depth; i-- > 0;) {
    LockBlock& b = locks.blocks[i];
    if (LockEntry *e = entry_of(b, object)) return e->state;
    if (b.state == kLockNone) return kLockNone;
  }
  return kLockHeld;
}

bool check_record_locked(std::uint32_t object) {
  if (!is_isam(object) || lock_state_of(object) != kLockNone) return false;
  if (!diag.suppress_warnings && !diag.suppress_info)
    print_diagnostic(DiagClass::info, "Record may not be locked", "", true);
  return true;
}

int lock_block_depth() { return static_cast<int>(locks.depth); }

}  // namespace kor
