// The field cache of a loaded program: each field_desc, each field push
// and literal, each assignment, each condition and each GET the executor
// meets is read and checked once, then kept decoded in a slot chosen by its offset.  The operations area never changes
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
  static constexpr uint32_t kSlots = 1024, kStatementSlots = 512;
  // A field push or a literal, decoded once for the plain numeric chains
  // (hot_path.h): a number, a numeric field with no object and no
  // subscript in the data area or in local storage, or neither (a chain
  // holding it takes the general path).
  struct Operand {
    // integer: a binary field with no decimals whose first element ends
    // 8 bytes or more into its area (read by load_wide_integer).
    enum Kind : uint8_t { other, number, field, integer };
    uint32_t op = 0;  // the operation's offset, 0: empty slot
    Kind kind = other;
    FieldCodec codec = FieldCodec::general;
    uint8_t bytes = 0, sign_shift = 0, decimals = 0;
    bool local = false;  // in the top screen frame's local storage, else the data area
    type_word type = 0;
    uint32_t storage = 0;
    uint32_t end = 0;    // the end of the field's storage
    uint64_t mask = 0;   // integer: the mask of load_wide_integer,
    uint32_t wide_at = 0;  // the offset of its load,
    uint8_t high = 0;      // and its bits before the field
    double value = 0;  // a number: its value; a field: 10^decimals
    // A number that is whole, of a magnitude below 2^52 (its value in
    // whole_value), or an integer field (each value it loads is checked
    // against that magnitude): an operand of a whole sum.
    bool whole = false;
    int64_t whole_value = 0;
  };
  // An assignment, decoded once: plain when it stores into a numeric
  // field with no object and no subscript, in the data area or in local
  // storage, a value chain that is not a lone field push (the byte
  // copy's).
  // A plain one whose value chain is two operands (numbers or plain
  // fields) and an addition, subtraction or multiplication (pair), or
  // three operands and two of them, in either order of postfix (a b c o2
  // o1: a o1 (b o2 c), nested; a b o1 c o2: (a o1 b) o2 c, chained),
  // keeps them decoded.
  struct Target {
    enum Shape : uint8_t { walk, pair, nested, chained };
    uint32_t op = 0;  // the assignment's offset, 0: empty slot
    bool plain = false;
    bool local = false;
    bool joins = false;  // a program field that objects hold: its copies follow a store
    Shape shape = walk;
    uint8_t o1 = 0, o2 = 0;  // the opcodes of the shape
    // A pair that adds or subtracts two whole operands and stores into a
    // binary field with no decimals and a wide_mask: worked out as
    // integers (whole_sum).
    bool whole = false;
    // A whole sum's bounds: the end of the storage it reads and writes in
    // the data area (0) and in local storage (1), each 0 when it has none
    // there, and the magnitude below which its result surely fits (as
    // store_wide_binary finds it for a whole number).
    uint64_t whole_need[2] = {0, 0};
    uint64_t whole_limit = 0;
    // The offset of the 8-byte word that ends with the target field in
    // its area, and whether a is the target field itself (its load is the
    // store's word).
    uint32_t whole_at = 0;
    bool whole_self = false;
    uint32_t value = 0;      // the value chain
    uint32_t field = 0;
    // A binary field whose first element ends 8 bytes or more into its area: the
    // mask of its bits for store_wide_binary, else 0.
    uint64_t wide_mask = 0;
    FieldInfo f;
    Operand a, b, c;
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
  // A condition chain, decoded once: plain when it compares two operands
  // (two records, each a number or a plain field, then a lone comparison
  // that is not LIKE and keeps nothing), as fast_condition works it out.
  struct Condition {
    uint32_t chain = 0;  // the chain's first record, 0: empty slot
    bool plain = false;
    int flags = 0;       // the comparison's flags: the outcomes that are true
    bool fields = false;  // either operand is a field
    Operand left, right;
  };
  // A GET statement, decoded once: its access_desc (checked to lie
  // inside the area), what the access asks, the target on success and
  // the status list.
  struct Get {
    uint32_t op = 0;  // the statement's offset, 0: empty slot
    bool lookup = false;      // a LOOKUP
    bool key_values = false;  // the access works out key values (expressions)
    uint32_t access = 0, object = 0;
    uint32_t branch = 0, list = 0;
    // The success target is one the loader's check passed: the chain goes
    // on at its link (resume).
    bool resume_sound = false;
    uint32_t resume = 0;
  };
  std::array<Operand, kSlots> operands{};
  std::array<Target, kStatementSlots> targets{};
  std::array<Condition, kStatementSlots> conditions{};
  std::array<Get, kStatementSlots> gets{};
  // The operations the loader's check passed (none for a table the
  // loader did not read: every record is then checked as it runs).
  SoundOps sound;

  static uint32_t slot(uint32_t offset) { return (offset * 2654435761u) >> 22; }
  static uint32_t statement_slot(uint32_t offset) { return (offset * 2654435761u) >> 23; }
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
