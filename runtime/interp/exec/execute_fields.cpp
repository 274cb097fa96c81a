// The executor's field operations: pushing fields, parts of fields,
// literals and text items, and the assignments (one element, every
// element), with the byte copy of a field into a field of its own type.
#include <cmath>
#include <cstring>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/exec_internal.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/exec/field_cache.h"
#include "runtime/interp/exec/field_values.h"
#include "runtime/interp/exec/hot_path.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/run/fatal_reports.h"

namespace kor {

namespace rc = oprec;
using namespace exec;

namespace {

// The typed text of the field the screen runtime is validating, when the
// operation pushes that field of that object.
bool pending_input(uint32_t field, uint32_t object) {
  const ScreenState& s = screen().state();
  return s.pending_field && s.pending_field == table().ops() + field &&
         s.pending_object == static_cast<int>(object);
}

}  // namespace

namespace exec {

// The records below come sized by op_record (opcodes 10, 11 and 14).
void op_push_field(const ot::Rec& r) {
  uint32_t field = raw(r, rc::op_field_ref::field);
  uint32_t object = raw(r, rc::op_field_ref::object);
  if (pending_input(field, object)) {
    const std::string& text = screen().state().pending_text;
    push_tmp(text.data(), static_cast<type_word>(text.size() & TW_ALPHA_LEN));
    return;
  }
  uint32_t subscript = raw(r, rc::op_field_ref::subscript);
  if (!object && !subscript) {
    const FieldInfo& f = cached_field(field);
    push_field_value(first_element(f), f);
    return;
  }
  FieldInfo f = field_info(field);
  push_field_value(field_element(f, object, subscript, 0), f);
}

// Opcode 85: the bytes at an offset inside the element, with their own
// type word; they must lie inside the element.
void op_push_field_part(const ot::Rec& r) {
  FieldInfo f = field_info(r.get(rc::op_field_part::field));
  uint32_t at = r.get(rc::op_field_part::offset);
  type_word t = static_cast<type_word>(r.get(rc::op_field_part::type));
  if (uint64_t(at) + uint32_t(value_size(t)) > f.elem_size) optab_error_abort();
  push_fld(field_element(f, 0, 0, 0) + at, t, f.letter);
}

void op_push_literal(const ot::Rec& r, char letter) {
  type_word t = static_cast<type_word>(raw(r, ot::op_literal::type));
  if (tw_numeric(t)) {
    double v = operand_at(field_cache(), r.offset()).value;
    EvalStack& s = eval_stack();
    if (s.top + 1 >= kStackEntries) stack_overflow_abort();
    set_entry_number(s.items[++s.top], v, letter ? letter : TL_NUMBER);
    return;
  }
  uint32_t size = static_cast<uint32_t>(value_size(t));
  const unsigned char *value = bytes_at(raw(r, ot::op_literal::value), size);
  if (!value && size) optab_error_abort();
  if (!letter) letter = TL_ALPHA;
  push_var(value, t, letter);
}

void op_push_text(const ot::Rec& r) {
  int length = static_cast<int>(r.get(ot::op_text::length));
  const char *text = get_text_item(static_cast<int>(r.get(ot::op_text::item)), &length);
  push_var(text, static_cast<type_word>(length & TW_ALPHA_LEN), TL_ALPHA);
}

void store_assigned(unsigned char *dst, uint32_t field, const FieldInfo& f) {
  EvalStack& s = eval_stack();
  // A number that surely fits a numeric field: stored at once.
  if (s.top == 0 && f.codec != FieldCodec::general && entry_is_number(s.items[0]) &&
      std::fabs(s.items[0].num) * f.limit_scale < f.store_limit) {
    s.top = -1;
    store_number(dst, s.items[0].num, f);
    return;
  }
  FieldInfo kept = f;  // a report on the overflow may read fields into the cache
  StoringField storing(field);
  pop_field_value(dst, kept);
}

void op_assign(const ot::Rec& r) {
  uint32_t field = raw(r, rc::op_assign::field), object = raw(r, rc::op_assign::object);
  uint32_t value = raw(r, rc::op_assign::value);
  FieldInfo f = field_info(field);
  ot::Rec v = value ? op_record(value) : ot::Rec();
  int value_code = v ? v.bytes()[3] : -1;
  bool lone = v && raw(v, ot::op::next) == 0;
  if (lone && value_code == rc::FIELD) {
    uint32_t from_field = raw(v, rc::op_field_ref::field);
    uint32_t from_object = raw(v, rc::op_field_ref::object);
    FieldInfo from = field_info(from_field);
    if (from.type == f.type && from.letter == f.letter && from.elem_size >= f.elem_size &&
        !pending_input(from_field, from_object)) {
      const unsigned char *src =
          field_element(from, from_object, raw(v, rc::op_field_ref::subscript), 0);
      unsigned char *dst = field_element(f, object, raw(r, rc::op_assign::subscript), 0);
      std::memmove(dst, src, f.elem_size);
      join_field(field, object);
      return;
    }
  }
  uint32_t subscript = raw(r, rc::op_assign::subscript);
  unsigned char *dst = !object && !subscript ? first_element(f)
                                             : field_element(f, object, subscript, 0);
  int16_t sub = exec_state().curr_sub;
  if (lone && value_code == rc::LITERAL) op_push_literal(v, 0);
  else execute(value);
  store_assigned(dst, field, f);
  exec_state().curr_sub = sub;
  // Only a field that objects hold has copies to keep in step.
  if (object || (!f.local && f.joins)) join_field(field, object);
}


}  // namespace exec

void set_all_elements(uint32_t field, uint32_t value, uint32_t object) {
  FieldInfo f = field_info(field);
  execute(value);
  EvalStack& s = eval_stack();
  if (s.top < 0) optab_error_abort();
  stack_item computed = s.items[s.top];
  for (int i = 1; i <= f.occurs; ++i) {
    unsigned char *dst = field_element(f, object, 0, i);
    s.items[0] = computed;
    s.top = 0;
    StoringField storing(field);
    pop_fld(dst, f.type, f.letter);
    join_field(field, object);
  }
  stack_clear();
  exec_state().curr_sub = 0;
}

}  // namespace kor
