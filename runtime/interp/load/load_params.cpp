// load_params: a unit's local storage made and initialised, then its
// parameters filled from the command line (the run's first unit) or from
// the calling statement's arguments.
#include <cstring>
#include <new>
#include <string_view>

#include "runtime/base/dates/dates.h"
#include "runtime/base/edit/edit.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/exec_internal.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/frames/procedure.h"
#include "runtime/interp/text/text_values.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;
namespace pr = optab::proc;

namespace {

// Locals by their letter: 'A' blanks, 'Z' the digit 0, others zero bytes
// (a float or double 0.0 is zero bytes too).
void initialise_locals(const ot::Table& t, const ot::Rec& p, ScreenFrame& frame) {
  // Offset 0 marks a field without storage in the frame, so it is skipped.
  t.walk(p.get(pr::locals), ot::field::size, ot::field::next, [&](const ot::Rec& f) {
    uint32_t at = f.get(ot::field::storage);
    if (at == 0) return;
    // The count is taken as unsigned and the product in 64 bits: an occurs of -1 becomes 65535 and
    // runs into the bounds test below instead of giving a negative length.
    uint64_t n = uint64_t(f.get(ot::field::elem_size)) * uint16_t(f.s16(ot::field::occurs));
    if (at + n > frame.locals.size()) optab_error_abort();
    char letter = static_cast<char>(f.get(ot::field::letter));
    std::memset(frame.locals.data() + at, letter == TL_ALPHA ? ' ' : letter == TL_ZONED ? '0' : 0, n);
  });
}

// The run's first unit: its parameters from the command line, element by
// element; too few end the run.
void command_line_params(const ot::Table& t, const ot::Rec& p, ScreenFrame& frame) {
  const ProgFrame *run = run_frame();
  // Counting starts at 1, so element 0 of the run's list is not used as a parameter. Without a run
  // frame nothing counts as given.
  size_t next = 1, given = run ? run->params.size() : 0;
  t.walk(p.get(pr::params), ot::param_entry::size, ot::param_entry::next, [&](const ot::Rec& e) {
    FieldInfo f = field_info(e.get(ot::param_entry::field));
    // An array takes one command-line value per element: a parameter with 3 occurrences uses up
    // three.
    for (int i = 1; i <= f.occurs; ++i) {
      if (next >= given) {
        frame.locals.clear();
        misc_error("Insufficient number of parameters passed to program");
      }
      unsigned char *dst = field_element(f, 0, 0, i, &frame);
      stack_clear();
      // The text is pushed under the parameter's own type and letter, then popped into its
      // storage, so the value stack does the conversion.
      push_text_value(run->params[next++], f.type, f.letter);
      pop_fld(dst, f.type, f.letter);
    }
  });
}

// One argument into one parameter.  The argument is read in the caller's
// program, the parameter stored in the called one.
void pass_argument(uint32_t expr, const FieldInfo& param, ScreenFrame& frame, ProgFrame& callee,
                   ProgFrame& from) {
  // Field and operation offsets mean something only in the table they come from, so the current
  // program is switched before each side is touched.
  set_program(&from);
  ot::Rec a = exec::op_record(expr);
  // True when the whole expression is one field push without subscript; only then can the argument
  // be treated as a field, and so as an array.
  bool single_push = a.bytes()[3] == rc::FIELD && a.get(ot::op::next) == 0 &&
                     a.get(rc::op_field_ref::subscript) == 0;
  FieldInfo src;
  if (single_push) src = field_info(a.get(rc::op_field_ref::field));
  uint32_t object = single_push ? a.get(rc::op_field_ref::object) : 0;
  // Same type, letter, count and size: the bytes are copied whole, all elements at once, with no
  // conversion.
  if (single_push && src.type == param.type && src.letter == param.letter &&
      src.occurs == param.occurs && src.elem_size == param.elem_size) {
    // The source address is worked out while the caller is still current.
    const unsigned char *from_bytes = field_element(src, object, 0, 0);
    set_program(&callee);
    std::memmove(field_element(param, 0, 0, 0, &frame), from_bytes,
                 size_t(param.elem_size) * size_t(param.occurs));
    return;
  }
  // A single value may come from any expression. It is computed in the caller's program, stays on
  // the value stack across the switch, and is converted as it is popped.
  if (param.occurs < 2) {
    stack_clear();
    execute(expr);
    set_program(&callee);
    pop_fld(field_element(param, 0, 0, 0, &frame), param.type, param.letter);
    return;
  }
  // An expression yields one value and cannot fill an array, so an array parameter needs a plain
  // field with the same element count: 5 elements from a field of 1 end in error 2.
  if (!single_push) exec_error("Internal error 1 in load_params");
  if (src.occurs != param.occurs) exec_error("Internal error 2 in load_params");
  // Same count but different type or size: each element is converted by itself, pushed in the
  // caller's program and popped in the called one.
  for (int i = 1; i <= param.occurs; ++i) {
    set_program(&from);
    stack_clear();
    push_fld(field_element(src, object, 0, i), src.type, src.letter);
    set_program(&callee);
    pop_fld(field_element(param, 0, 0, i, &frame), param.type, param.letter);
  }
}

}  // namespace

// The called program must be current on entry and is current again on return. A null caller with a
// frame below means a call within the same program.
void load_params(uint32_t proc, ScreenFrame& frame, uint32_t args, ProgFrame *caller) {
  ProgFrame& callee = *current_program();
  const ot::Table& t = callee.table;
  ot::Rec p = t.rec(proc, pr::size);
  try {
    // Sized anew for each call, so values of an earlier run of the unit do not carry over.
    frame.locals.assign(p.get(pr::local_size), 0);
  } catch (const std::bad_alloc&) {
    misc_error("Could not allocate local field storage");
  }
  initialise_locals(t, p, frame);
  if (!caller && !frame.previous) {
    command_line_params(t, p, frame);
    return;
  }
  ProgFrame& from = caller ? *caller : callee;
  uint32_t param = p.get(pr::params);
  uint64_t limit = t.ops_length() / ot::param_entry::size + 1;
  // Stops at the end of the shorter list: parameters without an argument keep their initial
  // values, and surplus arguments are not evaluated.
  while (param && args) {
    // More steps than the operations area has room for entries means a looping list.
    if (limit-- == 0) optab_error_abort();
    ot::Rec e = t.rec(param, ot::param_entry::size);
    FieldInfo f = field_info(e.get(ot::param_entry::field));
    set_program(&from);
    ot::Rec a = from.table.rec(args, rc::arg_entry::size);
    // Both fields are read while the caller's program is current, before pass_argument switches.
    uint32_t expr = a.get(rc::arg_entry::expr), next_arg = a.get(rc::arg_entry::next);
    pass_argument(expr, f, frame, callee, from);
    set_program(&callee);
    param = e.get(ot::param_entry::next);
    args = next_arg;
  }
  set_program(&callee);
}

}  // namespace kor
