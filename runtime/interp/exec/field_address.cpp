// Field addresses and joined fields of the current program.
#include "runtime/interp/exec/field_address.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/values/numeric.h"
#include "runtime/base/values/storage_codecs.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/exec/field_cache.h"
#include "runtime/interp/exec/field_values.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"

namespace kor {

namespace ot = optab;

namespace {

// The field_desc at offset, checked and decoded.
FieldInfo read_field(ProgFrame& prog, uint32_t field) {
  ot::Rec r = prog.table.rec(field, ot::field::size);  // every field below lies in it
  if (!r) optab_error_abort();
  const unsigned char *p = r.bytes();
  FieldInfo f;
  f.desc = field;
  f.storage = ot::get_raw(p, ot::field::storage);
  f.occurs = static_cast<int16_t>(ot::get_raw(p, ot::field::occurs));
  f.type = static_cast<type_word>(ot::get_raw(p, ot::field::type));
  f.elem_size = ot::get_raw(p, ot::field::elem_size);
  f.letter = static_cast<char>(ot::get_raw(p, ot::field::letter));
  f.local = ot::get_raw(p, ot::field::origin) == ot::field::origin_local;
  f.joins = ot::get_raw(p, ot::field::objects);
  // Every load and store of an element moves a whole value of the type.
  if (uint32_t(value_size(f.type)) > f.elem_size) optab_error_abort();
  // Worked out in 64 bits: 200000 bytes times 30000 elements is 6,000,000,000, which 32 bits would
  // cut short and let past the range checks.
  if (f.occurs >= 1) f.extent = uint64_t(f.elem_size) * uint32_t(f.occurs);
  // in_data names the program whose data area was found to hold the whole field, so field_base and
  // join_field can skip check_fits for that program. A field with storage 0 or no elements does
  // not get it.
  if (!f.local && f.storage != 0 && f.occurs >= 1 && f.storage + f.extent <= prog.data.size())
    f.in_data = &prog;
  // Says nothing about the size of the locals area: that belongs to a screen frame, so field_base
  // checks the range at each use.
  f.local_plain = f.local && f.storage != 0 && f.occurs >= 1;
  set_field_codec(f);
  return f;
}

}  // namespace

void set_field_codec(FieldInfo& f) {
  // These defaults stand for each early return below: with a store_limit of 0 no value is below
  // the limit, so store_decimal takes the general path.
  f.codec = FieldCodec::general;
  f.sign_shift = 0;
  f.bytes = static_cast<uint8_t>(value_size(f.type));
  f.is_signed = tw_signed(f.type);
  f.decimals = static_cast<uint8_t>(tw_decimals(f.type));
  f.scale = power_of_ten(f.decimals);
  f.limit_scale = 1;
  f.store_limit = 0;
  // An element must hold its value's bytes.
  if (!tw_numeric(f.type) || f.elem_size < f.bytes) return;
  // The limits are those below which storage_holds always answers yes.
  switch (tw_format(f.type)) {
    case TW_BINARY: {
      // 2^(8 bytes), halved when signed, less one.
      double limit = std::ldexp(1.0, 8 * f.bytes);
      if (f.is_signed) limit /= 2;
      f.limit_scale = f.scale;
      // The comparison is strict, so the topmost value takes the general store. A signed two-byte
      // field with two decimals has limit 32767: 327.66 scales to 32766 and is stored directly,
      // 327.67 is not.
      f.store_limit = limit - 1;
      // The distance from the value's top bit to bit 63: 48 for two signed bytes, 32 for four, 0
      // for eight. Shorter unsigned values get 0.
      f.sign_shift = f.bytes == 8 || f.is_signed ? static_cast<uint8_t>(64 - 8 * f.bytes) : 0;
      f.codec = FieldCodec::binary;
      return;
    }
    case TW_ZONED:
      f.limit_scale = f.scale;
      // One digit per byte: four bytes with one decimal give 9999, so 999.8, scaled to 9998,
      // passes and 999.9 goes to the general store.
      f.store_limit = power_of_ten(f.bytes) - 1;
      f.codec = FieldCodec::zoned;
      return;
    case TW_FLOAT:
      // Every finite double; a float up to its largest value.
      f.store_limit = f.bytes == 4 ? std::nextafter(double(FLT_MAX), HUGE_VAL) : HUGE_VAL;
      f.codec = FieldCodec::floating;
      return;
    case TW_SORTABLE:
      // Integer digits that fill every pair at most, with room to round.
      if (f.bytes < 2) return;
      // One byte is set apart and each other byte counts for two digits, so four bytes give
      // 999999. limit_scale stays 1, as only integer digits are limited.
      f.store_limit = power_of_ten(2 * (f.bytes - 1)) - 1;
      f.codec = FieldCodec::sortable;
      return;
    default:
      return;
  }
}

double load_decimal(const unsigned char *p, FieldCodec codec, type_word type) {
  switch (codec) {
    case FieldCodec::zoned: return read_zoned(p, type);
    case FieldCodec::floating: return read_float(p, type);
    case FieldCodec::sortable: return read_sortable(p, type);
    default: {
      double d = 0;
      fld_to_dbl(p, type, &d);
      return d;
    }
  }
}

void store_decimal(unsigned char *p, double v, const FieldInfo& f) {
  // Near the limit, and not finite, the general store with its overflow
  // report.
  if (!(std::fabs(v) * f.limit_scale < f.store_limit)) {
    dbl_to_fld(&v, f.type, p);
    return;
  }
  switch (f.codec) {
    case FieldCodec::zoned: store_zoned(p, v, f.type); break;
    case FieldCodec::floating: store_float(p, v, f.type); break;
    case FieldCodec::sortable: store_sortable(p, v, f.type); break;
    default: dbl_to_fld(&v, f.type, p); break;
  }
}

std::shared_ptr<FieldCache> new_field_cache() { return std::make_shared<FieldCache>(); }

FieldCache& fresh_program_cache() {
  ProgFrame& p = *current_program();
  if (!p.field_cache) p.field_cache = new_field_cache();
  FieldCache& c = *p.field_cache;
  if (!c.made_for(p)) {
    // Entries are keyed by offsets into the table they were read from, so they mean nothing in
    // another one. A new cache has no ops yet and skips the emptying.
    if (c.ops) {  // entries of another table
      c.fields.fill(FieldInfo{});
      c.operands.fill(FieldCache::Operand{});
      c.targets.fill(FieldCache::Target{});
      c.conditions.fill(FieldCache::Condition{});
      c.sound.bits.clear();
    }
    c.ops = p.table.ops();
    c.ops_length = p.table.ops_length();
    c.data = p.data.data();
  }
  return c;
}

const FieldInfo& fill_field_slot(uint32_t field) {
  ProgFrame& p = *current_program();
  FieldInfo& slot = field_cache().fields[FieldCache::slot(field)];
  // Several offsets can share a slot, so desc tells whose entry it is and a miss overwrites it.
  // The reference is good only until another field takes the slot; field_info gives a copy for
  // longer use. Offset 0 is not taken as cached, whatever the slot holds.
  if (slot.desc != field || field == 0) slot = read_field(p, field);
  return slot;
}

FieldInfo field_info(uint32_t field) { return cached_field(field); }

bool object_no_joins(uint32_t object) {
  if (object == 0) return false;
  ot::Rec o = current_program()->table.rec(object, ot::object::size);
  return (o.get(ot::object::flags) & ot::object::no_joins) != 0;
}

namespace {

// The whole field (every element) must lie inside an area of n bytes.
void check_fits(uint64_t at, const FieldInfo& f, uint64_t n) {
  if (f.occurs < 1 || at + uint64_t(f.elem_size) * uint32_t(f.occurs) > n) optab_error_abort();
}

// The field's offset in the object's record (its record_field entry on
// the field's join list).
uint32_t record_offset(const ot::Table& t, const FieldInfo& f, uint32_t object) {
  // 0 can be a proper offset, so UINT32_MAX marks not found; the first entry for the object wins.
  uint32_t found = UINT32_MAX;
  t.walk(f.joins, ot::record_field::size, ot::record_field::next_owner, [&](const ot::Rec& rf) {
    if (found == UINT32_MAX && rf.get(ot::record_field::object) == object)
      found = rf.get(ot::record_field::offset);
  });
  if (found == UINT32_MAX) optab_error_abort();
  return found;
}

// The object's record buffer in the data area, checked.
unsigned char *record_buffer(ProgFrame& p, uint32_t object, uint32_t& size) {
  ot::Rec o = p.table.rec(object, ot::object::size);
  uint32_t at = o.get(ot::object::buffer);
  size = o.get(ot::object::record_size);
  if (!p.table.data_fits(at, size) || uint64_t(at) + size > p.data.size()) optab_error_abort();
  return p.data.data() + at;
}

// The first element of the field.
unsigned char *field_base(const FieldInfo& f, uint32_t object, ScreenFrame *locals) {
  ProgFrame& p = *current_program();
  if (f.storage == 0) optab_error_abort();
  if (f.local) {
    if (!locals) optab_error_abort();
    check_fits(f.storage, f, locals->locals.size());
    return locals->locals.data() + f.storage;
  }
  // An object with no_joins keeps its own value in its record, so the address is there and not in
  // the shared storage.
  if (object && object_no_joins(object)) {
    uint32_t size;
    unsigned char *rec = record_buffer(p, object, size);
    uint32_t at = record_offset(p.table, f, object);
    check_fits(at, f, size);
    return rec + at;
  }
  if (f.in_data != &p) check_fits(f.storage, f, p.data.size());
  return p.data.data() + f.storage;
}

}  // namespace

unsigned char *checked_first_element(const FieldInfo& f) {
  // join_field copies the element curr_sub names, so a stale subscript must not survive an access
  // to the first element.
  exec_state().curr_sub = 0;
  return field_base(f, 0, screen_top());
}

namespace {

// The one-based subscript an expression gives; the expression's value is
// taken off the evaluation stack.
long subscript_value(uint32_t expr) {
  EvalStack& s = eval_stack();
  int before = s.top;
  execute(expr);
  // The expression may run while other entries are on the stack; it must add exactly one, and
  // taking that one off leaves them as they were.
  if (s.top != before + 1) optab_error_abort();
  double v = entry_number(s.items[s.top]);
  --s.top;
  return dbl_to_long(v);
}

}  // namespace

unsigned char *field_element(const FieldInfo& f, uint32_t object, uint32_t subscript_expr,
                             int element, ScreenFrame *locals) {
  unsigned char *base = field_base(f, object, locals ? locals : screen_top());
  long sub;
  if (subscript_expr) sub = subscript_value(subscript_expr);
  else if (element > 0) sub = element;
  else {
    exec_state().curr_sub = 0;
    return base;
  }
  long index = sub - 1;
  // Subscripts run from 1 to occurs. With checking off a bad one falls to the first element: 11 of
  // 10 gives index 10, then 0.
  if (index < 0 || index >= f.occurs) {
    if (!screen().state().subscript_check_off) subscript_error(f.desc, sub);
    index = 0;
  }
  // Zero-based, for join_field: subscript 3 with 8-byte elements gives base + 16 and curr_sub 2.
  exec_state().curr_sub = static_cast<int16_t>(index);
  return base + f.elem_size * static_cast<uint32_t>(index);
}

unsigned char *field_address(uint32_t field, uint32_t subscript_expr, uint32_t object) {
  return field_element(field_info(field), object, subscript_expr, 0);
}

void join_field(uint32_t field, uint32_t object) {
  if (object && object_no_joins(object)) return;
  const FieldInfo& cached = cached_field(field);
  if (cached.local || cached.joins == 0) return;
  FieldInfo f = cached;
  ProgFrame& p = *current_program();
  int cs = exec_state().curr_sub;
  // The copy source is the shared storage at curr_sub, so the store must come first, and curr_sub
  // must still be that of the stored element; evaluating another subscripted field in between
  // would change it.
  if (cs < 0 || cs >= f.occurs) exec_error("Internal error - curr_sub in join_field");
  if (f.in_data != &p) check_fits(f.storage, f, p.data.size());
  const unsigned char *from = p.data.data() + f.storage;
  size_t elem = f.elem_size, at = elem * size_t(cs);
  p.table.walk(f.joins, ot::record_field::size, ot::record_field::next_owner, [&](const ot::Rec& rf) {
    uint32_t holder = rf.get(ot::record_field::object);
    if (object_no_joins(holder)) return;
    uint32_t size;
    unsigned char *rec = record_buffer(p, holder, size);
    uint32_t offset = rf.get(ot::record_field::offset);
    check_fits(offset, f, size);
    unsigned char *place = rec + offset;
    // The storage may itself be the place in one holder's record; that copy is already up to date.
    if (place != from) std::memmove(place + at, from + at, elem);
  });
}

}  // namespace kor
