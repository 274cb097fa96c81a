// korsql's dispatcher of built-in functions over the interpreter's
// handlers, and the field operand of the field built-ins.
#include "sql/runner/query/sql_builtins.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "runtime/base/values/stack.h"
#include "runtime/interp/builtins/builtin_call.h"
#include "runtime/interp/builtins/builtins.h"
#include "runtime/interp/builtins/field_operand.h"
#include "runtime/interp/run/fatal_reports.h"
#include "sql/runner/run/error_reports.h"
#include "sql/runner/run/message_window.h"
#include "sql/runner/run/prog_exit.h"
#include "sql/runner/run/runner_end.h"
#include "sql/runner/query/query_model.h"

namespace kor::sql {

namespace {

// The codes an enquiry may call, ascending.
constexpr int kSqlBuiltins[] = {
    1,  2,  3,  4,  5,  6,  7,  9,  13, 15, 16, 17,  18,  19,  20,  21,  22,  24,  31,
    32, 33, 34, 36, 37, 38, 39, 40, 41, 42, 43, 44,  45,  47,  48,  49,  50,  51,  56,
    58, 59, 61, 62, 64, 66, 67, 69, 71, 75, 76, 78,  79,  82,  84,  85,  86,  87,  89,
    90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 104, 106, 109, 115, 116, 117, 119,
    200, 201, 202,
};
// This code is in the table above, so call_builtin accepts it, but it is answered there and does
// not reach dispatch_builtin.
constexpr int kTty = 95;

// Through the linking program's own message line and end (korsql's or
// a report runner's).
[[noreturn]] void fatal_text(const char *text) { runner_fail(text); }

// The interpreter's reports end in korsql's framed ones.
void io_error_end(const char *operation, const char *object, int status) {
  io_error_report_named(operation, object, status);
}

void subscript_end(const char *field, long value) { subscript_error(field, value); }

}  // namespace

// The binary search depends on the table's ascending order: a code inserted out of place can be
// missed, and can hide its neighbours too.
bool sql_builtin_supported(int code) {
  return std::binary_search(std::begin(kSqlBuiltins), std::end(kSqlBuiltins), code);
}

void call_builtin(int code, int argc) {
  if (!sql_builtin_supported(code)) {
    char text[80];
    std::snprintf(text, sizeof text, "Internal error - Function unknown (code = %d)", code);
    fatal_text(text);
  }
  if (code == kTty) {
    // no terminal line: always 0
    EvalStack& s = eval_stack();
    // The arguments are dropped before the one result is pushed, so a call with argc 1 leaves the
    // stack as deep as it found it.
    s.top -= argc;
    push_number(0);
    return;
  }
  dispatch_builtin(code, argc);
}

// The address travels as a number on the evaluation stack, and load_field_operand turns it back
// into a pointer. A double holds whole numbers exactly up to 2^53, so an address below that
// survives the trip; the query_field must still exist when it is read back.
double field_reference(const query_field *field) {
  return static_cast<double>(reinterpret_cast<std::uintptr_t>(field));
}

void load_field_operand(const BuiltinCall& c, int position, bool with_address) {
  auto *f = reinterpret_cast<const query_field *>(
      static_cast<std::uintptr_t>(entry_number(c.arg[position])));
  FieldOperand& op = current_field_operand();
  // An occurrence count below 1 is raised to 1, so a field with f_occurs 0 counts as one element.
  // The address starts as null and stays so for a caller that did not ask for it.
  op = FieldOperand{f->f_type, static_cast<std::uint32_t>(f->f_size), f->f_letter,
                    std::max<int>(f->f_occurs, 1), nullptr};
  if (!with_address) return;
  if (f->f_flags & F_CALCULATED) {
    if (current_header && current_header->h_outbuf)
      op.address = current_header->h_outbuf + f->f_outoff;
  } else if (f->f_object && f->f_object->o_record) {
    op.address = f->f_object->o_record + f->f_offset;
  }
  // The address is still null when a calculated column has no current header or output buffer, or
  // a stored field has no object or record buffer.
  if (!op.address) fatal_text("Internal error 1 in get_fld_info");
}

void install_sql_builtins() {
  set_field_operand_loader(load_field_operand);
  FatalReportHooks hooks;
  hooks.io_error = io_error_end;
  hooks.subscript = subscript_end;
  hooks.text = fatal_text;
  set_fatal_report_hooks(hooks);
}

}  // namespace kor::sql
