// Field addresses and joined fields of the current program.
#include "runtime/interp/exec/field_address.h"

#include <cstring>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/values/numeric.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"

namespace kor {

namespace ot = optab;

FieldInfo field_info(uint32_t field) {
  const ot::Table& t = current_program()->table;
  ot::Rec r = t.rec(field, ot::field::size);  // every field below lies in it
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
  return f;
}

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
  if (object && object_no_joins(object)) {
    uint32_t size;
    unsigned char *rec = record_buffer(p, object, size);
    uint32_t at = record_offset(p.table, f, object);
    check_fits(at, f, size);
    return rec + at;
  }
  check_fits(f.storage, f, p.data.size());
  return p.data.data() + f.storage;
}

// The one-based subscript an expression gives; the expression's value is
// taken off the evaluation stack.
long subscript_value(uint32_t expr) {
  EvalStack& s = eval_stack();
  int before = s.top;
  execute(expr);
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
  if (index < 0 || index >= f.occurs) {
    if (!screen().state().subscript_check_off) subscript_error(f.desc, sub);
    index = 0;
  }
  exec_state().curr_sub = static_cast<int16_t>(index);
  return base + f.elem_size * static_cast<uint32_t>(index);
}

unsigned char *field_address(uint32_t field, uint32_t subscript_expr, uint32_t object) {
  return field_element(field_info(field), object, subscript_expr, 0);
}

void join_field(uint32_t field, uint32_t object) {
  if (object && object_no_joins(object)) return;
  FieldInfo f = field_info(field);
  if (f.local || f.joins == 0) return;
  ProgFrame& p = *current_program();
  int cs = exec_state().curr_sub;
  if (cs < 0 || cs >= f.occurs) exec_error("Internal error - curr_sub in join_field");
  check_fits(f.storage, f, p.data.size());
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
    if (place != from) std::memmove(place + at, from + at, elem);
  });
}

}  // namespace kor
