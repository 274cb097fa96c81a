// The field cache of a loaded program: each field_desc and each numeric
// literal the executor meets is read and checked once, then kept decoded
// in a slot chosen by its offset.  The operations area never changes
// while the program is loaded; the loader makes the cache with the
// program's run-time areas and drops it with the table, so a CALLed
// program has its own.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/exec/op_check.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"

namespace kor {

struct FieldCache {
  static constexpr uint32_t kSlots = 1024;
  struct Literal {
    uint32_t op = 0;   // the literal operation's offset, 0: empty slot
    double value = 0;
  };
  // The table and data area the entries were read for: a frame given
  // another table (a test builds its own) starts afresh.
  const unsigned char *ops = nullptr;
  uint32_t ops_length = 0;
  const unsigned char *data = nullptr;
  bool made_for(const ProgFrame& p) const {
    return ops == p.table.ops() && ops_length == p.table.ops_length() && data == p.data.data();
  }
  std::array<FieldInfo, kSlots> fields{};  // desc 0: empty slot
  std::array<Literal, kSlots> literals{};
  // The operations the loader's check passed (none for a table the
  // loader did not read: every record is then checked as it runs).
  SoundOps sound;

  static uint32_t slot(uint32_t offset) { return (offset * 2654435761u) >> 22; }
};

// A fresh, empty cache.
std::shared_ptr<FieldCache> new_field_cache();

// The current program's cache, emptied when it was read for another
// table; made on first use for a program the loader made none for.
FieldCache& fresh_program_cache();
inline FieldCache& field_cache() {
  ProgFrame& p = *current_program();
  FieldCache *c = p.field_cache.get();
  return c && c->made_for(p) ? *c : fresh_program_cache();
}

// The cached field_desc at offset, read into its slot on a miss.  The
// reference holds until the next field is looked up (which may take the
// same slot): copy it (field_info) across anything that may run an
// expression.
const FieldInfo& fill_field_slot(uint32_t field);
inline const FieldInfo& cached_field(uint32_t field) {
  ProgFrame& p = *current_program();
  FieldCache *c = p.field_cache.get();
  if (c && c->made_for(p)) {
    const FieldInfo& slot = c->fields[FieldCache::slot(field)];
    if (slot.desc == field && field != 0) return slot;
  }
  return fill_field_slot(field);
}

// The first element of a field with no object and no subscript, as
// field_element gives it (curr_sub becomes 0).
unsigned char *checked_first_element(const FieldInfo& f);
inline unsigned char *first_element(const FieldInfo& f) {
  exec_state().curr_sub = 0;
  ProgFrame& p = *current_program();
  if (f.in_data == &p) return p.data.data() + f.storage;
  ScreenFrame *top = screen_top();
  if (f.local && top && f.storage && f.occurs >= 1 && f.storage + f.extent <= top->locals.size())
    return top->locals.data() + f.storage;
  return checked_first_element(f);
}

}  // namespace kor
