// The executor's field operations: pushing fields, parts of fields,
// literals and text items, and the assignments (one element, every
// element), with the byte copy of a field into a field of its own type.
#include <cstring>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/exec_internal.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/exec/field_address.h"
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

// A single field push (opcode 10 with no link) as the whole value chain.
bool single_field_push(const ot::Rec& v) {
  return v && v.bytes()[3] == rc::FIELD && raw(v, ot::op::next) == 0;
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
  FieldInfo f = field_info(field);
  push_fld(field_element(f, object, raw(r, rc::op_field_ref::subscript), 0), f.type, f.letter);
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
  uint32_t size = static_cast<uint32_t>(value_size(t));
  const unsigned char *value = bytes_at(raw(r, ot::op_literal::value), size);
  if (!value && size) optab_error_abort();
  if (!letter) letter = tw_numeric(t) ? TL_NUMBER : TL_ALPHA;
  push_var(value, t, letter);
}

void op_push_text(const ot::Rec& r) {
  int length = static_cast<int>(r.get(ot::op_text::length));
  const char *text = get_text_item(static_cast<int>(r.get(ot::op_text::item)), &length);
  push_var(text, static_cast<type_word>(length & TW_ALPHA_LEN), TL_ALPHA);
}

void op_assign(const ot::Rec& r) {
  uint32_t field = raw(r, rc::op_assign::field), object = raw(r, rc::op_assign::object);
  uint32_t value = raw(r, rc::op_assign::value);
  FieldInfo f = field_info(field);
  ot::Rec v = value ? op_record(value) : ot::Rec();
  if (single_field_push(v)) {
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
  unsigned char *dst = field_element(f, object, raw(r, rc::op_assign::subscript), 0);
  int16_t sub = exec_state().curr_sub;
  if (v && v.bytes()[3] == rc::LITERAL && raw(v, ot::op::next) == 0) op_push_literal(v, 0);
  else execute(value);
  StoringField storing(field);
  pop_fld(dst, f.type, f.letter);
  exec_state().curr_sub = sub;
  join_field(field, object);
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
